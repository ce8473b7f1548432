#include "Shared/ZelmHandlers/ZelmAudio/CZelmAudioHandler.h"

#include <string.h>

#include <algorithm>
#include <functional>
#include <typeinfo>

#include "Alg/Shared/CDLAlgMeters.h"
#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/PresetSet.h"
#include "Log/OrvexLog.h"
#include "Meters/MetersCommand.h"
#include "Shared/IPC/CMsgZelmSenseData.h"
#include "Shared/Utils/ByteIo.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"
#include "Shared/ZelmEffects/ZelmEffectUuids.h"

namespace OrvexFX {

namespace {

// The master effect's type: processing and master bits.
constexpr uint32_t kMasterEffectType =
    ZelmEffectInterface::kEffectTypeProcessing | ZelmEffectInterface::kEffectTypeMaster;
// Engine command sent before meters are read: the engine refreshes them.
constexpr uint32_t kAlgCmdUpdateMeters = 10;

}  // namespace

CZelmAudioHandler::CZelmAudioHandler(const CIniFile& conf)
    : CZelmHandler(conf),
      m_pEffects(std::make_shared<EffectRegistry>()),
      m_pPresetSet(std::make_shared<PresetSet>(PresetMap{}, PresetMap{},
                                               std::make_shared<PresetHandleFactory>(),
                                               std::make_shared<PresetFactory>())) {
    for (auto& slot : m_aMetered)
        slot.store(nullptr, std::memory_order_relaxed);
    // Process only marks current meters, which are off until enabled.
    WantProcessCalls(false);
    // The engine call log is configured from the same configuration when
    // the effects manager starts, so that it sees the first effect's engine
    // calls too (this handler is built after that effect).
}

CZelmAudioHandler::~CZelmAudioHandler() = default;

void CZelmAudioHandler::CreateEffect(ZelmContext* pContext, const effect_uuid_t*, int32_t sessionId,
                                     int32_t ioId, effect_handle_t*) {
    ZLOGD("CZelmAudioHandler::CreateEffect %p", static_cast<void*>(pContext));
    if (pContext == nullptr || pContext->pEffect == nullptr)
        return;
    ZelmEffectInterface* effect = pContext->pEffect;
    effect->SetPresetSet(m_pPresetSet);
    ZLOGD("Effects was added with address: %p", static_cast<void*>(pContext));
    auto place = std::lower_bound(m_pEffects->begin(), m_pEffects->end(), pContext,
                                  std::less<ZelmContext*>());
    if (place == m_pEffects->end() || *place != pContext)
        m_pEffects->insert(place, pContext);

    if (ioId == m_nPrimaryIoHandle && sessionId == 0) {
        if (m_pMasterEffect != nullptr) {
            ZLOGD("m_pMasterEffect supposed to be null, current address: %p",
                  static_cast<void*>(m_pMasterEffect));
        }
        ZLOGD("m_pMasterEffect set to address: %p", static_cast<void*>(pContext));
        m_pMasterEffect = pContext;
        effect->SetEffectType(kMasterEffectType);
    } else {
        if (m_pMasterEffect != nullptr) {
            CopyState(pContext, m_pMasterEffect);
        } else {
            ZLOGE("Slave effect created while there is no global effect");
        }
        effect->SetEffectType(ZelmEffectInterface::kEffectTypeProcessing);
    }

    if (std::shared_ptr<CDLAlgMeters> meters = FindAlgMeters(*effect)) {
        ZLOGD("CZelmAudioHandler::CreateEffect Adding AlgMeters to m_mapAlgMeters pContext %p",
              static_cast<void*>(pContext));
        m_mapAlgMeters[pContext] = meters;
        AddMeteredSlot(pContext);
    }
}

// Returns the first non-null meter object it meets, so of an effect with several metered
// algorithms only the earliest in GetAlgNames order is followed. Each answer is checked for being
// empty and for a null first entry, as either means no meters under that name.
std::shared_ptr<CDLAlgMeters> CZelmAudioHandler::FindAlgMeters(ZelmEffectInterface& effect) {
    // The facade answers a name with the meters of the algorithm of that
    // name; the empty name (the whole effect) finds none there, so the
    // effect's own algorithm names are asked next.
    std::vector<std::shared_ptr<CDLAlgMeters>> meters = effect.GetAlgMeters("");
    if (!meters.empty() && meters.front())
        return meters.front();
    for (const std::string& name : effect.GetAlgNames()) {
        meters = effect.GetAlgMeters(name);
        if (!meters.empty() && meters.front())
            return meters.front();
    }
    return nullptr;
}

void CZelmAudioHandler::ReleaseEffect(ZelmContext* pContext) {
    ZLOGD("CZelmAudioHandler::ReleaseEffect %p", static_cast<void*>(pContext));
    if (pContext == nullptr)
        return;
    auto place = std::lower_bound(m_pEffects->begin(), m_pEffects->end(), pContext,
                                  std::less<ZelmContext*>());
    if (place != m_pEffects->end() && *place == pContext)
        m_pEffects->erase(place);
    if (pContext == m_pMasterEffect) {
        m_pMasterEffect = nullptr;
        ZLOGD("Releasing m_pMasterEffect");
    }
    // The audio thread no longer processes this handle (the framework
    // releases an effect only once it is out of every chain), so it cannot
    // make it current again after this.
    RemoveMeteredSlot(pContext);
    ZelmContext* expected = pContext;
    m_pCurrentContext.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    m_mapAlgMeters.erase(pContext);
}

// Takes two passes because a free slot can come before the one that already holds the handle. With
// the slots {empty, A}, a single pass adding A would fill the first slot and leave A in the table
// twice.
void CZelmAudioHandler::AddMeteredSlot(ZelmContext* pContext) {
    for (auto& slot : m_aMetered) {
        if (slot.load(std::memory_order_relaxed) == pContext)
            return;
    }
    for (auto& slot : m_aMetered) {
        // Reset for every slot: a failed exchange stores the slot's content here, and the next
        // exchange would then compare against that handle instead of null.
        ZelmContext* empty = nullptr;
        if (slot.compare_exchange_strong(empty, pContext, std::memory_order_release))
            return;
    }
    ZLOGD("CZelmAudioHandler: more than %u effects with meters; %p is not followed",
          static_cast<unsigned>(kMaxMeteredEffects), static_cast<void*>(pContext));
}

// Goes through the whole table without stopping at a match, so no slot still names the handle
// afterwards. Slots of other effects fail the exchange and stay as they are.
void CZelmAudioHandler::RemoveMeteredSlot(ZelmContext* pContext) {
    for (auto& slot : m_aMetered) {
        ZelmContext* expected = pContext;
        slot.compare_exchange_strong(expected, nullptr, std::memory_order_release);
    }
}

void CZelmAudioHandler::Process(ZelmContext* pContext, audio_buffer_t*, audio_buffer_t*) {
    if (!m_bMetersEnabled.load(std::memory_order_relaxed) || pContext == nullptr)
        return;
    // The usual case while one effect keeps playing: the handle is already current, and the scan
    // of up to 64 slots is saved for each block.
    if (m_pCurrentContext.load(std::memory_order_relaxed) == pContext)
        return;
    // A handle without a slot leaves the current one in place, so blocks of an effect without
    // meters do not take metering away from the one that has them. When several metered effects
    // play, the one processed last is current.
    for (const auto& slot : m_aMetered) {
        if (slot.load(std::memory_order_acquire) == pContext) {
            m_pCurrentContext.store(pContext, std::memory_order_release);
            return;
        }
    }
}

void CZelmAudioHandler::ProcessReverse(ZelmContext*, audio_buffer_t*, audio_buffer_t*) {}

int32_t CZelmAudioHandler::Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                                   void* pCmdData, uint32_t* replySize, void* pReplyData) {
    if (!IsQuietCommand(cmdCode) && OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG)) {
        ZLOGD("CZelmAudioHandler::Command %s cmdSize %d effect %p", GetCommandName(cmdCode).c_str(),
              cmdSize, static_cast<void*>(pContext));
    }
    // Replayed on every slave, the one that received the command too. A
    // preset load is the exception: every effect sharing the set (the
    // master as well) applied it once already when the set took it, so the
    // receiver skips its own replay.
    const bool load = IsPresetLoadCommand(cmdCode);
    if (m_pMasterEffect != nullptr && m_pMasterEffect->pEffect->IsMasterEffect()) {
        for (ZelmContext* slave : *m_pEffects) {
            if (slave != m_pMasterEffect && !(load && slave == pContext))
                SlaveCommand(slave, cmdCode, cmdSize, pCmdData, replySize, pReplyData);
        }
    }
    // The handler layer's column of the command table; the effect has
    // answered already, so what the member returns is only logged by it.
    using LayerMember = int32_t (CZelmAudioHandler::*)(uint32_t, void*, uint32_t*, void*);
