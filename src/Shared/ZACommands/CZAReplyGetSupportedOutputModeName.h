// The names of the supported output modes: one entry per mode in increasing
// mode order, {u32 output mode; u32 name length L; L bytes of name}. Names
// are at most 64 bytes; longer ones are cut. No entries, no bytes.
#pragma once

#include <map>
#include <string>

#include "Shared/ZACommands/CZACommand.h"

namespace OrvexFX {

class CZAReplyGetSupportedOutputModeName : public CZACommand {
  public:
    static constexpr uint32_t kMinSize = 9;
    static constexpr uint32_t kMaxNameLength = 64;

    CZAReplyGetSupportedOutputModeName() = default;
    explicit CZAReplyGetSupportedOutputModeName(std::map<uint32_t, std::string> names);
    std::vector<uint8_t> ToBuffer() const override;
    bool FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) override;
    const std::map<uint32_t, std::string>& GetNames() const { return m_mapNames; }

  private:
    std::map<uint32_t, std::string> m_mapNames;
};

}  // namespace OrvexFX
