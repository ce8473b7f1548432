// A list of strings (the preset file and, optionally, the user preset file
// of the preset-loading command), as one tagged string-list field.
#pragma once

#include <string>
#include <vector>

#include "Shared/ZACommands/CZACommand.h"

namespace OrvexFX {

class CZACommandMultipleString : public CZACommand {
  public:
    CZACommandMultipleString() = default;
    explicit CZACommandMultipleString(std::vector<std::string> strings)
        : m_vStrings(std::move(strings)) {}
    std::vector<uint8_t> ToBuffer() const override;
    bool FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) override;
    const std::vector<std::string>& GetStrings() const { return m_vStrings; }

  private:
    std::vector<std::string> m_vStrings;
};

}  // namespace OrvexFX
