// Configuration text from outside (the configuration file, or chunks a
// command stores) through the INI grammar, from a file as the library
// reads its configuration and from memory, and every reader that walks the
// result: device mapping, sound-mode usage, the stream-type black list and
// the network settings (user lists and ports). A user list that does not
// parse must leave nobody in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzTempFolder.h"
#include "Shared/NetworkManager/CNetworkManager.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmConfFile/BlackListStreamType.h"
#include "Shared/ZelmConfFile/CIODeviceMapper.h"
#include "Shared/ZelmConfFile/CUserSoundModeUsageConf.h"
#include "zplatform/HostControl.h"

namespace {

void ReadAll(const OrvexFX::CIniFile& ini) {
    using namespace OrvexFX;
    int32_t value = 0;
    ini.LoadIntVal("PRIMARY_IOHANDLE", "IO", value);
    CIODeviceMapper mapper;
    mapper.LoadIODeviceMapperRules(ini);
    mapper.GetOutputOM(static_cast<uint32_t>(value));
    CUserSoundModeUsageConf usage(ini);
    BlackListStreamType blackList(ini);
    blackList.IsBlackListed({0, 3, value});
    CNetworkSettings::FromConfiguration(ini);
    for (const char* key : {"TCP_ALLOWED_UIDS", "UNIX_ALLOWED_UIDS"}) {
        std::vector<uid_t> uids = {1000};
        if (!CNetworkSettings::ParseUidList(ini.GetValue("TCPIP", key), uids) && !uids.empty())
            abort();
    }
}

}  // namespace

ZELM_FUZZ_TEMP_FOLDER("zelm-fuzz-ini")

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zplatform::SetLogEcho(false);
    zelmfuzz::EnterTempFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    OrvexFX::CIniFile fromMemory;
    fromMemory.LoadFromString(text);
    ReadAll(fromMemory);
    const std::string path = zelmfuzz::TempFolder() + "/zelm_conf.ini";
    if (!zelmfuzz::WriteWholeFile(path, text))
        abort();
    OrvexFX::CIniFile fromFile;
    if (fromFile.LoadFromFile(path))
        ReadAll(fromFile);
    // The file's content merged over what memory holds.
    fromMemory.LoadFromFile(path, true);
    ReadAll(fromMemory);
    return 0;
}
