// A string and a bool (log output name and whether it is enabled), as two
// tagged fields.
#pragma once

#include <string>

#include "Shared/ZACommands/CZACommand.h"

namespace OrvexFX {

class CZACommandStringBool : public CZACommand {
  public:
    CZACommandStringBool() = default;
    CZACommandStringBool(std::string text, bool value)
        : m_strValue(std::move(text)), m_bValue(value) {}
    std::vector<uint8_t> ToBuffer() const override;
    bool FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) override;
    const std::string& GetString() const { return m_strValue; }
    bool GetBool() const { return m_bValue; }

  private:
    std::string m_strValue;
    bool m_bValue = false;
};

}  // namespace OrvexFX
