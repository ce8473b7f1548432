// The preset reader's peak heap, measured by counting every allocation of
// this program: at most four times the bytes it reads, whatever the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "Cross/PresetSet/PresetUtils.h"
#include "Cross/PresetSet/ZpsBufferReader.h"
#include "Shared/Utils/ByteIo.h"
#include "zplatform/HostControl.h"

namespace {

// Live and peak bytes of operator new; each block carries its size in front.
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t n) {
    void* p = std::malloc(n + kHeader);
    if (p == nullptr)
        throw std::bad_alloc();
    *static_cast<size_t*>(p) = n;
    const size_t live = g_live.fetch_add(n) + n;
    size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(p) + kHeader;
}

void Release(void* p) noexcept {
    if (p == nullptr)
        return;
    void* block = static_cast<char*>(p) - kHeader;
    g_live.fetch_sub(*static_cast<size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(size_t n) {
    return Allocate(n);
}
void* operator new[](size_t n) {
    return Allocate(n);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, size_t) noexcept {
    Release(p);
}

namespace OrvexFX {
namespace {

// A system buffer of `count` presets of `params` parameters each, in
// sections of at most 65535 presets (one count field each); keys are
// distinct unless `sameKey`, when every record replaces the one before.
std::vector<uint8_t> Presets(uint32_t count, uint32_t params, bool sameKey = false) {
    std::vector<char> out;
    AppendLE(out, kZpsMagic);
    AppendLE(out, uint32_t{0});
    for (uint32_t first = 0; first < count; first += 0xFFFF) {
        const uint32_t n = std::min<uint32_t>(0xFFFF, count - first);
        std::vector<char> body;
        AppendLE(body, static_cast<uint16_t>(n));
        for (uint32_t i = first; i < first + n; ++i) {
            const uint32_t key = sameKey ? 0 : i;
            const size_t start = body.size();
            AppendLE(body, uint16_t{0});
            AppendLE(body, static_cast<uint8_t>(key & 0xFF));
            AppendLE(body, uint8_t{0});
            AppendLE(body, key >> 8);  // subtype mask: the keys stay distinct
            AppendLE(body, static_cast<uint16_t>(params));
            AppendLE(body, uint8_t{0});
            AppendLE(body, uint8_t{0});
            AppendLE(body, uint16_t{0});
            AppendLE(body, uint8_t{0});  // name
            AppendLE(body, uint8_t{0});  // remarks
            for (uint32_t p = 0; p < params; ++p) {
                AppendLE(body, static_cast<uint16_t>(p));
                AppendLE(body, uint8_t{0});
                AppendLE(body, uint16_t{8});
                AppendLE(body, 0.5 * p);
            }
            PatchLE(body, start,
                    static_cast<uint16_t>(std::min<size_t>(body.size() - start - 2, 0xFFFF)));
        }
        AppendLE(out, static_cast<uint32_t>(body.size() + 1));
        AppendLE(out, uint8_t{4});
        AppendRaw(out, body.data(), body.size());
    }
    PatchLE(out, 4, static_cast<uint32_t>(out.size()));
    return std::vector<uint8_t>(out.begin(), out.end());
}

struct Measured {
    bool parsed;
    size_t peak;  // over what was live before the parse
};

Measured Parse(const std::vector<uint8_t>& bytes) {
    const size_t before = g_live.load();
    g_peak.store(before);
    bool parsed;
    {
        ZpsBufferReader reader(nullptr, nullptr, nullptr);
        parsed = reader.ParseBuffer(bytes, false);
    }
    return {parsed, g_peak.load() - before};
}

TEST(PresetReaderMemory, PeakStaysWithinFourTimesTheBytesRead) {
    zplatform::SetLogEcho(false);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool parsed;
    } cases[] = {
        // 65535 empty presets, 16 bytes each: every one a whole preset object.
        {"empty presets", Presets(0xFFFF, 0), false},
        {"presets of 2 parameters", Presets(0xFFFF, 2), false},
        // What real files hold: presets of many parameters.
        {"presets of 60 parameters", Presets(2000, 60), true},
        {"a few presets", Presets(20, 0), true},
        // 64 MiB of distinct empty presets: refused, its peak within the bound.
        {"64 MiB of empty presets", Presets((64u << 20) / 16, 0), false},
        // Records that replace the one before keep one preset: little stays.
        {"the same key again and again", Presets(200000, 2, true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Measured m = Parse(c.bytes);
        EXPECT_EQ(m.parsed, c.parsed);
        // The buffer itself was allocated before: what the parse takes on top
        // of it may be three times its size (and the small fixed allowance).
        EXPECT_LE(m.peak, (ZpsBufferReader::kMemoryFactor - 1) * c.bytes.size() +
                              ZpsBufferReader::kMemoryAllowance)
            << c.bytes.size() << " bytes read";
    }
}

}  // namespace
}  // namespace OrvexFX
