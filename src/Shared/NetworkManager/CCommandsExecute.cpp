#include "Shared/NetworkManager/CCommandsExecute.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Log/OrvexLog.h"
#include "Shared/NetworkManager/CBaseServer.h"
#include "Shared/NetworkManager/CCommandsParser.h"
#include "Shared/NetworkManager/CDataSocket.h"
#include "Shared/NetworkManager/CTCPServer.h"
#include "Shared/NetworkManager/IEffectRegistry.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

namespace {

// Appends the value's bytes as they lie in memory, so words go out in the host's byte order and
// with no padding between fields. The parser's ReadU32 takes them the same way.
void PutU32(std::string& out, uint32_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Appending bytes lets a double sit at an offset that is not a multiple of eight, as in the array
// reply, where the first value starts at byte 12.
void PutF64(std::string& out, double value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// A value in fixed notation with two decimals, as "%.2f" prints it (round to
// nearest, ties to even, on the exact binary value). Below 2^53 the value
// times 100 is computed exactly in 64 bits, which costs a few dozen
// instructions where the general conversion costs hundreds; larger values
// take the general one. Infinities and nan are written as printf writes them
// ("inf", "-nan"): the C++ runtimes differ there (libc++ adds the payload,
// "nan(snan)").
char* PutFixed2(char* p, char* end, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t exponent = static_cast<uint32_t>(bits >> 52) & 0x7FFu;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (exponent == 0x7FFu) {
        if ((bits >> 63) != 0)
            *p++ = '-';
        std::memcpy(p, fraction != 0 ? "nan" : "inf", 3);
        return p + 3;
    }
    if (exponent > 1075)  // 2^53 and above
        return std::to_chars(p, end, value, std::chars_format::fixed, 2).ptr;
    // value = mantissa * 2^-shift, mantissa below 2^53.
    const uint64_t mantissa = exponent == 0 ? fraction : fraction | (uint64_t{1} << 52);
    const uint32_t shift = exponent == 0 ? 1074u : 1075u - exponent;
    const uint64_t scaled = mantissa * 100;  // below 2^60
    uint64_t cents = 0;
    if (shift == 0) {
        cents = scaled;
    } else if (shift < 64) {
        cents = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (cents & 1) != 0))
            ++cents;
    }  // else below half a cent: 0
    if ((bits >> 63) != 0)
        *p++ = '-';
    p = std::to_chars(p, end, cents / 100).ptr;
    const auto last = static_cast<unsigned>(cents % 100);
    *p++ = '.';
    *p++ = static_cast<char>('0' + last / 10);
    *p++ = static_cast<char>('0' + last % 10);
    return p;
}

// Holds the registry's lock for a scope, if it could be taken.
class RegistryLock {
  public:
    // With a server the wait may be given up, and m_bLocked then stays false; without one the call
    // blocks until the lock is held. The caller must ask IsLocked before it touches any effect.
    RegistryLock(IEffectRegistry& registry, CBaseServer* pServer) : m_rRegistry(registry) {
        if (pServer != nullptr) {
            m_bLocked = pServer->LockUnlessStopping([&registry] { return registry.TryLock(); });
        } else {
            registry.Lock();
            m_bLocked = true;
        }
    }
    // Unlocks only what the constructor took: after a wait that was given up, the lock may belong
    // to another thread.
    ~RegistryLock() {
        if (m_bLocked)
            m_rRegistry.Unlock();
    }
    // A copy would unlock the registry a second time.
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    bool IsLocked() const { return m_bLocked; }

  private:
    // A reference, so the registry must outlive the scope.
    IEffectRegistry& m_rRegistry;
    bool m_bLocked = false;
};

}  // namespace

// The registry is held by reference and must outlive the executor, while the shared pointer keeps
// the server alive as long as the executor is. With an empty identifier list no context is valid,
// and the commands that go through ForEachValid reach no effect.
CCommandsExecute::CCommandsExecute(std::shared_ptr<CTCPServer> pServer, IEffectRegistry& rRegistry,
                                   std::vector<effect_uuid_t> vValidUUIDs)
    : m_pServer(std::move(pServer)),
      m_rContainer(rRegistry),
      m_vValidUUIDs(std::move(vValidUUIDs)) {}

CCommandsExecute::~CCommandsExecute() = default;

