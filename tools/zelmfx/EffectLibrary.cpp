/*
 * Finds the effect library on the host, loads it with dlopen, checks the record it exports and
 * turns what it answers into readable text. DefaultLibraryPath yields a path, EffectLibrary::Open
 * loads it and keeps the record, and callers then work through the record's function pointers.
 * SendStatusCommand collects the outcome of a command to an effect handle, and FormatResult words
 * it.
 */
#include "EffectLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Shared/ZelmAudioEffectFactory.h"
#include "Shared/ZelmCommands.h"

namespace zelmfx {

// The order is a contract: MainEffect takes index 1, and EffectsConfig.cpp takes index 3 as the
// voice proxy and pairs its configuration names with this list by index.
const std::vector<KnownEffect>& KnownEffects() {
    static const std::vector<KnownEffect> effects = {
        {"stream type", OrvexFX::kZelmStreamTypeUuid},
        {"main (ZelmAudio)", OrvexFX::kZelmAudioUuid},
        {"voice (ZelmVoice)", OrvexFX::kZelmVoiceUuid},
        {"voice proxy", OrvexFX::kZelmVoiceProxyUuid},
    };
    return effects;
}

const KnownEffect& MainEffect() {
    return KnownEffects()[1];
}

const effect_uuid_t& EffectTypeUuid() {
    return OrvexFX::kZelmEffectTypeUuid;
}

std::string FormatUuid(const effect_uuid_t& u) {
    // The text is 36 characters long, 8+4+4+4+12 digits and four dashes, so 40 bytes hold it with
    // its terminator. The digits are lower case, the form ParseUuid in EffectsConfig.cpp accepts.
    char text[40];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%04x-%02x%02x%02x%02x%02x%02x", u.timeLow,
                  u.timeMid, u.timeHiAndVersion, u.clockSeq, u.node[0], u.node[1], u.node[2],
                  u.node[3], u.node[4], u.node[5]);
    return text;
}

std::string CommandName(uint32_t code) {
    if (const char* name = OrvexFX::FindCommandName(code))
        return name;
    char text[32];
    std::snprintf(text, sizeof(text), "command 0x%x", code);
    return text;
}

std::string DescribeFlags(uint32_t flags) {
    static const char* const kTypes[] = {"INSERT",    "AUXILIARY", "REPLACE", "PRE_PROC",
                                         "POST_PROC", "type 5",    "type 6",  "type 7"};
    static const char* const kInsert[] = {"ANY", "FIRST", "LAST", "EXCLUSIVE"};
    std::string text = std::string("TYPE_") + kTypes[flags & EFFECT_FLAG_TYPE_MASK];
    // The insert field can hold values up to 7 while names exist for four. Flags 0x48 give type 0,
    // insert 1 and volume field 1: "TYPE_INSERT INSERT_FIRST VOLUME_CTRL".
    uint32_t insert = (flags & EFFECT_FLAG_INSERT_MASK) >> 3;
    text += std::string(" INSERT_") + (insert < 4 ? kInsert[insert] : "?");
    struct Bit {
        uint32_t mask;
        uint32_t value;
        const char* name;
    };
    static const Bit kBits[] = {
        {EFFECT_FLAG_VOLUME_MASK, EFFECT_FLAG_VOLUME_CTRL, "VOLUME_CTRL"},
        {EFFECT_FLAG_VOLUME_MASK, EFFECT_FLAG_VOLUME_IND, "VOLUME_IND"},
        {EFFECT_FLAG_VOLUME_MASK, EFFECT_FLAG_VOLUME_MONITOR, "VOLUME_MONITOR"},
        {EFFECT_FLAG_DEVICE_MASK, EFFECT_FLAG_DEVICE_IND, "DEVICE_IND"},
        {EFFECT_FLAG_INPUT_MASK, EFFECT_FLAG_INPUT_DIRECT, "INPUT_DIRECT"},
        {EFFECT_FLAG_INPUT_MASK, EFFECT_FLAG_INPUT_PROVIDER, "INPUT_PROVIDER"},
        {EFFECT_FLAG_INPUT_MASK, EFFECT_FLAG_INPUT_BOTH, "INPUT_BOTH"},
        {EFFECT_FLAG_OUTPUT_MASK, EFFECT_FLAG_OUTPUT_DIRECT, "OUTPUT_DIRECT"},
        {EFFECT_FLAG_OUTPUT_MASK, EFFECT_FLAG_OUTPUT_PROVIDER, "OUTPUT_PROVIDER"},
        {EFFECT_FLAG_OUTPUT_MASK, EFFECT_FLAG_OUTPUT_BOTH, "OUTPUT_BOTH"},
        {EFFECT_FLAG_HW_ACC_MASK, EFFECT_FLAG_HW_ACC_SIMPLE, "HW_ACC_SIMPLE"},
        {EFFECT_FLAG_HW_ACC_MASK, EFFECT_FLAG_HW_ACC_TUNNEL, "HW_ACC_TUNNEL"},
        {EFFECT_FLAG_AUDIO_MODE_MASK, EFFECT_FLAG_AUDIO_MODE_IND, "AUDIO_MODE_IND"},
        {EFFECT_FLAG_AUDIO_SOURCE_MASK, EFFECT_FLAG_AUDIO_SOURCE_IND, "AUDIO_SOURCE_IND"},
        {EFFECT_FLAG_OFFLOAD_MASK, EFFECT_FLAG_OFFLOAD_SUPPORTED, "OFFLOAD_SUPPORTED"},
        {EFFECT_FLAG_NO_PROCESS_MASK, EFFECT_FLAG_NO_PROCESS, "NO_PROCESS"},
    };
    // A whole field is compared, not single bits: VOLUME_MONITOR is 3, which contains the bits of
    // VOLUME_CTRL (1) and VOLUME_IND (2), and must yield one name.
    for (const Bit& b : kBits)
        if ((flags & b.mask) == b.value)
            text += std::string(" ") + b.name;
    return text;
}

