// ZelmEffectInterface: control, interprocess and session commands (engine
// enable, smoothing, force bypass, volumes, device following, the client
// pipe and the session data for the companion application).
#define ZLOG_SOURCE_FILE ZELM_EFFECT_LOG_FILE

#include <string.h>

#include <cmath>

#include "Log/OrvexLog.h"
#include "Shared/IPC/CIpcManager.h"
#include "Shared/IPC/CMsgActivePids.h"
#include "Shared/IPC/CMsgZelmSenseData.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZACommands/CZACommandDouble.h"
#include "Shared/ZelmEffects/EffectCommandIo.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

using namespace EffectCommandIo;

namespace {

// A NUL-terminated name in the command data, read no further than the
// command's size; empty without data.
std::string NameInCommand(uint32_t cmdSize, const void* pCmdData) {
    // Both checks come before the pointer is read, so callers may pass the framework's pointer and
    // size on unchecked.
    if (pCmdData == nullptr || cmdSize == 0)
        return {};
    const char* text = static_cast<const char*>(pCmdData);
    // The length is capped at cmdSize, so a sender that leaves out the terminator still gives a
    // bounded name: the four bytes "abcd" with cmdSize 4 give "abcd", while "ab", NUL, "d" gives
    // "ab".
    return std::string(text, strnlen(text, cmdSize));
}

// The force-bypass record: io, session, a 128-byte name field, user case,
// bypass flag.
constexpr uint32_t kForceBypassNameSize = 128;
// The sum of the fields: 4 (io) + 4 (session) + 128 (name) + 4 (user case) + 4 (bypass flag) =
// 144. Change it together with the reads in EffectSlCmdSetForceBypass.
constexpr uint32_t kForceBypassSize = 144;

}  // namespace

// ---- Engine control ----

