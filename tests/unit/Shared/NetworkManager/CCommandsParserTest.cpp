// The tuning protocol's parser as one table: bytes in, then what one Parse
// call gives (command or none, its fields, its version) and what stays
// buffered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Shared/NetworkManager/CCommandsParser.h"

namespace OrvexFX {
namespace {

// Four bytes in host order, as the bare and framed commands carry their words. The row that reads
// "para" as 0x61726170 relies on the low byte coming first.
std::string U32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}
std::string F64(double v) {
    return std::string(reinterpret_cast<const char*>(&v), 8);
}
// Wraps a payload in the marker and its byte count. The count covers the payload alone: a bare
// sound mode of two words gives 8, and the whole frame takes 16 bytes.
std::string Frame(const std::string& payload) {
    return "\xA1\xEC\xCA\x11" + U32(static_cast<uint32_t>(payload.size())) + payload;
}

constexpr uint32_t kNone = 0;

// One row is one buffer and one Parse call. The buffer may hold more than one command, so what is
// left over matters as much as the command that comes out.
struct Case {
    const char* name;
    std::string in;
    uint32_t command;  // kNone: no command
    // Compared only when a command is expected; rows with kNone carry V_1 as a filler.
    ProtocolVersion version;
    // Runs only after the command pointer is known to be set, so a row's checks may use the data
    // freely.
    std::function<void(const CDataAPO&)> fields;
    std::string left;
};

// For rows that expect no command, and for commands where the id, version and remaining bytes are
// all that is checked.
void NoFields(const CDataAPO&) {}

// A text line gives V_TEXT, a bare command word V_1 and a marked frame V_2. Input that is merely
// incomplete stays in the buffer for the next read. Input that is refused is removed, but how much
// goes depends on the case: a failed sound mode line goes alone, a frame too short for a command
// word takes only itself, and an unknown first word such as 36 empties the buffer.
std::vector<Case> Cases() {
    const std::string soundmode2 = U32(12) + U32(2);
    // 1024 characters is the longest preset path accepted, in text and in binary. The lambdas that
    // compare it capture a copy, because they run after this function has returned.
    const std::string longPath(1024, 'p');
    return {
        {"text sound mode", "soundmode 3\n", 12, V_TEXT,
         [](const CDataAPO& d) { EXPECT_EQ(d.nSoundMode, 3); }, ""},
        {"custom output mode wins over output mode", "customoutputmode 2 5\n", 18, V_TEXT,
         [](const CDataAPO& d) {
             // The longer keyword contains "outputmode", so a plain search for that word would
             // take this line for command 14 and lose the second number.
             EXPECT_EQ(d.nOutputMode, 2);
             EXPECT_EQ(d.nCustomOutputMode, 5);
         },
         ""},
        {"text output mode, rest stays", "outputmode 4\nxyz", 14, V_TEXT,
         [](const CDataAPO& d) { EXPECT_EQ(d.nOutputMode, 4); }, "xyz"},
        {"set parameter line, bytes before the keyword cut", "junk param 1000 0.5\n", 1, V_TEXT,
         [](const CDataAPO& d) {
             // Bytes ahead of the keyword are thrown away with the line, so "junk " neither blocks
             // the command nor stays buffered.
             EXPECT_EQ(d.nParameterId, 1000u);
             EXPECT_DOUBLE_EQ(d.dValue, 0.5);
         },
         ""},
        {"id list with hex, spaces and a bad piece", "get_param_array 0x10, 20 ,abc,5\n", 11,
         V_TEXT,
         [](const CDataAPO& d) {
             // Pieces may be decimal or 0x hex with spaces around them, and the order is kept. A
             // bad piece in the middle is skipped, but in last place it costs the whole command
             // and, as the next row shows, even the text after the newline.
             EXPECT_EQ(d.vParameterIds, (std::vector<uint32_t>{16, 20, 5}));
         },
         ""},
        {"id list ending in a bad piece empties the buffer", "get_param_array 1,abc\nmore", kNone,
         V_1, NoFields, ""},
        {"id above 32 bits is refused", "get_param_array 4294967296\n", kNone, V_1, NoFields, ""},
        {"line without newline waits", "soundmode 3", kNone, V_1, NoFields, "soundmode 3"},
        // A read that ends inside a keyword: the bytes are not a binary word.
        {"keyword cut by the read waits", "para", kNone, V_1, NoFields, "para"},
        {"keyword cut after a line's junk waits", "xx\nget_param_arr", kNone, V_1, NoFields,
         "xx\nget_param_arr"},
        {"junk that is no keyword start is still dropped", "parx", kNone, V_1, NoFields, ""},
        {"recording off", "set_recording 0\n", 13, V_TEXT,
         [](const CDataAPO& d) { EXPECT_EQ(d.nStatus, 0u); }, ""},
        {"recording on with prefix", "set_recording 1 /data/rec\n", 13, V_TEXT,
         [](const CDataAPO& d) {
             // Status 1 needs a prefix, while status 0 stands alone. Without one, or with one of
             // 1025 characters, there is no command and the buffer is emptied, including a
             // following "tail".
             EXPECT_EQ(d.nStatus, 1u);
             EXPECT_STREQ(d.szPath, "/data/rec");
         },
         ""},
        {"recording on without prefix empties", "set_recording 1\ntail", kNone, V_1, NoFields, ""},
        {"recording prefix longer than its field empties", "set_recording 1 " + longPath + "x\n",
         kNone, V_1, NoFields, ""},
        {"failed scan drops its line", "soundmode x\n", kNone, V_1, NoFields, ""},
        {"load preset path of 1024 fits", "loadpreset " + longPath + "\n", 15, V_TEXT,
         [longPath](const CDataAPO& d) { EXPECT_EQ(std::string(d.szPath), longPath); }, ""},
        {"load preset path of 1025 refused", "loadpreset " + longPath + "q\n", kNone, V_1, NoFields,
         ""},
        {"log level", "loglevel ORVEX_LOG_Preset 0\n", 20, V_TEXT,
         [](const CDataAPO& d) {
             // The tag is a single word of at most 255 characters; the next row's 256 are refused
             // rather than cut short.
             EXPECT_STREQ(d.szName, "ORVEX_LOG_Preset");
             EXPECT_EQ(d.nLevel, 0);
         },
         ""},
        {"log tag longer than 255 refused", "loglevel " + std::string(256, 't') + " 1\n", kNone,
         V_1, NoFields, ""},
        {"log output", "logoutput FILE_LOG 1\n", 27, V_TEXT,
         [](const CDataAPO& d) {
             EXPECT_STREQ(d.szName, "FILE_LOG");
             EXPECT_EQ(d.nLevel, 1);
         },
         ""},
        {"tag ex", "set_tag_ex [2:-1][0x1,0xF0]\n", 22, V_TEXT,
         [](const CDataAPO& d) {
             // The first bracket takes signed numbers, the second hex ones, and each of the four
             // lands in its own field: output mode, sound mode, disable, enable.
             EXPECT_EQ(d.nOutputMode, 2);
             EXPECT_EQ(d.nSoundMode, -1);
             EXPECT_EQ(d.nTagDisable, 1u);
             EXPECT_EQ(d.nTagEnable, 0xF0u);
         },
         ""},
        {"bare keyword ignores the rest of its line", "apodump now please\n", 21, V_TEXT, NoFields,
         ""},
        {"meters, volume, version, profile", "meters_disable\n", 26, V_TEXT, NoFields, ""},
        {"volume", "volume 0.25\n", 28, V_TEXT,
         [](const CDataAPO& d) { EXPECT_DOUBLE_EQ(d.dValue, 0.25); }, ""},
        {"profile", "profile 1\n", 19, V_TEXT, [](const CDataAPO& d) { EXPECT_EQ(d.nStatus, 1u); },
         ""},
        // A buffer that starts with a binary command word is binary, whatever
        // its bytes hold: here the sound mode is the bytes "para".
        {"binary bytes holding a keyword stay binary", U32(12) + "param 7 1\n", 12, V_1,
         [](const CDataAPO& d) { EXPECT_EQ(d.nSoundMode, 0x61726170); }, "m 7 1\n"},
        {"a word without a binary form before a line is junk of that line",
         U32(9) + "soundmode 3\n", 12, V_TEXT,
         [](const CDataAPO& d) { EXPECT_EQ(d.nSoundMode, 3); }, ""},
        {"the keyword that starts first wins", "soundmode 3\nparam 5 1.0\n", 12, V_TEXT,
         [](const CDataAPO& d) { EXPECT_EQ(d.nSoundMode, 3); }, "param 5 1.0\n"},
        {"a failed line goes alone", "soundmode x\nparam 5 1.0\n", kNone, V_1, NoFields,
         "param 5 1.0\n"},
        {"text path holding a keyword", "loadpreset /data/param/x.zps\n", 15, V_TEXT,
         [](const CDataAPO& d) { EXPECT_STREQ(d.szPath, "/data/param/x.zps"); }, ""},
        {"recording prefix holding a keyword", "set_recording 1 /data/soundmode/rec\n", 13, V_TEXT,
         [](const CDataAPO& d) { EXPECT_STREQ(d.szPath, "/data/soundmode/rec"); }, ""},
        {"bare path holding a keyword", U32(15) + U32(17) + "/sdcard/param.zps", 15, V_1,
         [](const CDataAPO& d) { EXPECT_STREQ(d.szPath, "/sdcard/param.zps"); }, ""},
        {"framed path holding a keyword", Frame(U32(15) + U32(17) + "/sdcard/param.zps"), 15, V_2,
         [](const CDataAPO& d) { EXPECT_STREQ(d.szPath, "/sdcard/param.zps"); }, ""},
        {"bare recording prefix holding a keyword", U32(13) + U32(1) + U32(10) + "/apodump/r", 13,
         V_1, [](const CDataAPO& d) { EXPECT_STREQ(d.szPath, "/apodump/r"); }, ""},
        {"incomplete bare path holding a keyword waits", U32(15) + U32(17) + "/sdcard/param", kNone,
         V_1, NoFields, U32(15) + U32(17) + "/sdcard/param"},
        {"bare sound mode", soundmode2, 12, V_1,
         [](const CDataAPO& d) { EXPECT_EQ(d.nSoundMode, 2); }, ""},
        {"framed sound mode", Frame(soundmode2), 12, V_2,
         [](const CDataAPO& d) { EXPECT_EQ(d.nSoundMode, 2); }, ""},
        {"frame payload after its command is discarded", Frame(soundmode2 + U32(7)) + U32(7), 12,
         V_2, NoFields, U32(7)},
        {"frame of 20001 empties", "\xA1\xEC\xCA\x11" + U32(20001) + "abc", kNone, V_1, NoFields,
         ""},
        {"frame of 20000 waits", "\xA1\xEC\xCA\x11" + U32(20000) + "abc", kNone, V_1, NoFields,
         "\xA1\xEC\xCA\x11" + U32(20000) + "abc"},
        {"frame shorter than a command word dropped", Frame("ab") + U32(7), kNone, V_1, NoFields,
         U32(7)},
        {"frame whose payload is incomplete dropped", Frame(U32(1) + U32(5)), kNone, V_1, NoFields,
         ""},
        {"first word 0 empties", U32(0) + U32(1), kNone, V_1, NoFields, ""},
        {"first word 36 empties", U32(36) + U32(1), kNone, V_1, NoFields, ""},
        {"unexpected number empties", U32(9) + U32(1), kNone, V_1, NoFields, ""},
        {"get version on its 4 bytes", U32(7), 7, V_1, NoFields, ""},
        {"calibrate", U32(24) + U32(12), 24, V_1, NoFields, U32(12)},
        {"three bytes wait", std::string("\x0C\x00\x00", 3), kNone, V_1, NoFields,
         std::string("\x0C\x00\x00", 3)},
        {"set parameter", U32(1) + U32(42) + F64(-2.5), 1, V_1,
         [](const CDataAPO& d) {
             // The full command is 16 bytes: command word, id and an 8-byte double. The next row
             // has only 8 of them, so nothing is consumed.
             EXPECT_EQ(d.nParameterId, 42u);
             EXPECT_DOUBLE_EQ(d.dValue, -2.5);
         },
         ""},
        {"set parameter incomplete waits", U32(1) + U32(42), kNone, V_1, NoFields,
         U32(1) + U32(42)},
        {"parameter array", U32(3) + U32(2) + U32(5) + F64(1) + U32(6) + F64(2), 3, V_1,
         [](const CDataAPO& d) {
             // Ids and values alternate on the wire, 12 bytes a pair, and are split into two
             // vectors of equal length. In the next row 0x15555556 pairs need 2^32 + 8 bytes,
             // which 32 bits would hold as 8. A request array of 0x40000000 ids likewise wraps to
             // 0 and would pass for an empty list, yet both must wait.
             EXPECT_EQ(d.vParameterIds, (std::vector<uint32_t>{5, 6}));
             EXPECT_EQ(d.vValues, (std::vector<double>{1, 2}));
         },
         ""},
        {"array count that wraps 32 bits waits", U32(3) + U32(0x15555556) + U32(1), kNone, V_1,
         NoFields, U32(3) + U32(0x15555556) + U32(1)},
        {"request array of count 0", U32(11) + U32(0), 11, V_1,
         [](const CDataAPO& d) { EXPECT_TRUE(d.vParameterIds.empty()); }, ""},
        {"request array count that wraps waits", U32(11) + U32(0x40000000) + U32(1), kNone, V_1,
         NoFields, U32(11) + U32(0x40000000) + U32(1)},
        {"request parameter", U32(10) + U32(77), 10, V_1,
         [](const CDataAPO& d) { EXPECT_EQ(d.nParameterId, 77u); }, ""},
        {"chunk", U32(5) + U32(9) + U32(3) + "abc", 5, V_1,
         [](const CDataAPO& d) {
             // The chunk follows three header words. In the next row 12 + 0xFFFFFFF8 is 4 in
             // 32-bit arithmetic, less than the 12 bytes present, so a wrapped sum would take the
             // chunk as complete.
             EXPECT_EQ(d.nChunkId, 9u);
             EXPECT_EQ(d.strChunk, "abc");
         },
         ""},
        {"chunk size that wraps waits", U32(5) + U32(9) + U32(0xFFFFFFF8u), kNone, V_1, NoFields,
         U32(5) + U32(9) + U32(0xFFFFFFF8u)},
        {"recording off binary", U32(13) + U32(0), 13, V_1,
         [](const CDataAPO& d) { EXPECT_EQ(d.nStatus, 0u); }, ""},
        {"recording on binary", U32(13) + U32(1) + U32(3) + "pre", 13, V_1,
         [](const CDataAPO& d) { EXPECT_STREQ(d.szPath, "pre"); }, ""},
        {"recording status 2 empties", U32(13) + U32(2), kNone, V_1, NoFields, ""},
        {"recording path of 1024 empties", U32(13) + U32(1) + U32(1024), kNone, V_1, NoFields, ""},
        {"load preset binary path of 1024", U32(15) + U32(1024) + longPath, 15, V_1,
         [longPath](const CDataAPO& d) { EXPECT_EQ(std::string(d.szPath), longPath); }, ""},
        {"load preset length 0 stays", U32(15) + U32(0), kNone, V_1, NoFields, U32(15) + U32(0)},
        {"close region", U32(17) + U32(4) + std::string("ab\0d", 4), 17, V_1,
         [](const CDataAPO& d) {
             // The name is taken by its length and may hold a zero byte, so it is compared as a
             // string of four bytes; a C string comparison would end at "ab".
             EXPECT_EQ(d.nAshmemNameLength, 4u);
             EXPECT_EQ(d.strAshmemName, std::string("ab\0d", 4));
         },
         ""},
        {"custom output mode binary", U32(18) + U32(3) + U32(0xFFFFFFFFu), 18, V_1,
         [](const CDataAPO& d) {
             // Both modes are signed, so the word 0xFFFFFFFF reads as -1.
             EXPECT_EQ(d.nOutputMode, 3);
             EXPECT_EQ(d.nCustomOutputMode, -1);
         },
         ""},
    };
}

TEST(CCommandsParserTest, EveryFormAndBufferRule) {
    // One parser serves all rows while each row gets a fresh buffer, so anything it carried over
    // from one row could upset a later one.
    CCommandsParser parser;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        CCommandData data(c.in);
        std::unique_ptr<CDataAPO> pData = parser.Parse(data);
        if (c.command == kNone) {
            EXPECT_EQ(pData, nullptr);
        } else {
            // Stops the test here, since the checks below dereference the pointer.
            ASSERT_NE(pData, nullptr);
            EXPECT_EQ(pData->nCommand, c.command);
            EXPECT_EQ(pData->nProtocolVersion, c.version);
            c.fields(*pData);
        }
        // Checked with or without a command: a wrong remainder would spoil the command that
        // follows in the same stream.
        EXPECT_EQ(data.m_strData, c.left);
    }
}

