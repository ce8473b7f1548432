// Receive state of one connected client: the bytes that came without
// descriptors, and, per message that carried descriptors, those descriptors
// with that message's bytes. The descriptors in the table are owned here and
// closed with the entry unless the parser takes them.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace OrvexFX {

// A client's bytes not parsed yet. The parser takes commands off the front by
// moving a start offset; the bytes before it are cut once, when more bytes
// come in (a chunk at a time) or when all is taken, so a chunk of many
// commands costs one move instead of one per command.
class CReceiveBuffer {
  public:
    CReceiveBuffer() = default;
    explicit CReceiveBuffer(std::string bytes) : m_strBytes(std::move(bytes)) {}
    CReceiveBuffer(const CReceiveBuffer&) = delete;
    CReceiveBuffer& operator=(const CReceiveBuffer&) = delete;
    CReceiveBuffer(CReceiveBuffer&& other) noexcept
        : m_strBytes(std::move(other.m_strBytes)), m_nStart(other.m_nStart) {
        other.clear();
    }
    CReceiveBuffer& operator=(CReceiveBuffer&& other) noexcept {
        if (this != &other) {
            m_strBytes = std::move(other.m_strBytes);
            m_nStart = other.m_nStart;
            other.clear();
        }
        return *this;
    }

    CReceiveBuffer& operator=(std::string bytes) {
        m_strBytes = std::move(bytes);
        m_nStart = 0;
        return *this;
    }

    const char* data() const { return m_strBytes.data() + m_nStart; }
    size_t size() const { return m_strBytes.size() - m_nStart; }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return std::string_view(data(), size()); }

    // Drops the first n bytes (at most all).
    void Consume(size_t n) {
        m_nStart += n < size() ? n : size();
        if (m_nStart == m_strBytes.size())
            clear();
    }
    void clear() {
        m_strBytes.clear();
        m_nStart = 0;
    }

    CReceiveBuffer& append(const char* bytes, size_t n) {
        Compact();
        m_strBytes.append(bytes, n);
        return *this;
    }
    CReceiveBuffer& append(const std::string& bytes, size_t at = 0, size_t n = std::string::npos) {
        Compact();
        m_strBytes.append(bytes, at, n);
        return *this;
    }
    CReceiveBuffer& operator+=(const std::string& bytes) { return append(bytes); }

    friend bool operator==(const CReceiveBuffer& a, std::string_view b) { return a.view() == b; }
    friend bool operator!=(const CReceiveBuffer& a, std::string_view b) { return a.view() != b; }
    friend std::ostream& operator<<(std::ostream& out, const CReceiveBuffer& b) {
        return out << b.view();
    }

  private:
    void Compact() {
        if (m_nStart != 0) {
            m_strBytes.erase(0, m_nStart);
            m_nStart = 0;
        }
    }

    std::string m_strBytes;
    size_t m_nStart = 0;  // where the unparsed bytes begin
};

class CCommandData {
  public:
    using FDList = std::vector<int32_t>;
    using FDMap = std::map<FDList, std::string>;

    CCommandData() = default;
    explicit CCommandData(std::string data) : m_strData(std::move(data)) {}
    ~CCommandData();
    CCommandData(const CCommandData&) = delete;
    CCommandData& operator=(const CCommandData&) = delete;
    CCommandData(CCommandData&& other) noexcept;
    CCommandData& operator=(CCommandData&& other) noexcept;

    FDMap& GetFDs() { return m_mapFDs; }
    // Stores a message that carried descriptors. A list equal to a stored one
    // replaces that entry's bytes (the descriptors are the same numbers).
    void AddFDs(FDList fds, std::string bytes);
    // Closes every descriptor still in the table and empties it.
    void CloseFDs();

    CReceiveBuffer m_strData;
    FDMap m_mapFDs;
    // Set when the client is being closed (its reply did not fit): nothing
    // more of it is parsed.
    bool m_bDropped = false;
    // Since the client was accepted or last completed a request: the
    // server's idle limit and the choice of whom to close for a newcomer.
    std::chrono::steady_clock::time_point m_tIdleSince{};
};

}  // namespace OrvexFX