std::string DirName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string DefaultLibraryPath() {
    const char* kName = "libzelmeffect-cembedded.so";
    // Next to the running program first (an installed or copied tree), then
    // the folder of the build that made this program.
    char self[4096];
    // readlink writes no terminator, so one byte is held back for it. For /opt/z/bin/zelmfx the
    // two DirName calls leave /opt/z, and the candidate lies in /opt/z/lib.
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n > 0) {
        self[n] = '\0';
        std::string candidate = DirName(DirName(self)) + "/lib/" + kName;
        if (access(candidate.c_str(), R_OK) == 0)
            return candidate;
    }
    return std::string(ZELM_LIBRARY_DIR) + "/" + kName;
}

EffectLibrary::~EffectLibrary() {
    // Unless asked, the library stays loaded: like the audio server, zelmfx
    // never unloads it, so its process-wide objects end with the process.
    if (m_bUnload && m_pHandle != nullptr)
        dlclose(m_pHandle);
}

bool EffectLibrary::Open(const std::string& path) {
    m_strPath = path;
    // RTLD_NOW makes an unresolved function fail here rather than at a later call into the
    // library.
    m_pHandle = dlopen(path.c_str(), RTLD_NOW);
    if (m_pHandle == nullptr) {
        const char* err = dlerror();
        m_strError = std::string("dlopen failed: ") + (err != nullptr ? err : "unknown error");
        return false;
    }
    m_pRecord = static_cast<const audio_effect_library_t*>(
        dlsym(m_pHandle, AUDIO_EFFECT_LIBRARY_INFO_SYM_AS_STR));
    if (m_pRecord == nullptr) {
        m_strError = "no symbol \"AELI\"";
        return false;
    }
    // The tag comes first, since without it the other fields mean nothing. m_pRecord stays set
    // when this or the next check fails, so Record() counts only after Open returned true.
    if (m_pRecord->tag != AUDIO_EFFECT_LIBRARY_TAG) {
        char text[64];
        std::snprintf(text, sizeof(text), "bad tag 0x%08x", m_pRecord->tag);
        m_strError = text;
        return false;
    }
    // The major version is the upper 16 bits: 0x00030001 passes as major 3.
    if (EFFECT_API_VERSION_MAJOR(m_pRecord->version) != 3) {
        char text[64];
        std::snprintf(text, sizeof(text), "unsupported library API version 0x%08x",
                      m_pRecord->version);
        m_strError = text;
        return false;
    }
    return true;
}

CommandResult SendStatusCommand(effect_handle_t h, uint32_t code, uint32_t size, void* data) {
    // A sentinel shows whether the effect wrote a reply at all.
    constexpr int32_t kNoReply = INT32_MIN + 0x5a5a;
    CommandResult r;
    int32_t reply = kNoReply;
    uint32_t replySize = sizeof(reply);
    r.ret = (*h)->command(h, code, size, data, &replySize, &reply);
    // Without a reply r.reply holds the sentinel, so hasReply has to be read before reply.
    r.hasReply = reply != kNoReply;
    r.reply = reply;
    return r;
}

std::string FormatResult(const CommandResult& r) {
    char text[80];
    if (r.hasReply)
        std::snprintf(text, sizeof(text), "returned %d, status %d", r.ret, r.reply);
    else
        std::snprintf(text, sizeof(text), "returned %d, no status reply", r.ret);
    return std::string(text) + (r.Ok() ? " (ok)" : " (FAILED)");
}

bool ParseInt(const std::string& text, long long& out) {
    if (text.empty())
        return false;
    // strtoll reports overflow through errno and leaves it alone on success, hence the reset.
    // "12x" stops at the x and fails; out is written only on success.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0')
        return false;
    out = v;
    return true;
}

}  // namespace zelmfx
