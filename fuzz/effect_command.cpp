// The effect command entry as any app that may create an effect reaches it:
// creates an effect through AELI and feeds it the commands, process blocks
// and file contents decoded from the input (format in EffectCommandInput.h).
//
// The host root and the working folder are a fresh temporary folder, so
// every device path the library opens lies inside it. Commands that carry a
// path never take it from the input: the target writes one of its own files
// into the command (kPathCommands below). Add a command here when it starts
// to carry a path, and seeds in effect_command_seeds.cpp. Each input starts
// without files and ends by undoing what it changed for the whole process
// (ResetProcessState), so that a finding replays from its input alone.
#include <hardware/audio_effect.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EffectCommandInput.h"
#include "FuzzTempFolder.h"
#include "Shared/ZelmAudioEffectFactory.h"
#include "Shared/ZelmCommands.h"
#include "zplatform/HostControl.h"

extern "C" audio_effect_library_t AELI;

namespace {

using namespace OrvexFX;
using namespace zelmfuzz;

std::string g_dir;  // the temporary folder

enum class PathForm {
    kPath,          // NUL-terminated path of a file slot
    kPathList,      // tagged list of 0 to 3 paths (tag 10, each a tag-9 string)
    kName,          // NUL-terminated plain name (a file prefix)
    kSocketCreate,  // u32 flag, u32 length, name
    kSocketClose,   // u32 length, name
};

struct PathCommand {
    uint32_t code;
    PathForm form;
};

const PathCommand kPathCommands[] = {
    {SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE, PathForm::kPathList},
    {SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE, PathForm::kPath},
    {SL_CMD_ORVEXFX_SAVE_USER_PRESET_TO_FILE, PathForm::kPath},
    {SL_CMD_ORVEXFX_OPEN_CLIENT_PIPE, PathForm::kPath},
    {SL_CMD_ORVEXFX_RECORDING_ENABLE, PathForm::kName},
    {SL_CMD_ORVEXFX_CREATE_LISTEN_UNIX_SOCKET, PathForm::kSocketCreate},
    {SL_CMD_ORVEXFX_CLOSE_DESTROY_UNIX_SOCKET, PathForm::kSocketClose},
};

// Not sent: enabling the TCP tuning server opens network ports, which a
// fuzz run on a shared machine must not do.
const uint32_t kSkippedCommands[] = {SL_CMD_ORVEXFX_TCPIP_ENABLE};

const effect_uuid_t* const kEffects[] = {&kZelmAudioUuid, &kZelmVoiceUuid, &kZelmVoiceProxyUuid,
                                         &kZelmStreamTypeUuid};

std::string SlotPath(uint8_t slot) {
    return g_dir + "/slot" + std::to_string(slot % kFileSlots);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& text, bool nul) {
    out.insert(out.end(), text.begin(), text.end());
    if (nul)
        out.push_back(0);
}

std::vector<uint8_t> BuildPathCommand(PathForm form, const std::vector<uint8_t>& selector) {
    const uint8_t slot = selector.empty() ? 0 : selector[0];
    const uint8_t count = selector.size() < 2 ? 1 : static_cast<uint8_t>(selector[1] % 4);
    const std::string path = SlotPath(slot);
    std::vector<uint8_t> out;
    switch (form) {
        case PathForm::kPath:
            PutText(out, path, true);
            break;
        case PathForm::kPathList:
            out.push_back(10);
            PutU32(out, count);
            for (uint8_t i = 0; i < count; ++i) {
                const std::string p = SlotPath(static_cast<uint8_t>(slot + i));
                out.push_back(9);
                PutU32(out, static_cast<uint32_t>(p.size()));
                PutText(out, p, false);
            }
            break;
        case PathForm::kName:
            PutText(out, "rec" + std::to_string(slot % kFileSlots), true);
            break;
        case PathForm::kSocketCreate:
            PutU32(out, slot & 0x80u);
            PutU32(out, static_cast<uint32_t>(path.size()));
            PutText(out, path, false);
            break;
        case PathForm::kSocketClose:
            PutU32(out, static_cast<uint32_t>(path.size()));
            PutText(out, path, false);
            break;
    }
    return out;
}

const PathCommand* FindPathCommand(uint32_t code) {
    for (const auto& c : kPathCommands)
        if (c.code == code)
            return &c;
    return nullptr;
}

bool Skipped(uint32_t code) {
    for (uint32_t c : kSkippedCommands)
        if (c == code)
            return true;
    return false;
}

// Bytes per sample as the framework sizes its buffers; 0 for a format it
// would not configure.
size_t SampleBytes(uint8_t format) {
    switch (format) {
        case AUDIO_FORMAT_PCM_16_BIT:
            return 2;
        case AUDIO_FORMAT_PCM_8_BIT:
            return 1;
        case AUDIO_FORMAT_PCM_32_BIT:
        case AUDIO_FORMAT_PCM_8_24_BIT:
        case AUDIO_FORMAT_PCM_FLOAT:
            return 4;
        default:
            return 0;
    }
}

size_t FrameBytes(const buffer_config_t& cfg) {
    return static_cast<size_t>(__builtin_popcount(cfg.channels)) * SampleBytes(cfg.format);
}

// The framework's view of the effect: the configuration it last had accepted.
struct Session {
    effect_handle_t handle = nullptr;
    bool configured = false;
    effect_config_t config{};
};

void RunCommand(Session& s, Reader& in) {
    const uint32_t code = in.U32();
    const uint16_t size = in.U16();
    const uint16_t replySize = in.U16();
    const uint8_t flags = in.U8();
    std::vector<uint8_t> data = in.Block(size);
    if (Skipped(code))
        return;
    if (const PathCommand* pc = FindPathCommand(code))
        data = BuildPathCommand(pc->form, data);

    // Exact sizes on the heap: a read or write past either end is caught.
    std::vector<uint8_t> reply(replySize);
    uint32_t replyLen = replySize;
    const bool noData = (flags & kNoData) != 0;
    const bool noReply = (flags & kNoReply) != 0;
    void* pData = noData || data.empty() ? nullptr : data.data();
    int32_t status = (*s.handle)->command(
        s.handle, code, static_cast<uint32_t>(noData ? 0 : data.size()), pData,
        noReply ? nullptr : &replyLen, noReply || reply.empty() ? nullptr : reply.data());
    if (!noReply && replyLen > replySize)
        abort();  // the effect claims to have written more than the reply holds

    if (code == EFFECT_CMD_SET_CONFIG && pData != nullptr &&
        data.size() == sizeof(effect_config_t)) {
        int32_t replyStatus = -1;
        if (!noReply && replyLen >= sizeof(int32_t) && reply.size() >= sizeof(int32_t))
            memcpy(&replyStatus, reply.data(), sizeof(replyStatus));
        // The framework processes only with a configuration the effect accepted.
        s.configured = status == 0 && replyStatus == 0;
        if (s.configured)
            memcpy(&s.config, data.data(), sizeof(s.config));
    }
}

void RunProcess(Session& s, Reader& in) {
    uint16_t frames = static_cast<uint16_t>(in.U16() % (kMaxFrames + 1));
    const uint8_t flags = in.U8();
    if (!s.configured)
        return;
    const size_t inBytes = frames * FrameBytes(s.config.inputCfg);
    const size_t outBytes = frames * FrameBytes(s.config.outputCfg);
    if (inBytes == 0 || outBytes == 0)
        return;
    std::vector<uint8_t> input(inBytes);
    for (size_t i = 0; i < inBytes; ++i)
        input[i] = static_cast<uint8_t>(i * 131u + frames);
    std::vector<uint8_t> output(outBytes, 0x5a);
    audio_buffer_t bin{};
    bin.frameCount = frames;
    bin.raw = input.data();
    audio_buffer_t bout{};
    bout.frameCount = frames;
    bout.raw = (flags & kInPlace) != 0 && inBytes == outBytes ? input.data() : output.data();
    (*s.handle)->process(s.handle, &bin, &bout);
}

void WriteFile(Reader& in) {
    const uint8_t slot = in.U8();
    const uint16_t size = in.U16();
    const std::vector<uint8_t> contents = in.Block(size);
    FILE* f = fopen(SlotPath(slot).c_str(), "wb");
    if (f == nullptr)
        return;
    if (!contents.empty())
        fwrite(contents.data(), 1, contents.size(), f);
    fclose(f);
}

// What an input may have changed for the whole process goes back to its
// start: no configuration text in memory, every log threshold at 2.
void ResetProcessState(Session& s) {
    uint32_t replySize = sizeof(int32_t);
    int32_t status = 0;
    (*s.handle)->command(s.handle, SL_CMD_ORVEXFX_CLEAR_CONFIG_FROM_BUFFER, 0, nullptr, &replySize,
                         &status);
    std::vector<uint8_t> level;
    const std::string all = "ORVEX_LOG_ALL";
    level.push_back(9);
    PutU32(level, static_cast<uint32_t>(all.size()));
    PutText(level, all, false);
    level.push_back(3);
    PutU32(level, 4);
    PutU32(level, 2);
    replySize = sizeof(int32_t);
    (*s.handle)->command(s.handle, SL_CMD_ORVEXFX_SET_LOGLEVEL, static_cast<uint32_t>(level.size()),
                         level.data(), &replySize, &status);
}

}  // namespace

