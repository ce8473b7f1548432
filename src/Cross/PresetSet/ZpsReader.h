// Reads the system preset file and the user preset file into a preset set.
#pragma once

#include <string>

#include "Cross/PresetSet/ZpsBufferReader.h"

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

    // Preset files far larger than any real one are refused rather than read.
    static constexpr size_t kMaxFileSize = 64u * 1024 * 1024;

  private:
    bool LoadFile(const std::string& name, bool isUserZps);

    std::string m_strSystemFile;
    std::string m_strUserFile;
};

}  // namespace OrvexFX
