// Configuration text from outside (files, or chunks a command stores) through
// the INI grammar and every reader that walks the result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmConfFile/BlackListStreamType.h"
#include "Shared/ZelmConfFile/CIODeviceMapper.h"
#include "Shared/ZelmConfFile/CUserSoundModeUsageConf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OrvexFX::CIniFile ini;
    ini.LoadFromString(std::string(reinterpret_cast<const char*>(data), size));
    int32_t value = 0;
    ini.LoadIntVal("PRIMARY_IOHANDLE", "IO", value);
    OrvexFX::CIODeviceMapper mapper;
    mapper.LoadIODeviceMapperRules(ini);
    mapper.GetOutputOM(static_cast<uint32_t>(value));
    OrvexFX::CUserSoundModeUsageConf usage(ini);
    OrvexFX::BlackListStreamType blackList(ini);
    blackList.IsBlackListed({0, 3, value});
    return 0;
}