// Matches the implementation identifier of the context's effect against the list given at
// construction. The whole structure can be compared as bytes because it has no padding. A null
// context, or one without an effect, counts as not valid, so callers may use pEffect without a
// further test once this has answered true.
bool CCommandsExecute::IsContextValidUUID(ZelmContext* pContext) const {
    ZLOGD("CCommandsExecute::IsContextValidUUID %p", static_cast<void*>(pContext));
    if (pContext == nullptr || pContext->pEffect == nullptr)
        return false;
    const effect_uuid_t& uuid = pContext->pEffect->GetDescriptorPtr()->uuid;
    for (const effect_uuid_t& valid : m_vValidUUIDs)
        if (memcmp(&valid, &uuid, sizeof(uuid)) == 0)
            return true;
    return false;
}

template <class Apply>
void CCommandsExecute::ForEachValid(Apply&& apply) {
    m_rContainer.ForEachEffect([this, &apply](ZelmContext* pContext) ZELM_REQUIRES_COMMAND_LOCK {
        if (IsContextValidUUID(pContext))
            apply(pContext->pEffect);
        return true;
    });
}

// Runs the command held by pData and then releases it. A null pointer, or a record without a
// command, is ignored without taking the lock.
void CCommandsExecute::Execute(CDataSocket* pData) {
    if (pData == nullptr)
        return;
    if (pData->m_pData) {
        // The server named by the command wins over the executor's own. Both may be null; then the
        // lock is waited for without a way out and SendCommand sends nothing.
        CBaseServer* pServer = pData->m_pServer != nullptr ? pData->m_pServer : m_pServer.get();
        // The lock lives to the end of this block, so it is released before the command is
        // destroyed below.
        RegistryLock lock(m_rContainer, pServer);
        if (lock.IsLocked())
            Dispatch(*pData, pServer);
        else
            ZLOGI("tuning command %u dropped: its server is stopping", pData->m_pData->nCommand);
    }
    // Done on both paths, run or dropped, and only after the log line above has read the command
    // number.
    pData->m_pData.reset();
}

// Expects the registry lock to be held and m_pData to be set; Execute sees to both. The data is
// passed on by reference, so it has to stay in place until the handler returns.
void CCommandsExecute::Dispatch(CDataSocket& pair, CBaseServer* pServer) {
    const CDataAPO& data = *pair.m_pData;
    const int nSocket = pair.m_nSocket;
    switch (data.nCommand) {
        case CMD_SET_PARAMETER:
            ZLOGD("Received set parameter %d %lf", data.nParameterId, data.dValue);
            ZAServerSetParameter(data);
            break;
        case CMD_SET_PARAMETER_ARRAY:
            ZLOGD("Received set parameter array, count %d",
                  static_cast<int>(data.vParameterIds.size()));
            ZAServerSetParameterArray(data);
            break;
        // The two request commands are the ones whose handlers get the server and the socket,
        // since they are the ones that reply.
        case CMD_REQUEST_PARAMETER:
            ZLOGD("Received request parameter %d", data.nParameterId);
            ZAServerRequestParameter(data, pServer, nSocket);
            break;
        case CMD_REQUEST_PARAMETER_ARRAY:
            ZLOGD("Received request parameter array, count %d",
                  static_cast<int>(data.vParameterIds.size()));
            ZAServerRequestParametersArray(data, pServer, nSocket);
            break;
        case CMD_SET_SOUND_MODE:
            ZLOGD("Received SetSoundMode, sound mode %d", data.nSoundMode);
            ZAServerSetSoundMode(data);
            break;
        case CMD_ENABLE_RECORDING:
            ZLOGD("Received SetRecordingStatus, count %d", data.nStatus);
            ZAServerEnableRecording(data);
            break;
        case CMD_SET_OUTPUT_MODE:
            ZLOGD("Received SetOutputMode, output mode %d", data.nOutputMode);
            ZAServerSetOutputMode(data);
            break;
        case CMD_LOAD_PRESET:
            ZLOGD("Received LoadPreset, files path %s", data.szPath);
            ZAServerLoadPresetsFile(data);
            break;
        case CMD_SET_CUSTOM_OUTPUT_MODE:
            ZLOGD("Received SetCustomOutputMode, output mode %d custom output mode %d",
                  data.nOutputMode, data.nCustomOutputMode);
            ZAServerSetCustomOutputMode(data);
            break;
        case CMD_PROFILE:
            ZLOGD("Received PROFILE, status %u", data.nStatus);
            ZAServerSetProfilingStatus(data);
            break;
        case CMD_SET_LOG_LEVEL:
            ZLOGD("Received set log tag %s log level %d", data.szName, data.nLevel);
            ZAServerSetLogLevel(data);
            break;
        case CMD_APO_DUMP:
            ZLOGD("Received APO_DUMP");
            ZAServerApoDump();
            break;
        case CMD_SET_TAG_EX:
            ZLOGD("Received CMD_SET_TAG_EX");
            ZAServerSetTagEX(data);
            break;
        case CMD_CALIBRATE_PIVO:
            ZAServerCalibratePivo();
            break;
        // Enable and disable share one handler, which turns the flag into the command's payload.
        case CMD_METERS_ENABLE:
            ZLOGD("Received CMD_METERS_ENABLE");
            ZAServerMetersEnable(true);
            break;
        case CMD_METERS_DISABLE:
            ZLOGD("Received CMD_METERS_DISABLE");
            ZAServerMetersEnable(false);
            break;
        case CMD_SET_LOG_OUTPUT:
            // The parser keeps the enabled flag where the level goes.
            ZLOGD("Received set log output %s enabled %d", data.szName, data.nLevel);
            ZAServerSetLogOutput(data);
            break;
        default:
            // 2, 4-9, 16, 17, 23, 28 among them: parsed, not acted on. Get
            // version (7) gets no reply.
            ZLOGD("Received unsupported command num: %d", data.nCommand);
            break;
    }
}

