// ZelmEffectInterface: parameters, modes and tags (what the sound-mode
// helper serves, and the custom commands that reach it).
#define ZLOG_SOURCE_FILE ZELM_EFFECT_LOG_FILE

#include <string.h>

#include <algorithm>

#include "Cross/PresetSet/IPresetSet.h"
#include "Log/OrvexLog.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZACommands/CZACommandIsDefaultSoundMode.h"
#include "Shared/ZACommands/CZACommandPresetSetParametersArray.h"
#include "Shared/ZACommands/CZAReplyGetSupportedOutputModeName.h"
#include "Shared/ZelmEffects/EffectCommandIo.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

using namespace EffectCommandIo;

// ---- Presets and modes: forwarded to the sound-mode helper ----

bool ZelmEffectInterface::Preset_GetParameter(uint32_t id, double& value, int32_t om, int32_t sm,
                                              uint32_t mask, bool useEnabledMasks) {
    // The null test runs first, so an effect without a helper answers false and leaves value as
    // the caller set it. The forwarding methods below guard the helper in the same way.
    return m_pSoundModeHelper &&
           m_pSoundModeHelper->Preset_GetParameter(id, value, om, sm, mask, useEnabledMasks);
}

// The count is the sole length passed along, so pIds and pValues must both hold count entries. The
// commands below meet this by sizing their vectors from the count they read.
bool ZelmEffectInterface::Preset_GetParametersArray(uint32_t count, const uint32_t* pIds,
                                                    double* pValues, int32_t om, int32_t sm,
                                                    uint32_t mask, bool useEnabledMasks,
                                                    bool requireAll) {
    return m_pSoundModeHelper &&
           m_pSoundModeHelper->Preset_GetParametersArray(count, pIds, pValues, om, sm, mask,
                                                         useEnabledMasks, requireAll);
}

bool ZelmEffectInterface::SetParameter(uint32_t id, double value, int32_t om, int32_t sm,
                                       uint32_t mask) {
    ZLOGD(
        "ZelmEffectInterface::SetParameter Parameter %u Value %f outputMode %d soundMode %d "
        "subTypes %0x08x",
        id, value, om, sm, mask);
    // The result tells a caller that the value was taken, but not why it wasn't: a missing helper
    // and a refusal by the helper both give false.
    return m_pSoundModeHelper && m_pSoundModeHelper->Preset_SetParameter(id, value, om, sm, mask);
}

// This overload fixes the helper's last argument at false. Callers that need to choose it use the
// overload below, which passes their add through.
bool ZelmEffectInterface::SetParametersArray(uint32_t count, const uint32_t* pIds,
                                             const double* pValues, int32_t om, int32_t sm,
                                             uint32_t mask) {
    return m_pSoundModeHelper && m_pSoundModeHelper->Preset_SetParametersArrayEx(
                                     count, pIds, pValues, om, sm, mask, false);
}

bool ZelmEffectInterface::SetParametersArray(uint32_t count, const uint32_t* pIds,
                                             const double* pValues, int32_t om, int32_t sm,
                                             uint32_t mask, bool add) {
    // The cast makes the unsigned count match the %d of the format.
    ZLOGD("ZelmEffectInterface::SetParametersArray nParametersNum %d", static_cast<int32_t>(count));
    return m_pSoundModeHelper &&
           m_pSoundModeHelper->Preset_SetParametersArrayEx(count, pIds, pValues, om, sm, mask, add);
}

int32_t ZelmEffectInterface::SetActive(int32_t outputMode, int32_t soundMode, bool forceUpdate) {
    ZLOGD("[%d][%d]ZelmEffectInterface::SetActive: nOutputMode %d nSoundMode %d forceUpdate %s",
          m_nIoHandle, m_nSessionId, outputMode, soundMode, BoolToLowerString(forceUpdate));
    if (m_pOrvexFX && m_pSoundModeHelper &&
        m_pSoundModeHelper->SetActive(outputMode, soundMode, forceUpdate))
        return 0;
    ZELM_REFUSE("m_pSoundModeHelper->SetActive(%d %d) failed", outputMode, soundMode);
}

