/*
 * Builds marked, length-prefixed frames and recovers them from a byte stream. SerializeMessage
 * takes the id and text from a message and hands them to SerializeFrame. On the reading side Feed
 * only appends, and Next does the parsing, so a caller repeats Next until it returns false; an
 * incomplete frame stays buffered for the next Feed. DescribeFrame is separate from both and works
 * on an id and text already taken apart.
 */
#include "Shared/IPC/CMsgBase.h"

#include <cstdio>
#include <cstring>

namespace OrvexFX {

namespace {

void PutBe32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

uint32_t GetBe32(const char* p) {
    // Read as unsigned, since a plain char of 0x80 or more could sign-extend over the higher
    // bytes.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return (static_cast<uint32_t>(u[0]) << 24) | (static_cast<uint32_t>(u[1]) << 16) |
           (static_cast<uint32_t>(u[2]) << 8) | u[3];
}

}  // namespace

const uint8_t CMsgBase::kMarker[4] = {15, 77, 45, 78};

std::string SerializeFrame(uint32_t messageId, const std::string& text) {
    std::string out(reinterpret_cast<const char*>(CMsgBase::kMarker), 4);
    // The length covers the id's four bytes too: a 4-byte text gives length 8 in a frame of 16
    // bytes.
    PutBe32(out, static_cast<uint32_t>(text.size() + 4));
    PutBe32(out, messageId);
    out += text;
    return out;
}

std::string SerializeMessage(const CMsgBase& message) {
    return SerializeFrame(message.GetMessageId(), message.ToString());
}

void CFrameReader::Feed(const void* data, size_t size) {
    m_buffer.append(static_cast<const char*>(data), size);
}

bool CFrameReader::Next(Frame& frame) {
    for (;;) {
        if (m_buffer.size() < 4)
            return false;
        if (memcmp(m_buffer.data(), CMsgBase::kMarker, 4) != 0) {
            // Skip to the next possible marker start.
            size_t at = m_buffer.find(static_cast<char>(CMsgBase::kMarker[0]), 1);
            // The search began at index 1, so at least one byte goes on every pass and the loop
            // cannot stand still.
            size_t drop = at == std::string::npos ? m_buffer.size() : at;
            m_nSkipped += drop;
            m_buffer.erase(0, drop);
            continue;
        }
        if (m_buffer.size() < CMsgBase::kFrameHeaderSize)
            return false;
        const uint32_t length = GetBe32(m_buffer.data() + 4);
        // The lower bound is tested first, because length - 4 would wrap around for a length below
        // 4.
        if (length < 4 || length - 4 > kMaxText) {
            m_nSkipped += 1;
            // Only one byte is dropped, so a real marker within the bytes that follow is still
            // found.
            m_buffer.erase(0, 1);
            continue;
        }
        const size_t total = CMsgBase::kFrameHeaderSize + (length - 4);
        if (m_buffer.size() < total)
            return false;
        frame.messageId = GetBe32(m_buffer.data() + 8);
        frame.text.assign(m_buffer, CMsgBase::kFrameHeaderSize, length - 4);
        m_buffer.erase(0, total);
        return true;
    }
}

std::string DescribeFrame(uint32_t messageId, const std::string& text) {
    char head[64];
    switch (messageId) {
        case CMsgBase::kProcessState:
            // GetBe32 reads four bytes, so a text of another size is reported instead of decoded.
            if (text.size() == 4) {
                snprintf(head, sizeof(head), "id 1 process state: processing %u",
                         GetBe32(text.data()));
                return head;
            }
            return "id 1 process state: malformed (" + std::to_string(text.size()) + " bytes)";
        case CMsgBase::kActivePids:
            return "id 2 active pids: count,pids " + text;
        case CMsgBase::kSessionData:
            return "id 3 session data: session,io,flag " + text;
        case CMsgBase::kZelmSenseData:
            return "id 5 sense data: version,count,records " + text;
        default:
            break;
    }
    snprintf(head, sizeof(head), "id %u (unknown): %zu bytes", messageId, text.size());
    std::string out = head;
    bool printable = true;
    // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7f).
    for (char c : text)
        printable = printable && c >= 0x20 && c < 0x7f;
    if (printable && !text.empty())
        out += " \"" + text + "\"";
    return out;
}

}  // namespace OrvexFX
