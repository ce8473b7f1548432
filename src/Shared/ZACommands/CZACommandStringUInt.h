// A string and a uint32 (log tag and level), as two tagged fields.
#pragma once

#include <string>

#include "Shared/ZACommands/CZACommand.h"

namespace OrvexFX {

class CZACommandStringUInt : public CZACommand {
  public:
    CZACommandStringUInt() = default;
    CZACommandStringUInt(std::string text, uint32_t value)
        : m_strValue(std::move(text)), m_nValue(value) {}
    std::vector<uint8_t> ToBuffer() const override;
    bool FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) override;
    const std::string& GetString() const { return m_strValue; }
    uint32_t GetUInt() const { return m_nValue; }

  private:
    std::string m_strValue;
    uint32_t m_nValue = 0;
};

}  // namespace OrvexFX
