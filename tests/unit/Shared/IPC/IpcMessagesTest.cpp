// Client-pipe messages: texts, frames, and the decoders of the framework's
// payloads, which must stay inside the bytes they are given.
#include <gtest/gtest.h>

#include <cstring>

#include "Shared/IPC/CMsgActivePids.h"
#include "Shared/IPC/CMsgBase.h"
#include "Shared/IPC/CMsgProcessState.h"
#include "Shared/IPC/CMsgSessionData.h"
#include "Shared/IPC/CMsgZelmSenseData.h"

namespace OrvexFX {
namespace {

// Packs each word's four bytes as the host holds them, the layout the payload decoders read. This
// differs from the pipe frame header, whose numbers go high byte first.
std::string Words(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words)
        out.append(reinterpret_cast<const char*>(&w), 4);
    return out;
}

TEST(IpcMessages, TextsAndFrames) {
    struct Case {
        std::unique_ptr<CMsgBase> message;
        uint32_t id;
        std::string text;
    };
    // The pids pass through a set, so the duplicate 300 goes and the rest come out ascending
    // behind their count. A process state is four raw bytes rather than digits, hence the explicit
    // length that keeps the zero bytes in the string.
    Case cases[] = {
        {std::make_unique<CMsgActivePids>(std::set<int32_t>{300, 100, 300}), 2, "2,100,300"},
        {std::make_unique<CMsgActivePids>(), 2, "0"},
        {std::make_unique<CMsgSessionData>(17, 5, true), 3, "17,5,true"},
        {std::make_unique<CMsgSessionData>(-1, 13, false), 3, "-1,13,false"},
        {std::make_unique<CMsgProcessState>(true), 1, std::string("\0\0\0\1", 4)},
        {std::make_unique<CMsgProcessState>(false), 1, std::string("\0\0\0\0", 4)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.message->ToString(), c.text);
        std::string frame = SerializeMessage(*c.message);
        ASSERT_EQ(frame.size(), 12 + c.text.size());
        EXPECT_EQ(frame.substr(0, 4), std::string("\x0f\x4d\x2d\x4e", 4));
        // The length field counts the id word and the text but not the marker or itself. A process
        // state's 4 bytes give length 8 in a frame of 16 bytes.
        const uint32_t length = static_cast<uint32_t>(c.text.size() + 4);
        EXPECT_EQ(frame.substr(4, 4),
                  std::string({static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                               static_cast<char>(length >> 8), static_cast<char>(length)}));
        EXPECT_EQ(frame.substr(8, 4), std::string({0, 0, 0, static_cast<char>(c.id)}));
        EXPECT_EQ(frame.substr(12), c.text);
    }
    // 4 + the 9 text bytes of "2,100,300".
    EXPECT_EQ(SerializeMessage(*cases[0].message)[7], 13);
}

TEST(IpcMessages, SenseDataDecoderStaysInsideItsBytes) {
    // Version 2 has seven words per record: 8 header bytes plus 2 * 28 make 64. Version 1 has four
    // words, so the wrapping count below, 0x10000000 records of 16 bytes, comes to 2^32, which is
    // 0 in 32 bits.
    std::string v2 = Words({2, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    ASSERT_EQ(v2.size(), 64u);
    struct Case {
        const char* name;
        std::string payload;
        bool valid;
        std::string text;
    } cases[] = {
        {"version 2, two records", v2, true, "2,2,1,2,3,4,5,6,7,8,9,10,11,12,13,14"},
        {"one byte short", v2.substr(0, 63), false, ""},
        {"one byte over", v2 + "x", false, ""},
        {"version 1", Words({1, 1, 5, 6, 7, -8u}), true, "1,1,5,6,7,-8"},
        {"version 3, no records", Words({3, 0}), true, "3,0"},
        {"version 4", Words({4, 0}), false, ""},
        {"a count no payload can hold", Words({1, 0xFFFFFFFFu}), false, ""},
        {"a count that wraps 32 bits", Words({1, 0x10000000u}) + std::string(8, '\0'), false, ""},
        {"shorter than the header", std::string("\1\0\0\0", 4), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMsgZelmSenseData m(c.payload.data(), c.payload.size());
        EXPECT_EQ(m.IsValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(m.ToString(), c.text);
            // Encoding a decoded message gives back the payload byte for byte, so no word is lost
            // or reordered.
            EXPECT_EQ(m.Encode(), c.payload);
        } else {
            // A refused payload leaves no values behind, not even the records that would have
            // fitted.
            EXPECT_TRUE(m.GetValues().empty());
        }
    }
    EXPECT_FALSE(CMsgZelmSenseData(nullptr, 64).IsValid());
}

// The size must be 4 bytes for the count plus 4 per pid. The count 0x40000000 needs 2^32 bytes,
// which 32-bit arithmetic would see as 0. Duplicates count towards the payload size but are merged
// afterwards, so three pids on the wire become "2,100,300".
TEST(IpcMessages, ActivePidsDecoderNeedsTheExactSize) {
    struct Case {
        std::string payload;
        bool valid;
        std::string text;
    } cases[] = {
        {Words({3, 300, 100, 300}), true, "2,100,300"},
        {Words({0}), true, "0"},
        {Words({3, 300, 100}), false, ""},
        {Words({1, 5}) + "x", false, ""},
        {Words({0x40000000u, 1}), false, ""},
        {"abc", false, ""},
    };
    for (const Case& c : cases) {
        auto m = CMsgActivePids::Decode(c.payload.data(), c.payload.size());
        ASSERT_EQ(m != nullptr, c.valid) << c.payload.size();
        if (m) {
            EXPECT_EQ(m->ToString(), c.text);
        }
    }
    EXPECT_EQ(CMsgActivePids::Decode(nullptr, 4), nullptr);
    // Encoding writes the set's order and size, not the order the pids were given in.
    EXPECT_EQ(CMsgActivePids({7, 3}).Encode(), Words({2, 3, 7}));
}

TEST(IpcMessages, FrameReaderFindsFramesInPiecesAndNoise) {
    // The stray 0x0f before the first frame equals a marker's first byte, so the reader must give
    // it up and still recognise the real marker that follows at once.
    std::string stream = "noise\x0f" + SerializeMessage(CMsgSessionData(1, 2, true)) +
                         SerializeFrame(9, "") + SerializeMessage(CMsgProcessState(true));
    // A frame whose length field is absurd is skipped, not awaited.
    std::string bogus = std::string("\x0f\x4d\x2d\x4e\x7f\xff\xff\xff", 8);
    // Placed in front, the bogus length of 0x7fffffff would swallow all three real frames if the
    // reader waited for it.
    stream = bogus + stream;
    CFrameReader reader;
    std::vector<CFrameReader::Frame> frames;
    // One byte per feed makes every marker, length and text arrive split, so the reader has to
    // keep its partial state between calls.
    for (char ch : stream) {
        reader.Feed(&ch, 1);
        CFrameReader::Frame f;
        while (reader.Next(f))
            frames.push_back(f);
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].messageId, 3u);
    EXPECT_EQ(frames[0].text, "1,2,true");
    EXPECT_EQ(frames[1].messageId, 9u);
    EXPECT_EQ(frames[2].messageId, 1u);
    EXPECT_EQ(DescribeFrame(frames[2].messageId, frames[2].text),
              "id 1 process state: processing 1");
    EXPECT_EQ(DescribeFrame(3, "1,2,true"), "id 3 session data: session,io,flag 1,2,true");
    EXPECT_GT(reader.GetSkippedBytes(), 0u);
}

}  // namespace
}  // namespace OrvexFX