// One buffer holding several commands, as one read delivers them: each call
// gives the next one in the order sent, then nothing is left.
// A "param" line gives what its " %u %lf" scan gives, whichever way it is
// read.
TEST(CCommandsParserTest, ParamLineReadsAsItsScan) {
    // No expected values are listed because sscanf supplies them below. The entries cover a sign
    // on the id, ids at and past 32 bits, signed zeros, hex floats, inf and nan, values beyond a
    // double's range, and lines where one of the two numbers is missing. "8 2" puts the id right
    // against the keyword, which the scan accepts since a space in its format also matches
    // nothing.
    const std::string argsList[] = {
        " 5 1.0",
        " 7 -3",
        "\t12\t0.1 trailing",
        " 0 0",
        " 4294967295 2.5",
        " 4294967296 1",
        " 123456789 1e5",
        " 9 -0",
        " 9 -0.0",
        " 3 0.30000000000000004441",
        " 8 +2",
        " 8 .5",
        " 8 5.",
        " 8 1.5x",
        " -1 2",
        " 8 0x1p4",
        " 8 inf",
        " 8 nan",
        " 8 1e400",
        " 8 " + std::string(400, '9'),
        " 8 -",
        " 8",
        "8 2",
        " 00000000012 3.25",
        " 1 123456789012345678901234567890.5",
    };
    std::vector<std::string> all(std::begin(argsList), std::end(argsList));
    // Plain decimals of every length, where a reader could round otherwise.
    uint64_t seed = 12345;
    for (int i = 0; i < 2000; ++i) {
        // Unsigned arithmetic wraps modulo 2^64, and the fixed start gives the same 2000 lines on
        // each run, so a failure can be repeated.
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // Dropping 11 bits leaves 53, which a double holds exactly. The scaling by 2^0 down to
        // 2^-63 then spreads the values from huge integers to small fractions.
        const double v = std::ldexp(static_cast<double>(seed >> 11), -static_cast<int>(seed % 64)) *
                         ((seed & 1) != 0 ? -1 : 1);
        char text[400];
        // The id has 24 bits and the value 0 to 24 decimals. Printing may round v, so the text's
        // own reading is the reference later on, not v.
        std::snprintf(text, sizeof(text), " %u %.*f", static_cast<unsigned>(seed >> 40),
                      static_cast<int>((seed >> 20) % 25), v);
        all.emplace_back(text);
    }
    CCommandsParser parser;
    for (const std::string& args : all) {
        SCOPED_TRACE(args);
        unsigned id = 0;
        double value = 0;
        // Only a scan that yields both numbers counts; anything after them, as in "0.1 trailing",
        // is ignored.
        const bool scanned = std::sscanf(args.c_str(), " %u %lf", &id, &value) == 2;
        CCommandData data("param" + args + "\n");
        auto pData = parser.Parse(data);
        // Must hold in both directions: the parser may not accept a line the scan rejects, nor
        // refuse one it takes.
        ASSERT_EQ(pData != nullptr, scanned);
        if (!scanned)
            continue;
        EXPECT_EQ(pData->nParameterId, id);
        // A NaN never equals itself and its bits may vary, so only its kind is compared.
        if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(pData->dValue));
        } else {
            // Comparing bytes catches an error in the last bit and tells -0.0 from 0.0, which ==
            // would treat as equal.
            EXPECT_EQ(std::memcmp(&pData->dValue, &value, sizeof(value)), 0) << pData->dValue;
        }
    }
}

