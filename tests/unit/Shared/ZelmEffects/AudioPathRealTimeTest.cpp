// The audio path allocates nothing and takes no lock once configured: this
// program replaces the global allocation functions (operator new, and malloc
// where no sanitizer owns it) and pthread_mutex_lock (where ThreadSanitizer
// does not), and counts the calls made on the test thread while blocks of
// every kind go through the process entry point.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "Alg/Shared/COrvexFXManager.h"
#include "Shared/CEffectsManager.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Replaces the program's allocation and mutex entry points with versions that count a call and
// pass it on, then pushes audio blocks through ZelmAudio_process and expects both counts to stay
// at zero. Counting happens only while the calling thread is armed, so setup, configuration and
// the test framework may allocate freely as long as they run outside that window. Each pass
// therefore builds and configures an effect, clears the counters, arms, processes, disarms and
// only then asserts. A last step provokes one allocation and one lock on purpose, to show that the
// counters work.
#define ZELM_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The __has_feature test sits in its own nested #if because a preprocessor without that operator
// could not parse the call in the #elif condition.
#define ZELM_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
// Kept apart from the general flag: an AddressSanitizer build still gets the mutex hooks and loses
// only the malloc family.
#define ZELM_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZELM_TEST_TSAN 1
#endif
#endif

