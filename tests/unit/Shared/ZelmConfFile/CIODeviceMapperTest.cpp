/*
 * Checks the tables that map audio devices, audio modes and input sources to the library's own
 * mode numbers, with and without configuration text. The usual path is text into a CIniFile, then
 * LoadIODeviceMapperRules on a mapper, then a getter. GetOutputOM weighs the devices in a mask by
 * priority, while the input device getter wants an exact match. The later tests cover range checks
 * with their warnings, and the sharing of built-in tables until an entry really changes.
 */
#include <android/log.h>
#include <gtest/gtest.h>
#include <system/audio.h>

#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmConfFile/CIODeviceMapper.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

// One row of the table below: an empty conf tests the built-in rules alone, and an om of -1 means
// that the mask yields no output mode.
struct MaskCase {
    const char* conf;  // configuration text applied over the defaults
    uint32_t mask;
    int32_t om;
};

// Where several devices are set in the mask, the one whose output mode has the highest priority
// wins. Mask 0x6 is speaker (0x2) plus wired headset (0x4): it gives headphones by default, but
// the speaker once OUTPUTMODE_SPEAKER is raised to 9.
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
        // -1 drops a rule: no OM, no priority, never wins; an exact mask gives -1.
        {"[OutputOM]\nAUDIO_DEVICE_OUT_WIRED_HEADSET=-1", 0x6, OUTPUTMODE_SPEAKER},
        {"[OutputOM]\nAUDIO_DEVICE_OUT_WIRED_HEADSET=-1", 0x4, -1},
        // Values that are no output mode are ignored.
        {"[OutputOM]\nAUDIO_DEVICE_OUT_WIRED_HEADSET=6", 0x4, OUTPUTMODE_HEADPHONES},
        {"[OutputOM]\nAUDIO_DEVICE_OUT_SPEAKER=-2147483648", 0x2, OUTPUTMODE_SPEAKER},
        {"[OutputOM]\nAUDIO_DEVICE_OUT_SPEAKER=-3", 0x2, OUTPUTMODE_SPEAKER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.conf << " mask 0x" << std::hex << c.mask);
        CIniFile ini;
        ini.LoadFromString(c.conf);
        // A new mapper for each row keeps one row's overrides from reaching the next.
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
    // The defaults are in place from construction, so a getter works before rules are loaded. The
    // 0 here becomes 5 after the load.
    EXPECT_EQ(mapper.GetOutputSM(AUDIO_MODE_RINGTONE), 0);
    mapper.LoadIODeviceMapperRules(ini);

    EXPECT_EQ(mapper.GetOutputSM(AUDIO_MODE_NORMAL), 2);
    EXPECT_EQ(mapper.GetOutputSM(AUDIO_MODE_IN_CALL), 1);
    EXPECT_EQ(mapper.GetOutputSM(AUDIO_MODE_RINGTONE), 5);
    // A key that is not in the table gives -1, which is also what a mode without a rule gives.
    EXPECT_EQ(mapper.GetOutputSM(7), -1);

    // The value "x" is no number, so the built-in 1 stays, while the blanks before 12 on the next
    // key do no harm.
    EXPECT_EQ(mapper.GetInputSM(AUDIO_SOURCE_MIC), 1);
    EXPECT_EQ(mapper.GetInputSM(AUDIO_SOURCE_CAMCORDER), 12);
    EXPECT_EQ(mapper.GetInputSM(AUDIO_SOURCE_REMOTE_SUBMIX), 8);
    EXPECT_EQ(mapper.GetInputSM(AUDIO_SOURCE_UNPROCESSED), -1);

    EXPECT_EQ(mapper.GetInputOM(AUDIO_DEVICE_IN_BUILTIN_MIC), 0);
    EXPECT_EQ(mapper.GetInputOM(AUDIO_DEVICE_IN_WIRED_HEADSET), 2);
    EXPECT_EQ(mapper.GetInputOM(AUDIO_DEVICE_IN_DEFAULT), 0);
    // The combined mask is looked up as one key, not bit by bit. Both devices have an entry of
    // their own, but their union has none, hence -1.
    EXPECT_EQ(mapper.GetInputOM(AUDIO_DEVICE_IN_BUILTIN_MIC | AUDIO_DEVICE_IN_WIRED_HEADSET), -1);
}