ZELM_FUZZ_TEMP_FOLDER("zelm-fuzz-effect")

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zplatform::SetLogEcho(false);
    zelmfuzz::EnterTempFolder(argc, argv);
    g_dir = TempFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // Each input starts from the same files: a finding replays on its own.
    for (uint8_t slot = 0; slot < kFileSlots; ++slot)
        unlink(SlotPath(slot).c_str());
    Reader in(data, size);
    Session s;
    const uint8_t choice = in.U8() % 4;
    // The proxy passes its commands on to the voice effects: one listens.
    effect_handle_t voice = nullptr;
    if (choice == kVoiceProxy && AELI.create_effect(&kZelmVoiceUuid, 3, 2, &voice) != 0)
        voice = nullptr;
    if (AELI.create_effect(kEffects[choice], 1, 2, &s.handle) != 0 || s.handle == nullptr) {
        if (voice != nullptr)
            AELI.release_effect(voice);
        return 0;
    }
    effect_descriptor_t descriptor;
    (*s.handle)->get_descriptor(s.handle, &descriptor);
    while (!in.AtEnd()) {
        switch (in.U8() % kKindCount) {
            case kCommand:
                RunCommand(s, in);
                break;
            case kProcess:
                RunProcess(s, in);
                break;
            default:
                WriteFile(in);
                break;
        }
    }
    ResetProcessState(s);
    AELI.release_effect(s.handle);
    if (voice != nullptr)
        AELI.release_effect(voice);
    return 0;
}