void CCommandsExecute::ZAServerSetParameter(const CDataAPO& data) {
    ForEachValid([&data](ZelmEffectInterface* pEffect) ZELM_REQUIRES_COMMAND_LOCK {
        if (!pEffect->SetParameter(data.nParameterId, data.dValue, MODE_ALL, MODE_ALL, 0))
            ZLOGE("Failed set parameter %d %lf, to : %p", data.nParameterId, data.dValue,
                  static_cast<void*>(pEffect));
        if (!pEffect->SetParameter(data.nParameterId, data.dValue, MODE_ALL, MODE_ALL, kAllTags))
            ZLOGE("Failed set parameter for all tags %d %lf, to : %p", data.nParameterId,
                  data.dValue, static_cast<void*>(pEffect));
    });
}

void CCommandsExecute::ZAServerSetParameterArray(const CDataAPO& data) {
    const size_t count = std::min(data.vParameterIds.size(), data.vValues.size());
    if (count == 0)
        return;
    const std::vector<uint32_t> ids(data.vParameterIds.begin(),
                                    data.vParameterIds.begin() + static_cast<ptrdiff_t>(count));
    const std::vector<double> values(data.vValues.begin(),
                                     data.vValues.begin() + static_cast<ptrdiff_t>(count));
    const uint32_t n = static_cast<uint32_t>(count);
    ForEachValid([&](ZelmEffectInterface* pEffect) ZELM_REQUIRES_COMMAND_LOCK {
        if (!pEffect->SetParametersArray(n, ids.data(), values.data(), MODE_ALL, MODE_ALL, 0))
            ZLOGE("Failed set parameter array to : %p", static_cast<void*>(pEffect));
        if (!pEffect->SetParametersArray(n, ids.data(), values.data(), MODE_ALL, MODE_ALL,
                                         kAllTags))
            ZLOGE("Failed set parameter array for all tagsto : %p", static_cast<void*>(pEffect));
    });
}

void CCommandsExecute::ZAServerRequestParameter(const CDataAPO& data, CBaseServer* pServer,
                                                int nSocket) {
    m_rContainer.WithLatestUsedEffect([&](ZelmContext* pContext) ZELM_REQUIRES_COMMAND_LOCK {
        if (pContext == nullptr || pContext->pEffect == nullptr) {
            ZLOGE("pLastUsedAPO is null ");
            return;
        }
        double value = 0.0;
        if (!pContext->pEffect->Preset_GetParameter(data.nParameterId, value, MODE_CURRENT,
                                                    MODE_CURRENT, 0, true)) {
            ZLOGE("Couldnt retreive parameter: %d", data.nParameterId);
            return;
        }
        SendParameter(pServer, nSocket, data.nParameterId, value, data.nProtocolVersion);
    });
}

