// Messages to the companion application's client pipe, and the frame that
// carries each one: marker 15 77 45 78, big-endian length (text + 4),
// big-endian message id, then the message text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OrvexFX {

class CMsgBase {
  public:
    enum MessageId : uint32_t {
        kProcessState = 1,
        kActivePids = 2,
        kSessionData = 3,
        kZelmSenseData = 5,
    };
    static constexpr size_t kFrameHeaderSize = 12;
    static const uint8_t kMarker[4];

    explicit CMsgBase(uint32_t messageId) : m_nMessageId(messageId) {}
    virtual ~CMsgBase() = default;
    virtual std::string ToString() const = 0;
    uint32_t GetMessageId() const { return m_nMessageId; }

  protected:
    uint32_t m_nMessageId;
};

// The frame bytes of a message.
std::string SerializeMessage(const CMsgBase& message);
std::string SerializeFrame(uint32_t messageId, const std::string& text);

// Reads frames from a byte stream that may arrive in pieces. Bytes that do
// not start with the marker are skipped (and counted) until a marker is
// found; a frame longer than kMaxText is refused the same way.
class CFrameReader {
  public:
    static constexpr uint32_t kMaxText = 1u << 20;
    struct Frame {
        uint32_t messageId;
        std::string text;
    };
    void Feed(const void* data, size_t size);
    // The next whole frame, or false until more bytes arrive.
    bool Next(Frame& frame);
    uint64_t GetSkippedBytes() const { return m_nSkipped; }

  private:
    std::string m_buffer;
    uint64_t m_nSkipped = 0;
};

// A readable line for a frame: its id, its kind and its fields.
std::string DescribeFrame(uint32_t messageId, const std::string& text);

}  // namespace OrvexFX
