#include "Shared/CEffectsManager.h"

#include <errno.h>
#include <string.h>

#include <new>

#include "Alg/Shared/CAlgFXWrapper.h"
#include "Alg/Shared/COrvexFXManager.h"
#include "Cross/PresetSet/PresetLoad.h"
#include "Log/AlgFXCallRecorder.h"
#include "Log/OrvexLog.h"
#include "Shared/CAPOContainer.h"
#include "Shared/IPC/CIpcManager.h"
#include "Shared/NetworkManager/CCommandsExecute.h"
#include "Shared/NetworkManager/CNetworkManager.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/CRecursiveSharedMutex.h"
#include "Shared/Utils/ConfFileLocator.h"
#include "Shared/ZelmAudioEffectFactory.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/EffectAudioPath.h"
#include "Shared/ZelmEffects/PresetLoadWork.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"
#include "Shared/ZelmEffects/ZelmEffectUuids.h"
#include "Shared/ZelmHandlers/CZelmHandler.h"
#include "Shared/ZelmHandlers/ZelmHandlerFactory.h"
#include "Shared/ZelmIPC/ZelmIPC.h"

using OrvexFX::CEffectsManager;
using OrvexFX::ToContext;
using OrvexFX::ZelmContext;

// The C entry points. Nothing thrown inside the library crosses them into
// the audio server: an entry point that catches an exception logs it and
// answers with an error (-ENOMEM when memory ran out).

namespace {

// The result for an exception caught at an entry point, after its error
// line (itself allowed to fail).
int32_t EntryPointFailed(const char* entry, bool outOfMemory) noexcept {
    try {
        ZLOGE("%s failed: %s", entry, outOfMemory ? "out of memory" : "exception");
    } catch (...) {
    }
    return outOfMemory ? -ENOMEM : -1;
}

// The exception boundary of every entry point but process (which throws
// nothing): the body's answer, or the error of what it threw.
template <typename Body>
int32_t GuardEntry(const char* entry, Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return EntryPointFailed(entry, true);
    } catch (...) {
        return EntryPointFailed(entry, false);
    }
}

}  // namespace

extern "C" int32_t ZelmAudio_process(effect_handle_t self, audio_buffer_t* in,
                                     audio_buffer_t* out) {
    return CEffectsManager::Process(ToContext(self), in, out);
}

extern "C" int32_t ZelmAudio_processReverse(effect_handle_t self, audio_buffer_t* in,
                                            audio_buffer_t* out) {
    return CEffectsManager::ProcessReverse(ToContext(self), in, out);
}

extern "C" int32_t ZelmAudio_command(effect_handle_t self, uint32_t cmdCode, uint32_t cmdSize,
                                     void* pCmdData, uint32_t* replySize, void* pReplyData) {
    return GuardEntry("ZelmAudio_command", [&] {
        return CEffectsManager::Instance().Command(ToContext(self), cmdCode, cmdSize, pCmdData,
                                                   replySize, pReplyData);
    });
}

extern "C" int32_t ZelmAudio_getDescriptor(effect_handle_t self, effect_descriptor_t* pDescriptor) {
    return GuardEntry("ZelmAudio_getDescriptor", [&] {
        CEffectsManager::Instance();
        ZelmContext* context = ToContext(self);
        if (context == nullptr || pDescriptor == nullptr) {
            ZLOGE("ZelmAudio_getDescriptor() invalid parameter");
            return -1;
        }
        memcpy(pDescriptor, context->pEffect->GetDescriptorPtr(), sizeof(*pDescriptor));
        return 0;
    });
}

extern "C" int32_t ZelmAudioEffectGetDescriptor(const effect_uuid_t* uuid,
                                                effect_descriptor_t* pDescriptor) {
    return GuardEntry("ZelmAudioEffectGetDescriptor", [&] {
        return CEffectsManager::Instance().EffectGetDescriptor(uuid, pDescriptor);
    });
}

extern "C" {
__attribute__((visibility("default"))) audio_effect_library_t AELI = {
    AUDIO_EFFECT_LIBRARY_TAG,
    EFFECT_LIBRARY_API_VERSION,
    "ZelmAudio",
    "Orvex Audio ltd.",
    CEffectsManager::ZelmAudioEffectCreate,
    CEffectsManager::ZelmAudioEffectRelease,
    ZelmAudioEffectGetDescriptor,
};
}