TEST(CCommandsParserTest, PipelinedCommandsComeOutInOrder) {
    // The path contains "param", so a parser that looked for keywords before honouring the binary
    // length would cut into it.
    const std::string presetBytes = U32(15) + U32(17) + "/sdcard/param.zps";
    const struct {
        const char* name;
        std::string in;
        // Ids with their versions, so a command recognised in the wrong form fails even when its
        // id is right.
        std::vector<std::pair<uint32_t, ProtocolVersion>> commands;
    } streams[] = {
        {"bare then bare", U32(12) + U32(1) + U32(14) + U32(2), {{12, V_1}, {14, V_1}}},
        {"lower-ranked line first", "soundmode 3\nparam 5 1.0\n", {{12, V_TEXT}, {1, V_TEXT}}},
        {"every text kind",
         "outputmode 1\ncustomoutputmode 2 5\nloadpreset /data/param/x.zps\n"
         "get_param_array 1,2\nparam 7 0.5\nmeters_enable\napodump\n",
         {{14, V_TEXT},
          {18, V_TEXT},
          {15, V_TEXT},
          {11, V_TEXT},
          {1, V_TEXT},
          {25, V_TEXT},
          {21, V_TEXT}}},
        {"the three forms mixed",
         U32(12) + U32(1) + "param 5 1\n" + Frame(presetBytes) + "soundmode 2\n" + presetBytes,
         {{12, V_1}, {1, V_TEXT}, {15, V_2}, {12, V_TEXT}, {15, V_1}}},
    };
    CCommandsParser parser;
    for (const auto& stream : streams) {
        SCOPED_TRACE(stream.name);
        CCommandData data(stream.in);
        std::vector<std::pair<uint32_t, ProtocolVersion>> got;
        // A null result ends the loop both when the buffer is used up and when the rest is
        // incomplete, which is why the remaining bytes are checked separately.
        while (auto pData = parser.Parse(data))
            got.emplace_back(pData->nCommand, pData->nProtocolVersion);
        EXPECT_EQ(got, stream.commands);
        EXPECT_EQ(data.m_strData, "");
        // The same bytes in two reads, cut at every point, as a socket may
        // deliver them.
        for (size_t cut = 1; cut < stream.in.size(); ++cut) {
            // Cuts run from 1 to size - 1, so both reads hold something. They fall inside words,
            // markers, paths and keywords alike.
            CCommandData twoReads(stream.in.substr(0, cut));
            got.clear();
            // Drains the first read before the second arrives. A cut after "soundmode 3\npar" must
            // give command 12 now and keep "par", or the later "am 5 1.0" would no longer form a
            // line.
            while (auto pData = parser.Parse(twoReads))
                got.emplace_back(pData->nCommand, pData->nProtocolVersion);
            // New bytes join whatever the parser left, just as a further read would extend the
            // same buffer.
            twoReads.m_strData += stream.in.substr(cut);
            while (auto pData = parser.Parse(twoReads))
                got.emplace_back(pData->nCommand, pData->nProtocolVersion);
            EXPECT_EQ(got, stream.commands) << "cut at " << cut;
        }
    }
}