void CCommandsExecute::ZAServerRequestParametersArray(const CDataAPO& data, CBaseServer* pServer,
                                                      int nSocket) {
    m_rContainer.WithLatestUsedEffect([&](ZelmContext* pContext) ZELM_REQUIRES_COMMAND_LOCK {
        if (pContext == nullptr || pContext->pEffect == nullptr) {
            ZLOGE("pLastUsedAPO is null ");
            return;
        }
        std::vector<uint32_t> ids;
        std::vector<double> values;
        ids.reserve(data.vParameterIds.size());
        values.reserve(data.vParameterIds.size());
        for (uint32_t id : data.vParameterIds) {
            double value = 0.0;
            if (!pContext->pEffect->Preset_GetParameter(id, value, MODE_CURRENT, MODE_CURRENT, 0,
                                                        true)) {
                ZLOGE("Couldnt retreive parameter: %d", id);
                continue;
            }
            ids.push_back(id);
            values.push_back(value);
        }
        if (ids.empty()) {
            ZLOGE("nCount is 0");
            return;
        }
        const uint32_t n = static_cast<uint32_t>(ids.size());
        if (data.nProtocolVersion == V_TEXT)
            SendParametersArrayText(pServer, nSocket, ids.data(), values.data(), n);
        else
            SendParametersArrayBinary(pServer, nSocket, ids.data(), values.data(), n,
                                      data.nProtocolVersion);
    });
}

void CCommandsExecute::ZAServerSetSoundMode(const CDataAPO& data) {
    ForEachValid([&data](ZelmEffectInterface* pEffect) ZELM_REQUIRES_COMMAND_LOCK {
        if (pEffect->SetUserSoundMode(data.nSoundMode) != 0)
            ZLOGE("Failed set sound mode to %d : %p", data.nSoundMode, static_cast<void*>(pEffect));
    });
}

void CCommandsExecute::ZAServerSetOutputMode(const CDataAPO& data) {
    ForEachValid([&data](ZelmEffectInterface* pEffect) ZELM_REQUIRES_COMMAND_LOCK {
        if (pEffect->SetActive(data.nOutputMode, MODE_CURRENT, false) != 0)
            ZLOGE("Failed set output mode to %d : %p", data.nOutputMode,
                  static_cast<void*>(pEffect));
    });
}

void CCommandsExecute::ZAServerSetCustomOutputMode(const CDataAPO& data) {
    ForEachValid([&data](ZelmEffectInterface* pEffect) ZELM_REQUIRES_COMMAND_LOCK {
        if (!pEffect->SetCustomOutputMode(static_cast<uint32_t>(data.nOutputMode),
                                          static_cast<uint32_t>(data.nCustomOutputMode)))
            ZLOGE("Failed set custom output mode %d %d : %p", data.nOutputMode,
                  data.nCustomOutputMode, static_cast<void*>(pEffect));
    });
}

void CCommandsExecute::ZAServerEnableRecording(const CDataAPO& data) {
    // The prefix goes through the effect's own recording operation, which
    // applies the rules of the recording command to it.
    const std::string prefix(data.szPath, strnlen(data.szPath, sizeof(data.szPath)));
    ForEachValid([&](ZelmEffectInterface* pEffect) ZELM_REQUIRES_COMMAND_LOCK {
        if (data.nStatus == 1)
            pEffect->SetRecordingEnabled(prefix);
        else
            pEffect->SetRecordingDisabled();
    });
}

void CCommandsExecute::ZAServerLoadPresetsFile(const CDataAPO& data) {
    // The same load as the preset-file command: its file checks apply.
    const std::string path(data.szPath, strnlen(data.szPath, sizeof(data.szPath)));
    ForEachValid([&path](ZelmEffectInterface* pEffect) ZELM_REQUIRES_COMMAND_LOCK {
        if (pEffect->LoadPresetsFile(path, std::string()) != 0)
            ZLOGE("Failed to load preset, file path %s : %p", path.c_str(),
                  static_cast<void*>(pEffect));
    });
}

void CCommandsExecute::ZAServerSetProfilingStatus(const CDataAPO& data) {
    ZLOGD("CCommandsExecute::ZAServerSetProfilingStatus %u", data.nStatus);
}