namespace OrvexFX {

const struct effect_interface_s CEffectsManager::s_EffectInterface = {
    ZelmAudio_process,
    ZelmAudio_command,
    ZelmAudio_getDescriptor,
    ZelmAudio_processReverse,
};

namespace {

// The load-time banner.
struct OrvexFX_ZelmAudioEffect {
    OrvexFX_ZelmAudioEffect() {
        if (OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_INFO))
            OrvexLog::Instance().LogText(ORVEX_LEVEL_INFO, kOrvexLogTagNames[ORVEX_LOG_FXModule],
                                         kZelmBanner);
    }
};
const OrvexFX_ZelmAudioEffect s_banner;

// Runs an undo action when its scope is left by an exception, that is,
// unless dismissed first.
template <typename Undo>
class ScopeGuard {
  public:
    explicit ScopeGuard(Undo undo) : m_undo(undo) {}
    ~ScopeGuard() {
        if (m_bDismissed)
            return;
        try {
            m_undo();
        } catch (...) {
        }
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    void Dismiss() { m_bDismissed = true; }

  private:
    Undo m_undo;
    bool m_bDismissed = false;
};

}  // namespace

CEffectsManager::CEffectsManager() {
    // Made before this manager is done, so that it outlives it: the teardown
    // releases the effects left under it.
    EffectCommandMutex();
    m_ApoContainer = &CAPOContainer::Instance();
    m_pConfFile = &CIniFile::GetConfFile();
    ZelmAudioEffectFactory::Instance();
    // Made, or their slots reserved, before this manager is done, so they
    // outlive it: its teardown releases the effects the host left, whose
    // release reaches them. The client pipe and the network manager (their
    // threads, the servers) are made on first use.
    ZelmHandlerFactory::Instance();
    CIpcManager::Reserve();
    CNetworkManager::Reserve();
    ConfFileLocator::Instance().Load(*m_pConfFile);
    // The engine call log follows the configuration ("AlgFXRecording").
    AlgFXCallRecorder::Instance().Configure(*m_pConfFile);
    m_pEngineManager = &COrvexFXManager::Instance();
    // The tuning executors: the audio-effect server reaches the main
    // effects, the voice server the voice and voice-proxy effects, the
    // property road all three. Installed before the servers can start.
    ZelmEffectInterface::SetVersionInfo(kZelmAudioVersion, kZelmBuildTime, kZelmBuildDate);
    CNetworkManager::SetOnMade([this](CNetworkManager& network) {
        network.SetZAMExecute(std::make_shared<CCommandsExecute>(
            network.GetZAMSocketServer(), *this, std::vector<effect_uuid_t>{kZelmAudioUuid}));
        network.SetZVMExecute(std::make_shared<CCommandsExecute>(
            network.GetZVMSocketServer(), *this,
            std::vector<effect_uuid_t>{kZelmVoiceUuid, kZelmVoiceProxyUuid}));
    });
    CSignalHooks hooks;
    hooks.pPropertyExecute = std::make_shared<CCommandsExecute>(
        nullptr, *this,
        std::vector<effect_uuid_t>{kZelmVoiceProxyUuid, kZelmVoiceUuid, kZelmAudioUuid});
    // After the configuration: the server thread reads "TCPIP_ENABLE".
    RegisterSignals(std::move(hooks));
}

CEffectsManager::~CEffectsManager() {
    // The network manager outlives this one (its slot was reserved during
    // this constructor): no executor may reach the manager once it is gone,
    // and one made from now on gets none.
    try {
        UnregisterSignals();
        CNetworkManager::SetOnMade(nullptr);
        if (CNetworkManager* network = CNetworkManager::IfMade()) {
            network->SetZAMExecute(nullptr);
            network->SetZVMExecute(nullptr);
            network->DisableZAMServer();
            network->DisableZVMServer();
        }
        // The library is going (process exit, or unload): effects the host
        // did not release go now, with their threads (session timers, Unix
        // servers, recording, pipes), before the code they run is unmapped.
        CAlgFXWrapper::KeepEngineInstances();
        std::vector<ZelmContext*> live;
        {
            CRecursiveSharedMutexLock lock(EffectCommandMutex());
            m_ApoContainer->ForEach([&live](ZelmContext* pContext) {
                live.push_back(pContext);
                return true;
            });
        }
        for (ZelmContext* pContext : live)
            EffectRelease(ToHandle(pContext));
    } catch (...) {
    }
}

bool CEffectsManager::TryLock() {
    if (!EffectCommandMutex().TryLock())
        return false;
    m_ApoContainer->LockContainer();
    return true;
}

void CEffectsManager::Lock() {
    EffectCommandMutex().Lock();
    m_ApoContainer->LockContainer();
}

void CEffectsManager::Unlock() {
    m_ApoContainer->UnLockContainer();
    EffectCommandMutex().Unlock();
}

void CEffectsManager::ForEachEffect(const std::function<bool(ZelmContext*)>& visit) {
    CRecursiveSharedMutexLock lock(EffectCommandMutex());
    m_ApoContainer->ForEach([&visit](ZelmContext* pContext) { return visit(pContext); });
}

void CEffectsManager::WithLatestUsedEffect(const std::function<void(ZelmContext*)>& use) {
    CRecursiveSharedMutexLock lock(EffectCommandMutex());
    CAPOContainer::CLock containerLock(*m_ApoContainer);
    use(GetLatestUsedContext());
}

int32_t CEffectsManager::HandlerCommand(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                                        void* pCmdData) {
    // The framework's route: the effect answers, then its handlers act.
    int32_t status = 0;
    uint32_t replySize = sizeof(status);
    return Command(pContext, cmdCode, cmdSize, pCmdData, &replySize, &status);
}

void CEffectsManager::CommandAllHandlers(uint32_t cmdCode) {
    CRecursiveSharedMutexLock lock(EffectCommandMutex());
    for (auto& entry : m_mapHandlers)
        for (auto& handler : entry.second.handlers)
            handler->Command(entry.first, cmdCode, 0, nullptr, nullptr, nullptr);
}

int32_t CEffectsManager::ZelmAudioEffectCreate(const effect_uuid_t* uuid, int32_t sessionId,
                                               int32_t ioId, effect_handle_t* pHandle) {
    return GuardEntry("create_effect",
                      [&] { return Instance().EffectCreate(uuid, sessionId, ioId, pHandle); });
}

int32_t CEffectsManager::ZelmAudioEffectRelease(effect_handle_t handle) {
    return GuardEntry("release_effect", [&] { return Instance().EffectRelease(handle); });
}

int32_t CEffectsManager::EffectCreate(const effect_uuid_t* uuid, int32_t sessionId, int32_t ioId,
                                      effect_handle_t* pHandle) {
    CRecursiveSharedMutexLock lock(EffectCommandMutex());
    ZLOGD("CEffectsManager::EffectCreate %d %d", sessionId, ioId);
    if (uuid == nullptr || pHandle == nullptr)
        return -1;

    ZelmContext* context = ZelmAudioEffectFactory::Instance().EffectCreate(
        uuid, sessionId, ioId, pHandle, &s_EffectInterface, m_pConfFile, m_pEngineManager);
    if (context == nullptr) {
        ZLOGE("EffectCreate failed");
        return -1;
    }
    // A failure from here on (an exception) leaves no trace of the effect.
    // The undo runs inside this locked scope.
    ScopeGuard undo([this, context, pHandle]() ZELM_REQUIRES_COMMAND_LOCK {
        HandlerReleaseEffect(context);
        m_mapHandlers.erase(context);
        m_ApoContainer->RemoveAPO(context);
        ZelmAudioEffectFactory::DeleteContext(context);
        *pHandle = nullptr;
    });
    context->nSerial = ++m_nCreatedEffects;
    context->pEffect->SetEffectServers(&CNetworkManager::EffectServers());
    m_ApoContainer->AddAPO(context);
    // Replaces (and releases) a list left under the same address.
    HandlerList& handlers = m_mapHandlers[context];
    handlers.handlers = ZelmHandlerFactory::Instance().HandlerCreate(context);
    context->pHandlers = &handlers;
    HandlerCreateEffect(context, uuid, sessionId, ioId, pHandle);
    undo.Dismiss();
    ZLOGD("EffectCreate %p", static_cast<void*>(context));
    return 0;
}

void CEffectsManager::HandlerCreateEffect(ZelmContext* pContext, const effect_uuid_t* uuid,
                                          int32_t sessionId, int32_t ioId,
                                          effect_handle_t* pHandle) {
    ZLOGD("CEffectsManager::HandlerCreateEffect %d %d", sessionId, ioId);
    auto it = m_mapHandlers.find(pContext);
    if (it == m_mapHandlers.end())
        return;
    for (auto& handler : it->second.handlers)
        handler->CreateEffect(pContext, uuid, sessionId, ioId, pHandle);
}

int32_t CEffectsManager::EffectRelease(effect_handle_t handle) {
    ZelmContext* context = ToContext(handle);
    ZLOGD("CEffectsManager::EffectRelease %p", static_cast<void*>(context));
    CRecursiveSharedMutexLock lock(EffectCommandMutex());
    // Only a handle this manager made and has not released yet is touched:
    // releasing twice, or a value it never gave out, would free memory that
    // is not an effect of its own.
    if (context != nullptr && !m_ApoContainer->ContainsAPO(context)) {
        ZLOGE("CEffectsManager::EffectRelease unknown handle %p", static_cast<void*>(context));
        return 0;
    }
    ReportAudioPathErrors(context);
    HandlerReleaseEffect(context);
    m_mapHandlers.erase(context);
    m_ApoContainer->RemoveAPO(context);
    // A later effect may get the same address; it must not inherit the
    // released one's place as latest used.
    ZelmContext* expected = context;
    s_pLatestUsedContext.compare_exchange_strong(expected, nullptr, std::memory_order_relaxed);
    ZelmAudioEffectFactory::DeleteContext(context);
    return 0;
}

void CEffectsManager::HandlerReleaseEffect(ZelmContext* pContext) {
    ZLOGD("CEffectsManager::HandlerReleaseEffect %p", static_cast<void*>(pContext));
    auto it = m_mapHandlers.find(pContext);
    if (it == m_mapHandlers.end())
        return;
    for (auto& handler : it->second.handlers)
        handler->ReleaseEffect(pContext);
}

int32_t CEffectsManager::EffectGetDescriptor(const effect_uuid_t* uuid,
                                             effect_descriptor_t* pDescriptor) {
    if (uuid == nullptr || pDescriptor == nullptr) {
        ZLOGE("CEffectsManager::EffectGetDescriptor() called with NULL pointer");
        return -1;
    }
    return ZelmAudioEffectFactory::Instance().EffectGetDescriptor(uuid, pDescriptor);
}

int32_t CEffectsManager::Command(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                                 void* pCmdData, uint32_t* replySize, void* pReplyData) {
    if (IsPresetLoadCommand(cmdCode))
        return PresetLoadCommand(pContext, cmdCode, cmdSize, pCmdData, replySize, pReplyData);
    CRecursiveSharedMutexLock lock(EffectCommandMutex());
    if (!IsQuietCommand(cmdCode) && OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG)) {
        ZLOGD("CEffectsManager::Command %s cmdSize %d effect %p", GetCommandName(cmdCode).c_str(),
              cmdSize, static_cast<void*>(pContext));
    }
    if (UsesLatestUsedEffect(cmdCode)) {
        ZelmContext* latest = GetLatestUsedContext();
        if (latest != nullptr)
            pContext = latest;
    }
    // A handle this manager does not hold (released, or never made) is
    // answered as a null one, without being dereferenced.
    if (pContext == nullptr || !m_ApoContainer->ContainsAPO(pContext)) {
        ReportAudioPathErrors(nullptr);
        ZLOGE("CEffectsManager::Command is NULL or uninitialized!");
        return -1;
    }
    ReportAudioPathErrors(pContext);
    int32_t result =
        pContext->pEffect->Command(pContext, cmdCode, cmdSize, pCmdData, replySize, pReplyData);
    HandlerCommand(pContext, cmdCode, cmdSize, pCmdData, replySize, pReplyData);
    return result;
}

