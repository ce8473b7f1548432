/*
 * Turns small configuration texts into the per-stream-type modes of the [BlackList_StreamType]
 * section and checks both the resulting table and the verdict for a list of tracks. Each test
 * loads text into a CIniFile first and builds the reader from it afterwards. The last test also
 * compares the addresses of the tables, because readers with unchanged modes are expected to share
 * one.
 */
#include <gtest/gtest.h>
#include <system/audio.h>

#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmConfFile/BlackListStreamType.h"
#include "Shared/ZelmConfFile/ZelmSenseConf.h"

namespace OrvexFX {
namespace {

TEST(ZelmSenseConf, ReadsModesByExactName) {
    CIniFile ini;
    ini.LoadFromString(
        "[BlackList_StreamType]\nmusic=2\nRING=4\nALARM=3\nALARM=-1\nTTS= 1x\nDTMF=\n"
        "SYSTEM=2\nSYSTEM=\n");
    ZelmSenseConf conf(ini);
    // The whole map is compared, so all ten types from 0 to 9 need an entry, 0 where no valid mode
    // was given.
    IOMapper expected;
    for (int32_t st = 0; st <= 9; ++st)
        expected[st] = 0;
    // "TTS= 1x" reads as 1: the leading blank and the text after the digits are ignored. SYSTEM
    // ends at 0 because its empty repeat replaced the 2.
    expected[AUDIO_STREAM_TTS] = 1;
    // music: names are case-sensitive; RING=4 and ALARM=-1: modes out of range;
    // the repeated ALARM key replaced 3 before the section was read.
    EXPECT_EQ(conf.GetStreamTypeToBlackList(), expected);
}

// In these rows a mode 2 track is enough by itself, a mode 3 track needs a second track of
// whatever type, and mode 1 counts only when no mode 0 track plays beside it.
TEST(BlackListStreamType, Decision) {
    CIniFile ini;
    ini.LoadFromString("[BlackList_StreamType]\nMUSIC=1\nSYSTEM=1\nALARM=3\nNOTIFICATION=2\n");
    BlackListStreamType blackList(ini);
    const int32_t music = AUDIO_STREAM_MUSIC, ring = AUDIO_STREAM_RING, alarm = AUDIO_STREAM_ALARM,
                  system = AUDIO_STREAM_SYSTEM, notification = AUDIO_STREAM_NOTIFICATION;
    struct Case {
        std::vector<int32_t> tracks;
        bool expected;
    } cases[] = {
        {{}, false},
        {{ring}, false},
        {{ring, ring}, false},
        {{music}, true},
        {{music, music, system}, true},
        {{music, ring}, false},
        {{alarm}, false},
        {{alarm, alarm}, true},
        {{alarm, music}, true},
        {{alarm, ring}, true},
        {{notification}, true},
        {{ring, music, notification}, true},
        {{music, 42}, false},  // unknown stream types count as mode 0
        {{-1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.tracks));
        EXPECT_EQ(blackList.IsBlackListed(c.tracks), c.expected);
    }
    // The text names four types, yet the table has all ten, and asking about 42 and -1 added none.
    EXPECT_EQ(blackList.GetStreamTypeToBlackList().size(), 10u);
}

// Effects whose configuration sets no mode read the one built-in table; one
// that sets a mode has its own.
TEST(BlackListStreamType, TheBuiltInTableIsSharedUntilAModeIsSet) {
    CIniFile none, zero, music;
    zero.LoadFromString("[BlackList_StreamType]\nMUSIC=0\n");
    music.LoadFromString("[BlackList_StreamType]\nMUSIC=2\n");
    const BlackListStreamType a(none), b(zero), c(music);
    // MUSIC=0 restates the built-in value, so b still points at the same table as a.
    EXPECT_EQ(&a.GetStreamTypeToBlackList(), &b.GetStreamTypeToBlackList());
    EXPECT_NE(&a.GetStreamTypeToBlackList(), &c.GetStreamTypeToBlackList());
    EXPECT_FALSE(a.IsBlackListed({AUDIO_STREAM_MUSIC}));
    EXPECT_TRUE(c.IsBlackListed({AUDIO_STREAM_MUSIC}));
    EXPECT_EQ(c.GetStreamTypeToBlackList().at(AUDIO_STREAM_MUSIC), 2);
    EXPECT_EQ(a.GetStreamTypeToBlackList().at(AUDIO_STREAM_MUSIC), 0);
}

}  // namespace
}  // namespace OrvexFX