namespace {

// Counted only on a thread that armed the counter.
thread_local bool t_bArmed = false;
// Plain integers with constant initial values need no construction, so they can be updated from
// inside malloc itself.
thread_local unsigned t_nAllocations = 0;
thread_local unsigned t_nLocks = 0;

void CountAllocation() {
    if (t_bArmed)
        ++t_nAllocations;
}

void* Allocate(size_t n) {
    CountAllocation();
    // malloc(0) may return null, which would look like exhaustion here, so one byte is requested
    // instead. Where malloc is replaced below, this call is counted a second time; the test
    // therefore checks for zero or for at least one, not for an exact number.
    void* p = std::malloc(n != 0 ? n : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* AllocateAligned(size_t n, std::align_val_t a) {
    CountAllocation();
    const size_t align = static_cast<size_t>(a);
    // aligned_alloc is given a size rounded up to a multiple of the alignment: 100 bytes at 64
    // become (100 + 63) / 64 * 64 = 128.
    void* p = std::aligned_alloc(align, (n + align - 1) / align * align);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

}  // namespace

// Replacement operators must be at global scope to take effect for the whole program, hence the
// break in the unnamed namespace.
void* operator new(size_t n) {
    return Allocate(n);
}
void* operator new[](size_t n) {
    return Allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    // The exception has to be caught here, as letting it leave a noexcept function would end the
    // program.
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(size_t n, std::align_val_t a) {
    return AllocateAligned(n, a);
}
void* operator new[](size_t n, std::align_val_t a) {
    return AllocateAligned(n, a);
}
// Every form of delete ends in free, which accepts memory from both malloc and aligned_alloc.
// Releases are not counted.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}

#if !defined(ZELM_TEST_SANITIZED)
// The C allocator too (glibc's own entry points underneath).
extern "C" {
// Declared here to be called directly: finding the originals with dlsym could itself allocate and
// come back into these functions.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
    CountAllocation();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    CountAllocation();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    // Counted even when the block could be resized in place, since the caller cannot rely on that.
    CountAllocation();
    return __libc_realloc(p, n);
}
void free(void* p) {
    __libc_free(p);
}
}
#endif

#if !defined(ZELM_TEST_TSAN)
extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m) {
    using Fn = int (*)(pthread_mutex_t*);
    // RTLD_NEXT looks past this program's own definition, which would otherwise call itself. The
    // static keeps the lookup to the first call.
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (t_bArmed)
        ++t_nLocks;
    return real(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
    using Fn = int (*)(pthread_mutex_t*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    // An attempt counts whether or not it obtains the lock, and goes into the same counter as a
    // blocking lock.
    if (t_bArmed)
        ++t_nLocks;
    return real(m);
}
}
#endif

namespace OrvexFX {
namespace {

// A manager on the reference engine, which lies next to the recording one.
class ReferenceEngineManager : public COrvexFXManager {
  public:
    ReferenceEngineManager() : COrvexFXManager(ReferencePath()) {}
    // Static because it runs before the base class is constructed. It drops the file name, then
    // the directory: ".../lib/recording/libzelm-dsp-a9.so" becomes ".../lib/recording", then
    // ".../lib", and the file name is added again.
    static std::string ReferencePath() {
        std::string p = ZELM_RECORDING_ENGINE;  // .../lib/recording/libzelm-dsp-a9.so
        p = p.substr(0, p.rfind('/'));
        return p.substr(0, p.rfind('/')) + "/libzelm-dsp-a9.so";
    }
};

constexpr uint8_t kPcm8 = 2;
constexpr uint8_t kPcm24Packed = 6;
constexpr uint8_t kUnknown = 9;

effect_config_t Config(uint8_t format, uint8_t access, uint32_t rate) {
    effect_config_t c{};
    c.inputCfg.samplingRate = c.outputCfg.samplingRate = rate;
    c.inputCfg.channels = c.outputCfg.channels = 0x3;
    c.inputCfg.format = c.outputCfg.format = format;
    c.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
    c.outputCfg.accessMode = access;
    return c;
}

TEST(AudioPathRealTime, NoAllocationOrLockAfterConfiguration) {
    // Called ahead of the measurement so that anything the first call sets up is not counted.
    CEffectsManager::Instance();
    ReferenceEngineManager engine;
    ASSERT_TRUE(engine.GetWrapper(ReferenceEngineManager::ReferencePath()));
    const effect_descriptor_t descriptor{};
    // Big enough for every block below in every format.
    const size_t kFrames = 70000;  // larger than any scratch reservation
    // Two channels of up to four bytes per sample: 70000 * 2 * 4 = 560000 bytes each.
    std::vector<uint8_t> in(kFrames * 2 * 4, 1), out(kFrames * 2 * 4, 2);
    unsigned blocks = 0;
    const uint8_t formats[] = {AUDIO_FORMAT_PCM_16_BIT,   AUDIO_FORMAT_PCM_FLOAT, AUDIO_FORMAT_PCM_32_BIT,
                               AUDIO_FORMAT_PCM_8_24_BIT, kPcm8,                  kPcm24Packed,
                               kUnknown};
    const uint8_t accesses[] = {EFFECT_BUFFER_ACCESS_WRITE, EFFECT_BUFFER_ACCESS_ACCUMULATE};
    for (uint8_t format : formats) {
        for (uint8_t access : accesses) {
            // Accepted (16-bit and float) and refused configurations.
            for (uint32_t rate : {48000u, 4000u}) {
                SCOPED_TRACE(::testing::Message() << "format " << int(format) << " access "
                                                  << int(access) << " rate " << rate);
                ZelmAudioEffect effect(&descriptor, 0, 13, nullptr, &engine);
                ZelmContext context{&CEffectsManager::s_EffectInterface, &effect};
                effect_handle_t h = ToHandle(&context);
                const effect_config_t config = Config(format, access, rate);
                // The result is ignored because some configurations are meant to be refused, and
                // processing after a refusal must also stay free of allocations and locks.
                effect.Config(&config);
                // Write, accumulate, refused (unequal frames), empty and
                // oversized blocks, in place and not.
                const struct {
                    size_t inFrames, outFrames;
                    bool inPlace;
                } shapes[] = {{256, 256, false}, {256, 256, true},     {100, 256, false},
                              {0, 0, false},     {kFrames, kFrames, false}};
                t_nAllocations = t_nLocks = 0;
                // Nothing but the calls under test may allocate from here until disarming: the
                // loops use only stack objects, and the assertions wait until after it.
                t_bArmed = true;
                for (const auto& s : shapes) {
                    for (int repeat = 0; repeat < 3; ++repeat) {
                        audio_buffer_t inBuf{s.inFrames, {in.data()}};
                        audio_buffer_t outBuf{s.outFrames, {s.inPlace ? in.data() : out.data()}};
                        ZelmAudio_process(h, &inBuf, &outBuf);
                        ++blocks;
                    }
                }
                t_bArmed = false;
                EXPECT_EQ(t_nAllocations, 0u);
                EXPECT_EQ(t_nLocks, 0u);
            }
        }
    }
    // 7 formats, 2 access modes, 2 rates, 5 shapes and 3 repeats make 420 blocks; this guards
    // against zero counts that come from loops that did not run.
    EXPECT_EQ(blocks, 7u * 2 * 2 * 5 * 3);
#if !defined(ZELM_TEST_TSAN)
    // The counters count: a command thread's work does allocate and lock.
    t_bArmed = true;
    // 100 characters do not fit a string's internal buffer, so this has to go to the heap.
    std::string text(100, 'x');
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&m);
    pthread_mutex_unlock(&m);
    t_bArmed = false;
    EXPECT_GE(t_nAllocations, 1u);
    // Exactly one, as the counter was still zero from the last pass and unlocking is not counted.
    EXPECT_EQ(t_nLocks, 1u);
#endif
}

}  // namespace
}  // namespace OrvexFX
