// Preset files from outside, read from the file system as a load reads
// them: a system file and a user file through ZpsReader (the success path
// of its file load included); a set that reads is then written back as a
// user file (UserZpsWriter, through the folder it opens and the rename)
// and read back beside the same system file. What was written must read
// again, and the set read back must write the same bytes: a save the next
// load cannot take, or takes otherwise, loses the user's tuning.
//
// Input: u16 length of the system file, its bytes (fewer when the input
// ends), then the user file's bytes; bit 15 of the length: no user file at
// all (an empty path, as a load without one has).
#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Cross/PresetSet/PresetUtils.h"
#include "Cross/PresetSet/UserZpsWriter.h"
#include "Cross/PresetSet/ZpsReader.h"
#include "FuzzFiles.h"
#include "FuzzTempFolder.h"
#include "Shared/Utils/ByteIo.h"
#include "zplatform/HostControl.h"

namespace {

using namespace OrvexFX;

constexpr uint16_t kNoUserFile = 0x8000;

// Device paths; the host root puts them in the temporary folder.
const char* const kSystemFile = "/vendor/etc/zelm/system.zps";
const char* const kUserFile = "/data/misc/audioserver/user.zps";
const char* const kSavedFile = "/data/misc/audioserver/saved.zps";

std::string HostPath(const char* devicePath) {
    return zelmfuzz::TempFolder() + devicePath;
}

void WriteFile(const char* devicePath, const uint8_t* data, size_t size) {
    if (!zelmfuzz::WriteWholeFile(HostPath(devicePath), data, size))
        abort();
}

}  // namespace

ZELM_FUZZ_TEMP_FOLDER("zelm-fuzz-presets")

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zplatform::SetLogEcho(false);
    zelmfuzz::EnterTempFolder(argc, argv);
    for (const char* path : {kSystemFile, kUserFile}) {
        const std::string host = HostPath(path);
        if (!zelmfuzz::MakeFolders(host.substr(0, host.find_last_of('/'))))
            abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteCursor in(data, size);
    uint16_t head = 0;
    if (!in.Read(head))
        return 0;
    const size_t systemSize = std::min<size_t>(head & ~kNoUserFile, in.Remaining());
    const bool noUser = (head & kNoUserFile) != 0;
    WriteFile(kSystemFile, in.Here(), systemSize);
    in.Skip(systemSize);
    WriteFile(kUserFile, in.Here(), in.Remaining());
    unlink(HostPath(kSavedFile).c_str());

    ZpsReader reader(kSystemFile, noUser ? "" : kUserFile, nullptr, nullptr, nullptr);
    std::shared_ptr<IPresetSet> set = reader.Read();
    if (!set)
        return 0;
    if (!UserZpsWriter(set, kSavedFile).Write())
        return 0;
    std::vector<char> saved;
    if (!zelmfuzz::ReadWholeFile(HostPath(kSavedFile), saved))
        abort();  // the writer said it wrote
    ZpsReader again(kSystemFile, kSavedFile, nullptr, nullptr, nullptr);
    std::shared_ptr<IPresetSet> back = again.Read();
    std::vector<char> resaved;
    if (!back || !PresetUtils::GetSerializedUserSectionFromPresetSet(back, resaved) ||
        resaved != saved)
        abort();
    return 0;
}
