#include "Cross/PresetSet/UserZpsWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Cross/PresetSet/PresetUtils.h"
#include "Log/OrvexLog.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

UserZpsWriter::UserZpsWriter(std::shared_ptr<const IPresetSet> set, const std::string& fileName)
    : m_pPresetSet(std::move(set)), m_strFileName(fileName) {}

bool UserZpsWriter::Write() {
    ZLOG_ENTER();
    if (m_strFileName.empty()) {
        ZLOGE("system zps is empty string");
        return false;
    }
    // Serialise before opening: a set that cannot be serialised must not
    // truncate the user file it would have replaced.
    std::vector<char> bytes;
    if (!PresetUtils::GetSerializedUserSectionFromPresetSet(m_pPresetSet, bytes))
        return false;
    FILE* f = std::fopen(zplatform::ResolveDevicePath(m_strFileName).c_str(), "wbe");
    if (f == nullptr) {
        const int err = errno;
        ZLOGE("open file (%s) failed! %d, %s", m_strFileName.c_str(), err, std::strerror(err));
        return false;
    }
    bool ok = true;
    if (!bytes.empty())
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        // A short write leaves a truncated file behind; report it rather than claim success.
        ZLOGE("write file (%s) failed! %d, %s", m_strFileName.c_str(), errno, std::strerror(errno));
        return false;
    }
    return true;
}

UserZpsBufferWriter::UserZpsBufferWriter(std::shared_ptr<const IPresetSet> set, Callback callback)
    : m_pPresetSet(std::move(set)), m_fnCallback(std::move(callback)) {}

bool UserZpsBufferWriter::Write() {
    ZLOG_ENTER();
    if (!m_fnCallback)
        return false;
    std::vector<char> bytes;
    if (!PresetUtils::GetSerializedUserSectionFromPresetSet(m_pPresetSet, bytes))
        return false;
    m_fnCallback(bytes);
    return true;
}

}  // namespace OrvexFX