bool ZelmEffectInterface::GetActive(int32_t& outputMode, int32_t& soundMode,
                                    int32_t& userSoundMode) {
    // Without a helper the three outputs keep the caller's values. A caller that logs or sends
    // them after a failure must therefore initialise them first, as EffectSlCmdGetParametersForGui
    // does with -1.
    return m_pSoundModeHelper &&
           m_pSoundModeHelper->GetActive(outputMode, soundMode, userSoundMode);
}

bool ZelmEffectInterface::GetPairInUse(int32_t& outputMode, int32_t& soundMode) {
    int32_t om = 0, systemSm = 0, userSm = 0;
    if (!GetActive(om, systemSm, userSm))
        return false;
    outputMode = m_pSoundModeHelper->GetActiveOutputMode();
    soundMode = m_pSoundModeHelper->GetActiveSoundMode();
    return outputMode >= 0 && soundMode >= 0;
}

int32_t ZelmEffectInterface::SetTagEx(uint32_t nTagDisable, uint32_t nTagEnable, int32_t om,
                                      int32_t sm) {
    if (m_pSoundModeHelper && m_pSoundModeHelper->SetTagEx(nTagDisable, nTagEnable, om, sm))
        return 0;
    ZELM_REFUSE("SetTagEx failed");
}

int32_t ZelmEffectInterface::SetUserSoundMode(int32_t mode) {
    if (m_pSoundModeHelper && m_pSoundModeHelper->SetUserSoundMode(mode))
        return 0;
    ZELM_REFUSE("SetUserSoundMode(%d) failed", mode);
}

bool ZelmEffectInterface::SetCustomOutputMode(uint32_t systemOm, uint32_t customOm) {
    return m_pSoundModeHelper && m_pSoundModeHelper->SetCustomOutputMode(systemOm, customOm);
}

bool ZelmEffectInterface::SetCustomOutputMode(const std::map<uint32_t, uint32_t>& map) {
    return m_pSoundModeHelper && m_pSoundModeHelper->SetCustomOutputMode(map);
}

std::map<uint32_t, uint32_t> ZelmEffectInterface::GetCustomOutputMode() {
    // An effect without a helper answers with an empty map, which a caller can't tell from a
    // helper that has no mappings.
    if (!m_pSoundModeHelper)
        return {};
    return m_pSoundModeHelper->GetCustomOutputMode();
}

void ZelmEffectInterface::SetSurround(bool bSurround) {
    ZLOGD("[%d][%d]ZelmEffectInterface::SetSurround %s", m_nIoHandle, m_nSessionId,
          BoolToLowerString(bSurround));
    // There is no result to report through, so without a helper the setting is dropped and a later
    // helper won't learn of it from here.
    if (m_pSoundModeHelper)
        m_pSoundModeHelper->SetSurround(bSurround);
}

bool ZelmEffectInterface::IsZelmSenseEnabled() {
    return m_pSoundModeHelper && m_pSoundModeHelper->IsZelmSenseEnabled();
}

bool ZelmEffectInterface::SetZelmSenseEnabled(bool bEnable) {
    return m_pSoundModeHelper && m_pSoundModeHelper->SetZelmSenseEnabled(bEnable);
}

void ZelmEffectInterface::SetPresetSet(std::shared_ptr<IPresetSet> pPresetSet) {
    m_cmd.pPresetSet = std::move(pPresetSet);
    if (!m_pSoundModeHelper)
        return;
    m_pSoundModeHelper->SetPresetSet(m_cmd.pPresetSet);
    // A set that holds no presets yet has nothing to apply (and asking would
    // only log an error for every effect created before the first load).
    if (m_cmd.pPresetSet && m_cmd.pPresetSet->IsPresetsLoaded())
        m_pSoundModeHelper->UpdateSelfFromPreset();
}

std::shared_ptr<IPresetSet> ZelmEffectInterface::GetPresetSet() {
    return m_cmd.pPresetSet;
}