#define L(member) &CZelmAudioHandler::member
#define NONE nullptr
#define ZELM_LAYER_ROW(value, NAME, label, route, layer, main, voice, proxy, stream) layer,
    static const LayerMember kLayer[] = {ZELM_COMMAND_TABLE(ZELM_LAYER_ROW)};
#undef ZELM_LAYER_ROW
#undef NONE
#undef L
    static_assert(sizeof(kLayer) / sizeof(kLayer[0]) == kCustomCommandCount, "one row per code");
    const size_t index = CommandIndex(cmdCode);
    if (index < kCustomCommandCount && kLayer[index] != nullptr)
        (this->*kLayer[index])(cmdSize, pCmdData, replySize, pReplyData);
    return 0;
}

// The loop passes over the master in either case, so it is set once at most, and with
// includeMaster false it keeps its present state.
void CZelmAudioHandler::SetHasActiveSessionAll(bool active, bool includeMaster) {
    if (includeMaster && m_pMasterEffect != nullptr)
        m_pMasterEffect->pEffect->SetHasActiveSession(active);
    for (ZelmContext* context : *m_pEffects) {
        if (context != m_pMasterEffect)
            context->pEffect->SetHasActiveSession(active);
    }
}

int32_t CZelmAudioHandler::EffectSlCmdOrvexFxSetActivePids(uint32_t cmdSize, void* pCmdData,
                                                           uint32_t*, void*) {
    if (pCmdData == nullptr || cmdSize < sizeof(uint32_t)) {
        ZLOGE(
            "\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_ACTIVE_PIDS ERROR, pCmdData is NULL or "
            "cmdSize is wrong");
        return -1;
    }
    uint32_t count = 0;
    memcpy(&count, pCmdData, sizeof(count));
    // The data is a count followed by that many 32-bit words, so 3 entries need exactly 16 bytes.
    // The sum is done in 64 bits because a count of 0x40000000 would wrap to 4 in 32 bits and
    // match a command that holds no entries.
    if (static_cast<uint64_t>(cmdSize) != 4 + 4 * static_cast<uint64_t>(count)) {
        ZLOGE("\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_ACTIVE_PIDS ERROR, nSize %d cmdSize %d",
              static_cast<int32_t>(count), static_cast<int32_t>(cmdSize));
        return -1;
    }
    // Only the count matters here: an empty list marks the effects inactive, any other list marks
    // them active, and the entries themselves are not read.
    SetHasActiveSessionAll(count != 0, true);
    return 0;
}

