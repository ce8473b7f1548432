/*
 * Turns the activity of all stream-type effects into one processing state posted through
 * CIpcManager. The map of live effects drives it: the effect that finds the map empty starts the
 * timer, later ones take the timer of an effect already there, and the release that empties the
 * map stops it. In between, the timer's reports go straight to the post without looking at the
 * map.
 */
#include "Shared/ZelmHandlers/ZelmStreamType/CZelmStreamTypeHandler.h"

#include "Log/OrvexLog.h"
#include "Shared/IPC/CIpcManager.h"
#include "Shared/IPC/CProcessTimerState.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmEffectUuids.h"
#include "Shared/ZelmEffects/ZelmStreamTypeEffect.h"

namespace OrvexFX {

namespace {

// Gives null for a null context, for one without an effect and for an effect of another type, so
// callers need a single test.
ZelmStreamTypeEffect* StreamTypeEffect(ZelmContext* pContext) {
    return pContext != nullptr ? dynamic_cast<ZelmStreamTypeEffect*>(pContext->pEffect) : nullptr;
}

void StopDetector(ZelmStreamTypeEffect* pEffect) ZELM_REQUIRES_COMMAND_LOCK {
    if (pEffect != nullptr && pEffect->GetProcessTimerState())
        pEffect->GetProcessTimerState()->Stop();
}

}  // namespace

CZelmStreamTypeHandler::CZelmStreamTypeHandler(const CIniFile& conf) : CZelmHandler(conf) {
    // Built here, on a command thread, so that the tick thread never builds
    // it, and it outlives this handler.
    CIpcManager::Instance();
}

CZelmStreamTypeHandler::~CZelmStreamTypeHandler() {
    // Effects still alive at unload: no report may reach this handler once
    // it is gone.
    for (const auto& entry : m_mapOutputSessionProcessingAPO)
        StopDetector(StreamTypeEffect(entry.first));
}

void CZelmStreamTypeHandler::CreateEffect(ZelmContext* pContext, const effect_uuid_t*, int32_t,
                                          int32_t, effect_handle_t*) {
    ZLOGD("CZelmStreamTypeHandler::CreateEffect %p", static_cast<void*>(pContext));
    if (m_mapOutputSessionProcessingAPO.count(pContext) != 0) {
        ZLOGE("m_mapOutputSessionProcessingAPO already contain effect %p",
              static_cast<void*>(pContext));
        return;
    }
    ZelmStreamTypeEffect* pEffect = StreamTypeEffect(pContext);
    if (pEffect == nullptr) {
        ZLOGE("Entered to hanlder with unexpected uuid");
        return;
    }
    // The new context is not in the map yet, so an entry found here belongs to an earlier effect.
    // Only contexts that passed the cast above are inserted, which the dereference relies on.
    // Example: A starts the timer, B takes it from A; if A is released, C can still take it from
    // B.
    if (!m_mapOutputSessionProcessingAPO.empty())
        pEffect->AssignTimer(*StreamTypeEffect(m_mapOutputSessionProcessingAPO.begin()->first));
    else
        pEffect->ResetAndStartTimer(this);
    m_mapOutputSessionProcessingAPO[pContext] = pContext;
}

void CZelmStreamTypeHandler::ReleaseEffect(ZelmContext* pContext) {
    ZLOGD("CZelmStreamTypeHandler::ReleaseEffect %p", static_cast<void*>(pContext));
    // The erase has to run before the empty test. With two effects, releasing the first leaves one
    // entry and returns; releasing the second goes on to stop the detector. A context that was not
    // registered erases nothing and also returns, so it cannot post a false state.
    if (m_mapOutputSessionProcessingAPO.erase(pContext) == 0 ||
        !m_mapOutputSessionProcessingAPO.empty())
        return;
    // The last one: its detector reports nothing more, and what the
    // application last heard becomes "not processing".
    StopDetector(StreamTypeEffect(pContext));
    // Posted after the stop, so that no late "started" report can follow it and leave the
    // application believing that audio is still processed.
    CIpcManager::Instance().PostProcessState(false);
}

void CZelmStreamTypeHandler::Process(ZelmContext*, audio_buffer_t*, audio_buffer_t*) {}

void CZelmStreamTypeHandler::ProcessReverse(ZelmContext*, audio_buffer_t*, audio_buffer_t*) {}

int32_t CZelmStreamTypeHandler::Command(ZelmContext*, uint32_t, uint32_t, void*, uint32_t*, void*) {
    return 0;
}

// Touches neither the map nor an effect, which is why the tick thread can run it without the
// command lock.
void CZelmStreamTypeHandler::ProcessStarted() {
    CIpcManager::Instance().PostProcessState(true);
}

void CZelmStreamTypeHandler::ProcessStopped() {
    CIpcManager::Instance().PostProcessState(false);
}

std::shared_ptr<CZelmHandler> CZelmStreamTypeHandlerBuilder::HandlerCreate(ZelmContext* pContext) {
    ZLOGD("CZelmStreamTypeHandlerBuilder::HandlerCreate %p", static_cast<void*>(pContext));
    if (pContext == nullptr || pContext->pEffect == nullptr ||
        !IsSameUuid(&pContext->pEffect->GetDescriptorPtr()->uuid, &kZelmStreamTypeUuid))
        return nullptr;
    ZLOGD("CZelmAudioHandlerBuilder creating handler for ZelmStreamType");
    // The static keeps the handler after its last effect is gone; the next stream-type effect
    // meets it with an empty map and starts the timer again.
    static const std::shared_ptr<CZelmStreamTypeHandler> s_handler =
        std::make_shared<CZelmStreamTypeHandler>(CIniFile::GetConfFile());
    return s_handler;
}

}  // namespace OrvexFX