// ---- end of the sound-mode helper block ----
// ---- Custom commands: parameters ----

int32_t ZelmEffectInterface::EffectSlCmdSetParametersArray(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t*, void*) {
    ZLOG_ENTER();
    // The payload names memory by address: taking it from outside the
    // process would let any application read the audio server's memory.
    ZELM_REFUSE("SL_CMD_ORVEXFX_SET_PARAMETERS_ARRAY: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                cmdSize);
}

int32_t ZelmEffectInterface::EffectSlCmdGetParametersArray(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    ByteCursor in(pCmdData, cmdSize);
    uint32_t count = 0;
    std::vector<uint32_t> ids;
    if (!in.Read(count) || !ReadIds(in, count, ids)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_GET_PARAMETER_ARRAY: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
    }
    const uint64_t needed = 4 + 8ull * count;
    if (!HasReply(replySize, pReplyData, needed)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_GET_PARAMETER_ARRAY ERROR pReplyData %p pReplySize %d",
                    pReplyData, replySize != nullptr ? static_cast<int32_t>(*replySize) : 0);
    }
    std::vector<double> values(count, 0.0);
    ByteWriter out(pReplyData, *replySize);
    if (!Preset_GetParametersArray(count, ids.data(), values.data(), -1, -1, 0, false, false)) {
        out.Write<int32_t>(0);
        *replySize = 4;
        return -1;
    }
    out.Write(static_cast<int32_t>(count));
    out.WriteBytes(values.data(), 8u * size_t{count});
    *replySize = static_cast<uint32_t>(needed);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdSetPresetParameter(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    ByteCursor in(pCmdData, cmdSize);
    uint32_t id = 0;
    double value = 0.0;
    int16_t om = 0, sm = 0;
    if (!ReadFields(in, id, value, om, sm)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_PRESET_SET_PARAMETER: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
    }
    bool ok = SetParameter(id, value, om, sm, 0);
    WriteStatusReply(replySize, pReplyData, ok ? 0 : -1);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdPresetGetParameter(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    ByteCursor in(pCmdData, cmdSize);
    uint32_t id = 0;
    int16_t om = 0, sm = 0;
    uint32_t mask = 0, useEnabledMasks = 0;
    // The reply is {int32 status; double value}: it must hold 12 bytes.
    if (!ReadFields(in, id, om, sm, mask, useEnabledMasks) ||
        !HasReply(replySize, pReplyData, 12)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_PRESET_GET_PARAMETER: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
    }
    double value = 0.0;
    bool ok = Preset_GetParameter(id, value, om, sm, mask, useEnabledMasks != 0);
    const int32_t status = ok ? 0 : -1;
    ByteWriter out(pReplyData, *replySize);
    out.Write(status);
    out.Write(value);
    *replySize = 12;
    return status;
}

int32_t ZelmEffectInterface::EffectSlCmdSetPresetParameterArray(uint32_t cmdSize, void* pCmdData,
                                                                uint32_t*, void*) {
    ZLOG_ENTER();
    CZACommandPresetSetParametersArray record;
    // The record does its own parsing and size checks, and a payload it refuses ends the command
    // before the helper is reached.
    if (!record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize))
        return -1;
    const std::vector<uint32_t>& ids = record.GetIds();
    // The count is taken from the ids alone, so the record must hold at least as many values as
    // ids; the helper is told no separate length for them.
    bool ok = SetParametersArray(static_cast<uint32_t>(ids.size()), ids.data(),
                                 record.GetValues().data(), record.GetOutputMode(),
                                 record.GetSoundMode(), record.GetSubtypeMask(), record.GetFlag());
    return ok ? 0 : -1;
}

namespace {

// The payload of the preset array reads: {u32 count; i16 om; i16 sm; u32
// mask; u32 useEnabledMasks; u32 requireAll; u32 ids[count]}; the reply
// {u32 count; f64 values[count]}.
struct PresetArrayRequest {
    uint32_t count = 0;
    int16_t om = 0, sm = 0;
    // On the wire the flags are full 32-bit words, and a value other than 0 counts as true. The
    // callers convert them with != 0 when they call the helper.
    uint32_t mask = 0, useEnabledMasks = 0;
    uint32_t requireAll = 0;
    std::vector<uint32_t> ids;
};

// The command holds the fixed part and every id; the reply the count and
// every value.
bool ReadPresetArrayRequest(uint32_t cmdSize, const void* pCmdData, const uint32_t* replySize,
                            const void* pReplyData, PresetArrayRequest& request) {
    ByteCursor in(pCmdData, cmdSize);
    // The steps depend on their order: the fixed fields supply the count, the count sizes the ids,
    // and the reply is measured against it last. For a count of 2 the command needs 20 + 8 = 28
    // bytes and the reply 4 + 16 = 20.
    return ReadFields(in, request.count, request.om, request.sm, request.mask,
                      request.useEnabledMasks, request.requireAll) &&
           ReadIds(in, request.count, request.ids) &&
           HasReply(replySize, pReplyData, 4 + 8ull * request.count);
}

}  // namespace

int32_t ZelmEffectInterface::EffectSlCmdPresetGetParametersArray(uint32_t cmdSize, void* pCmdData,
                                                                 uint32_t* replySize,
                                                                 void* pReplyData) {
    ZLOG_ENTER();
    PresetArrayRequest request;
    if (!ReadPresetArrayRequest(cmdSize, pCmdData, replySize, pReplyData, request)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY: ERROR: pCmdData %p nCmdSize %d",
                    pCmdData, cmdSize);
    }
    ZLOGD("[%d][%d]ZelmEffectInterface::%s effect %p", m_nIoHandle, m_nSessionId,
          "EffectSlCmdPresetGetParametersArray", static_cast<void*>(this));
    ByteWriter out(pReplyData, *replySize);
    out.Write(request.count);
    std::vector<double> values(request.count, 0.0);
    if (!Preset_GetParametersArray(request.count, request.ids.data(), values.data(), request.om,
                                   request.sm, request.mask, request.useEnabledMasks != 0,
                                   request.requireAll != 0)) {
        return -1;
    }
    out.WriteBytes(values.data(), 8u * size_t{request.count});
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdPresetGetDefaultParametersArray(uint32_t cmdSize,
                                                                        void* pCmdData,
                                                                        uint32_t* replySize,
                                                                        void* pReplyData) {
    ZLOG_ENTER();
    // The same payload as the preset array read: its fixed part is 20 bytes,
    // so a shorter command is refused although 12 would pass the size check
    // of the read it mirrors.
    PresetArrayRequest request;
    if (!ReadPresetArrayRequest(cmdSize, pCmdData, replySize, pReplyData, request)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY: ERROR: pCmdData %p nCmdSize %d",
                    pCmdData, cmdSize);
    }
    const size_t valueBytes = 8u * size_t{request.count};
    ByteWriter out(pReplyData, *replySize);
    out.Write(request.count);
    // Ids the defaults lack keep what the reply held.
    std::vector<double> values(request.count, 0.0);
    ByteCursor(static_cast<const uint8_t*>(pReplyData) + 4, valueBytes)
        .ReadBytes(values.data(), valueBytes);
    if (!m_pSoundModeHelper ||
        !m_pSoundModeHelper->Preset_GetDefaultParametersArray(
            request.count, request.ids.data(), values.data(), request.om, request.sm, request.mask,
            request.useEnabledMasks != 0, request.requireAll != 0)) {
        ZELM_REFUSE("Preset_GetDefaultParametersArray return fail");
    }
    out.WriteBytes(values.data(), valueBytes);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdClearParameter(uint32_t cmdSize, void* pCmdData,
                                                       uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    ByteCursor in(pCmdData, cmdSize);
    uint32_t id = 0;
    int16_t om = 0, sm = 0;
    if (!ReadFields(in, id, om, sm)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_CLEAR_PARAMETER: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
    }
    bool ok = m_pSoundModeHelper && m_pSoundModeHelper->ClearParameter(id, om, sm);
    const int32_t status = ok ? 0 : -1;
    WriteStatusReply(replySize, pReplyData, status);
    return status;
}

int32_t ZelmEffectInterface::EffectSlCmdClearParametersArray(uint32_t cmdSize, void* pCmdData,
                                                             uint32_t*, void*) {
    ZLOG_ENTER();
    ByteCursor in(pCmdData, cmdSize);
    uint32_t count = 0;
    int16_t om = 0, sm = 0;
    uint32_t mask = 0, add = 0;
    std::vector<uint32_t> ids;
    if (!ReadFields(in, count, om, sm, mask, add) || !ReadIds(in, count, ids)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_CLEAR_PARAMETERS_ARRAY: ERROR: pCmdData %p nCmdSize %d",
                    pCmdData, cmdSize);
    }
    bool ok = m_pSoundModeHelper &&
              m_pSoundModeHelper->ClearParametersArray(count, ids.data(), om, sm, mask, add != 0);
    return ok ? 0 : -1;
}

