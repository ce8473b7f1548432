#include <gtest/gtest.h>
#include <system/audio.h>

#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmConfFile/CIODeviceMapper.h"

namespace OrvexFX {
namespace {

struct MaskCase {
    const char* conf;  // configuration text applied over the defaults
    uint32_t mask;
    int32_t om;
};

TEST(CIODeviceMapper, OutputOMByMaskAndPriority) {
    const MaskCase cases[] = {
        {"", AUDIO_DEVICE_OUT_SPEAKER, OUTPUTMODE_SPEAKER},
        {"", AUDIO_DEVICE_OUT_REMOTE_SUBMIX, OUTPUTMODE_SCREEN_CAST},
        {"", AUDIO_DEVICE_OUT_SPEAKER | AUDIO_DEVICE_OUT_WIRED_HEADSET, OUTPUTMODE_HEADPHONES},
        {"", AUDIO_DEVICE_OUT_EARPIECE | AUDIO_DEVICE_OUT_SPEAKER, OUTPUTMODE_EARPIECE},
        {"", AUDIO_DEVICE_OUT_BLUETOOTH_A2DP | AUDIO_DEVICE_OUT_SPEAKER, OUTPUTMODE_BLUETOOTH},
        {"", 0x10000, -1},
        {"", 0, -1},
        // Equal priorities: the lowest device bit decides.
        {"[OutputOM]\nAUDIO_DEVICE_OUT_SPEAKER=3", AUDIO_DEVICE_OUT_SPEAKER | 0x80,
         OUTPUTMODE_BLUETOOTH},
        {"[OutputModePriority]\nOUTPUTMODE_BLUETOOTH=4", 0x2000 | 0x80, OUTPUTMODE_BLUETOOTH},
        {"", 0x2000 | 0x80, OUTPUTMODE_EXTERNAL_SPEAKER},
        // Configured overrides (names in any letter case, leading blanks).
        {"[OutputOM]\nAUDIO_DEVICE_OUT_SPEAKER=4", AUDIO_DEVICE_OUT_SPEAKER, 4},
        {"[outputom]\naudio_device_out_speaker= 3", AUDIO_DEVICE_OUT_SPEAKER, 3},
        {"[OutputModePriority]\nOUTPUTMODE_SPEAKER=9", 0x6, OUTPUTMODE_SPEAKER},
        // Bad or unknown entries leave the defaults.
        {"[OutputOM]\nAUDIO_DEVICE_OUT_SPEAKER=abc\nAUDIO_DEVICE_OUT_NOPE=4",
         AUDIO_DEVICE_OUT_SPEAKER, OUTPUTMODE_SPEAKER},
        // An OM without a priority never wins.
        {"[OutputOM]\nAUDIO_DEVICE_OUT_WIRED_HEADSET=7", 0x6, OUTPUTMODE_SPEAKER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.conf << " mask 0x" << std::hex << c.mask);
        CIniFile ini;
        ini.LoadFromString(c.conf);
        CIODeviceMapper mapper;
        mapper.LoadIODeviceMapperRules(ini);
        EXPECT_EQ(mapper.GetOutputOM(c.mask), c.om);
    }
}

TEST(CIODeviceMapper, ExactGetters) {
    CIniFile ini;
    ini.LoadFromString(
        "[OutputSM]\nAUDIO_MODE_RINGTONE=5\n"
        "[InputSM]\nAUDIO_SOURCE_MIC=x\nAUDIO_SOURCE_CAMCORDER=  12\n"
        "[InputOM]\nAUDIO_DEVICE_IN_WIRED_HEADSET=2\n");
    CIODeviceMapper mapper;
    EXPECT_EQ(mapper.GetOutputSM(AUDIO_MODE_RINGTONE), 0);
    mapper.LoadIODeviceMapperRules(ini);

    EXPECT_EQ(mapper.GetOutputSM(AUDIO_MODE_NORMAL), 2);
    EXPECT_EQ(mapper.GetOutputSM(AUDIO_MODE_IN_CALL), 1);
    EXPECT_EQ(mapper.GetOutputSM(AUDIO_MODE_RINGTONE), 5);
    EXPECT_EQ(mapper.GetOutputSM(7), -1);

    EXPECT_EQ(mapper.GetInputSM(AUDIO_SOURCE_MIC), 1);
    EXPECT_EQ(mapper.GetInputSM(AUDIO_SOURCE_CAMCORDER), 12);
    EXPECT_EQ(mapper.GetInputSM(AUDIO_SOURCE_REMOTE_SUBMIX), 8);
    EXPECT_EQ(mapper.GetInputSM(AUDIO_SOURCE_UNPROCESSED), -1);

    EXPECT_EQ(mapper.GetInputOM(AUDIO_DEVICE_IN_BUILTIN_MIC), 0);
    EXPECT_EQ(mapper.GetInputOM(AUDIO_DEVICE_IN_WIRED_HEADSET), 2);
    EXPECT_EQ(mapper.GetInputOM(AUDIO_DEVICE_IN_DEFAULT), 0);
    EXPECT_EQ(mapper.GetInputOM(AUDIO_DEVICE_IN_BUILTIN_MIC | AUDIO_DEVICE_IN_WIRED_HEADSET), -1);
}

TEST(CIODeviceMapper, SetMapValueWithoutSectionChangesNothing) {
    CIODeviceMapper mapper;
    IOMapper map{{1, 1}};
    mapper.SetMapValue(1, nullptr, "AUDIO_MODE_NORMAL", map);
    EXPECT_EQ(map, (IOMapper{{1, 1}}));
}

}  // namespace
}  // namespace OrvexFX
