// Message 5: sensor data handed in by the companion application. The
// command payload is u32 version, u32 count, then count records of 32-bit
// signed integers (4, 7 or 8 of them for versions 1, 2 and 3); the text is
// "version,count" then ",v" for every integer of every record.
#pragma once

#include <memory>
#include <vector>

#include "Shared/IPC/CMsgBase.h"

namespace OrvexFX {

class CMsgZelmSenseData : public CMsgBase {
  public:
    // Integers per record for a version, 0 for an unsupported one.
    static uint32_t IntegersPerRecord(uint32_t version);

    // Decodes a payload; a wrong size or version logs its error and gives a
    // message without records (IsValid false). Never reads past size bytes
    // nor allocates more than they hold.
    CMsgZelmSenseData(const void* data, size_t size);
    std::string ToString() const override;
    bool IsValid() const { return m_bValid; }
    uint32_t GetVersion() const { return m_nVersion; }
    uint32_t GetCount() const { return m_nCount; }
    const std::vector<int32_t>& GetValues() const { return m_vValues; }
    // The payload again (the bytes a valid message was decoded from).
    std::string Encode() const;

  private:
    uint32_t m_nVersion = 0;
    uint32_t m_nCount = 0;
    std::vector<int32_t> m_vValues;
    bool m_bValid = false;
};

}  // namespace OrvexFX
