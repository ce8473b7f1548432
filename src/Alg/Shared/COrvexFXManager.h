// Owns the loaded engine libraries (one wrapper per file name) and builds the
// engine facade of each effect.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Alg/Shared/IOrvexFX_Generic.h"

namespace OrvexFX {

class CAlgFXWrapper;

class COrvexFXManager {
  public:
    static constexpr const char* kEngineLibraryName = "libzelm-dsp-a9.so";
    static constexpr const char* kAlgName = "ZAM2";
    static constexpr const char* kEngineEffectName = "ZAM";

    // Process-wide; loads the engine library on first use.
    static COrvexFXManager& Instance();

    virtual ~COrvexFXManager();
    COrvexFXManager(const COrvexFXManager&) = delete;
    COrvexFXManager& operator=(const COrvexFXManager&) = delete;

    // Stores a wrapper for the name when its library opens (replacing an
    // earlier one); otherwise logs the failure and keeps nothing.
    void LoadLibrary(const std::string& libraryName);

    // The cached facade on the engine library; the name is only logged.
    // Without a loaded engine library this is an empty pointer: the effect
    // then runs without an engine and copies its input to its output, so audio
    // keeps flowing on a device whose engine is missing or broken.
    std::shared_ptr<IOrvexFX_Generic> CreateEffect(const std::string& name);

    std::shared_ptr<CAlgFXWrapper> GetWrapper(const std::string& libraryName) const;

  protected:
    // libraryName: the engine file to load ("" loads nothing).
    explicit COrvexFXManager(const std::string& libraryName);

  private:
    std::map<std::string, std::shared_ptr<CAlgFXWrapper>> m_mapWrappers;
    std::string m_strEngineLibraryName;
};

}  // namespace OrvexFX
