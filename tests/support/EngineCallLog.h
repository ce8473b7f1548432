// The recording engine's call log (engine/include/RecordingEngine.h), read
// through the engine's test entry points: one line per engine call.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RecordingEngine.h"

namespace zelmtest {

// The entry point's name of a call line.
inline std::string CallName(const std::string& line) {
    return line.substr(0, line.find(' '));
}

// The value of key= in a call line, or "<none>".
inline std::string CallField(const std::string& line, const std::string& key) {
    size_t at = line.find(" " + key + "=");
    if (at == std::string::npos)
        return "<none>";
    at += key.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

// A "params" field ("<id>:<value>;" per pair) as id -> value.
inline std::map<uint32_t, double> ParseParameters(const std::string& field) {
    std::map<uint32_t, double> values;
    std::istringstream in(field);
    uint32_t id = 0;
    char colon = 0, semicolon = 0;
    double value = 0;
    while (in >> id >> colon >> value >> semicolon)
        values[id] = value;
    return values;
}

class EngineCallLog {
  public:
    // Binds to the recording engine already loaded under this file name or
    // path; it never loads one (IsBound tells whether it was found). The
    // entry points stay valid while whoever loaded the engine keeps it.
    explicit EngineCallLog(const char* library = "libzelm-dsp-a9.so") {
        void* engine = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
        if (engine == nullptr)
            return;
        m_getLog = reinterpret_cast<PFN_ZELMREC_GetLog>(dlsym(engine, "ZELMREC_GetLog"));
        m_clear = reinterpret_cast<PFN_ZELMREC_Clear>(dlsym(engine, "ZELMREC_Clear"));
        m_setFailure =
            reinterpret_cast<PFN_ZELMREC_SetFailure>(dlsym(engine, "ZELMREC_SetFailure"));
        dlclose(engine);
    }
    bool IsBound() const { return m_getLog != nullptr && m_clear != nullptr; }

    // The lines logged since the last Take or Clear that begin with prefix.
    std::vector<std::string> Lines(const std::string& prefix = "") const {
        std::string text(m_getLog(nullptr, 0) + 1, '\0');
        text.resize(m_getLog(&text[0], static_cast<uint32_t>(text.size())));
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }
    // The same, and the log starts again empty.
    std::vector<std::string> Take(const std::string& prefix = "") {
        std::vector<std::string> lines = Lines(prefix);
        Clear();
        return lines;
    }
    // The "params" field of each parameter array the engine received
    // ("<id>:<value>;" per pair), and the log starts again empty.
    std::vector<std::string> TakeParameterArrays() {
        std::vector<std::string> arrays;
        for (const std::string& line : Take("ALGFX_SetParametersArray "))
            arrays.push_back(CallField(line, "params"));
        return arrays;
    }
    void Clear() { m_clear(); }
    // While set, the entry point records its call but fails.
    void SetFailure(const char* entryPoint, bool fail) { m_setFailure(entryPoint, fail ? 1 : 0); }

  private:
    PFN_ZELMREC_GetLog m_getLog = nullptr;
    PFN_ZELMREC_Clear m_clear = nullptr;
    PFN_ZELMREC_SetFailure m_setFailure = nullptr;
};

}  // namespace zelmtest