int32_t CEffectsManager::PresetLoadCommand(ZelmContext* pContext, uint32_t cmdCode,
                                           uint32_t cmdSize, void* pCmdData, uint32_t* replySize,
                                           void* pReplyData) {
    // A load is decoded and prepared under the lock; the long part runs
    // without it (an upload's CRC and copy, a load's read and parse: other
    // effects' commands go on meanwhile), and the result is taken under it.
    std::unique_ptr<PresetLoadWork> work;
    int32_t result = -1;
    uint64_t serial = 0;
    {
        CRecursiveSharedMutexLock lock(EffectCommandMutex());
        if (OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG)) {
            ZLOGD("CEffectsManager::Command %s cmdSize %d effect %p",
                  GetCommandName(cmdCode).c_str(), cmdSize, static_cast<void*>(pContext));
        }
        if (pContext == nullptr || !m_ApoContainer->ContainsAPO(pContext)) {
            ReportAudioPathErrors(nullptr);
            ZLOGE("CEffectsManager::Command is NULL or uninitialized!");
            return -1;
        }
        ReportAudioPathErrors(pContext);
        serial = pContext->nSerial;
        work = pContext->pEffect->BeginPresetLoadCommand(cmdCode, cmdSize, pCmdData, replySize,
                                                         pReplyData, result);
        if (!work) {
            HandlerCommand(pContext, cmdCode, cmdSize, pCmdData, replySize, pReplyData);
            return result;
        }
    }
    work->Run();
    CRecursiveSharedMutexLock lock(EffectCommandMutex());
    // The effect may have been released meanwhile, and another made at its
    // address: nothing to take then.
    if (!m_ApoContainer->ContainsAPO(pContext) || pContext->nSerial != serial) {
        ZLOGE("CEffectsManager::Command effect %p released during its preset load",
              static_cast<void*>(pContext));
        return -1;
    }
    result = pContext->pEffect->EndPresetLoadCommand(cmdCode, *work, replySize, pReplyData);
    HandlerCommand(pContext, cmdCode, cmdSize, pCmdData, replySize, pReplyData);
    return result;
}

