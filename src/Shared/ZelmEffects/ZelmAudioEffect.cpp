/*
 * Sets up an effect around an engine facade, passes audio blocks to m_AudioPath and follows
 * commands that another effect has already answered. SlaveCommand sorts those commands: three
 * codes have handlers that work from the answer already in the reply buffer, a fixed list is run
 * again through Command, and the rest give 0. For the three handlers the reply is input as well as
 * output, so they must run after the addressed effect has written it.
 */
#include "Shared/ZelmEffects/ZelmAudioEffect.h"

#include "Alg/Shared/COrvexFXManager.h"
#include "Alg/Shared/IOrvexFX_Generic.h"
#include "Log/AlgFXCallRecorder.h"
#include "Log/OrvexLog.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/Utils/ByteIo.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/EffectCommandIo.h"

namespace OrvexFX {

ZelmAudioEffect::ZelmAudioEffect(const effect_descriptor_t* pDescriptor, int32_t sessionId,
                                 int32_t ioHandle, CIniFile* pConfFile,
                                 COrvexFXManager* pEngineManager)
    : ZelmEffectInterface(pDescriptor, sessionId, ioHandle, pConfFile, pEngineManager) {
    ZLOGD("ZelmAudioEffect::ZelmAudioEffect %d %d", sessionId, ioHandle);
    // Stays false until the last line of the constructor, when the facade has been tried and the
    // sound mode helper is bound.
    m_bInited = false;
    // Without an engine library there is no facade: the effect then copies
    // its input to its output and refuses configuration.
    if (pEngineManager != nullptr)
        m_pOrvexFX = pEngineManager->CreateEffect("ZAM");
    // Comes after the attempt to create the facade, so m_pOrvexFX already has its final value for
    // this constructor, null included.
    UpdateAudioPath();
    ApplyLogConfIfDefault();
    AlgFXCallRecorder& recorder = AlgFXCallRecorder::Instance();
    if (recorder.IsEnabled()) {
        // The pointer is recorded even when it is null, that is, when no facade was created.
        recorder.Record("CreateEffect %p io %d session %d", static_cast<void*>(m_pOrvexFX.get()),
                        ioHandle, sessionId);
    }
    m_pSoundModeHelper = std::make_unique<SoundModeHelper>(pConfFile, m_pPresetSet);
    m_pSoundModeHelper->SetLinkLawsMasterValueConverter(
        std::make_shared<VolumeMasterValueConverter>());
    m_pSoundModeHelper->SetSessionId(sessionId);
    m_pSoundModeHelper->SetIoHandle(ioHandle);
    // The converter, session and io handle are set before the helper is given this effect, so it
    // is fully configured when it first gets the pointer.
    m_pSoundModeHelper->BindEffect(this);
    m_bInited = true;
}

ZelmAudioEffect::~ZelmAudioEffect() = default;

// Folds every non-zero result of the path into 1, so a result of -22 also reads as 1. Callers
// cannot learn the cause from this value.
int32_t ZelmAudioEffect::Process(ZelmContext*, audio_buffer_t* pIn, audio_buffer_t* pOut) noexcept {
    // The base's Process with its step, ProcessAlg, known here.
    return m_AudioPath.Process(pIn, pOut) != 0 ? 1 : 0;
}

// Passes the engine step's result on unchanged, unlike Process, which reduces it to 0 or 1.
int32_t ZelmAudioEffect::ProcessAlg(ZelmContext*, audio_buffer_t* pIn,
                                    audio_buffer_t* pOut) noexcept {
    return m_AudioPath.ProcessEngine(pIn, pOut);
}

int32_t ZelmAudioEffect::GetSoundModeByAudioMode(int32_t audioMode) {
    return m_IODeviceMapper.GetOutputSM(audioMode);
}

int32_t ZelmAudioEffect::GetOutputModeByDevice(uint32_t device) {
    return m_IODeviceMapper.GetOutputOM(device);
}

// A code missing from this list is not replayed, so a new command reaches slaves this way only
// once it is added here. It must also lie within the range that SlaveCommand tests first, and its
// reply must fit the scratch buffer there.
bool ZelmAudioEffect::IsReplayedOnSlaves(uint32_t cmdCode) {
    switch (cmdCode) {
        case SL_CMD_ORVEXFX_SET_LOGLEVEL:
        case SL_CMD_ORVEXFX_SET_SOUNDMODE:
        case SL_CMD_ORVEXFX_RECORDING_ENABLE:
        case SL_CMD_ORVEXFX_SET_OM:
        case SL_CMD_EFFECT_ENABLE:
        case SL_CMD_EFFECT_DISABLE:
        case SL_CMD_ORVEXFX_SET_SMOOTHING:
        case SL_CMD_ORVEXFX_AF_DEVICE_ENABLE:
        case SL_CMD_ORVEXFX_AF_DEVICE_DISABLE:
        case SL_CMD_ORVEXFX_RECORDING_DISABLE:
        case SL_CMD_ORVEXFX_SET_CUSTOM_OUTPUT_MODE:
        case SL_CMD_ORVEXFX_ENABLE_ZELMSENSE:
        case SL_CMD_ORVEXFX_DISABLE_ZELMSENSE:
        case SL_CMD_ORVEXFX_ORIENTATION_ENABLE:
        case SL_CMD_ORVEXFX_GET_SESSION_DATA:
        case SL_CMD_ORVEXFX_SET_FORCE_BYPASS:
            return true;
        default:
            return false;
    }
}

int32_t ZelmAudioEffect::SlaveCommand(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                                      void* pCmdData, uint32_t* replySize, void* pReplyData) {
    // Tested ahead of the log line, so this code leaves no entry in the log.
    if (cmdCode == SL_CMD_ORVEXFX_SYNC_TRACKING_DATA_MEMORY)
        return 0;
    ZLOGD("ZelmAudioEffect::SlaveCommand %d cmdSize %d effect %p", cmdCode, cmdSize,
          static_cast<void*>(this));
    // Both bounds are inclusive and both have a handler in the switch below. A code added above
    // the upper one is dropped here until the bound moves with it.
    if (cmdCode < SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE ||
        cmdCode > SL_CMD_ORVEXFX_IS_ANY_ALG_ENABLED)
        return 0;
    // These handlers get the caller's real reply, because they need the answer the addressed
    // effect left in it. They return directly and never reach the replay below.
    switch (cmdCode) {
        case SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE:
            return SlaveEffectSlCmdLoadPresetFromFile(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER:
            return SlaveEffectSlCmdLoadPresetFromBuffer(cmdSize, pCmdData, replySize, pReplyData);
        case SL_CMD_ORVEXFX_IS_ANY_ALG_ENABLED:
            return SlaveEffectSlCmdIsAnyAlgEnabled(cmdSize, pCmdData, replySize, pReplyData);
        default:
            break;
    }
    if (!IsReplayedOnSlaves(cmdCode))
        return 0;
    // The replayed codes answer with a status word at most: a scratch reply
    // of the caller's size (up to that) keeps the caller's answer intact.
    uint8_t scratch[16] = {};
    uint32_t scratchSize = 0;
    uint32_t* pScratchSize = nullptr;
    void* pScratch = nullptr;
    // Without a usable reply both scratch pointers stay null, so Command sees that no answer is
    // wanted, just as this caller was told.
    if (replySize != nullptr && pReplyData != nullptr) {
        // Keeps the size the caller offered where it fits: 4 stays 4, while 64 becomes 16. Command
        // is thus never told of more room than the buffer has.
        scratchSize = *replySize < sizeof(scratch) ? *replySize : sizeof(scratch);
        pScratchSize = &scratchSize;
        pScratch = scratch;
    }
    // The return value is this effect's own result; what Command wrote into the scratch reply is
    // dropped.
    return Command(pContext, cmdCode, cmdSize, pCmdData, pScratchSize, pScratch);
}

bool ZelmAudioEffect::ReadReplyStatus(const uint32_t* replySize, const void* pReplyData,
                                      int32_t& status) {
    // HasReply comes first because it rules out null pointers before replySize is read again. It
    // accepts larger replies, so the second test narrows the size to exactly 4 bytes: a reply of 8
    // is refused.
    if (!EffectCommandIo::HasReply(replySize, pReplyData, sizeof(int32_t)) ||
        *replySize != sizeof(int32_t))
        return false;
    return ByteCursor(pReplyData, *replySize).Read(status);
}

int32_t ZelmAudioEffect::SlaveEffectSlCmdLoadPresetFromFile(uint32_t, void* pCmdData,
                                                            uint32_t* replySize, void* pReplyData) {
    ZLOGD(
        "ZelmAudioEffect::SlaveEffectSlCmdLoadPresetFromFile pCmdData=%p, pReplySize=%p, "
        "pReplyData=%p",
        pCmdData, static_cast<void*>(replySize), pReplyData);
    int32_t status = -1;
    // A return of -1 can therefore mean that the reply had no status word or that the loading
    // effect itself wrote -1.
    if (!ReadReplyStatus(replySize, pReplyData, status))
        return -1;
    return status;
}

int32_t ZelmAudioEffect::SlaveEffectSlCmdLoadPresetFromBuffer(uint32_t cmdSize, void* pCmdData,
                                                              uint32_t* replySize,
                                                              void* pReplyData) {
    int32_t status = -1;
    if (!ReadReplyStatus(replySize, pReplyData, status))
        return -1;
    // The piece's chunk type, only when the data holds it.
    uint32_t chunkType = 0;
    // The chunk type decides only whether the line is logged; the status is returned the same way
    // for every piece. A failed status stops the test before the command data is looked at.
    if (status == 0 && ByteCursor(pCmdData, cmdSize).Read(chunkType) &&
        (chunkType == EffectCommandIo::kChunkLast || chunkType == EffectCommandIo::kChunkWhole))
        ZLOGD("ZelmAudioEffect::SlaveEffectSlCmdLoadPresetFromBuffer upload complete %p",
              static_cast<void*>(this));
    return status;
}

int32_t ZelmAudioEffect::SlaveEffectSlCmdIsAnyAlgEnabled(uint32_t, void*, uint32_t* replySize,
                                                         void* pReplyData) {
    // Only a reply of exactly one byte is taken as the yes/no answer; any other size is left
    // untouched and still gives 0.
    if (replySize == nullptr || pReplyData == nullptr || *replySize != 1)
        return 0;
    uint8_t& answer = *static_cast<uint8_t*>(pReplyData);
    // Run over several slaves, this works as a logical OR. An answer of 0 becomes 1 at the first
    // slave with an algorithm enabled, and later slaves then see 1 and skip their own check.
    if (answer == 0) {
        const bool any = IsAnyAlgEnabled();
        answer = any ? 1 : 0;
        ZLOGD("ZelmAudioEffect::EffectSlCmdIsAnyAlgEnabled %s", BoolToLowerString(any));
    }
    return 0;
}

}  // namespace OrvexFX
