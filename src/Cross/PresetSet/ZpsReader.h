// Reads the system preset file and the user preset file into a preset set.
#pragma once

#include <string>

#include "Cross/PresetSet/PresetBytes.h"
#include "Cross/PresetSet/ZpsBufferReader.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

class ZpsReader : public ZpsBufferReader {
  public:
    ZpsReader(const char* systemFile, const char* userFile,
              std::shared_ptr<IPresetFactory> presetFactory,
              std::shared_ptr<IPresetSetFactory> presetSetFactory,
              std::shared_ptr<IPresetHandleFactory> presetHandleFactory);
    ZpsReader(const std::string& systemFile, const std::string& userFile,
              std::shared_ptr<IPresetFactory> presetFactory,
              std::shared_ptr<IPresetSetFactory> presetSetFactory,
              std::shared_ptr<IPresetHandleFactory> presetHandleFactory);

    std::shared_ptr<IPresetSet> Read() override;
    bool Read(const std::shared_ptr<IPresetSet>& set) override;
    virtual void SetZps(const std::string& systemFile, const std::string& userFile);
    // What Read(set) does with the files once they are parsed, again: for a
    // load that must be built anew on a set that changed meanwhile.
    bool ReadParsed(const std::shared_ptr<IPresetSet>& set);

    // Preset files far larger than any real one are refused rather than read
    // (the cap of every preset load path).
    static constexpr size_t kMaxFileSize = PresetBytes::kMaxLoadBytes;

    // The system and user preset files read so far (a load remembers them:
    // saves never replace the system ones, logs go into none).
    const std::vector<FileIdentity>& GetSystemFiles() const { return m_vSystemFiles; }
    const std::vector<FileIdentity>& GetUserFiles() const { return m_vUserFiles; }

  private:
    bool LoadFile(const std::string& name, bool isUserZps);

    std::string m_strSystemFile;
    std::string m_strUserFile;
    std::vector<FileIdentity> m_vSystemFiles;
    std::vector<FileIdentity> m_vUserFiles;
};

}  // namespace OrvexFX
