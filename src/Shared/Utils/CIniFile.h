// INI-style configuration text: ordered sections of ordered key/value pairs.
// Section and key names are trimmed of spaces and tabs and compared without
// regard to ASCII letter case; values are kept exactly as written.
//
// No lock: the process-wide instance is loaded and read on the command path,
// which the effects manager serialises.
#pragma once

#include <strings.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OrvexFX {

class CIniFile;
class CIniSection;

// Also compares with a plain C string, so that a lookup by a name in the
// code builds no string.
struct CIniNameLess {
    using is_transparent = void;
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
    bool operator()(const char* a, const std::string& b) const {
        return strcasecmp(a, b.c_str()) < 0;
    }
    bool operator()(const std::string& a, const char* b) const {
        return strcasecmp(a.c_str(), b) < 0;
    }
};

class CIniKey {
  public:
    CIniKey(CIniSection* owner, std::string name, std::string value)
        : m_pOwner(owner), m_strName(std::move(name)), m_strValue(std::move(value)) {}
    const std::string& GetName() const { return m_strName; }
    const std::string& GetValue() const { return m_strValue; }
    void SetValue(std::string value) { m_strValue = std::move(value); }
    CIniSection* GetOwner() const { return m_pOwner; }

  private:
    CIniSection* m_pOwner;
    std::string m_strName;
    std::string m_strValue;
};

class CIniSection {
  public:
    CIniSection(CIniFile* owner, std::string name) : m_pOwner(owner), m_strName(std::move(name)) {}
    CIniSection(const CIniSection&) = delete;
    CIniSection& operator=(const CIniSection&) = delete;

    const std::string& GetName() const { return m_strName; }
    CIniFile* GetOwner() const { return m_pOwner; }
    // The key of that name, or null.
    const CIniKey* GetKey(const std::string& name) const;
    const CIniKey* GetKey(const char* name) const;  // null for a null name
    // The value of the key, or "" when it is missing.
    std::string GetValue(const std::string& name) const;
    std::string GetValue(const char* name) const;
    // Adds the key, or replaces the value of the key of that name.
    void SetValue(const std::string& name, std::string value);
    // Keys in the order they were first written.
    const std::vector<std::unique_ptr<CIniKey>>& GetKeys() const { return m_vKeys; }

  private:
    CIniFile* m_pOwner;
    std::string m_strName;
    std::vector<std::unique_ptr<CIniKey>> m_vKeys;
    std::map<std::string, size_t, CIniNameLess> m_mapIndex;
};

class CIniFile {
  public:
    CIniFile() = default;
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // The process-wide configuration, created empty on first use and filled
    // by ConfFileLocator::Load.
    static CIniFile& GetConfFile();

    // Parses the text up to its first NUL. Without merge the content is
    // cleared first. Logs the resulting content at debug.
    void LoadFromString(const std::string& text, bool merge = false);
    // Reads and parses the whole file; false when it cannot be opened or is
    // refused (anything but a regular file within the configuration size
    // limit, logged); the content is then cleared, or left as it is when
    // merging.
    bool LoadFromFile(const std::string& path, bool merge = false);
    void Clear();

    const CIniSection* GetSection(const std::string& name) const;
    const CIniSection* GetSection(const char* name) const;  // null for a null name
    // The value, or "" when the section or the key is missing.
    std::string GetValue(const std::string& section, const std::string& key) const;
    // Reads the value as "%d" does. A missing or empty value gives false
    // silently; a value without a number logs "sscanf failed". The integer
    // is changed only on success.
    bool LoadIntVal(const std::string& section, const std::string& key, int32_t& value) const;

    // Sections in the order they were first opened.
    const std::vector<std::unique_ptr<CIniSection>>& GetSections() const { return m_vSections; }

  private:
    CIniSection& OpenSection(const std::string& name);
    void Dump() const;

    std::vector<std::unique_ptr<CIniSection>> m_vSections;
    std::map<std::string, size_t, CIniNameLess> m_mapIndex;
};

}  // namespace OrvexFX
