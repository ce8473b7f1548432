// What the AIDL adapter adds to a block: 48 kHz stereo float, 256 frames,
// through the adapter's worker step (read the input queue, the legacy
// process call in place, write the output queue, one Status) against the
// same legacy process call made directly, and against a memcpy of the
// block (the adapter's two queue copies are two of them).
// - without arguments: Google Benchmark, wall time of both paths measured in
//   one run and reported as ratios;
// - with --calls=N: N blocks through each path, in the functions
//   ZelmBenchAdapter, ZelmBenchLegacy and ZelmBenchCopies, for
//   bench/aidl_block_callgrind.sh.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AdapterFactory.h"
#include "BenchMain.h"
#include "LegacyConversion.h"
#include "LocalQueues.h"

namespace {

constexpr size_t kFrames = 256;
constexpr size_t kFloats = kFrames * 2;

struct Paths {
    const audio_effect_library_t* lib = nullptr;
    effect_handle_t h = nullptr;  // the direct legacy call
    std::unique_ptr<zelmaidl::EffectCore> core;
    zelmaidl::LocalQueues* queues = nullptr;
    std::vector<float> block = std::vector<float>(kFloats, 0.25f);
    std::vector<float> out = std::vector<float>(kFloats);
    std::vector<float> copy = std::vector<float>(kFloats);
    audio_buffer_t buf{};
    bool ok = false;

    Paths() {
        lib = zelmaidl::LoadLegacyLibrary(ZELM_EFFECT_LIBRARY);
        if (lib == nullptr)
            return;
        const effect_uuid_t main = {
            0x5b7e2d91, 0xc4a3, 0x4f68, 0xa1d9, {0x62, 0xf0, 0xe8, 0xb3, 0xc5, 0xa7}};
        effect_descriptor_t d{};
        if (lib->get_descriptor(&main, &d) != 0 || lib->create_effect(&main, 0, 13, &h) != 0)
            return;
        effect_config_t c = zelm_bench::StereoConfig(AUDIO_FORMAT_PCM_FLOAT);
        c.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
        c.inputCfg.mask = c.outputCfg.mask = EFFECT_CONFIG_ALL;
        c.inputCfg.buffer.frameCount = c.outputCfg.buffer.frameCount = kFrames;
        int32_t status = -1;
        uint32_t size = 4;
        (*h)->command(h, EFFECT_CMD_INIT, 0, nullptr, &size, &status);
        size = 4;
        (*h)->command(h, EFFECT_CMD_SET_CONFIG, sizeof(c), &c, &size, &status);
        size = 4;
        (*h)->command(h, EFFECT_CMD_ENABLE, 0, nullptr, &size, &status);
        buf.frameCount = kFrames;
        buf.f32 = block.data();

        core = std::make_unique<zelmaidl::EffectCore>(
            zelmaidl::HalVersion::V3, lib, zelmaidl::FromLegacy(main), zelmaidl::FromLegacy(d),
            [] { return std::unique_ptr<zelmaidl::EffectQueues>(new zelmaidl::LocalQueues()); });
        // The worker's step is called here in place of the worker.
        core->StartWorker(false);
        zelmaidl::Common common;
        common.ioHandle = 13;
        common.input.sampleRate = 48000;
        common.input.channelMask = {zelmaidl::ChannelLayout::Kind::LayoutMask,
                                    zelmaidl::kLayoutStereo};
        common.input.format = zelmaidl::FormatDescription::Float();
        common.input.frameCount = kFrames;
        common.output = common.input;
        ok = core->Open(common) == zelmaidl::Exception::None &&
             core->Command(zelmaidl::kCommandStart) == zelmaidl::Exception::None;
        queues = static_cast<zelmaidl::LocalQueues*>(core->Queues());
    }
    ~Paths() {
        if (core) {
            core->Command(zelmaidl::kCommandStop);
            core->Close();
        }
        if (h != nullptr)
            lib->release_effect(h);
    }
    // One block as the framework moves it around the adapter's step.
    bool AdapterBlock() {
        queues->Input()->Write(block.data(), kFloats);
        const bool done = core->ProcessPending();
        queues->Output()->Read(out.data(), kFloats);
        zelmaidl::Status s;
        queues->ReadStatus(s, 0);
        return done;
    }
};

// Kept out of line, so that no copy is folded into its caller.
__attribute__((noinline)) void CopyBlock(float* to, const float* from) {
    std::memcpy(to, from, kFloats * sizeof(float));
}

}  // namespace

extern "C" __attribute__((noinline)) void ZelmBenchAdapter(Paths* p, uint32_t calls) {
    for (uint32_t i = 0; i < calls; ++i)
        p->AdapterBlock();
}

extern "C" __attribute__((noinline)) void ZelmBenchLegacy(Paths* p, uint32_t calls) {
    for (uint32_t i = 0; i < calls; ++i)
        (*p->h)->process(p->h, &p->buf, &p->buf);
}

extern "C" __attribute__((noinline)) void ZelmBenchCopies(Paths* p, uint32_t calls) {
    for (uint32_t i = 0; i < calls; ++i) {
        CopyBlock(p->copy.data(), p->block.data());
        CopyBlock(p->out.data(), p->copy.data());
    }
}

namespace {

double Seconds(void (*fn)(Paths*, uint32_t), Paths& p, uint32_t calls) {
    const auto t0 = std::chrono::steady_clock::now();
    fn(&p, calls);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration runs the three paths over the same number of blocks; the
// counters are their ratios in this run.
void BM_AidlBlock(benchmark::State& state) {
    Paths p;
    if (!p.ok) {
        state.SkipWithError("adapter did not open");
        return;
    }
    const uint32_t calls = 200;
    double adapter = 0, legacy = 0, copies = 0;
    for (auto _ : state) {
        adapter += Seconds(ZelmBenchAdapter, p, calls);
        legacy += Seconds(ZelmBenchLegacy, p, calls);
        copies += Seconds(ZelmBenchCopies, p, calls);
    }
    state.counters["adapter_to_legacy"] = legacy > 0 ? adapter / legacy : 0;
    // What the adapter path adds beyond the legacy call, in memcpys of the block.
    state.counters["added_in_block_copies"] = copies > 0 ? 2 * (adapter - legacy) / copies : 0;
}

BENCHMARK(BM_AidlBlock);

int RunCalls(const char* arg) {
    zplatform::SetLogEcho(false);
    Paths p;
    if (!p.ok) {
        std::fprintf(stderr, "the adapter did not open\n");
        return 1;
    }
    // Warm-up outside the counted functions: lazy binding, caches.
    ZelmBenchAdapter(&p, 10);
    ZelmBenchLegacy(&p, 10);
    ZelmBenchCopies(&p, 10);
    const uint32_t n = static_cast<uint32_t>(std::stoul(arg + 8));
    ZelmBenchAdapter(&p, n);
    ZelmBenchLegacy(&p, n);
    ZelmBenchCopies(&p, n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strncmp(argv[1], "--calls=", 8) == 0)
        return RunCalls(argv[1]);
    zplatform::SetLogEcho(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