void CCommandsExecute::ZAServerSetLogLevel(const CDataAPO& data) {
    const std::string tag(data.szName, strnlen(data.szName, sizeof(data.szName)));
    m_rContainer.ForEachEffect([&](ZelmContext* pContext) ZELM_REQUIRES_COMMAND_LOCK {
        if (pContext->pEffect != nullptr &&
            !pContext->pEffect->SetLogLevel(tag, static_cast<uint32_t>(data.nLevel), false))
            ZLOGE("Failed set log level %s %d", tag.c_str(), data.nLevel);
        return false;  // the first effect only
    });
}

void CCommandsExecute::ZAServerSetLogOutput(const CDataAPO& data) {
    const std::string name(data.szName, strnlen(data.szName, sizeof(data.szName)));
    m_rContainer.ForEachEffect([&](ZelmContext* pContext) ZELM_REQUIRES_COMMAND_LOCK {
        if (pContext->pEffect != nullptr &&
            !pContext->pEffect->SetLogOutput(name, data.nLevel != 0, false))
            ZLOGE("Failed set log output %s %d", name.c_str(), data.nLevel);
        return false;
    });
}

void CCommandsExecute::ZAServerApoDump() {
    m_rContainer.ForEachEffect([](ZelmContext* pContext) ZELM_REQUIRES_COMMAND_LOCK {
        if (pContext->pEffect != nullptr)
            pContext->pEffect->Dump();
        return true;
    });
}

void CCommandsExecute::ZAServerSetTagEX(const CDataAPO& data) {
    ForEachValid([&data](ZelmEffectInterface* pEffect) ZELM_REQUIRES_COMMAND_LOCK {
        // -1 is the pair the effect plays (its user sound mode when one is
        // in use); the effect's own tag operation takes only real modes and
        // MODE_ALL.
        int32_t om = data.nOutputMode;
        int32_t sm = data.nSoundMode;
        int32_t activeOm = 0, activeSm = 0;
        if ((om == MODE_CURRENT || sm == MODE_CURRENT) &&
            pEffect->GetPairInUse(activeOm, activeSm)) {
            om = om == MODE_CURRENT ? activeOm : om;
            sm = sm == MODE_CURRENT ? activeSm : sm;
        }
        // The effect answers 0 when the tags were set.
        if (pEffect->SetTagEx(data.nTagDisable, data.nTagEnable, om, sm) != 0)
            ZLOGE("Failed SetTagEX om:%d sm:%d tag disable 0x%08x tag enable 0x%08x ",
                  data.nOutputMode, data.nSoundMode, data.nTagDisable, data.nTagEnable);
    });
}

// One call to the registry, which does the spreading itself; there is no walk or identifier check
// here.
void CCommandsExecute::ZAServerCalibratePivo() {
    m_rContainer.CommandAllHandlers(SL_CMD_ORVEXFX_CALIBRATE_PIVO);
}

void CCommandsExecute::ZAServerMetersEnable(bool bEnable) {
    m_rContainer.ForEachEffect([&](ZelmContext* pContext) ZELM_REQUIRES_COMMAND_LOCK {
        if (!IsContextValidUUID(pContext))
            return true;
        uint32_t flag = bEnable ? 1u : 0u;
        m_rContainer.HandlerCommand(pContext, SL_CMD_ORVEXFX_METERS_SERVER_ENABLE, sizeof(flag),
                                    &flag);
        return false;
    });
}

// Sixteen bytes: the command word at 0, the id at 4 and the value at 8. The parser reads a
// get-parameter command in the same layout.
std::string CCommandsExecute::ParameterReply(uint32_t nId, double dValue) {
    std::string out;
    out.reserve(16);
    PutU32(out, CMD_GET_PARAMETER);
    PutU32(out, nId);
    PutF64(out, dValue);
    return out;
}

std::string CCommandsExecute::ParametersArrayReply(const uint32_t* pIds, const double* pValues,
                                                   uint32_t nCount) {
    std::string out;
    // A header of two words, then 12 bytes a pair: three pairs make 44 bytes.
    out.reserve(8 + 12 * static_cast<size_t>(nCount));
    PutU32(out, CMD_GET_PARAMETER_ARRAY);
    PutU32(out, nCount);
    // Ids and values alternate, each id directly before its value, and do not form two separate
    // lists.
    for (uint32_t i = 0; i < nCount; ++i) {
        PutU32(out, pIds[i]);
        PutF64(out, pValues[i]);
    }
    return out;
}

