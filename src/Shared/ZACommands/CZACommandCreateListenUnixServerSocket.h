// Opens a listening Unix-domain socket of the effect: {u32 flag; u32 name
// length L; L bytes of name}, 8 + L bytes, the name not empty.
#pragma once

#include <string>

#include "Shared/ZACommands/CZACommand.h"

namespace OrvexFX {

class CZACommandCreateListenUnixServerSocket : public CZACommand {
  public:
    static constexpr uint32_t kMinSize = 9;

    CZACommandCreateListenUnixServerSocket() = default;
    CZACommandCreateListenUnixServerSocket(bool flag, std::string name)
        : m_bFlag(flag), m_strName(std::move(name)) {}
    std::vector<uint8_t> ToBuffer() const override;
    bool FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) override;
    bool GetFlag() const { return m_bFlag; }
    const std::string& GetName() const { return m_strName; }

  private:
    bool m_bFlag = false;
    std::string m_strName;
};

}  // namespace OrvexFX
