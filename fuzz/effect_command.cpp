// The effect command entry as any app that may create an effect reaches it:
// creates an effect through AELI and feeds it the commands, process blocks
// and file contents decoded from the input (format in EffectCommandInput.h).
//
// The host root is a fresh temporary folder, so every device path the
// library opens lies inside it. Commands that carry a path never take it
// from the input: the target writes one of its own device paths into the
// command (kPathCommands below): regular files in the audio server's data
// folder (where the preset saves may write), and a FIFO there with a reader
// held open, so that the client pipe opens. Add a command here when it
// starts to carry a path, and seeds in effect_command_seeds.cpp. Each input
// starts with the data folder holding only the FIFO and ends by undoing what
// it changed for the whole process (ResetProcessState), so that a finding
// replays from its input alone. Inputs holding ".." are skipped: a log file
// named by a command could then lie outside the temporary folder.
#include <dirent.h>
#include <fcntl.h>
#include <hardware/audio_effect.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EffectCommandInput.h"
#include "FuzzFiles.h"
#include "FuzzLog.h"
#include "FuzzTempFolder.h"
#include "Log/OrvexLog.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZACommands/CZACommandCloseDestroyUnixServerSocket.h"
#include "Shared/ZACommands/CZACommandCreateListenUnixServerSocket.h"
#include "Shared/ZACommands/CZACommandMultipleString.h"
#include "Shared/ZACommands/CZACommandStringUInt.h"
#include "Shared/ZelmAudioEffectFactory.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/PcmCopy.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"
#include "zplatform/HostControl.h"

extern "C" audio_effect_library_t AELI;