// Ids 5 and 7 with values 0.5 and -1 give "get_param_array_response 5=0.50,7=-1.00" and a newline.
std::string CCommandsExecute::ParametersArrayText(const uint32_t* pIds, const double* pValues,
                                                  uint32_t nCount) {
    static constexpr std::string_view kHead = "get_param_array_response ";
    // A pair of a few digits each side; longer ones grow the reply.
    static constexpr size_t kTypicalPair = 24;
    // ",", a signed 32-bit id, "=", and the longest value in fixed notation
    // with two decimals: a sign, 309 digits, "." and 2 digits.
    static constexpr size_t kLongestPair = 1 + 11 + 1 + 1 + 309 + 3;
    std::string out;
    // The last 1 is for the newline. Two pairs reserve 25 + 48 + 1 = 74 characters.
    out.reserve(kHead.size() + kTypicalPair * static_cast<size_t>(nCount) + 1);
    out.append(kHead);
    // Sized for the longest possible pair, which is what lets the separators and PutFixed2 write
    // without checking for room.
    char item[kLongestPair + 8];
    char* const end = item + sizeof(item);
    for (uint32_t i = 0; i < nCount; ++i) {
        char* p = item;
        if (i != 0)
            *p++ = ',';
        // The cast prints an id of 2^31 or more as a negative number: 0xFFFFFFFF becomes -1.
        p = std::to_chars(p, end, static_cast<int32_t>(pIds[i])).ptr;
        *p++ = '=';
        p = PutFixed2(p, end, pValues[i]);
        out.append(item, static_cast<size_t>(p - item));
    }
    // With no pairs the text is the head alone, without a newline. The request handler never gets
    // here with a count of 0.
    if (nCount > 0)
        out += '\n';
    return out;
}

// The last step of every reply: picks the framing by version and passes on what the server's Send
// answers.
bool CCommandsExecute::SendCommand(CBaseServer* pServer, int nSocket, const char* pBuffer,
                                   uint32_t nLen, ProtocolVersion nVersion) const {
    if (pServer == nullptr)
        return false;  // the property road: nobody to answer
    if (nVersion == V_2) {
        ZLOGD("CZAServer::SendCommand V_2 formatsocket %d buf %p len %d", nSocket,
              static_cast<const void*>(pBuffer), nLen);
        // Header and body are joined first so that they go out in one Send. The length word counts
        // the body only: a 16-byte reply makes a 24-byte frame with 16 in it.
        std::string frame;
        frame.reserve(8 + static_cast<size_t>(nLen));
        PutU32(frame, CCommandsParser::kFrameMarker);
        PutU32(frame, nLen);
        frame.append(pBuffer, nLen);
        return pServer->Send(nSocket, frame.data(), static_cast<unsigned int>(frame.size()));
    }
    // Bare binary and text need no header: the first is measured by its own layout, the second
    // ends at the newline.
    if (nVersion == V_1 || nVersion == V_TEXT) {
        ZLOGD("CZAServer::SendCommand %d formatsocket %d buf %p len %d", nVersion, nSocket,
              static_cast<const void*>(pBuffer), nLen);
        return pServer->Send(nSocket, pBuffer, nLen);
    }
    ZLOGE("Received unsupported format %d", nVersion);
    return false;
}

bool CCommandsExecute::SendParameter(CBaseServer* pServer, int nSocket, uint32_t nId, double dValue,
                                     ProtocolVersion nVersion) const {
    const std::string reply = ParameterReply(nId, dValue);
    return SendCommand(pServer, nSocket, reply.data(), static_cast<uint32_t>(reply.size()),
                       nVersion);
}

bool CCommandsExecute::SendParametersArrayBinary(CBaseServer* pServer, int nSocket,
                                                 const uint32_t* pIds, const double* pValues,
                                                 uint32_t nCount, ProtocolVersion nVersion) const {
    const std::string reply = ParametersArrayReply(pIds, pValues, nCount);
    return SendCommand(pServer, nSocket, reply.data(), static_cast<uint32_t>(reply.size()),
                       nVersion);
}

// Takes no version, because text is sent in one form only.
bool CCommandsExecute::SendParametersArrayText(CBaseServer* pServer, int nSocket,
                                               const uint32_t* pIds, const double* pValues,
                                               uint32_t nCount) const {
    const std::string reply = ParametersArrayText(pIds, pValues, nCount);
    return SendCommand(pServer, nSocket, reply.data(), static_cast<uint32_t>(reply.size()), V_TEXT);
}

}  // namespace OrvexFX
