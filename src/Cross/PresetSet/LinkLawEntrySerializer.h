// Converts link-law entry lists to and from chunk bytes (records back to back,
// little-endian, no header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Cross/PresetSet/LinkLawEntry.h"

namespace OrvexFX {

class CLinkLawEntrySerializer {
  public:
    CLinkLawEntrySerializer() = default;
    virtual ~CLinkLawEntrySerializer() = default;

    // False for an empty list; otherwise GetBuffer/GetSize give the bytes.
    virtual bool Serialize(const std::vector<CLinkLawEntry>& entries);
    // Appends the decoded entries; true when `entries` is then non-empty. A
    // malformed record (a length that does not cover its own fields or runs
    // past `size`) refuses the whole chunk and appends nothing.
    virtual bool Deserialize(const uint8_t* bytes, size_t size,
                             std::vector<CLinkLawEntry>& entries);
    virtual const uint8_t* GetBuffer() const { return m_vBuffer.data(); }
    virtual size_t GetSize() const { return m_vBuffer.size(); }
    virtual void Clear();

  private:
    std::vector<uint8_t> m_vBuffer;
};

}  // namespace OrvexFX
