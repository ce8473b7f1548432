// The log sections as the effect applies them: the configuration's integer
// conversion (unlike the logger's own loader), no check of names or ranges.
#include <gtest/gtest.h>

#include "Log/OrvexLogConf.h"
#include "Shared/Utils/CIniFile.h"

namespace OrvexFX {
namespace {

TEST(OrvexLogConf, ReadsBothSectionsWithTheConfigurationsIntegers) {
    CIniFile ini;
    ini.LoadFromString(
        "[OrvexLogTag]\n"
        "ORVEX_LOG_FXModule = 1\n"  // trimmed around "=", unlike the logger's loader
        "ORVEX_LOG_Preset=0x4\n"
        "NO_SUCH_TAG=7\n"
        "ORVEX_LOG_JNI=x\n"
        "[OrvexLogOutput]\n"
        "STDOUT_LOG=1\n"
        "STDERR_LOG=2\n"
        "FILE_LOG:///data/zelm.log=0x1\n"
        "ANDROID_LOG=\n");
    OrvexLogConf conf(ini);
    EXPECT_EQ(conf.GetLogLevels(), (std::map<std::string, int32_t>{
                                       {"NO_SUCH_TAG", 7},
                                       {"ORVEX_LOG_FXModule", 1},
                                       {"ORVEX_LOG_Preset", 4},
                                   }));
    EXPECT_EQ(conf.GetLogOutputs(), (std::map<std::string, bool>{
                                        {"FILE_LOG:///data/zelm.log", true},
                                        {"STDERR_LOG", false},
                                        {"STDOUT_LOG", true},
                                    }));

    CIniFile empty;
    OrvexLogConf none(empty);
    EXPECT_TRUE(none.GetLogLevels().empty());
    EXPECT_TRUE(none.GetLogOutputs().empty());
}

}  // namespace
}  // namespace OrvexFX
