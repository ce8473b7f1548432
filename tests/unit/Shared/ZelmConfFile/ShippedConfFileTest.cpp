// The bundled data/zelm_conf.ini must change nothing: every value it sets
// equals the built-in default, and every name it sets is one the readers
// know and act on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmConfFile/BlackListStreamType.h"
#include "Shared/ZelmConfFile/CIODeviceMapper.h"
#include "Shared/ZelmConfFile/CUserSoundModeUsageConf.h"
#include "Shared/ZelmConfFile/ZelmSenseConf.h"

namespace OrvexFX {
namespace {

// Derives the path from this source file's own location, so the test doesn't depend on the working
// directory. The five cuts remove the file name, ZelmConfFile, Shared, unit and tests; moving this
// file to another depth means changing the 5.
std::string ShippedPath() {
    std::string here = __FILE__;  // <repo>/tests/unit/Shared/ZelmConfFile/<this file>
    for (int i = 0; i < 5; ++i)
        here = here.substr(0, here.rfind('/'));
    return here + "/data/zelm_conf.ini";
}

// Collects the names a reader knows into a set, so that each key of the bundled file can be looked
// up by exact name.
std::set<std::string> Names(CIODeviceMapper::NameList list) {
    std::set<std::string> names;
    for (size_t i = 0; i < list.count; ++i)
        names.insert(list.entries[i].name);
    return names;
}

TEST(ShippedConfFile, MatchesBuiltInDefaults) {
    CIniFile shipped;
    ASSERT_TRUE(shipped.LoadFromFile(ShippedPath())) << ShippedPath();
    // Readers built from this empty configuration supply the built-in values for the comparisons
    // below.
    CIniFile empty;

    std::set<std::string> streamTypes;
    for (size_t i = 0; i < kStreamTypeNameCount; ++i)
        streamTypes.insert(kStreamTypeNames[i].name);
    const std::pair<const char*, std::set<std::string>> known[] = {
        {"InputSM", Names(CIODeviceMapper::InputSMNames())},
        {"OutputSM", Names(CIODeviceMapper::OutputSMNames())},
        {"InputOM", Names(CIODeviceMapper::InputOMNames())},
        {"OutputOM", Names(CIODeviceMapper::OutputOMNames())},
        {"OutputModePriority", Names(CIODeviceMapper::OutputModeNames())},
        // INPUT_SM is read into a map nothing consults: not advertised.
        {"UseUserSoundMode", {"OUTPUT_SM"}},
        {"BlackList_StreamType", streamTypes},
    };
    // The count catches a section that no reader knows; the loop then finds each known section by
    // name, so a missing one fails too.
    ASSERT_EQ(shipped.GetSections().size(), std::size(known));
    for (const auto& [section, names] : known) {
        const CIniSection* s = shipped.GetSection(section);
        // Must stop the test on null, since the next loop dereferences the section.
        ASSERT_NE(s, nullptr) << section;
        for (const auto& key : s->GetKeys())
            EXPECT_EQ(names.count(key->GetName()), 1u) << section << "/" << key->GetName();
    }

    // Both mappers go through the same load, so the bundled text is the only difference between
    // them.
    CIODeviceMapper fromFile, builtIn;
    fromFile.LoadIODeviceMapperRules(shipped);
    builtIn.LoadIODeviceMapperRules(empty);
    EXPECT_EQ(fromFile.GetInputSMMap(), builtIn.GetInputSMMap());
    EXPECT_EQ(fromFile.GetOutputSMMap(), builtIn.GetOutputSMMap());
    EXPECT_EQ(fromFile.GetInputOMMap(), builtIn.GetInputOMMap());
    EXPECT_EQ(fromFile.GetOutputOMMap(), builtIn.GetOutputOMMap());
    EXPECT_EQ(fromFile.GetOMPriorityMap(), builtIn.GetOMPriorityMap());

    CUserSoundModeUsageConf usageFile(shipped), usageBuiltIn(empty);
    // Only the output map is compared, in line with INPUT_SM being left out of the known names.
    EXPECT_EQ(usageFile.GetOutputMap(), usageBuiltIn.GetOutputMap());

    EXPECT_EQ(BlackListStreamType(shipped).GetStreamTypeToBlackList(),
              BlackListStreamType(empty).GetStreamTypeToBlackList());
}

}  // namespace
}  // namespace OrvexFX
