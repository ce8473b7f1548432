// Closes a Unix-domain socket of the effect: {u32 name length L; L bytes of
// name}, 4 + L bytes, the name not empty.
#pragma once

#include <string>

#include "Shared/ZACommands/CZACommand.h"

namespace OrvexFX {

class CZACommandCloseDestroyUnixServerSocket : public CZACommand {
  public:
    static constexpr uint32_t kMinSize = 5;

    CZACommandCloseDestroyUnixServerSocket() = default;
    explicit CZACommandCloseDestroyUnixServerSocket(std::string name)
        : m_strName(std::move(name)) {}
    std::vector<uint8_t> ToBuffer() const override;
    bool FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) override;
    const std::string& GetName() const { return m_strName; }

  private:
    std::string m_strName;
};

}  // namespace OrvexFX