int32_t ZelmEffectInterface::EffectSlCmdSetEnabled(bool value, uint32_t cmdSize, void* pCmdData,
                                                   uint32_t*, void*) {
    ZLOGD("ZelmEffectInterface::EffectSlCmdSetEnabled value %s", BoolToLowerString(value));
    if (!IsProcessingEffect()) {
        ZLOGD(
            "ZelmEffectInterface::EffectSlCmdSetEnabled value %s return directly for effects "
            "that does not process.",
            BoolToLowerString(value));
        return 0;
    }
    if (!SetEnabled(NameInCommand(cmdSize, pCmdData), value)) {
        ZELM_REFUSE("ZelmEffectInterface::EffectSlCmdSetEnabled failed");
    }
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdSetSmoothingEnable(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t*, void*) {
    ByteCursor in(pCmdData, cmdSize);
    uint16_t flag = 0;
    if (!in.Read(flag)) {
        ZELM_REFUSE("\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_SMOOTHING ERROR");
    }
    return m_pOrvexFX && m_pOrvexFX->SetSmoothingEnable(flag != 0) ? 0 : -1;
}

int32_t ZelmEffectInterface::EffectSlCmdSetZelmSenseEnabled(bool value, uint32_t, void*, uint32_t*,
                                                            void*) {
    ZLOGD("ZelmEffectInterface::EffectSlCmdSetZelmSenseEnabled value %s", BoolToLowerString(value));
    // Failure is 1 here, where the neighbouring handlers answer a negative number, so a caller has
    // to test for nonzero rather than for less than zero.
    return SetZelmSenseEnabled(value) ? 0 : 1;
}

int32_t ZelmEffectInterface::EffectSlCmdSetCustomOutputMode(uint32_t cmdSize, void* pCmdData,
                                                            uint32_t*, void*) {
    ByteCursor in(pCmdData, cmdSize);
    // Two 16-bit fields in this order, four bytes in all. A short command and a mode refused by
    // SetCustomOutputMode both end in -22 and differ only in the log.
    uint16_t om = 0, value = 0;
    if (!ReadFields(in, om, value)) {
        ZLOGE("\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_CUSTOM_OUTPUT_MODE ERROR");
        return -22;
    }
    if (!SetCustomOutputMode(om, value)) {
        ZLOGE("\tOrvexFXEffect error : SoundModeHelper->SetCustomOutputMode failed");
        return -22;
    }
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxEnableAFDevice(bool enable, uint32_t, void*,
                                                              uint32_t*, void*) {
    if (!enable) {
        // EFFECT_CMD_SET_DEVICE only records the device from now on.
        m_cmd.bIsDeviceFromAF = false;
        return 0;
    }
    if (!m_cmd.bIsDeviceFromAF) {
        // Back to the device the framework gave last (none yet: -1, no mode).
        const int32_t om = m_cmd.nAFDevice == -1
                               ? -1
                               : GetOutputModeByDevice(static_cast<uint32_t>(m_cmd.nAFDevice));
        if (om != -1) {
            ZLOGD("restore output mode to %d", om);
            if (SetActive(om, -1, false) == 0)
                m_cmd.nDevice = static_cast<uint32_t>(m_cmd.nAFDevice);
            else
                ZLOGE("SetActive failed");
        }
    }
    m_cmd.bIsDeviceFromAF = true;
    return 0;
}

bool ZelmEffectInterface::SetForceBypassAlg(const std::string& algName, uint32_t userCase,
                                            bool bBypass) {
    ZLOGD("[%d][%d]ZelmEffectInterface::SetForceBypassAlg strAlgName %s nUserCase %d bBypass %d",
          m_nIoHandle, m_nSessionId, algName.c_str(), userCase, bBypass);
    auto it = m_cmd.mapForceBypass.find(algName);
    const uint32_t before = it == m_cmd.mapForceBypass.end() ? 0 : it->second;
    uint32_t after = before;
    if (userCase < 32) {
        const uint32_t bit = 1u << userCase;
        after = bBypass ? (before | bit) : (before & ~bit);
    }
    if (after == before)
        return true;
    // Only names that ask for bypass are kept, and only so many of them.
    if (after == 0) {
        m_cmd.mapForceBypass.erase(it);
    } else if (it != m_cmd.mapForceBypass.end()) {
        it->second = after;
    } else if (m_cmd.mapForceBypass.size() >= kMaxForceBypassNames) {
        ZLOGE("SetForceBypassAlg: %u algorithm names ask for bypass already, %s refused",
              static_cast<unsigned>(kMaxForceBypassNames), algName.c_str());
        return false;
    } else {
        m_cmd.mapForceBypass.emplace(algName, after);
    }
    if ((before == 0) == (after == 0))
        return true;
    return m_pOrvexFX && m_pOrvexFX->SetForceBypassAlg(algName, after != 0);
}

int32_t ZelmEffectInterface::EffectSlCmdSetForceBypass(uint32_t cmdSize, void* pCmdData, uint32_t*,
                                                       void*) {
    ByteCursor in(pCmdData, cmdSize);
    int32_t io = 0, session = 0;
    char name[kForceBypassNameSize];
    uint32_t userCase = 0, bypass = 0;
    // The name must end inside its field.
    if (cmdSize < kForceBypassSize || !ReadFields(in, io, session) ||
        !in.ReadBytes(name, sizeof(name)) || !ReadFields(in, userCase, bypass) ||
        strnlen(name, sizeof(name)) == sizeof(name)) {
        ZELM_REFUSE("\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_FORCE_BYPASS ERROR");
    }
    if (!IsMatching(io, session))
        return 0;
    return SetForceBypassAlg(name, userCase, bypass != 0) ? 0 : -1;
}

int32_t ZelmEffectInterface::EffectSlCmdIsAnyAlgEnabled(uint32_t, void*, uint32_t* replySize,
                                                        void* pReplyData) {
    // The answer is a single byte, and a buffer of any other size is left untouched. The command
    // still returns 0, so the return code alone does not show that an answer was written.
    if (replySize == nullptr || pReplyData == nullptr || *replySize != 1)
        return 0;
    const bool any = IsAnyAlgEnabled();
    *static_cast<uint8_t*>(pReplyData) = any ? 1 : 0;
    ZLOGD("ZelmEffectInterface::EffectSlCmdIsAnyAlgEnabled %s", BoolToLowerString(any));
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdSetSystemVolume(uint32_t cmdSize, void* pCmdData,
                                                        uint32_t* replySize, void* pReplyData) {
    // The gain arrives as a serialized record, not as a bare double, so it has to pass FromBuffer
    // before its value is used.
    CZACommandDouble record;
    if (pCmdData == nullptr || !record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize)) {
        ZLOGE("SL_CMD_ORVEXFX_SET_SYSTEM_VOLUME: ERROR: pCmdData %p nCmdSize %d", pCmdData,
              cmdSize);
        // The outcome goes out twice, in the return code and in the reply's status word, on this
        // path as on the one at the end.
        WriteStatusReply(replySize, pReplyData, -1);
        return -1;
    }
    const double gain = record.GetDouble();
    // Starting from failure lets a gain that is not finite, a missing engine and an engine refusal
    // share one exit; only an accepted gain sets it to 0.
    int32_t result = -1;
    // NaN or an infinity would reach the engine's gain stage as is.
    if (!std::isfinite(gain))
        ZLOGE("SL_CMD_ORVEXFX_SET_SYSTEM_VOLUME: ERROR: gain %f refused", gain);
    else if (m_pOrvexFX && m_pOrvexFX->SetSystemVolume(gain, false))
        result = 0;
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

int32_t ZelmEffectInterface::EffectSlCmdSetSourceMetaData(uint32_t cmdSize, void* pCmdData,
                                                          uint32_t*, void*) {
    constexpr uint64_t kRecord = 20;
    constexpr size_t kVolumeOffset = 12;
    ByteCursor in(pCmdData, cmdSize);
    uint32_t count = 0;
    // 64-bit: 4 + 20n wraps in 32 bits.
    if (!m_pOrvexFX || !in.Read(count) || cmdSize < 4 + kRecord * count) {
        ZELM_REFUSE(
            "SL_CMD_ORVEXFX_SET_SOURCE_METADATA: ERROR: pCmdData %p nCmdSize %d m_pOrvexFX %p",
            pCmdData, cmdSize, static_cast<void*>(m_pOrvexFX.get()));
    }
    ZLOGD("SL_CMD_ORVEXFX_SET_SOURCE_METADATA pCmdData %p nCmdSize %d m_pOrvexFX %p", pCmdData,
          cmdSize, static_cast<void*>(m_pOrvexFX.get()));
    double loudest = 0.0;
    for (size_t i = 0; i < count; ++i) {
        double volume = 0.0;
        const size_t at = 4 + static_cast<size_t>(kRecord) * i;
        in.Seek(at + kVolumeOffset);
        in.Read(volume);
        ZLOGD("SL_CMD_ORVEXFX_SET_SOURCE_METADATA track %zu[%p] vol: %lf", i,
              static_cast<const void*>(static_cast<const uint8_t*>(pCmdData) + at), volume);
        // A NaN or infinite volume is no level at all: never +Inf dB.
        if (std::isfinite(volume) && volume > loudest)
            loudest = volume;
    }
    if (!(loudest > 0.0))
        return 0;
    const double gain = 20.0 * std::log10(loudest);
    m_cmd.fSystemVolumeGain = static_cast<float>(gain);
    if (m_pSoundModeHelper)
        m_pSoundModeHelper->SetLinkLawMasterValue(m_cmd.fSystemVolumeGain);
    if (m_pOrvexFX->SetSystemVolume(gain, false))
        return 0;
    ZLOGD("[%d][%d]SL_CMD_ORVEXFX_SET_SOURCE_METADATA vol: %lf = %fdB", m_nIoHandle, m_nSessionId,
          loudest, gain);
    return -1;
}

// ---- Interprocess channels ----

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxOpenClientPipe(uint32_t cmdSize, void* pCmdData,
                                                              uint32_t*, void*) {
    if (pCmdData == nullptr || cmdSize < 6) {
        ZLOGE("\tOrvexFXEffect error : SL_CMD_ORVEXFX_OPEN_CLIENT_PIPE ERROR");
        return -22;
    }
    // CIpcManager opens FIFOs only, without waiting for a reader.
    return CIpcManager::Instance().Open(NameInCommand(cmdSize, pCmdData)) ? 0 : -1;
}

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxCloseClientPipe(uint32_t cmdSize, void* pCmdData,
                                                               uint32_t*, void*) {
    // The four bytes are required but their content is not read.
    if (pCmdData == nullptr || cmdSize != 4) {
        ZLOGE("\tOrvexFXEffect error : SL_CMD_ORVEXFX_CLOSE_CLIENT_PIPE ERROR");
        return -22;
    }
    // No path is passed: this closes whatever pipe the shared manager holds, not one that belongs
    // to this effect.
    CIpcManager::Instance().Close();
    return 0;
}

// ---- Session data ----

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxSetActivePids(uint32_t cmdSize, void* pCmdData,
                                                             uint32_t* replySize,
                                                             void* pReplyData) {
    ByteCursor in(pCmdData, cmdSize);
    // The count leads the command, followed by one 4-byte entry per process.
    uint32_t count = 0;
    if (!in.Read(count)) {
        ZLOGE(
            "\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_ACTIVE_PIDS ERROR, pCmdData is NULL or "
            "cmdSize is wrong");
        WriteStatusReply(replySize, pReplyData, -1);
        return -1;
    }
    // 64-bit: 4 + 4n wraps in 32 bits.
    std::unique_ptr<CMsgActivePids> message;
    // The size must match exactly, so trailing bytes are refused too: a count of 3 needs 16 bytes.
    // With 32-bit arithmetic a count of 0x40000000 would wrap to a need of 4 and pass on a command
    // holding nothing but the count.
    if (cmdSize == 4 + 4 * uint64_t{count})
        message = CMsgActivePids::Decode(pCmdData, cmdSize);
    // The pointer is null after a size mismatch as well as after a failed decode, so one branch
    // answers both.
    if (!message) {
        ZLOGE("\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_ACTIVE_PIDS ERROR, nSize %d cmdSize %d",
              static_cast<int32_t>(count), static_cast<int32_t>(cmdSize));
        WriteStatusReply(replySize, pReplyData, -1);
        return -1;
    }
    int32_t result = 0;
    // A command that decodes well still fails when the pipe does not take the message; the sender
    // learns of it through both the status word and the return code.
    if (!CIpcManager::Instance().Send(SerializeMessage(*message))) {
        ZLOGE("\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_ACTIVE_PIDS ERROR, send data error");
        result = -1;
    }
    WriteStatusReply(replySize, pReplyData, result);
    return result;
}

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxSetZelmSenseData(uint32_t cmdSize, void* pCmdData,
                                                                uint32_t* replySize,
                                                                void* pReplyData) {
    if (pCmdData == nullptr || cmdSize < 8) {
        ZELM_REFUSE(
            "\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA ERROR, pCmdData is NULL "
            "or cmdSize is wrong");
    }
    CMsgZelmSenseData message(pCmdData, cmdSize);
    if (!message.IsValid())
        return -1;
    if (!CIpcManager::Instance().Send(SerializeMessage(message))) {
        ZLOGE("\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA ERROR, send data error");
        WriteStatusReply(replySize, pReplyData, -1);
        return -1;
    }
    const std::string encoded = message.Encode();
    if (replySize != nullptr && pReplyData != nullptr && *replySize > encoded.size()) {
        memcpy(pReplyData, encoded.data(), encoded.size());
        *replySize = static_cast<uint32_t>(encoded.size());
    } else {
        WriteStatusReply(replySize, pReplyData, 0);
    }
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxSetZelmSenseDataEx(uint32_t cmdSize, void* pCmdData,
                                                                  uint32_t* replySize,
                                                                  void* pReplyData) {
    static const char* const kFunction = "EffectSlCmdOrvexFxSetZelmSenseDataEx";
    // Status word, encoded length and a zero word, 4 bytes each, ahead of the encoded data. Unlike
    // the handler above, this one sends nothing through the pipe; it only encodes and returns the
    // result.
    constexpr uint32_t kHeader = 12;
    // Without a usable reply there is nowhere to put a status, so this refusal and the next one
    // exist only in the return code.
    if (replySize == nullptr || pReplyData == nullptr) {
        ZLOGE("%s: SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX ERROR, pCmdData(%p) or pReplyData(%p)",
              kFunction, pCmdData, pReplyData);
        return -22;
    }
    if (*replySize < sizeof(int32_t)) {
        ZLOGE("%s: SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX ERROR, replySize(%u) < %u", kFunction,
              *replySize, static_cast<unsigned>(sizeof(int32_t)));
        return -22;
    }
    // From here the reply holds a status word: every refusal writes it, so
    // the handler layer reads this answer, not what the caller left there.
    if (pCmdData == nullptr) {
        ZLOGE("%s: SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX ERROR, pCmdData(%p) or pReplyData(%p)",
              kFunction, pCmdData, pReplyData);
        WriteStatusReply(replySize, pReplyData, -22);
        return -22;
    }
    if (cmdSize < 8) {
        ZLOGE("%s: SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX ERROR, cmdSize(%u) < %u", kFunction,
              cmdSize, 8u);
        WriteStatusReply(replySize, pReplyData, -22);
        return -22;
    }
    CMsgZelmSenseData message(pCmdData, cmdSize);
    if (!message.IsValid()) {
        ZLOGE("%s: SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX ERROR, failed to create ZelmSenseData",
              kFunction);
        WriteStatusReply(replySize, pReplyData, -22);
        return -22;
    }
    const std::string encoded = message.Encode();
    ZLOGD("%s: SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX, created ZelmSenseData", kFunction);
    // The header counts too: 100 encoded bytes need 112 bytes of reply. The 64-bit sum cannot wrap
    // before it is compared.
    const uint64_t needed = kHeader + uint64_t{encoded.size()};
    if (*replySize < needed) {
        ZLOGE("%s: SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX ERROR, insufficient reply size %u/%u",
              kFunction, *replySize, static_cast<unsigned>(needed));
        WriteStatusReply(replySize, pReplyData, -22);
        return -22;
    }
    // The writer is bounded by the caller's buffer size, so it must be built before *replySize is
    // overwritten with the length really used.
    ByteWriter out(pReplyData, *replySize);
    out.Write(int32_t{0});
    // The length sits at byte 4 and the data starts at byte 12, so a reader can find the end of
    // the data without relying on the reply size.
    out.Write(static_cast<uint32_t>(encoded.size()));
    out.Write(uint32_t{0});
    out.WriteBytes(encoded.data(), encoded.size());
    *replySize = static_cast<uint32_t>(needed);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxSetIoInfo(uint32_t cmdSize, void* pCmdData,
                                                         uint32_t*, void*) {
    if (pCmdData == nullptr || cmdSize != 4) {
        ZELM_REFUSE("EffectSlCmdOrvexFxSetIoInfo: ERROR: pCmdData %p cmdSize %d", pCmdData,
                    cmdSize);
    }
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdOrvexFxSetPresetSelectorIndex(uint32_t cmdSize,
                                                                      void* pCmdData, uint32_t*,
                                                                      void*) {
    if (pCmdData == nullptr || cmdSize != 4) {
        ZELM_REFUSE("EffectSlCmdOrvexFxSetPresetSelectorIndex: ERROR: pCmdData %p cmdSize %d",
                    pCmdData, cmdSize);
    }
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdGetSessionData(uint32_t, void*, uint32_t*, void*) {
    // The reply arguments are unnamed and stay untouched; what the caller gets back is the result
    // of NotifySessionData.
    ZLOGD("SL_CMD_ORVEXFX_GET_SESSION_DATA session = %d IO = %d", m_nSessionId, m_nIoHandle);
    return NotifySessionData(true);
}

}  // namespace OrvexFX
