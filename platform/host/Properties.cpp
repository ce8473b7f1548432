// System properties on a host: an in-memory store.
#include "zplatform/Properties.h"

#include <string.h>
#include <sys/system_properties.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "zplatform/HostControl.h"

namespace {

// Each access to the map takes this mutex; it is not recursive, so no function may call another
// locking one while holding it.
struct PropertyStore {
    std::mutex mutex;
    std::map<std::string, std::string> values;
};

PropertyStore& Store() {
    static PropertyStore* store = new PropertyStore;  // outlives every static user
    return *store;
}

// Strips both ends only: " a b " gives "a b". Text of nothing but whitespace needs the early
// return, as it has no first character to cut from.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

extern "C" int __system_property_get(const char* name, char* value) {
    if (value == nullptr)
        return 0;
    // Terminated before the other early returns, so a null or unknown name leaves "" in the
    // caller's buffer.
    value[0] = '\0';
    if (name == nullptr)
        return 0;
    PropertyStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    auto it = store.values.find(name);
    if (it == store.values.end())
        return 0;
    // The buffer must hold PROP_VALUE_MAX bytes. A stored value of 100 characters is cut to 91
    // plus the terminator and 91 is returned, while GetProperty gives all 100.
    size_t n = it->second.size();
    if (n > PROP_VALUE_MAX - 1)
        n = PROP_VALUE_MAX - 1;
    memcpy(value, it->second.data(), n);
    value[n] = '\0';
    return static_cast<int>(n);
}

namespace zplatform {

std::string GetProperty(const char* name) {
    if (name == nullptr)
        return std::string();
    PropertyStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    auto it = store.values.find(name);
    return it == store.values.end() ? std::string() : it->second;
}

void SetProperty(const std::string& name, const std::string& value) {
    PropertyStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    // Replaces an earlier value. A name stored with "" reads the same as one never set.
    store.values[name] = value;
}

void ClearProperties() {
    PropertyStore& store = Store();
    std::lock_guard<std::mutex> lock(store.mutex);
    store.values.clear();
}

// Adds to the store without clearing it; for a repeated name the last line wins.
bool LoadPropertiesFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        // '#' counts only at the start of a line: "a=b#c" stores "b#c".
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // The first '=' splits, so "a=b=c" stores "b=c" under "a". The lock is taken per line, so
        // a concurrent reader can see a half-loaded file.
        SetProperty(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
    return true;
}

}  // namespace zplatform
