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
    m_bInited = false;
    // Without an engine library there is no facade: the effect then copies
    // its input to its output and refuses configuration.
    if (pEngineManager != nullptr)
        m_pOrvexFX = pEngineManager->CreateEffect("ZAM");
    UpdateAudioPath();
    ApplyLogConfIfDefault();
    AlgFXCallRecorder& recorder = AlgFXCallRecorder::Instance();
    if (recorder.IsEnabled()) {
        recorder.Record("CreateEffect %p io %d session %d", static_cast<void*>(m_pOrvexFX.get()),
                        ioHandle, sessionId);
    }
    m_pSoundModeHelper = std::make_unique<SoundModeHelper>(pConfFile, m_cmd.pPresetSet);
    // Stateless: one converter serves every main effect.
    static const std::shared_ptr<IMasterValueConverter> s_pVolumeConverter =
        std::make_shared<VolumeMasterValueConverter>();
    m_pSoundModeHelper->SetLinkLawsMasterValueConverter(s_pVolumeConverter);
    m_pSoundModeHelper->SetSessionId(sessionId);
    m_pSoundModeHelper->SetIoHandle(ioHandle);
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

int32_t ZelmAudioEffect::SlaveCommand(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                                      void* pCmdData, uint32_t* replySize, void* pReplyData) {
    if (IsQuietCommand(cmdCode))
        return 0;
    ZLOGD("ZelmAudioEffect::SlaveCommand %d cmdSize %d effect %p", cmdCode, cmdSize,
          static_cast<void*>(this));
    // What a slave does with each code is the command table's.
    switch (cmdCode) {
#define ZELM_SLAVE_Keep return 0
#define ZELM_SLAVE_Replay \
    return ReplayCommand(pContext, cmdCode, cmdSize, pCmdData, replySize, pReplyData)
#define ZELM_SLAVE_S(member) return member(cmdSize, pCmdData, replySize, pReplyData)
#define ZELM_SLAVE_CASE(code, replay, load, log) \
    case code:                                   \
        ZELM_SLAVE_##replay;
        ZELM_COMMAND_FACTS(ZELM_SLAVE_CASE)
#undef ZELM_SLAVE_CASE
#undef ZELM_SLAVE_S
#undef ZELM_SLAVE_Replay
#undef ZELM_SLAVE_Keep
        default:
            return 0;
    }
}

int32_t ZelmAudioEffect::ReplayCommand(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                                       void* pCmdData, uint32_t* replySize, void* pReplyData) {
    // The replayed codes answer with a status word at most: a scratch reply
    // of the caller's size (up to that) keeps the caller's answer intact.
    uint8_t scratch[16] = {};
    uint32_t scratchSize = 0;
    uint32_t* pScratchSize = nullptr;
    void* pScratch = nullptr;
    if (replySize != nullptr && pReplyData != nullptr) {
        scratchSize = *replySize < sizeof(scratch) ? *replySize : sizeof(scratch);
        pScratchSize = &scratchSize;
        pScratch = scratch;
    }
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