int32_t ZelmEffectInterface::EffectSlCmdClearParams(uint32_t, void*, uint32_t*, void*) {
    ZLOG_ENTER();
    if (!m_cmd.pPresetSet || !m_cmd.pPresetSet->IsPresetsLoaded()) {
        ZELM_REFUSE(
            "OrvexFX_ZelmAudioGeneric::ClearParameters Failed NULL != m_pPresets && "
            "m_pPresets->IsPresetsLoaded()");
    }
    m_cmd.pPresetSet->ClearUserPresets();
    return SetActive(-1, -1, false) == 0 ? 0 : -1;
}

int32_t ZelmEffectInterface::EffectSlCmdGetParametersForGui(uint32_t cmdSize, void* pCmdData,
                                                            uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize != 0 || pCmdData != nullptr || replySize == nullptr || pReplyData == nullptr ||
        *replySize != 12) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI: ERROR: pCmdData %p nCmdSize %d",
                    pCmdData, cmdSize);
    }
    const uint32_t tag = m_pSoundModeHelper ? m_pSoundModeHelper->GetTag(-1, -1) : 0;
    ByteWriter out(pReplyData, *replySize);
    out.Write(tag);
    int32_t om = -1, sm = -1, userSm = -1;
    if (!GetActive(om, sm, userSm)) {
        ZLOGD("SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI failed ZelmAudio_GetActive!! %d %d %d %d", om,
              sm, userSm, tag);
        return -1;
    }
    out.Write(static_cast<uint16_t>(om));
    out.Write(static_cast<uint16_t>(sm));
    out.Write(static_cast<uint16_t>(userSm));
    ZLOGD("SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI %d %d %d %d", om, sm, userSm, tag);
    return 0;
}