// On failure the output is left untouched, so callers must test the result before they use the
// flag.
bool CZelmAudioHandler::DecodeSenseData(const void* pData, uint32_t size, bool& active) {
    CMsgZelmSenseData message(pData, size);
    if (!message.IsValid())
        return false;
    active = message.GetCount() != 0;  // the second word of the data
    return true;
}

int32_t CZelmAudioHandler::EffectSlCmdOrvexFxSetZelmSenseData(uint32_t cmdSize, void* pCmdData,
                                                              uint32_t*, void*) {
    // Eight bytes are the least that can hold the second 32-bit word, from which the active flag
    // is taken.
    if (pCmdData == nullptr || cmdSize < 8) {
        ZLOGE(
            "\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA ERROR, pCmdData is NULL "
            "or cmdSize is wrong");
        return -1;
    }
    bool active = false;
    if (!DecodeSenseData(pCmdData, cmdSize, active))
        return -1;
    SetHasActiveSessionAll(active, true);
    return 0;
}

// Unlike the plain variant, this one depends on the effect's answer: the reply must already hold a
// 32-bit status, and any value but 0 ends the call before a session flag is changed. The master is
// left out of the update.
int32_t CZelmAudioHandler::EffectSlCmdOrvexFxSetZelmSenseDataEx(uint32_t cmdSize, void* pCmdData,
                                                                uint32_t* replySize,
                                                                void* pReplyData) {
    if (pCmdData == nullptr || pReplyData == nullptr) {
        ZLOGE("%s: SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX ERROR, pCmdData(%p) or pReplyData(%p)",
              "EffectSlCmdOrvexFxSetZelmSenseDataEx", pCmdData, pReplyData);
        return -22;
    }
    if (replySize == nullptr || *replySize < sizeof(int32_t)) {
        ZLOGE("%s: SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX ERROR, replySize(%u) < %u",
              "EffectSlCmdOrvexFxSetZelmSenseDataEx", replySize != nullptr ? *replySize : 0u,
              static_cast<unsigned>(sizeof(int32_t)));
        return -22;
    }
    int32_t status = 0;
    memcpy(&status, pReplyData, sizeof(status));
    if (status != 0) {
        ZLOGE(
            "\tOrvexFXEffect error : SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX ERROR, reply status = "
            "%d",
            status);
        return -22;
    }
    bool active = false;
    if (!DecodeSenseData(pCmdData, cmdSize, active))
        return -22;
    SetHasActiveSessionAll(active, false);
    return 0;
}