TEST(CCommandsParserTest, DescriptorMessageBecomesCommand16AndOwnsItsDescriptors) {
    CCommandsParser parser;
    int fds[2];
    // Real descriptors are needed, because the last checks ask the system whether they are still
    // open.
    ASSERT_EQ(pipe(fds), 0);
    // Binary bytes wait behind the descriptor message, keyword or not.
    CCommandData data(U32(15) + U32(17) + "/sdcard/param.zps");
    // The descriptors are queued apart from the bytes, and the next Parse hands them out first
    // although the preset was already in the buffer.
    data.AddFDs({fds[0], fds[1]}, "tag");
    auto pData = parser.Parse(data);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->nCommand, 16u);
    EXPECT_EQ(pData->vFDs, (std::vector<int32_t>{fds[0], fds[1]}));
    EXPECT_EQ(pData->strFDData, "tag");
    // The entry has left the buffer, so the command is the only owner and the next Parse moves on
    // to the bytes.
    EXPECT_TRUE(data.m_mapFDs.empty());
    auto pPreset = parser.Parse(data);
    ASSERT_NE(pPreset, nullptr);
    EXPECT_EQ(pPreset->nCommand, 15u);
    EXPECT_STREQ(pPreset->szPath, "/sdcard/param.zps");
    pData.reset();  // closes both
    // F_GETFD fails on a closed descriptor. Nothing may open a file between the reset and these
    // checks, since the system would reuse the freed number and the call would succeed.
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
    EXPECT_EQ(fcntl(fds[1], F_GETFD), -1);
}

}  // namespace
}  // namespace OrvexFX
