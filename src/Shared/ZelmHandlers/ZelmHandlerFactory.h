// Which handlers watch an effect: one builder per handler kind, each of
// which answers with its process-wide handler for the effects of its kind.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "Shared/ZelmHandlers/CZelmHandler.h"

namespace OrvexFX {

// The handlers of one effect, at most one per builder, held inline: the
// record that keeps them needs no allocation of its own for them.
class EffectHandlers {
  public:
    static constexpr size_t kCapacity = 3;  // the factory's builders

    // False, and nothing added, when full.
    bool Add(std::shared_ptr<CZelmHandler> handler) {
        if (m_nCount == kCapacity)
            return false;
        m_aHandlers[m_nCount++] = std::move(handler);
        return true;
    }
    size_t size() const { return m_nCount; }
    bool empty() const { return m_nCount == 0; }
    const std::shared_ptr<CZelmHandler>& operator[](size_t i) const { return m_aHandlers[i]; }
    const std::shared_ptr<CZelmHandler>* begin() const { return m_aHandlers.data(); }
    const std::shared_ptr<CZelmHandler>* end() const { return m_aHandlers.data() + m_nCount; }

  private:
    std::array<std::shared_ptr<CZelmHandler>, kCapacity> m_aHandlers;
    size_t m_nCount = 0;
};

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
    EffectHandlers HandlerCreate(ZelmContext* pContext);

  private:
    // The main effects' builder, the stream-type effects' builder, then the
    // voice builder: one slot of an effect's handlers each.
    std::array<std::shared_ptr<CZelmHandlerBuilder>, EffectHandlers::kCapacity> m_aBuilders;
};

}  // namespace OrvexFX
