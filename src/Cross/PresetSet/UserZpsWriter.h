// Writers of the user buffer (enabled tags and user presets): to the user
// preset file, or to a callback (command replies).
//
// The file is never written in place: the bytes go to a temporary file in
// the same folder, which is flushed to disk and renamed over the target, so
// an interrupted save leaves the old file or the new one, never a torn one.
// Only a regular file with one link is replaced (a symbolic link, a device,
// a FIFO or a hard-linked file is refused). A new file gets the mode the
// process mask gives (created with 0666; the mask is never changed); a
// replaced file keeps its mode.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cross/PresetSet/IPresetSet.h"

namespace OrvexFX {

class UserZpsWriter {
  public:
    // `fileName` is a device path; its folder is opened as it is.
    UserZpsWriter(std::shared_ptr<const IPresetSet> set, const std::string& fileName);
    // Into a folder the caller opened (and checked), under `leafName`;
    // `shownName` names the file in log lines. The descriptor stays the
    // caller's.
    UserZpsWriter(std::shared_ptr<const IPresetSet> set, int folderFd, const std::string& leafName,
                  const std::string& shownName);
    virtual ~UserZpsWriter() = default;
    virtual bool Write();

    // Replaces `leafName` in the open folder with `bytes`, as Write does.
    static bool ReplaceAt(int folderFd, const std::string& leafName, const std::vector<char>& bytes,
                          const std::string& shownName);

  private:
    std::shared_ptr<const IPresetSet> m_pPresetSet;
    std::string m_strFileName;
    int m_nFolderFd = -1;
    std::string m_strLeafName;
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
