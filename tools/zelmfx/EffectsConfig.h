// The device's effect configuration for this library: the entries an
// integrator puts into audio_effects.xml (audio_effects_config.xml on devices
// with the AIDL effect HAL) or the legacy audio_effects.conf, and the check
// of such a file against the library before it goes on a device.
#pragma once

#include <string>
#include <vector>

namespace zelmfx {

// The library element, the four effects and commented attachment examples.
// aidl: the AIDL variant (type on every effect; the adapter library).
std::string EffectsXml(const std::string& libraryPath, bool aidl);
std::string EffectsConf(const std::string& libraryPath);

// What the AIDL variant's library element names: the adapter that exports
// createEffect, queryEffect and destroyEffect and drives this library.
extern const char* const kAidlAdapterName;

struct EffectsXmlCheck {
    std::string file;
    std::string library;               // the library being checked (LIB)
    std::vector<std::string> folders;  // where library paths resolve; empty: LIB's folder
    bool aidl = false;                 // read as audio_effects_config.xml
};

// Prints one line per finding ("ok", "FAULT", "note"); true when a device
// would load everything the file lists.
bool CheckEffectsXml(const EffectsXmlCheck& check);

}  // namespace zelmfx
