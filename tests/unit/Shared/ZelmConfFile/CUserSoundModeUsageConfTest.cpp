/*
 * Checks how the comma-separated lists OUTPUT_SM and INPUT_SM become the sound modes that count as
 * user modes. Parsing keeps the numbers read before a bad item and stops there with an error
 * message, while empty items and numbers out of range are passed over.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmConfFile/CUserSoundModeUsageConf.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

// Entries whose value is false are left out, so a mode that is present but switched off equals one
// that is absent.
std::set<int32_t> Keys(const std::map<int32_t, bool>& map) {
    std::set<int32_t> keys;
    for (const auto& entry : map)
        if (entry.second)
            keys.insert(entry.first);
    return keys;
}

TEST(CUserSoundModeUsageConf, Lists) {
    // The defaults depend on the output list alone. If it yields no valid mode, 2 is added to the
    // output and 0 to the input, so INPUT_SM=3 by itself gives {0, 3}. If it yields one, an unset
    // input list stays empty.
    struct Case {
        const char* conf;
        std::set<int32_t> output;
        std::set<int32_t> input;
        bool error;  // "sscanf failed" reported
    } cases[] = {
        {"", {2}, {0}, false},
        {"[UseUserSoundMode]\nOUTPUT_SM=0,3", {0, 3}, {}, false},
        {"[UseUserSoundMode]\nOUTPUT_SM=", {2}, {0}, false},
        {"[UseUserSoundMode]\nOUTPUT_SM=x,1", {2}, {0}, true},
        {"[UseUserSoundMode]\nOUTPUT_SM=1,,4,", {1, 4}, {}, false},
        {"[UseUserSoundMode]\nOUTPUT_SM=1, ,4", {1}, {}, true},
        {"[UseUserSoundMode]\nOUTPUT_SM= 5", {5}, {}, false},
        // Numbers that are no sound mode are ignored, not the rest of the list.
        {"[UseUserSoundMode]\nOUTPUT_SM=3abc, -1,256,255", {3, 255}, {}, false},
        {"[UseUserSoundMode]\nOUTPUT_SM=-3,-2147483648", {2}, {0}, false},
        {"[UseUserSoundMode]\nINPUT_SM=3", {2}, {0, 3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conf);
        CIniFile ini;
        ini.LoadFromString(c.conf);
        // The constructor reads the lists, so the capture has to start before it.
        zplatform::StartLogCapture();
        CUserSoundModeUsageConf conf(ini);
        bool error = false;
        for (const auto& line : zplatform::StopLogCapture())
            error |= line.priority == 6 && line.text == "sscanf failed";
        EXPECT_EQ(Keys(conf.GetOutputMap()), c.output);
        EXPECT_EQ(Keys(conf.GetInputMap()), c.input);
        EXPECT_EQ(error, c.error);
        // The range includes modes that are not listed, and the lookup must follow the output list
        // only: in the last case 0 and 3 are input modes and must give false.
        for (int32_t sm = -1; sm <= 6; ++sm)
            EXPECT_EQ(conf.IsUserSoundModeUsed(sm), c.output.count(sm) == 1) << sm;
    }
}

}  // namespace
}  // namespace OrvexFX
