#include "Shared/ZelmConfFile/ZelmSenseConf.h"

#include <string.h>

#include "Log/OrvexLog.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

constexpr StreamTypeName kStreamTypeNames[] = {
    {"VOICE_CALL", 0}, {"SYSTEM", 1},       {"RING", 2},          {"MUSIC", 3},
    {"ALARM", 4},      {"NOTIFICATION", 5}, {"BLUETOOTH_SCO", 6}, {"SYSTEM_ENFORCED", 7},
    {"DTMF", 8},       {"TTS", 9},
};
const size_t kStreamTypeNameCount = sizeof(kStreamTypeNames) / sizeof(kStreamTypeNames[0]);

// Gives null for a stream type outside the table, so check before printing.
const char* StreamTypeToName(int32_t streamType) {
    for (size_t i = 0; i < kStreamTypeNameCount; ++i)
        if (kStreamTypeNames[i].streamType == streamType)
            return kStreamTypeNames[i].name;
    return nullptr;
}

namespace {

// Every stream type at mode 0, sorted when the library is compiled.
constexpr auto kBuiltInModes = [] {
    IOTable<sizeof(kStreamTypeNames) / sizeof(kStreamTypeNames[0])> table;
    for (const StreamTypeName& entry : kStreamTypeNames)
        table.Assign(entry.streamType, 0);
    return table;
}();

const IOMapper& BuiltInTable() {
    // Destroyed with the library's statics: a black list never reads its
    // table while it is destroyed.
    static const IOMapper s_table = IOMapper::Borrowing(kBuiltInModes);
    return s_table;
}

}  // namespace

ZelmSenseConf::ZelmSenseConf(const CIniFile& ini) : m_mapStreamTypeToBlackList(BuiltInTable()) {
    Load(ini);
}

ZelmSenseConf::~ZelmSenseConf() = default;

void ZelmSenseConf::Load(const CIniFile& ini) {
    const CIniSection* section = ini.GetSection(kSectionName);
    if (section == nullptr)
        return;
    for (const auto& key : section->GetKeys()) {
        const StreamTypeName* found = nullptr;
        for (size_t i = 0; i < kStreamTypeNameCount && !found; ++i)
            if (key->GetName() == kStreamTypeNames[i].name)
                found = &kStreamTypeNames[i];
        if (found == nullptr) {
            ZLOGD("ZelmSenseConf::Load - unsupported stream_type %s", key->GetName().c_str());
            continue;
        }
        int32_t mode = 0;  // text without leading digits counts as 0
        ScanDecimalInt(key->GetValue().c_str(), mode);
        if (mode < 0 || mode > kMaxBypassMode) {
            ZLOGD("ZelmSenseConf::Load - unsupported bypass mode %d", mode);
            continue;
        }
        m_mapStreamTypeToBlackList.Set(found->streamType, mode);
        ZLOGD("StreamTypeToBlackList[%d-%s] = %d", found->streamType, found->name, mode);
    }
}

}  // namespace OrvexFX
