// The payload records of the custom commands: a record turns into bytes
// (ToBuffer) and back (FromBuffer). Every decoder checks sizes before it
// reads: a count or length in the bytes can never make it read or allocate
// past the bytes given. All integers are little-endian, fields unpadded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvexFX {

class CZACommand {
  public:
    virtual std::vector<uint8_t> ToBuffer() const = 0;
    // False when the bytes are not one well-formed record; the fields are
    // then unspecified. A null buffer is refused.
    virtual bool FromBuffer(const uint8_t* pBuffer, uint32_t nBufferLen) = 0;
    virtual ~CZACommand() = default;

  protected:
    // A size computed in 64 bits, for a "%d" of the error lines.
    static int SizeForLog(uint64_t size) {
        return size > INT32_MAX ? INT32_MAX : static_cast<int>(size);
    }
};

}  // namespace OrvexFX
