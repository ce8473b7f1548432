#include "Shared/Utils/CIniFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ConfSources.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

namespace {

// Inner blanks stay, so " a b " gives "a b"; text of blanks alone gives an empty name.
std::string TrimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Names as the code writes them need no trimming: looked up as they are.
bool IsTrimmed(const char* s, size_t n) {
    return n == 0 || (!IsBlank(s[0]) && !IsBlank(s[n - 1]));
}

template <typename Index>
auto FindName(const Index& index, const std::string& name) {
    return IsTrimmed(name.c_str(), name.size()) ? index.find(name) : index.find(TrimBlanks(name));
}

template <typename Index>
auto FindName(const Index& index, const char* name) {
    return IsTrimmed(name, strlen(name)) ? index.find(name) : index.find(TrimBlanks(name));
}

}  // namespace

const CIniKey* CIniSection::GetKey(const std::string& name) const {
    auto it = FindName(m_mapIndex, name);
    return it == m_mapIndex.end() ? nullptr : m_vKeys[it->second].get();
}

const CIniKey* CIniSection::GetKey(const char* name) const {
    if (name == nullptr)
        return nullptr;
    auto it = FindName(m_mapIndex, name);
    return it == m_mapIndex.end() ? nullptr : m_vKeys[it->second].get();
}

std::string CIniSection::GetValue(const std::string& name) const {
    const CIniKey* key = GetKey(name);
    return key ? key->GetValue() : std::string();
}

std::string CIniSection::GetValue(const char* name) const {
    const CIniKey* key = GetKey(name);
    return key ? key->GetValue() : std::string();
}

// A repeated name keeps its first position and spelling: "Gain=1" followed by "GAIN=2" leaves one
// key, Gain, with the value 2.
void CIniSection::SetValue(const std::string& name, std::string value) {
    std::string trimmed = TrimBlanks(name);
    auto it = m_mapIndex.find(trimmed);
    if (it != m_mapIndex.end()) {
        m_vKeys[it->second]->SetValue(std::move(value));
        return;
    }
    // The size before the push is the position the new key is about to take, so the index entry
    // must come first.
    m_mapIndex.emplace(trimmed, m_vKeys.size());
    m_vKeys.push_back(std::make_unique<CIniKey>(this, trimmed, std::move(value)));
}

CIniFile& CIniFile::GetConfFile() {
    static CIniFile confFile;
    return confFile;
}

// Vector and index must be emptied together, or old positions would point past the vector.
// Pointers obtained from GetSection or GetKey dangle afterwards.
void CIniFile::Clear() {
    m_vSections.clear();
    m_mapIndex.clear();
}

CIniSection& CIniFile::OpenSection(const std::string& name) {
    std::string trimmed = TrimBlanks(name);
    auto it = m_mapIndex.find(trimmed);
    if (it != m_mapIndex.end())
        return *m_vSections[it->second];
    m_mapIndex.emplace(trimmed, m_vSections.size());
    // Each section has its own heap object, so the reference returned here survives later growth
    // of the vector; LoadFromString holds on to one while it parses.
    m_vSections.push_back(std::make_unique<CIniSection>(this, trimmed));
    return *m_vSections.back();
}

void CIniFile::LoadFromString(const std::string& input, bool merge) {
    if (!merge)
        Clear();
    // The text ends at its first NUL, as a C string would.
    const size_t size = std::min(input.find('\0'), input.size());
    // Starts null even when merging, so keys ahead of the first header do not land in a section
    // from an earlier load.
    CIniSection* current = nullptr;
    size_t pos = 0;
    while (pos <= size) {
        size_t eol = input.find('\n', pos);
        if (eol == std::string::npos || eol > size)
            eol = size;
        // This search is not limited to the line. On a blank line it stops at the line end or
        // beyond, which the b >= e test below catches.
        size_t b = input.find_first_not_of(" \t", pos);
        size_t e = eol;
        // Drops the CR of a CRLF ending but leaves trailing blanks, which belong to the value.
        while (e > pos && (input[e - 1] == '\n' || input[e - 1] == '\r'))
            --e;
        pos = eol + 1;
        if (b == std::string::npos || b >= e)
            continue;
        const std::string_view line(input.data() + b, e - b);
        if (line[0] == '#' || line[0] == ';')
            continue;

        // "[Main]  " opens Main. A line with text after the bracket, such as "[Main] ; x", is no
        // header: it falls through to the key test and the current section stays.
        if (line[0] == '[') {
            size_t last = line.find_last_not_of(" \t\r\n");
            if (last > 0 && line[last] == ']') {
                current = &OpenSection(std::string(line.substr(1, last - 1)));
                continue;
            }
        }
        // The first '=' splits the line, so "a=b=c" gives the key a and the value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        if (current == nullptr)
            continue;  // a key before any section header
        current->SetValue(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    }
    Dump();
}

bool CIniFile::LoadFromFile(const std::string& path, bool merge) {
    std::string content;
    ConfSources::ReadResult result = ConfSources::ReadFile(path, content);
    if (result != ConfSources::kReadOk) {
        // A file that cannot be opened is passed over without a log line.
        if (result != ConfSources::kReadCannotOpen)
            ZLOGE("CIniFile::LoadFromFile %s refused: %s", path.c_str(),
                  ConfSources::Describe(result));
        if (!merge)
            Clear();
        return false;
    }
    LoadFromString(content, merge);
    return true;
}

void CIniFile::Dump() const {
    if (!OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG))
        return;
    ZLOGD("Dump");
    for (const auto& section : m_vSections) {
        ZLOGD("[%s]", section->GetName().c_str());
        for (const auto& key : section->GetKeys())
            ZLOGD("%s=%s", key->GetName().c_str(), key->GetValue().c_str());
    }
}

const CIniSection* CIniFile::GetSection(const std::string& name) const {
    auto it = FindName(m_mapIndex, name);
    return it == m_mapIndex.end() ? nullptr : m_vSections[it->second].get();
}

const CIniSection* CIniFile::GetSection(const char* name) const {
    if (name == nullptr)
        return nullptr;
    auto it = FindName(m_mapIndex, name);
    return it == m_mapIndex.end() ? nullptr : m_vSections[it->second].get();
}

std::string CIniFile::GetValue(const std::string& section, const std::string& key) const {
    const CIniSection* s = GetSection(section);
    return s ? s->GetValue(key) : std::string();
}

// The scan is decimal and ignores what follows the digits: "12ms" gives 12 and "0x10" gives 0,
// both as success.
bool CIniFile::LoadIntVal(const std::string& section, const std::string& key,
                          int32_t& value) const {
    std::string text = GetValue(section, key);
    if (text.empty())
        return false;
    int32_t n = 0;
    if (!ScanDecimalInt(text.c_str(), n)) {
        ZLOGE("sscanf failed");
        return false;
    }
    ZLOGD("CIniFile::LoadIntVal %s ms %d", key.c_str(), n);
    value = n;
    return true;
}

}  // namespace OrvexFX
