// A file-log output never goes to a file the library loaded from: the
// configuration file in use stays as it was, whatever name points at it.
#include <gtest/gtest.h>

#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/ConfFileLocator.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "support/TempDir.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

TEST(LogOutputTarget, TheConfigurationFileInUseIsRefused) {
    zelmtest::TempDir root("zelm_root");
    ASSERT_TRUE(root.Ok());
    ASSERT_TRUE(root.Write("/vendor/etc/zelm_conf.ini", "[Sec]\nk=file\n"));
    zplatform::SetHostRoot(root.Path());
    ASSERT_EQ(ConfFileLocator::Instance().GetDevicePath(), "/vendor/etc/zelm_conf.ini");
    CIniFile ini;
    effect_descriptor_t descriptor{};
    ZelmAudioEffect effect(&descriptor, 0, 13, &ini, nullptr);
    for (const char* name :
         {"FILE_LOG:///vendor/etc/zelm_conf.ini", "FILE_LOG:///vendor/etc/../etc/zelm_conf.ini"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(effect.SetLogOutput(name, true, false));
    }
    CIniFile reread;
    EXPECT_TRUE(ConfFileLocator::Instance().Load(reread));
    EXPECT_EQ(reread.GetValue("Sec", "k"), "file");
    zplatform::SetHostRoot("");
}

}  // namespace
}  // namespace OrvexFX