int32_t CZelmAudioHandler::EffectSlCmdMetersServerEnable(uint32_t cmdSize, void* pCmdData,
                                                         uint32_t*, void*) {
    if (pCmdData == nullptr || cmdSize != sizeof(uint32_t)) {
        ZLOGE(
            "\tOrvexFXEffect error : SL_CMD_ORVEXFX_METERS_SERVER_ENABLE ERROR, pCmdData is "
            "NULL or cmdSize is wrong");
        return -1;
    }
    uint32_t value = 0;
    memcpy(&value, pCmdData, sizeof(value));
    // Only the value 1 enables metering; 0, 2 or any other value turns it off. The current handle
    // is not cleared, so an update after disabling can still read the effect followed last.
    m_bMetersEnabled.store(value == 1, std::memory_order_relaxed);
    // Keeps the process-wide count in line with the flag: without it the effects manager could
    // skip the handlers and Process would not run to pick a current effect.
    WantProcessCalls(value == 1);
    return 0;
}

int32_t CZelmAudioHandler::EffectSlCmdMetersUpdate(uint32_t cmdSize, void* pCmdData,
                                                   uint32_t* replySize, void* pReplyData) {
    // The command side holds the meter object: the audio thread only named
    // the handle, and a handle released since is no longer in the map.
    // A failed update says so in the reply too: a count of 0, never the
    // stale bytes the caller left there.
    auto noMeters = [&](int32_t result) {
        if (replySize != nullptr && pReplyData != nullptr && *replySize >= sizeof(uint32_t)) {
            ByteWriter(pReplyData, *replySize).Write(uint32_t{0});
            *replySize = sizeof(uint32_t);
        }
        return result;
    };
    ZelmContext* current = m_pCurrentContext.load(std::memory_order_acquire);
    auto it = current != nullptr ? m_mapAlgMeters.find(current) : m_mapAlgMeters.end();
    if (it == m_mapAlgMeters.end() || !it->second ||
        !std::binary_search(m_pEffects->begin(), m_pEffects->end(), current,
                            std::less<ZelmContext*>()))
        return noMeters(-1);
    std::shared_ptr<CDLAlgMeters> meters = it->second;
    current->pEffect->SetAlgCommand(kAlgCmdUpdateMeters, nullptr, 0);
    MetersInfoMap requests;
    if (pCmdData == nullptr || !DeserializeMetersInfo(pCmdData, cmdSize, requests)) {
        ZLOGE("DeserializeMetersInfo return fail.");
        return noMeters(-22);
    }
    if (replySize == nullptr ||
        !UpdateMeters(*meters, requests, pReplyData, replySize != nullptr ? *replySize : 0)) {
        ZLOGE("UpdateMeters return fail.");
        return noMeters(-22);
    }
    *replySize = static_cast<uint32_t>(MetersReplySize(requests.size()));
    return 0;
}

void CZelmAudioHandler::CopyState(ZelmContext* pSlave, ZelmContext* pMaster) {
    pSlave->pEffect->CopyState(pMaster->pEffect);
}

void CZelmAudioHandler::SlaveCommand(ZelmContext* pSlave, uint32_t cmdCode, uint32_t cmdSize,
                                     void* pCmdData, uint32_t* replySize, void* pReplyData) {
    // Every effect of this handler is a main effect (the builder checks).
    // The exact type is tried first: it costs a comparison, a cast through
    // the hierarchy more than the rest of the replay's bookkeeping.
    ZelmEffectInterface* effect = pSlave->pEffect;
    if (effect == nullptr)
        return;
    auto* slave = typeid(*effect) == typeid(ZelmAudioEffect)
                      ? static_cast<ZelmAudioEffect*>(effect)
                      : dynamic_cast<ZelmAudioEffect*>(effect);
    if (slave != nullptr)
        slave->SlaveCommand(pSlave, cmdCode, cmdSize, pCmdData, replySize, pReplyData);
}

std::shared_ptr<CZelmHandler> CZelmAudioHandlerBuilder::HandlerCreate(ZelmContext* pContext) {
    ZLOGD("CZelmAudioHandlerBuilder::HandlerCreate %p", static_cast<void*>(pContext));
    if (pContext == nullptr || pContext->pEffect == nullptr ||
        !IsSameUuid(&pContext->pEffect->GetDescriptorPtr()->uuid, &kZelmAudioUuid))
        return nullptr;
    ZLOGD("CZelmAudioHandlerBuilder creating handler for ZelmAudio");
    // Built when the first main effect arrives and kept for the rest of the process, so the
    // configuration is read for it once and all main effects get the same master, registry and
    // preset set.
    static const std::shared_ptr<CZelmAudioHandler> s_handler =
        std::make_shared<CZelmAudioHandler>(CIniFile::GetConfFile());
    return s_handler;
}

}  // namespace OrvexFX