void CEffectsManager::HandlerCommand(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                                     void* pCmdData, uint32_t* replySize, void* pReplyData) {
    if (!IsQuietCommand(cmdCode) && OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG)) {
        ZLOGD("CEffectsManager::HandlerCommand %s nCmdSize %d context %p",
              GetCommandName(cmdCode).c_str(), cmdSize, static_cast<void*>(pContext));
    }
    auto it = m_mapHandlers.find(pContext);
    if (it == m_mapHandlers.end())
        return;
    for (auto& handler : it->second.handlers)
        handler->Command(pContext, cmdCode, cmdSize, pCmdData, replySize, pReplyData);
}

int32_t CEffectsManager::Process(ZelmContext* pContext, audio_buffer_t* in,
                                 audio_buffer_t* out) noexcept {
    if (__builtin_expect(pContext == nullptr, 0))
        return NullHandleProcess();
    // Stored before the effect runs, so that nothing is left to do when it
    // returns; no reader can tell the difference.
    s_pLatestUsedContext.store(pContext, std::memory_order_relaxed);
    if (__builtin_expect(CZelmHandler::AnyWantsProcessCalls(), 0))
        return ProcessWithHandlers(pContext, in, out);
    // The main effect's Process is its audio path's, inline here: one call
    // from the entry to the engine.
    if (__builtin_expect(pContext->pAudioPath != nullptr, 1))
        pContext->pAudioPath->Process(in, out);
    else
        pContext->pEffect->Process(pContext, in, out);
    return 0;
}

