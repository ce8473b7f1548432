#include "Shared/ZelmHandlers/ZelmHandlerFactory.h"

#include "Log/OrvexLog.h"
#include "Shared/ZelmHandlers/ZelmAudio/CZelmAudioHandler.h"
#include "Shared/ZelmHandlers/ZelmStreamType/CZelmStreamTypeHandler.h"
#include "Shared/ZelmHandlers/ZelmVoice/CZelmVoiceProxyHandler.h"

namespace OrvexFX {

ZelmHandlerFactory& ZelmHandlerFactory::Instance() {
    static ZelmHandlerFactory s_instance;
    return s_instance;
}

ZelmHandlerFactory::ZelmHandlerFactory()
    : m_aBuilders{std::make_shared<CZelmAudioHandlerBuilder>(),
                  std::make_shared<CZelmStreamTypeHandlerBuilder>(),
                  std::make_shared<CZelmVoiceProxyHandlerBuilder>()} {}

EffectHandlers ZelmHandlerFactory::HandlerCreate(ZelmContext* pContext) {
    ZLOGD("ZelmHandlerFactory::HandlerCreate %p", static_cast<void*>(pContext));
    EffectHandlers handlers;
    for (const auto& builder : m_aBuilders) {
        // One slot per builder: never full here.
        if (std::shared_ptr<CZelmHandler> handler = builder->HandlerCreate(pContext))
            handlers.Add(std::move(handler));
    }
    return handlers;
}

}  // namespace OrvexFX
