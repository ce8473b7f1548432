// Which handlers watch an effect: one builder per handler kind, each of
// which answers with its process-wide handler for the effects of its kind.
#pragma once

#include <memory>
#include <vector>

#include "Shared/ZelmHandlers/CZelmHandler.h"

namespace OrvexFX {

class CZelmHandlerBuilder {
  public:
    virtual ~CZelmHandlerBuilder() = default;
    // The handler for this effect, or empty when the effect is not of the
    // builder's kind.
    virtual std::shared_ptr<CZelmHandler> HandlerCreate(ZelmContext* pContext) = 0;
};

class ZelmHandlerFactory {
  public:
    static ZelmHandlerFactory& Instance();
    ZelmHandlerFactory();
    ZelmHandlerFactory(const ZelmHandlerFactory&) = delete;
    ZelmHandlerFactory& operator=(const ZelmHandlerFactory&) = delete;

    // Every builder's non-empty answer, in builder order.
    std::vector<std::shared_ptr<CZelmHandler>> HandlerCreate(ZelmContext* pContext);

  private:
    // The main effects' builder, the stream-type effects' builder, then the
    // voice builder.
    std::vector<std::shared_ptr<CZelmHandlerBuilder>> m_vBuilders;
};

}  // namespace OrvexFX