// ---- Custom commands: modes and tags ----

int32_t ZelmEffectInterface::EffectSlCmdSetOutputMode(uint32_t cmdSize, void* pCmdData, uint32_t*,
                                                      void*) {
    ZLOG_ENTER();
    ByteCursor in(pCmdData, cmdSize);
    uint16_t mode = 0;
    if (cmdSize != 2 || !in.Read(mode)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_SET_OM: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
    }
    const int32_t om = mode;
    ZLOGD("EffectSlCmdSetOutputMode: to %d", om);
    return SetActive(om, -1, false);
}

int32_t ZelmEffectInterface::EffectSlCmdSetUserSoundMode(uint32_t cmdSize, void* pCmdData,
                                                         uint32_t*, void*) {
    ZLOG_ENTER();
    ByteCursor in(pCmdData, cmdSize);
    int16_t mode = 0;
    if (cmdSize != 2 || !in.Read(mode)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_SET_SOUNDMODE: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
    }
    return SetUserSoundMode(mode);
}

int32_t ZelmEffectInterface::EffectSlCmdSetTagEx(uint32_t cmdSize, void* pCmdData, uint32_t*,
                                                 void*) {
    ZLOG_ENTER();
    ByteCursor in(pCmdData, cmdSize);
    uint32_t disable = 0, enable = 0;
    int16_t om = 0, sm = 0;
    if (cmdSize != 12 || !ReadFields(in, disable, enable, om, sm)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_SET_TAG: ERROR: pCmdData %p nCmdSize %d", pCmdData, cmdSize);
    }
    return SetTagEx(disable, enable, om, sm);
}

