// One load of preset files or of a preset buffer into a shared preset set,
// in three steps, so that reading and parsing (the long part) need not hold
// the lock that serialises commands:
//
// - Prepare (under the lock): takes what the load builds on from the set
//   (IPresetSet::NewLoadTarget: its system presets, the user presets of its
//   last load, its tag names; shared, so this is cheap).
// - Build (no lock needed): reads and parses, and fills that target aside.
//   Loads build one at a time, process-wide, so their memory never adds up;
//   only other loads wait for this.
// - Apply (under the lock): checks that the result holds system presets and
//   puts it into the shared set in place (IPresetSet::TakeLoaded), whose
//   listeners then apply it, each once, with the final values. When the set
//   took another load since Prepare, the target is built again from the
//   parsed data first.
//
// A load that fails at any step, or whose result holds no system presets,
// changes nothing: every effect keeps its presets and engine parameters.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Cross/PresetSet/PresetBytes.h"
#include "Cross/PresetSet/ZpsReader.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

class PresetLoad {
  public:
    // The system preset file and, optionally (empty), the user preset file.
    static std::unique_ptr<PresetLoad> FromFiles(const std::string& systemFile,
                                                 const std::string& userFile);
    // A buffer holding a system preset file, or (isUser) a user preset file.
    static std::unique_ptr<PresetLoad> FromBuffer(PresetBytes bytes, bool isUser);
    // The buffer of a buffer load, when it comes in after Prepare (an
    // upload's last piece is checked and copied outside the lock).
    void SetBytes(PresetBytes bytes) { m_bytes = std::move(bytes); }
    ~PresetLoad();

    // Held by Build: loads build one at a time.
    static ZelmMutex& BuildMutex();

    bool Prepare(const std::shared_ptr<IPresetSet>& set);
    bool Build();
    bool Apply();

    bool IsFileLoad() const { return m_bFiles; }
    // The set the load goes into (given to Prepare).
    const std::shared_ptr<IPresetSet>& GetSet() const { return m_pSet; }
    const std::string& GetSystemFile() const { return m_strSystemFile; }
    const std::string& GetUserFile() const { return m_strUserFile; }

  private:
    PresetLoad() = default;

    bool m_bFiles = false;
    bool m_bUser = false;
    std::string m_strSystemFile;
    std::string m_strUserFile;
    PresetBytes m_bytes;
    std::unique_ptr<ZpsReader> m_pReader;
    std::shared_ptr<IPresetSet> m_pSet;
    std::shared_ptr<IPresetSet> m_pTarget;
    bool m_bBuilt = false;
};

}  // namespace OrvexFX
