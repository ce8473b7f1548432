// The device's effect configuration for this library: the entries an
// integrator puts into audio_effects.xml (audio_effects_config.xml on devices
// with the AIDL effect HAL) or the legacy audio_effects.conf, and the check
// of such a file against the library before it goes on a device.
#pragma once

#include <hardware/audio_effect.h>

#include <string>
#include <vector>

namespace zelmfx {

// One effect the library answers a descriptor for, as the configuration
// names it.
struct ConfigEntry {
    const char* name;  // the configuration name, e.g. "zelm_audio"
    effect_uuid_t uuid;
    effect_uuid_t type;  // the descriptor's type
};

// Loads the library as the framework does and lists the effects of the
// library's four uuids that it answers; false (error says why) when the file
// is no effect library or answers none of them.
bool LibraryEntries(const std::string& libraryPath, std::vector<ConfigEntry>& entries,
                    std::string& error);

// The library element, the effects the library answers and commented
// attachment examples. aidl: the AIDL variant (type on every effect; the
// adapter library).
std::string EffectsXml(const std::string& libraryPath, const std::vector<ConfigEntry>& entries,
                       bool aidl);
std::string EffectsConf(const std::string& libraryPath, const std::vector<ConfigEntry>& entries);

// Adds the library element and the effects to an integrator's
// audio_effects.xml in place: an entry already there (same name and uuid) is
// kept, every other byte of the file stays as it was, so a second merge
// changes nothing. Refuses (false, error says why, the file untouched) a file
// that does not parse as an effect configuration, or one that gives one of
// the names or uuids to something else. changes: what was added.
bool MergeEffectsXml(const std::string& libraryPath, const std::vector<ConfigEntry>& entries,
                     const std::string& deviceFile, std::string& changes, std::string& error);

// What the AIDL variant's library element names: the adapter that exports
// createEffect, queryEffect and destroyEffect and drives this library.
extern const char* const kAidlAdapterName;

struct EffectsXmlCheck {
    std::string file;
    std::string library;               // the library being checked (LIB)
    std::vector<std::string> folders;  // where library paths resolve; empty: LIB's folder
    bool aidl = false;                 // read as audio_effects_config.xml
    // Only the entries of LIB: other libraries, their effects and their
    // attachments are left unchecked (a device file lists other makers' too).
    bool onlyThisLibrary = false;
};

// Prints one line per finding ("ok", "FAULT", "note"); true when a device
// would load everything the file lists.
bool CheckEffectsXml(const EffectsXmlCheck& check);

}  // namespace zelmfx