namespace {

// {int16 om; int16 sm} in exactly 4 bytes, with a reply of exactly 4.
bool ReadModePair(uint32_t cmdSize, const void* pCmdData, const uint32_t* replySize,
                  const void* pReplyData, int16_t& om, int16_t& sm) {
    ByteCursor in(pCmdData, cmdSize);
    // The pointer tests stand before *replySize, which would otherwise be read through a null
    // pointer. On failure om and sm may already be filled, so callers must go by the result.
    return cmdSize == 4 && ReadFields(in, om, sm) && replySize != nullptr &&
           pReplyData != nullptr && *replySize == 4;
}

}  // namespace

int32_t ZelmEffectInterface::EffectSlCmdGetTag(uint32_t cmdSize, void* pCmdData,
                                               uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    int16_t om = 0, sm = 0;
    if (!ReadModePair(cmdSize, pCmdData, replySize, pReplyData, om, sm)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_PRESET_GET_TAG: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
    }
    const uint32_t tag = m_pSoundModeHelper ? m_pSoundModeHelper->GetTag(om, sm) : 0;
    ByteWriter(pReplyData, *replySize).Write(tag);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdGetSupportedTag(uint32_t cmdSize, void* pCmdData,
                                                        uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    int16_t om = 0, sm = 0;
    if (!ReadModePair(cmdSize, pCmdData, replySize, pReplyData, om, sm)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_PRESET_GET_TAG: ERROR: pCmdData %p nCmdSize %d", pCmdData,
                    cmdSize);
    }
    if (!m_cmd.pPresetSet || !m_cmd.pPresetSet->IsPresetsLoaded())
        return -1;
    const int32_t omValue = om;
    const int32_t smValue = sm;
    ByteWriter(pReplyData, *replySize)
        .Write(m_cmd.pPresetSet->GetSupportedSubtypeMasks(static_cast<uint32_t>(omValue),
                                                          static_cast<uint32_t>(smValue)));
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdGetSupportedOutputModeCount(uint32_t, void*,
                                                                    uint32_t* replySize,
                                                                    void* pReplyData) {
    ZLOG_ENTER();
    // The payload is ignored. The shared method below does the checks, and the lambda runs only
    // once they have shown that the set exists and is loaded.
    return ReplyModeCount(replySize, pReplyData, "SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_NUMBER",
                          [](IPresetSet& set) { return set.GetSupportedOutputModes().size(); });
}

int32_t ZelmEffectInterface::EffectSlCmdGetSupportedSoundModeCount(uint32_t, void*,
                                                                   uint32_t* replySize,
                                                                   void* pReplyData) {
    ZLOG_ENTER();
    return ReplyModeCount(replySize, pReplyData, "SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_COUNT",
                          [](IPresetSet& set) { return set.GetSupportedSoundModes().size(); });
}

template <typename Count>
int32_t ZelmEffectInterface::ReplyModeCount(uint32_t* replySize, void* pReplyData,
                                            const char* commandName, Count count) {
    if (replySize == nullptr || pReplyData == nullptr || *replySize != 4) {
        ZELM_REFUSE("%s: ERROR", commandName);
    }
    if (!m_cmd.pPresetSet || !m_cmd.pPresetSet->IsPresetsLoaded())
        return -1;
    ByteWriter(pReplyData, *replySize).Write(static_cast<uint32_t>(count(*m_cmd.pPresetSet)));
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdGetSupportedOutputModeNames(uint32_t cmdSize,
                                                                    void* pCmdData,
                                                                    uint32_t* replySize,
                                                                    void* pReplyData) {
    ZLOG_ENTER();
    if (pCmdData == nullptr ||
        !HasReply(replySize, pReplyData, CZAReplyGetSupportedOutputModeName::kMinSize)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_NAME: ERROR: pCmdData %p nCmdSize %d",
                    pCmdData, cmdSize);
    }
    if (!m_cmd.pPresetSet || !m_cmd.pPresetSet->IsPresetsLoaded())
        return -1;
    // An output mode is named after its base system preset of the lowest
    // sound mode (preset files name presets, not modes); a mode without one
    // is named by its number.
    std::map<uint32_t, std::string> names;
    for (uint32_t om : m_cmd.pPresetSet->GetSupportedOutputModes())
        names[om] = std::to_string(om);
    std::set<uint32_t> named;
    for (const OmSm& pair : m_cmd.pPresetSet->GetSupportedOmSm()) {
        if (named.count(pair.m_nOutputMode) != 0)
            continue;
        auto base = m_cmd.pPresetSet->GetSystemPreset(pair.m_nOutputMode, pair.m_nSoundMode, 0);
        if (base && !base->GetName().empty()) {
            names[pair.m_nOutputMode] = base->GetName();
            named.insert(pair.m_nOutputMode);
        }
    }
    const std::vector<uint8_t> bytes = CZAReplyGetSupportedOutputModeName(names).ToBuffer();
    const size_t n = std::min<size_t>(bytes.size(), *replySize);
    ByteWriter(pReplyData, *replySize).WriteBytes(bytes.data(), n);
    *replySize = static_cast<uint32_t>(n);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdGetSupportedSoundModeValues(uint32_t cmdSize,
                                                                    void* pCmdData,
                                                                    uint32_t* replySize,
                                                                    void* pReplyData) {
    ZLOG_ENTER();
    if (cmdSize == 0 || pCmdData == nullptr || replySize == nullptr || pReplyData == nullptr ||
        *replySize == 0) {
        ZELM_REFUSE(
            "SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_VALUES: ERROR: pCmdData %p nCmdSize %d",
            pCmdData, cmdSize);
    }
    if (!m_cmd.pPresetSet || !m_cmd.pPresetSet->IsPresetsLoaded())
        return -1;
    const std::set<uint32_t> modes = m_cmd.pPresetSet->GetSupportedSoundModes();
    if (*replySize != 4ull * modes.size()) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_VALUES: ERROR: pReplySize %d",
                    *replySize);
    }
    ByteWriter out(pReplyData, *replySize);
    for (uint32_t sm : modes)
        out.Write(sm);
    return 0;
}

