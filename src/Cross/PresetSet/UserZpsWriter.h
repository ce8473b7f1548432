// Writers of the user buffer (enabled tags and user presets): to the user
// preset file, or to a callback (command replies).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cross/PresetSet/IPresetSet.h"

namespace OrvexFX {

class UserZpsWriter {
  public:
    UserZpsWriter(std::shared_ptr<const IPresetSet> set, const std::string& fileName);
    virtual ~UserZpsWriter() = default;
    virtual bool Write();

  private:
    std::shared_ptr<const IPresetSet> m_pPresetSet;
    std::string m_strFileName;
};

class UserZpsBufferWriter {
  public:
    using Callback = std::function<void(const std::vector<char>&)>;
    UserZpsBufferWriter(std::shared_ptr<const IPresetSet> set, Callback callback);
    virtual ~UserZpsBufferWriter() = default;
    virtual bool Write();

  private:
    std::shared_ptr<const IPresetSet> m_pPresetSet;
    Callback m_fnCallback;
};

}  // namespace OrvexFX
