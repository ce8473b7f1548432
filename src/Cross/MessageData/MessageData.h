// A message numbered in the command space of the tuning protocol: a u32
// message id, then a body each kind defines. Carried as the item of some
// custom commands' chunked replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvexFX {

class MessageData {
  public:
    static constexpr uint32_t kMinMessageId = 1;
    static constexpr uint32_t kMaxMessageId = 53;

    virtual ~MessageData() = default;
    // The id, then the body.
    virtual std::vector<uint8_t> Serialize() const;
    // At least the 4-byte id, an id of 1 to 53, then a body the kind accepts.
    virtual bool Parse(const uint8_t* pData, size_t nSize);
    virtual uint32_t GetMessageId() const = 0;

  protected:
    virtual void SerializeBody(std::vector<uint8_t>& out) const = 0;
    virtual bool ParseBody(const uint8_t* pData, size_t nSize) = 0;
};

}  // namespace OrvexFX
