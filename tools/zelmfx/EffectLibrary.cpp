#include "EffectLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zelmfx {

namespace {

constexpr effect_uuid_t MakeUuid(uint32_t a, uint16_t b, uint16_t c, uint16_t d, uint8_t n0,
                                 uint8_t n1, uint8_t n2, uint8_t n3, uint8_t n4, uint8_t n5) {
    return effect_uuid_t{a, b, c, d, {n0, n1, n2, n3, n4, n5}};
}

const char* const kCommandNames[] = {
    "EFFECT_CMD_INIT",
    "EFFECT_CMD_SET_CONFIG",
    "EFFECT_CMD_RESET",
    "EFFECT_CMD_ENABLE",
    "EFFECT_CMD_DISABLE",
    "EFFECT_CMD_SET_PARAM",
    "EFFECT_CMD_SET_PARAM_DEFERRED",
    "EFFECT_CMD_SET_PARAM_COMMIT",
    "EFFECT_CMD_GET_PARAM",
    "EFFECT_CMD_SET_DEVICE",
    "EFFECT_CMD_SET_VOLUME",
    "EFFECT_CMD_SET_AUDIO_MODE",
    "EFFECT_CMD_SET_CONFIG_REVERSE",
    "EFFECT_CMD_SET_INPUT_DEVICE",
    "EFFECT_CMD_GET_CONFIG",
    "EFFECT_CMD_GET_CONFIG_REVERSE",
    "EFFECT_CMD_GET_FEATURE_SUPPORTED_CONFIGS",
    "EFFECT_CMD_GET_FEATURE_CONFIG",
    "EFFECT_CMD_SET_FEATURE_CONFIG",
    "EFFECT_CMD_SET_AUDIO_SOURCE",
    "EFFECT_CMD_OFFLOAD",
    "EFFECT_CMD_DUMP",
};

}  // namespace

const std::vector<KnownEffect>& KnownEffects() {
    static const std::vector<KnownEffect> effects = {
        {"stream type",
         MakeUuid(0xd8a4f1c6, 0x2e7b, 0x4c93, 0x8f15, 0x3b, 0x6e, 0x9a, 0x0c, 0x7d, 0x24)},
        {"main (ZelmAudio)",
         MakeUuid(0x5b7e2d91, 0xc4a3, 0x4f68, 0xa1d9, 0x62, 0xf0, 0xe8, 0xb3, 0xc5, 0xa7)},
        {"voice (ZelmVoice)",
         MakeUuid(0xe2c6a9f4, 0x71b8, 0x4d35, 0x9e0a, 0x4d, 0x8f, 0x3b, 0x6c, 0x1e, 0x59)},
        {"voice proxy",
         MakeUuid(0x9a1d7e3b, 0x5f26, 0x4b84, 0xb7c9, 0x0e, 0x4a, 0x2f, 0x6d, 0x8b, 0x13)},
    };
    return effects;
}

const KnownEffect& MainEffect() {
    return KnownEffects()[1];
}

const effect_uuid_t& EffectTypeUuid() {
    static const effect_uuid_t type =
        MakeUuid(0x3f9b2c71, 0x6d4e, 0x4a58, 0x9c21, 0x7e, 0x5a, 0x0b, 0x8d, 0x4f, 0x62);
    return type;
}

std::string FormatUuid(const effect_uuid_t& u) {
    char text[40];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%04x-%02x%02x%02x%02x%02x%02x", u.timeLow,
                  u.timeMid, u.timeHiAndVersion, u.clockSeq, u.node[0], u.node[1], u.node[2],
                  u.node[3], u.node[4], u.node[5]);
    return text;
}

std::string CommandName(uint32_t code) {
    if (code < sizeof(kCommandNames) / sizeof(kCommandNames[0]))
        return kCommandNames[code];
    if (code == 0x10000)
        return "SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE";
    char text[32];
    std::snprintf(text, sizeof(text), "command 0x%x", code);
    return text;
}

std::string DescribeFlags(uint32_t flags) {
    static const char* const kTypes[] = {"INSERT",    "AUXILIARY", "REPLACE", "PRE_PROC",
                                         "POST_PROC", "type 5",    "type 6",  "type 7"};
    static const char* const kInsert[] = {"ANY", "FIRST", "LAST", "EXCLUSIVE"};
    std::string text = std::string("TYPE_") + kTypes[flags & EFFECT_FLAG_TYPE_MASK];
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
    // The library stays loaded: like the audio server, zelmfx never unloads
    // it, so its process-wide objects end with the process.
}

bool EffectLibrary::Open(const std::string& path) {
    m_strPath = path;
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
    if (m_pRecord->tag != AUDIO_EFFECT_LIBRARY_TAG) {
        char text[64];
        std::snprintf(text, sizeof(text), "bad tag 0x%08x", m_pRecord->tag);
        m_strError = text;
        return false;
    }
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
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0')
        return false;
    out = v;
    return true;
}

}  // namespace zelmfx