namespace {

using namespace OrvexFX;
using namespace zelmfuzz;

// The data folder as a device path ("/data/misc/.../"), its path on the
// host, and the reader end of the FIFO in it.
std::string g_dataFolder;
std::string g_hostDataFolder;
int g_pipeReader = -1;
const char* const kPipeName = "pipe";

enum class PathForm {
    kPath,          // NUL-terminated path of a slot
    kPathList,      // tagged list of 0 to 3 paths
    kName,          // NUL-terminated plain name (a file prefix)
    kSocketCreate,  // flag, name of a socket in the data folder
    kSocketClose,   // name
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

std::string SlotName(uint8_t slot) {
    slot %= kPathSlots;
    return slot == kPipeSlot ? kPipeName : "slot" + std::to_string(slot);
}

// The device path of a slot, as a command carries it.
std::string SlotPath(uint8_t slot) {
    return g_dataFolder + SlotName(slot);
}

std::vector<uint8_t> WithNul(const std::string& text) {
    std::vector<uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

std::vector<uint8_t> BuildPathCommand(PathForm form, const std::vector<uint8_t>& selector) {
    const uint8_t slot = selector.empty() ? 0 : selector[0];
    const uint8_t count = selector.size() < 2 ? 1 : static_cast<uint8_t>(selector[1] % 4);
    const std::string socket = "sock" + std::to_string(slot % kFileSlots);
    switch (form) {
        case PathForm::kPath:
            return WithNul(SlotPath(slot));
        case PathForm::kPathList: {
            std::vector<std::string> paths;
            for (uint8_t i = 0; i < count; ++i)
                paths.push_back(SlotPath(static_cast<uint8_t>(slot + i)));
            return CZACommandMultipleString(paths).ToBuffer();
        }
        case PathForm::kName:
            return WithNul("rec" + std::to_string(slot % kFileSlots));
        case PathForm::kSocketCreate:
            return CZACommandCreateListenUnixServerSocket((slot & 0x80u) != 0, socket).ToBuffer();
        case PathForm::kSocketClose:
            return CZACommandCloseDestroyUnixServerSocket(socket).ToBuffer();
    }
    return {};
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

// Bytes per frame as the framework sizes its buffers (the library's sample
// sizes); 0 for a format it would not configure.
size_t FrameBytes(const buffer_config_t& cfg) {
    return static_cast<size_t>(__builtin_popcount(cfg.channels)) * PcmSampleSize(cfg.format);
}

// The framework's view of the effect: the configuration it last had accepted.
struct Session {
    effect_handle_t handle = nullptr;
    bool configured = false;
    effect_config_t config{};
};

void RunCommand(Session& s, Reader& in) {
    const uint32_t code = in.Next<uint32_t>();
    const uint16_t size = in.Next<uint16_t>();
    const uint16_t replySize = in.Next<uint16_t>();
    const uint8_t flags = in.Next<uint8_t>();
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
    uint16_t frames = static_cast<uint16_t>(in.Next<uint16_t>() % (kMaxFrames + 1));
    const uint8_t flags = in.Next<uint8_t>();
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

// Host path of an entry of the data folder.
std::string HostPath(const std::string& name) {
    return g_hostDataFolder + name;
}

void WriteFile(Reader& in) {
    const uint8_t slot = in.Next<uint8_t>() % kFileSlots;
    const uint16_t size = in.Next<uint16_t>();
    const std::vector<uint8_t> contents = in.Block(size);
    zelmfuzz::WriteWholeFile(HostPath(SlotName(slot)), contents);
}

// The data folder back to the FIFO alone (slot files, saved presets,
// recordings and socket files go), and the FIFO emptied.
void ResetDataFolder() {
    if (DIR* dir = opendir(g_hostDataFolder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != kPipeName)
                unlink(HostPath(name).c_str());
        }
        closedir(dir);
    }
    char sink[4096];
    while (read(g_pipeReader, sink, sizeof(sink)) > 0) {
    }
}

// What an input may have changed for the whole process goes back to its
// start: no configuration text in memory, no client pipe, the logger as it
// started (FuzzLog.h).
void ResetProcessState(Session& s, bool fileOutput) {
    uint32_t replySize = sizeof(int32_t);
    int32_t status = 0;
    (*s.handle)->command(s.handle, SL_CMD_ORVEXFX_CLEAR_CONFIG_FROM_BUFFER, 0, nullptr, &replySize,
                         &status);
    uint32_t unused = 0;
    replySize = sizeof(int32_t);
    (*s.handle)->command(s.handle, SL_CMD_ORVEXFX_CLOSE_CLIENT_PIPE, sizeof(unused), &unused,
                         &replySize, &status);
    zelmfuzz::ResetLogger(OrvexLog::Instance().Impl(), fileOutput);
}

// The data folder with its FIFO, and the FIFO's reader.
void MakeDataFolder() {
    const std::string pipe = HostPath(kPipeName);
    if (g_pipeReader >= 0)
        close(g_pipeReader);
    if (!zelmfuzz::MakeFolders(g_hostDataFolder) || mkfifo(pipe.c_str(), 0600) != 0 ||
        (g_pipeReader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        perror(pipe.c_str());
        abort();
    }
}

}  // namespace

// A device of today's platform level: the audio server's data folder is
// where its saves may go.
ZELM_FUZZ_TEMP_FOLDER_AT_LEVEL("zelm-fuzz-effect", "33")

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zplatform::SetLogEcho(false);
    zelmfuzz::EnterTempFolder(argc, argv);
    g_dataFolder = ZelmEffectRecording::GetRecordingDirectory(GetPlatformLevel());
    g_hostDataFolder = TempFolder() + g_dataFolder;
    MakeDataFolder();
    zelmfuzz::QuietProcessLogger();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || zelmfuzz::LeavesTempFolder(data, size))
        return 0;
    // Each input starts from the same files: a finding replays on its own.
    ResetDataFolder();
    Reader in(data, size);
    Session s;
    const uint8_t choice = in.Next<uint8_t>() % 4;
    const int32_t io = GetDefaultPrimaryIoHandle(GetPlatformLevel());
    // The proxy passes its commands on to the voice effects: one listens.
    effect_handle_t voice = nullptr;
    if (choice == kVoiceProxy && AELI.create_effect(&kZelmVoiceUuid, 3, io, &voice) != 0)
        voice = nullptr;
    if (AELI.create_effect(kEffects[choice], 1, io, &s.handle) != 0 || s.handle == nullptr) {
        if (voice != nullptr)
            AELI.release_effect(voice);
        return 0;
    }
    effect_descriptor_t descriptor;
    (*s.handle)->get_descriptor(s.handle, &descriptor);
    while (!in.AtEnd()) {
        switch (in.Next<uint8_t>() % kKindCount) {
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
    const bool fileOutput = zelmfuzz::NamesFileOutput(data, size);
    ResetProcessState(s, fileOutput);
    AELI.release_effect(s.handle);
    if (voice != nullptr)
        AELI.release_effect(voice);
    if (fileOutput) {
        // Log files may lie anywhere below the host root.
        zelmfuzz::EmptyTempFolder();
        MakeDataFolder();
    }
    return 0;
}