int32_t ZelmEffectInterface::EffectSlCmdIsDefaultSoundMode(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t* replySize, void* pReplyData) {
    ZLOG_ENTER();
    if (pCmdData == nullptr ||
        !HasReply(replySize, pReplyData, CZACommandIsDefaultSoundMode::kMinSize)) {
        ZELM_REFUSE("SL_CMD_ORVEXFX_IS_DEFAULT_SOUND_MODE: ERROR");
    }
    if (!m_cmd.pPresetSet || !m_cmd.pPresetSet->IsPresetsLoaded())
        return -1;
    CZACommandIsDefaultSoundMode record;
    if (!record.FromBuffer(static_cast<const uint8_t*>(pCmdData), cmdSize))
        return -1;
    for (size_t i = 0; i < record.GetCount(); ++i) {
        record.SetResult(i, m_cmd.pPresetSet->IsDefaultSoundMode(record.GetOutputModes()[i],
                                                                 record.GetSoundModes()[i]));
    }
    const std::vector<uint8_t> bytes = record.ToBuffer();
    const size_t n = std::min<size_t>(bytes.size(), *replySize);
    ByteWriter(pReplyData, *replySize).WriteBytes(bytes.data(), n);
    *replySize = static_cast<uint32_t>(n);
    return 0;
}

}  // namespace OrvexFX
