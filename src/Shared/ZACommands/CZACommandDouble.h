// One double (a gain), as one tagged field.
#pragma once

#include "Shared/ZACommands/CZACommand.h"

namespace OrvexFX {

class CZACommandDouble : public CZACommand {
  public:
    CZACommandDouble() = default;
    explicit CZACommandDouble(double value) : m_fValue(value) {}
    std::vector<uint8_t> ToBuffer() const override;
    bool FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) override;
    double GetDouble() const { return m_fValue; }

  private:
    double m_fValue = 0.0;
};

}  // namespace OrvexFX