// The edges differ by table: output sound modes accept -1 to 255 here, and input output-modes
// accept 5 but refuse 6. A refused value leaves the built-in one in place.
TEST(CIODeviceMapper, ValuesOutsideTheirRangeAreIgnored) {
    CIniFile ini;
    ini.LoadFromString(
        "[OutputSM]\nAUDIO_MODE_NORMAL=-2\nAUDIO_MODE_RINGTONE=256\nAUDIO_MODE_IN_CALL=255\n"
        "AUDIO_MODE_IN_COMMUNICATION=-1\n"
        "[InputSM]\nAUDIO_SOURCE_MIC=-2147483648\n"
        "[InputOM]\nAUDIO_DEVICE_IN_BUILTIN_MIC=6\nAUDIO_DEVICE_IN_WIRED_HEADSET=5\n"
        "[OutputModePriority]\nOUTPUTMODE_SPEAKER=-7\n");
    CIODeviceMapper mapper;
    zplatform::StartLogCapture();
    mapper.LoadIODeviceMapperRules(ini);
    size_t warnings = 0;
    // Only warnings with this wording count, so other log lines cannot disturb the total.
    for (const auto& line : zplatform::StopLogCapture())
        warnings += line.priority == ANDROID_LOG_WARN &&
                    line.text.find("is not a valid value") != std::string::npos;
    // The four are NORMAL=-2, RINGTONE=256, MIC=-2147483648 and BUILTIN_MIC=6. The values 255, -1,
    // 5 and the priority -7 pass without a warning.
    EXPECT_EQ(warnings, 4u);
    EXPECT_EQ(mapper.GetOutputSM(AUDIO_MODE_NORMAL), 2);
    EXPECT_EQ(mapper.GetOutputSM(AUDIO_MODE_RINGTONE), 0);
    EXPECT_EQ(mapper.GetOutputSM(AUDIO_MODE_IN_CALL), 255);
    EXPECT_EQ(mapper.GetOutputSM(AUDIO_MODE_IN_COMMUNICATION), -1);
    EXPECT_EQ(mapper.GetInputSM(AUDIO_SOURCE_MIC), 1);
    EXPECT_EQ(mapper.GetInputOM(AUDIO_DEVICE_IN_BUILTIN_MIC), 0);
    EXPECT_EQ(mapper.GetInputOM(AUDIO_DEVICE_IN_WIRED_HEADSET), 5);
    EXPECT_EQ(mapper.GetOMPriorityMap().at(OUTPUTMODE_SPEAKER), -7);  // a priority, not a mode
}

// A null section must leave the map alone, and the address check shows that not even a private
// copy was made.
TEST(CIODeviceMapper, SetMapValueWithoutSectionChangesNothing) {
    CIODeviceMapper mapper;
    const IOMapper table{{1, 1}};
    // The wrapper reads the given table in place, so that table has to outlive it.
    SharedIOMapper map(table);
    mapper.SetMapValue(1, nullptr, "AUDIO_MODE_NORMAL", map);
    EXPECT_EQ(&map.Get(), &table);
    EXPECT_EQ(map.Get(), (IOMapper{{1, 1}}));
}

// Every mapper reads the one built-in table of each kind (no copy per
// effect) until its configuration changes an entry; then it has its own,
// and the others keep theirs. A configuration that restates a built-in
// value changes nothing.
TEST(CIODeviceMapper, BuiltInTablesAreSharedUntilTheConfigurationChangesThem) {
    CIODeviceMapper a, b;
    EXPECT_EQ(&a.GetInputSMMap(), &b.GetInputSMMap());
    EXPECT_EQ(&a.GetOutputOMMap(), &b.GetOutputOMMap());
    EXPECT_EQ(&a.GetOMPriorityMap(), &b.GetOMPriorityMap());
    CIniFile same, changed;
    same.LoadFromString("[OutputSM]\nAUDIO_MODE_NORMAL=2\n");
    changed.LoadFromString("[OutputSM]\nAUDIO_MODE_NORMAL=7\n");
    // NORMAL=2 equals the built-in entry, so the load must not detach a's table.
    a.LoadIODeviceMapperRules(same);
    EXPECT_EQ(&a.GetOutputSMMap(), &b.GetOutputSMMap());
    a.LoadIODeviceMapperRules(changed);
    EXPECT_NE(&a.GetOutputSMMap(), &b.GetOutputSMMap());
    EXPECT_EQ(a.GetOutputSM(AUDIO_MODE_NORMAL), 7);
    EXPECT_EQ(b.GetOutputSM(AUDIO_MODE_NORMAL), 2);
    // Sharing ends per table: changing an output sound mode leaves the input sound mode table
    // shared.
    EXPECT_EQ(&a.GetInputSMMap(), &b.GetInputSMMap());
    // The copy is taken while a holds 7, and must keep it when a goes back to its defaults.
    const CIODeviceMapper copy(a);
    EXPECT_EQ(copy.GetOutputSM(AUDIO_MODE_NORMAL), 7);
    a.LoadDefaultValues();
    EXPECT_EQ(a.GetOutputSM(AUDIO_MODE_NORMAL), 2);
    EXPECT_EQ(copy.GetOutputSM(AUDIO_MODE_NORMAL), 7);
}

}  // namespace
}  // namespace OrvexFX
