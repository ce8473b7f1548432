/*
 * Loads a system preset file and an optional user preset file from disk and turns them into a
 * preset set. Each path goes through LoadFile, which reads the whole file and hands the bytes to
 * the inherited ParseBytes; that fills maps shared by both files. Only when both loads succeed is
 * a new set built or the caller's set refilled from those maps.
 */
#include "Cross/PresetSet/ZpsReader.h"

#include <cerrno>
#include <cstring>

#include "Log/OrvexLog.h"
#include "Shared/Utils/Helpers.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

// A null path becomes an empty string: LoadFile refuses that for the system file and takes it as
// "no user presets" for the user file.
ZpsReader::ZpsReader(const char* systemFile, const char* userFile,
                     std::shared_ptr<IPresetFactory> presetFactory,
                     std::shared_ptr<IPresetSetFactory> presetSetFactory,
                     std::shared_ptr<IPresetHandleFactory> presetHandleFactory)
    : ZpsReader(std::string(systemFile ? systemFile : ""), std::string(userFile ? userFile : ""),
                std::move(presetFactory), std::move(presetSetFactory),
                std::move(presetHandleFactory)) {}

ZpsReader::ZpsReader(const std::string& systemFile, const std::string& userFile,
                     std::shared_ptr<IPresetFactory> presetFactory,
                     std::shared_ptr<IPresetSetFactory> presetSetFactory,
                     std::shared_ptr<IPresetHandleFactory> presetHandleFactory)
    : ZpsBufferReader(std::move(presetFactory), std::move(presetSetFactory),
                      std::move(presetHandleFactory)),
      m_strSystemFile(systemFile),
      m_strUserFile(userFile) {}

// Changes the paths only. Presets, tags and masks already parsed stay in the inherited maps, so a
// later Read adds to them or replaces equal keys.
void ZpsReader::SetZps(const std::string& systemFile, const std::string& userFile) {
    m_strSystemFile = systemFile;
    m_strUserFile = userFile;
}

std::shared_ptr<IPresetSet> ZpsReader::Read() {
    ZLOG_ENTER();
    // The set is created even when the system buffer had no sections.
    if (!LoadFile(m_strSystemFile, false) || !LoadFile(m_strUserFile, true))
        return nullptr;
    return CreatePresetSet();
}

bool ZpsReader::Read(const std::shared_ptr<IPresetSet>& set) {
    ZLOG_ENTER();
    if (!set)
        return false;
    // The set is not touched until both files have loaded, so a failure here leaves it as it was.
    if (!LoadFile(m_strSystemFile, false) || !LoadFile(m_strUserFile, true))
        return false;
    return ReadParsed(set);
}

bool ZpsReader::ReadParsed(const std::shared_ptr<IPresetSet>& set) {
    if (!set)
        return false;
    // Both flags are passed as true because an empty user path or file never reaches ParseBytes,
    // which leaves m_bUserLoaded false.
    set->SetPresets(m_mapSystemPresets, true, m_mapUserPresets, true);
    SetupPresetSet(set);
    return true;
}

bool ZpsReader::LoadFile(const std::string& name, bool isUserZps) {
    ZLOGD("%s zps : %s isUserZps : %s", "LoadFile", name.c_str(), isUserZps ? "yes" : "no");
    if (name.empty()) {
        if (isUserZps) {
            ZLOGD("user zps is empty string");
            return true;
        }
        ZLOGE("system zps is empty string");
        return false;
    }
    // Opened without blocking and refused unless it is a regular file: a
    // path from a command must not stall the caller on a FIFO or stream a
    // device endlessly.
    FileBytes bytes;
    FileIdentity identity;
    const FileReadStatus status =
        ReadWholeFile(zplatform::ResolveDevicePath(name), kMaxFileSize, bytes, identity);
    if (status == FileReadStatus::kOpenFailed) {
        // Saved first, since the logging call could change errno.
        const int err = errno;
        ZLOGE("open file (%s) failed! %d, %s", name.c_str(), err, std::strerror(err));
        return false;
    }
    if (status != FileReadStatus::kOk) {
        ZLOGE("LoadFile: %s cannot be read (%s)", name.c_str(),
              status == FileReadStatus::kNotRegular ? "not a regular file"
              : status == FileReadStatus::kTooLarge ? "too large"
                                                    : std::strerror(errno));
        return false;
    }
    (isUserZps ? m_vUserFiles : m_vSystemFiles).push_back(identity);
    // The identity is recorded before this check, so an empty user file is listed too. Zero bytes
    // count as no user presets, but a 3-byte file goes on to ParseBytes and fails at the 4-byte
    // magic.
    if (bytes.m_nSize == 0) {
        if (isUserZps) {
            ZLOGD("the size of user zps is 0");
            return true;
        }
        ZLOGE("LoadFile: %s size = 0", name.c_str());
        return false;
    }
    return ParseBytes(bytes.m_pData.get(), bytes.m_nSize, isUserZps);
}

}  // namespace OrvexFX
