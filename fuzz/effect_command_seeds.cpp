// Writes the seed corpus of fuzz_effect_command: real command sequences as
// the audio framework and the control app send them, one file a seed.
//
//   fuzz_effect_command_seeds OUT_DIR [PRESET_FILE]
//
// PRESET_FILE (a preset file, for example the demo presets) feeds the seeds
// that load presets. To add a seed, add a function below that builds it with
// zelmfuzz::Writer (format in EffectCommandInput.h) and list it in kSeeds.
#include <hardware/audio_effect.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EffectCommandInput.h"
#include "EffectConfig.h"
#include "FuzzFiles.h"
#include "Shared/Utils/ByteIo.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZACommands/CZACommandConfigChunk.h"
#include "Shared/ZACommands/CZACommandStringUInt.h"
#include "Shared/ZelmCommands.h"

namespace {

using namespace OrvexFX;
using namespace zelmfuzz;

// Filled by main before the first builder runs, and read by Presets and Tuning. Without
// PRESET_FILE it stays empty and both seeds are still built, carrying zero-length preset data.
std::vector<uint8_t> g_presets;  // contents of PRESET_FILE, may be empty

std::vector<uint8_t> U32s(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        AppendLE(out, w);
    return out;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    AppendRaw(out, more.data(), more.size());
}

uint32_t Crc(const std::vector<uint8_t>& data) {
    return OrvexFX::Crc32(data.data(), data.size());
}

std::vector<uint8_t> Text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The framework's opening of an output effect.
Writer& Open(Writer& w, const effect_config_t& config) {
    // The configuration has to come before any process record, because the target skips those
    // until the effect has accepted one. The device and mode commands ask for a reply of 0 bytes,
    // so the target passes a reply length of 0 with no reply buffer. The same writer is returned,
    // so callers can chain their own records onto it.
    const uint32_t device = AUDIO_DEVICE_OUT_SPEAKER;
    const uint32_t mode = AUDIO_MODE_NORMAL;
    return w.Command(EFFECT_CMD_INIT, nullptr, 0, 4)
        .CommandOf(EFFECT_CMD_SET_CONFIG, config, 4)
        .CommandOf(EFFECT_CMD_SET_DEVICE, device, 0)
        .CommandOf(EFFECT_CMD_SET_AUDIO_MODE, mode, 0)
        .Command(EFFECT_CMD_ENABLE, nullptr, 0, 4);
}

Writer Stereo16() {
    Writer w(kMainEffect);
    // 16-bit stereo is 4 bytes a frame, so 256 frames make 1024 bytes on each side; equal sizes
    // are what lets the second block really run in place. The block of 0 frames exercises the
    // target's own early return, and the last one comes after the disable.
    Open(w, Pcm16(48000, AUDIO_CHANNEL_OUT_STEREO))
        .Process(256)
        .Process(256, kInPlace)
        .Process(0)
        .Command(EFFECT_CMD_DISABLE, nullptr, 0, 4)
        .Process(128);
    return w;
}

Writer FloatAccumulate() {
    Writer w(kMainEffect);
    Open(w, FrameworkConfig(44100, AUDIO_CHANNEL_OUT_STEREO, AUDIO_FORMAT_PCM_FLOAT,
                            EFFECT_BUFFER_ACCESS_ACCUMULATE))
        .Process(480)
        .Process(4096);
    return w;
}

// Packed 24-bit, which the framework sizes at three bytes a sample.
Writer Packed24() {
    Writer w(kMainEffect);
    Open(w, FrameworkConfig(48000, AUDIO_CHANNEL_OUT_STEREO, AUDIO_FORMAT_PCM_24_BIT_PACKED,
                            EFFECT_BUFFER_ACCESS_WRITE))
        .Process(256)
        .Process(255, kInPlace)
        .CommandOf(EFFECT_CMD_SET_CONFIG,
                   FrameworkConfig(44100, AUDIO_CHANNEL_OUT_MONO, AUDIO_FORMAT_PCM_24_BIT_PACKED,
                                   EFFECT_BUFFER_ACCESS_ACCUMULATE),
                   4)
        .Process(441);
    return w;
}

// A new configuration while running, then a device and mode change.
Writer Reconfigure() {
    Writer w(kMainEffect);
    const uint32_t headset = AUDIO_DEVICE_OUT_WIRED_HEADSET;
    const uint32_t inCall = AUDIO_MODE_IN_CALL;
    // The target sizes buffers from the last accepted configuration, so the final 160 frames are
    // 320 bytes of mono, not 640 of stereo. If the effect refuses the second configuration, the
    // target drops the first one too and skips that block.
    Open(w, Pcm16(48000, AUDIO_CHANNEL_OUT_STEREO))
        .Process(192)
        .CommandOf(EFFECT_CMD_SET_CONFIG, Pcm16(16000, AUDIO_CHANNEL_OUT_MONO), 4)
        .CommandOf(EFFECT_CMD_SET_DEVICE, headset, 0)
        .CommandOf(EFFECT_CMD_SET_AUDIO_MODE, inCall, 0)
        .Command(EFFECT_CMD_RESET, nullptr, 0, 0)
        .Process(160);
    return w;
}

Writer Voice() {
    Writer w(kVoiceEffect);
    const uint32_t source = AUDIO_SOURCE_VOICE_COMMUNICATION;
    const uint32_t mic = AUDIO_DEVICE_IN_BUILTIN_MIC;
    // Spelled out instead of calling Open, which would send an output device and an audio mode;
    // this effect gets a capture source and an input device. 160 frames are 10 ms at 16 kHz.
    w.Command(EFFECT_CMD_INIT, nullptr, 0, 4)
        .CommandOf(EFFECT_CMD_SET_CONFIG, Pcm16(16000, AUDIO_CHANNEL_OUT_MONO), 4)
        .CommandOf(EFFECT_CMD_SET_AUDIO_SOURCE, source, 0)
        .CommandOf(EFFECT_CMD_SET_INPUT_DEVICE, mic, 0)
        .Command(EFFECT_CMD_ENABLE, nullptr, 0, 4)
        .Process(160);
    return w;
}

// Standard parameter commands: effect_param_t with a 4-byte id and an
// 8-byte value.
Writer Parameters() {
    Writer w(kMainEffect);
    std::vector<uint8_t> set = U32s({0, 4, 8, 7});
    double value = -3.5;
    AppendLE(set, value);
    const std::vector<uint8_t> get = U32s({0, 4, 8, 7});
    Open(w, Pcm16(48000, AUDIO_CHANNEL_OUT_STEREO))
        .Command(EFFECT_CMD_SET_PARAM, set, 4)
        .Command(EFFECT_CMD_GET_PARAM, get, 32)
        .Command(EFFECT_CMD_GET_PARAM, get, 16)
        .Command(EFFECT_CMD_SET_PARAM, set, 4, kNoReply);
    return w;
}

// The control app's custom commands on a running effect.
Writer Custom() {
    Writer w(kMainEffect);
    const std::vector<uint8_t> logLevel = CZACommandStringUInt("ORVEX_LOG_ALL", 0).ToBuffer();
    const int16_t soundMode = 1;
    const uint16_t customOm[2] = {2, 4};
    Open(w, Pcm16(48000, AUDIO_CHANNEL_OUT_STEREO))
        .Command(SL_CMD_ORVEXFX_SET_LOGLEVEL, logLevel, 4)
        .CommandOf(SL_CMD_ORVEXFX_SET_SOUNDMODE, soundMode, 4)
        .Command(SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI, nullptr, 0, 12)
        .Command(SL_CMD_ORVEXFX_GET_TAG, nullptr, 0, 4)
        .Command(SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_COUNT, nullptr, 0, 4)
        .Command(SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_COUNT, nullptr, 0, 4)
        .CommandOf(SL_CMD_ORVEXFX_SET_CUSTOM_OUTPUT_MODE, customOm, 4)
        .Command(SL_CMD_EFFECT_DISABLE, nullptr, 0, 4)
        .Command(SL_CMD_EFFECT_ENABLE, nullptr, 0, 4)
        .Command(SL_CMD_ORVEXFX_APO_DUMP, nullptr, 0, 4)
        .Process(64);
    return w;
}

// Configuration text sent in one piece and in two, then cleared.
Writer ConfigText() {
    Writer w(kMainEffect);
    const std::vector<uint8_t> text = Text(
        "[OutputOM]\nAUDIO_DEVICE_OUT_SPEAKER=2\n[UseUserSoundMode]\nOUTPUT_SM=0,2\n"
        "[BlackList_StreamType]\nMUSIC=1\n");
    auto chunk = [](const std::vector<uint8_t>& bytes, uint32_t type) {
        return CZACommandConfigChunk(bytes, Crc(bytes), type).ToBuffer();
    };
    const size_t half = text.size() / 2;
    const std::vector<uint8_t> first(text.begin(), text.begin() + static_cast<long>(half));
    const std::vector<uint8_t> last(text.begin() + static_cast<long>(half), text.end());
    Open(w, Pcm16(48000, AUDIO_CHANNEL_OUT_STEREO))
        .Command(SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER, chunk(text, 3), 4)
        .Command(SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER, chunk(first, 0), 4)
        .Command(SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER, chunk(last, 2), 4)
        .Process(32)
        .Command(SL_CMD_ORVEXFX_CLEAR_CONFIG_FROM_BUFFER, nullptr, 0, 4);
    return w;
}

// Presets from a file slot and from a buffer, saved back to other slots.
Writer Presets() {
    Writer w(kMainEffect);
    std::vector<uint8_t> buffer =
        U32s({3, Crc(g_presets), static_cast<uint32_t>(g_presets.size()), 0});
    Append(buffer, g_presets);
    Open(w, Pcm16(48000, AUDIO_CHANNEL_OUT_STEREO))
        .File(0, g_presets)
        .PathCommand(SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE, 0, 1, 4)
        .Process(64)
        .PathCommand(SL_CMD_ORVEXFX_SAVE_USER_PRESET_TO_FILE, 1, 0, 4)
        .PathCommand(SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE, 0, 2, 4)
        .PathCommand(SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE, 2, 0, 4)
        .Command(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, buffer, 4);
    return w;
}

// A tuning session: presets uploaded in three pieces (with a resent piece
// of a wrong CRC), parameters and tags changed, routing switched while the
// audio runs, arrays read back and a link-law read in pieces.
Writer Tuning() {
    Writer w(kMainEffect);
    const size_t third = g_presets.size() / 3;
    auto piece = [](uint32_t type, const std::vector<uint8_t>& bytes, uint32_t crcDelta) {
        std::vector<uint8_t> out =
            U32s({type, Crc(bytes) + crcDelta, static_cast<uint32_t>(bytes.size()), 0});
        Append(out, bytes);
        return out;
    };
    const auto begin = g_presets.begin();
    const std::vector<uint8_t> a(begin, begin + static_cast<long>(third));
    const std::vector<uint8_t> b(begin + static_cast<long>(third),
                                 begin + static_cast<long>(2 * third));
    const std::vector<uint8_t> c(begin + static_cast<long>(2 * third), g_presets.end());
    std::vector<uint8_t> presetSet = U32s({0x0102});
    const double gain = 4.5;
    const int16_t anyMode = -1;  // output mode and sound mode
    AppendLE(presetSet, gain);
    AppendLE(presetSet, anyMode);
    AppendLE(presetSet, anyMode);
    std::vector<uint8_t> setParam = U32s({0, 4, 8, 0x0001});
    AppendLE(setParam, gain);
    std::vector<uint8_t> tag = U32s({0, 2});
    AppendLE(tag, anyMode);
    AppendLE(tag, anyMode);
    std::vector<uint8_t> readArray = U32s({2});
    AppendLE(readArray, anyMode);
    AppendLE(readArray, anyMode);
    Append(readArray, U32s({0, 0, 0, 0x0001, 0x0102}));
    const uint32_t headphones = 0x8, speaker = 0x2, inCall = 2, normal = 0;
    Open(w, Pcm16(48000, AUDIO_CHANNEL_OUT_STEREO))
        .Command(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, piece(0, a, 0), 4)
        .Command(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, piece(1, b, 1), 4)
        .Command(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, piece(1, b, 0), 4)
        .Command(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, piece(2, c, 0), 4)
        .Process(16)
        .Command(SL_CMD_ORVEXFX_PRESET_SET_PARAMETER, presetSet, 4)
        .Command(SL_CMD_ORVEXFX_SET_PARAMETER, setParam, 4)
        .Command(SL_CMD_ORVEXFX_SET_TAG_EX, tag, 4)
        .Process(16)
        .CommandOf(EFFECT_CMD_SET_DEVICE, headphones, 0)
        .Process(16)
        .CommandOf(EFFECT_CMD_SET_AUDIO_MODE, inCall, 0)
        .CommandOf(EFFECT_CMD_SET_AUDIO_MODE, normal, 0)
        .CommandOf(EFFECT_CMD_SET_DEVICE, speaker, 0)
        .Command(SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY, readArray, 4 + 8 * 2)
        .Command(SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, U32s({0, 8, 0}), 12 + 8)
        .Command(SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, U32s({1, 8, 8}), 12 + 8)
        .Process(16);
    return w;
}

// Every custom code, from the command table itself.
#define ZELM_SEED_CODE(value, ...) value,
const uint32_t kCustomCodes[] = {ZELM_COMMAND_TABLE(ZELM_SEED_CODE)};
#undef ZELM_SEED_CODE

// Every code, standard and custom, once empty and once with a few bytes,
// on one effect type: the rows of the command table for that type's column.
Writer EveryCode(EffectChoice effect) {
    Writer w(effect);
    // For commands that carry a path the target reads these bytes as a selector: the first two are
    // 01 00, meaning slot 1 and a count of 0, so a list command gets an empty list. The empty
    // variant falls back to slot 0 and a count of 1.
    const std::vector<uint8_t> some = U32s({1, 2, 3, 4});
    // The upper bound is included, so the standard codes run from 0 through
    // EFFECT_CMD_SET_AUDIO_SOURCE.
    for (uint32_t code = 0; code <= EFFECT_CMD_SET_AUDIO_SOURCE; ++code) {
        w.Command(code, nullptr, 0, 16);
        w.Command(code, some, 16);
    }
    for (uint32_t code : kCustomCodes) {
        w.Command(code, nullptr, 0, 16);
        w.Command(code, some, 16);
    }
    return w.Process(64);
}
// kSeeds holds pointers to functions without parameters, so each effect type needs its own
// wrapper.
Writer EveryCodeMain() {
    return EveryCode(kMainEffect);
}
Writer EveryCodeVoice() {
    return EveryCode(kVoiceEffect);
}
Writer EveryCodeProxy() {
    return EveryCode(kVoiceProxy);
}
Writer EveryCodeStreamType() {
    return EveryCode(kStreamType);
}

// The proxy as a call brings it up: mono capture, then stereo, with blocks;
// a parameter for the voice effect behind it.
Writer ProxyCapture() {
    Writer w(kVoiceProxy);
    std::vector<uint8_t> set = U32s({0, 4, 8, 7});
    double value = 1.5;
    AppendLE(set, value);
    w.CommandOf(EFFECT_CMD_SET_CONFIG, Pcm16(16000, AUDIO_CHANNEL_OUT_MONO), 4)
        .Process(160)
        .Command(SL_CMD_ORVEXFX_SET_PARAMETER, set, 4)
        .CommandOf(EFFECT_CMD_SET_CONFIG, Pcm16(48000, AUDIO_CHANNEL_OUT_STEREO), 4)
        .Process(480, kInPlace)
        .Process(480);
    return w;
}

// The stream-type effect: recorded formats, blocks, a second configuration.
Writer StreamType() {
    Writer w(kStreamType);
    Open(w, Pcm16(48000, AUDIO_CHANNEL_OUT_STEREO))
        .Process(256)
        .CommandOf(EFFECT_CMD_SET_CONFIG,
                   FrameworkConfig(44100, AUDIO_CHANNEL_OUT_MONO, AUDIO_FORMAT_PCM_FLOAT,
                                   EFFECT_BUFFER_ACCESS_ACCUMULATE),
                   4)
        .Process(441);
    return w;
}

// The client pipe opened on the FIFO (and refused on a regular file), the
// effect's Unix socket created and closed, a recording started.
Writer PipeAndSocket(EffectChoice effect) {
    Writer w(effect);
    Open(w, Pcm16(48000, AUDIO_CHANNEL_OUT_STEREO))
        .PathCommand(SL_CMD_ORVEXFX_OPEN_CLIENT_PIPE, 0, 0, 4)
        .PathCommand(SL_CMD_ORVEXFX_OPEN_CLIENT_PIPE, kPipeSlot, 0, 4)
        .Process(256)
        .PathCommand(SL_CMD_ORVEXFX_CREATE_LISTEN_UNIX_SOCKET, 1, 0, 4)
        .PathCommand(SL_CMD_ORVEXFX_RECORDING_ENABLE, 2, 0, 4)
        .Process(256)
        .Command(EFFECT_CMD_DISABLE, nullptr, 0, 4)
        .PathCommand(SL_CMD_ORVEXFX_CLOSE_DESTROY_UNIX_SOCKET, 1, 0, 4)
        .Process(64);
    return w;
}
Writer PipeAndSocketMain() {
    return PipeAndSocket(kMainEffect);
}
Writer PipeAndSocketStreamType() {
    return PipeAndSocket(kStreamType);
}

// The name becomes the file name, with .bin added. It must be unique, or the later seed overwrites
// the earlier one.
struct Seed {
    const char* name;
    Writer (*build)();
};

const Seed kSeeds[] = {
    {"stereo16", Stereo16},
    {"float_accumulate", FloatAccumulate},
    {"packed24", Packed24},
    {"reconfigure", Reconfigure},
    {"voice", Voice},
    {"parameters", Parameters},
    {"custom", Custom},
    {"config_text", ConfigText},
    {"presets", Presets},
    {"tuning", Tuning},
    {"every_code_main", EveryCodeMain},
    {"every_code_voice", EveryCodeVoice},
    {"every_code_proxy", EveryCodeProxy},
    {"every_code_stream_type", EveryCodeStreamType},
    {"proxy_capture", ProxyCapture},
    {"stream_type", StreamType},
    {"pipe_socket_main", PipeAndSocketMain},
    {"pipe_socket_stream_type", PipeAndSocketStreamType},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s OUT_DIR [PRESET_FILE]\n", argv[0]);
        return 2;
    }
    if (argc == 3 && !ReadWholeFile(argv[2], g_presets)) {
        perror(argv[2]);
        return 1;
    }
    if (g_presets.size() > 60000)
        g_presets.resize(60000);  // a file record holds less than 64 KiB
    for (const Seed& seed : kSeeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.name + ".bin";
        if (!WriteWholeFile(path, seed.build().Bytes()))
            return 1;
    }
    return 0;
}
