/*
 * Puts an effect to a fixed list of builders and gathers the handlers they answer with. The
 * builders recognise their own effects by uuid, so an effect of none of these kinds ends up with
 * an empty list.
 */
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

ZelmHandlerFactory::ZelmHandlerFactory() {
    m_vBuilders.reserve(3);
    m_vBuilders.push_back(std::make_shared<CZelmAudioHandlerBuilder>());
    m_vBuilders.push_back(std::make_shared<CZelmStreamTypeHandlerBuilder>());
    m_vBuilders.push_back(std::make_shared<CZelmVoiceProxyHandlerBuilder>());
}

std::vector<std::shared_ptr<CZelmHandler>> ZelmHandlerFactory::HandlerCreate(
    ZelmContext* pContext) {
    ZLOGD("ZelmHandlerFactory::HandlerCreate %p", static_cast<void*>(pContext));
    std::vector<std::shared_ptr<CZelmHandler>> handlers;
    for (const auto& builder : m_vBuilders) {
        // A null context needs no test here: the builders answer it with null, which is dropped
        // like an answer for another kind.
        if (std::shared_ptr<CZelmHandler> handler = builder->HandlerCreate(pContext))
            handlers.push_back(std::move(handler));
    }
    return handlers;
}

}  // namespace OrvexFX
