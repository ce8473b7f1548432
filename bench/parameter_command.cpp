// One parameter change through the effect's command entry, down to the
// engine, on a large preset set (6 output modes x 8 sound modes, a base and
// 6 tag presets per pair, 500 parameters each; two tags enabled): the
// command, the preset set's update, the handle's recalculation and the push
// of the pair's whole parameter set to the reference engine.
#include <dlfcn.h>
#include <hardware/audio_effect.h>

#include <cstring>

#include "BenchMain.h"
#include "Cross/PresetSet/ByteIo.h"
#include "Cross/PresetSet/PresetUtils.h"
#include "Cross/PresetSet/ZpsBufferReader.h"

namespace {

using namespace OrvexFX;

const effect_uuid_t kAudioUuid = {
    0x5b7e2d91, 0xc4a3, 0x4f68, 0xa1d9, {0x62, 0xf0, 0xe8, 0xb3, 0xc5, 0xa7}};

std::vector<uint8_t> LargeFile() {
    PresetFactory factory;
    std::vector<char> body;
    uint16_t count = 0;
    AppendLE(body, count);
    for (uint32_t om = 0; om < 6; ++om) {
        for (uint32_t sm = 0; sm < 8; ++sm) {
            for (uint32_t tag = 0; tag <= 6; ++tag) {
                auto p = factory.Create(om, sm, tag == 0 ? 0 : 1u << (tag - 1), "preset", "", 0,
                                        static_cast<uint8_t>(tag), false);
                for (uint32_t id = 0; id < 500; ++id)
                    p->SetParameter(0x1000 + id, id * 0.5 + tag);
                PresetUtils::AppendPresetRecord(*p, body);
                ++count;
            }
        }
    }
    PatchLE(body, 0, count);
    std::vector<char> file;
    AppendLE(file, kZpsMagic);
    AppendLE(file, uint32_t{0});
    AppendLE(file, static_cast<uint32_t>(body.size() + 1));
    AppendLE(file, static_cast<uint8_t>(ZPS_SECTION_PRESETS));
    AppendRaw(file, body.data(), body.size());
    PatchLE(file, 4, static_cast<uint32_t>(file.size()));
    return std::vector<uint8_t>(file.begin(), file.end());
}

uint32_t Crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The command's result, or the status it wrote when it wrote one.
int32_t Command(effect_handle_t h, uint32_t code, std::vector<uint8_t> payload) {
    const int32_t kNoReply = 0x5a5a5a5a;
    int32_t status = kNoReply;
    uint32_t replySize = sizeof(status);
    int32_t ret = (*h)->command(h, code, static_cast<uint32_t>(payload.size()), payload.data(),
                                &replySize, &status);
    return ret != 0 || status == kNoReply ? ret : status;
}

void BM_PresetSetParameterCommand(benchmark::State& state) {
    void* lib = dlopen(ZELM_EFFECT_LIBRARY, RTLD_NOW);
    auto* rec = lib != nullptr ? static_cast<audio_effect_library_t*>(dlsym(lib, "AELI")) : nullptr;
    effect_handle_t h = nullptr;
    if (rec == nullptr || rec->create_effect(&kAudioUuid, 0, 13, &h) != 0) {
        state.SkipWithError("the effect library does not load");
        return;
    }
    effect_config_t config{};
    for (buffer_config_t* b : {&config.inputCfg, &config.outputCfg}) {
        b->samplingRate = 48000;
        b->channels = 0x3;
        b->format = 1;  // 16-bit PCM
    }
    std::vector<uint8_t> cfg(sizeof(config));
    std::memcpy(cfg.data(), &config, sizeof(config));
    bool ok = Command(h, EFFECT_CMD_SET_CONFIG, cfg) == 0;
    ok = Command(h, EFFECT_CMD_SET_AUDIO_MODE, {0, 0, 0, 0}) == 0 && ok;  // normal: SM 2
    ok = Command(h, EFFECT_CMD_SET_DEVICE, {2, 0, 0, 0}) == 0 && ok;      // speaker: OM 1
    // The whole file in one piece (type 3), then tags 0x1 and 0x2 on every pair.
    const std::vector<uint8_t> file = LargeFile();
    std::vector<uint8_t> upload;
    for (uint32_t word :
         {3u, Crc32(file.data(), file.size()), static_cast<uint32_t>(file.size()), 0u})
        AppendLE(upload, word);
    upload.insert(upload.end(), file.begin(), file.end());
    ok = Command(h, 0x1002E, upload) == 0 && ok;
    ok = Command(h, 0x10001, {0, 0, 0, 0, 3, 0, 0, 0, 0xFD, 0xFF, 0xFD, 0xFF}) == 0 && ok;
    if (!ok) {
        state.SkipWithError("the effect refused the setup");
        rec->release_effect(h);
        return;
    }
    // {u32 id; double value; i16 om; i16 sm}: the pair in use.
    std::vector<uint8_t> set(16, 0);
    const uint32_t id = 0x1000 + 250;
    std::memcpy(set.data(), &id, 4);
    set[12] = set[13] = set[14] = set[15] = 0xFF;
    double value = 0;
    int32_t status = -1;
    uint32_t replySize = 0;
    for (auto _ : state) {
        value += 0.25;
        std::memcpy(set.data() + 4, &value, 8);
        replySize = sizeof(status);
        (*h)->command(h, 0x1000D, 16, set.data(), &replySize, &status);
        benchmark::DoNotOptimize(status);
    }
    if (status != 0)
        state.SkipWithError("the parameter command failed");
    rec->release_effect(h);
}
BENCHMARK(BM_PresetSetParameterCommand)->Unit(benchmark::kMicrosecond);

}  // namespace

ZELM_BENCH_MAIN();