int32_t CEffectsManager::ProcessWithHandlers(ZelmContext* pContext, audio_buffer_t* in,
                                             audio_buffer_t* out) noexcept {
    ZelmEffectInterface* effect = pContext->pEffect;
    effect->Process(pContext, in, out);
    if (pContext->pHandlers != nullptr && !pContext->pHandlers->handlers.empty())
        HandlerProcess(pContext, in, out, pContext->pHandlers->handlers);
    return 0;
}

int32_t CEffectsManager::ProcessReverse(ZelmContext* pContext, audio_buffer_t* in,
                                        audio_buffer_t* out) noexcept {
    if (pContext == nullptr)
        return NullHandleProcess();
    // Both directions go through the effect's one process entry; only
    // forward blocks count as use.
    ZelmEffectInterface* effect = pContext->pEffect;
    effect->Process(pContext, in, out);
    if (pContext->pHandlers != nullptr) {
        for (const auto& handler : pContext->pHandlers->handlers)
            handler->ProcessReverse(pContext, in, out);
    }
    return 0;
}

void CEffectsManager::HandlerProcess(ZelmContext* pContext, audio_buffer_t* in, audio_buffer_t* out,
                                     const EffectHandlers& handlers) noexcept {
    for (const auto& handler : handlers)
        handler->Process(pContext, in, out);
}

int32_t CEffectsManager::NullHandleProcess() noexcept {
    return Instance().CountNullProcess();
}

int32_t CEffectsManager::CountNullProcess() noexcept {
    // Logged by the next command: the audio thread formats no text.
    m_nNullProcessCalls.fetch_add(1, std::memory_order_relaxed);
    return -1;
}

void CEffectsManager::ReportAudioPathErrors(ZelmContext* pContext) noexcept {
    const uint32_t nullCalls = m_nNullProcessCalls.load(std::memory_order_relaxed);
    if (nullCalls != m_nReportedNullProcessCalls) {
        m_nReportedNullProcessCalls = nullCalls;
        try {
            ZLOGE("ZelmAudio_process ERROR : pContext == NULL");
        } catch (...) {
        }
    }
    if (pContext != nullptr)
        pContext->pEffect->ReportAudioErrors();
}

ZelmContext* CEffectsManager::GetLatestUsedContext() {
    ZelmContext* latest = s_pLatestUsedContext.load(std::memory_order_relaxed);
    if (latest != nullptr && m_ApoContainer->ContainsAPO(latest))
        return latest;
    ZLOGD("m_ApoContainer doesnt contain effect %p, return the first context",
          static_cast<void*>(latest));
    return m_ApoContainer->GetFirstAPO();
}

}  // namespace OrvexFX
