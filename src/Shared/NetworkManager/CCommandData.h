// Receive state of one connected client: the bytes that came without
// descriptors, and, per message that carried descriptors, those descriptors
// with that message's bytes. The descriptors in the table are owned here and
// closed with the entry unless the parser takes them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace OrvexFX {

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

    std::string m_strData;
    FDMap m_mapFDs;
    // Set when the client is being closed (its reply did not fit): nothing
    // more of it is parsed.
    bool m_bDropped = false;
};

}  // namespace OrvexFX
