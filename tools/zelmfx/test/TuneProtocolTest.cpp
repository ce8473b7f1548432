// zelmfx tune's encoder against the library's parser: every command in each
// form parses to the command it means, with its fields, its form and no
// byte left over; what the server cannot carry is refused; a pipelined
// script arrives in the order sent; replies decode.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Shared/NetworkManager/CCommandData.h"
#include "Shared/NetworkManager/CCommandsParser.h"
#include "TuneClient.h"
#include "TuneProtocol.h"

namespace {

using OrvexFX::CCommandData;
using OrvexFX::CCommandsParser;
using OrvexFX::CDataAPO;
using zelmfx::TuneBytes;
using zelmfx::TuneForm;
using zelmfx::TuneRequest;

// Cuts at each single blank: "set 1=0.5 2=-3" gives three words. Two blanks in a row give an empty
// word between them, a blank at the end gives none, and an empty line gives no words. A word that
// must itself hold a blank cannot come this way and is passed in a ready vector instead.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> w;
    size_t at = 0;
    while (at < line.size()) {
        size_t sp = line.find(' ', at);
        // Without a further blank the count is npos, which takes the rest of the line.
        w.push_back(line.substr(at, sp == std::string::npos ? sp : sp - at));
        if (sp == std::string::npos)
            break;
        at = sp + 1;
    }
    return w;
}

// The bytes of one command in form; empty when it does not encode.
std::string Encode(const std::vector<std::string>& words, TuneForm form) {
    TuneRequest request;
    std::string error;
    std::vector<TuneBytes> parts;
    // The encoder runs only on a request that was parsed, so error holds the message of the stage
    // that refused.
    const bool encoded = zelmfx::ParseTuneWords(words, request, error) &&
                         zelmfx::EncodeTuneRequest(request, form, parts, error);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do not
    // compile in a function that returns one. After a failure the caller goes on with whatever
    // parts there are.
    EXPECT_TRUE(encoded) << words[0] << " in " << zelmfx::TuneFormName(form) << ": " << error;
    std::string bytes;
    // The encoder may hand out several parts; joined in order they are what a stream socket would
    // carry.
    for (const TuneBytes& b : parts)
        bytes += b.bytes;
    return bytes;
}

// Feeds all the bytes to the parser at once and returns what it parsed; the
// buffer must be empty afterwards.
std::vector<std::unique_ptr<CDataAPO>> ParseAll(const std::string& bytes) {
    CCommandData data;
    data.m_strData = bytes;
    CCommandsParser parser;
    std::vector<std::unique_ptr<CDataAPO>> parsed;
    // Parse gives a null pointer when it finds no further command, which ends the loop. It has to
    // take the bytes of each command off m_strData, or the check for leftovers below fails.
    while (auto cmd = parser.Parse(data))
        parsed.push_back(std::move(cmd));
    EXPECT_TRUE(data.m_strData.empty()) << data.m_strData.size() << " bytes left";
    return parsed;
}

// Takes words already split, for arguments with white space in them; the overload below splits a
// plain line and ends here.
std::vector<std::unique_ptr<CDataAPO>> RoundTrip(const std::vector<std::string>& words,
                                                 TuneForm form) {
    return ParseAll(Encode(words, form));
}

std::vector<std::unique_ptr<CDataAPO>> RoundTrip(const std::string& line, TuneForm form) {
    return RoundTrip(Words(line), form);
}

using Check = std::function<void(const CDataAPO&)>;

// One command line with the numbers it must parse to. The two numbers differ where the forms use
// different commands: a get of one id is 10 in binary but 11 in text.
struct Case {
    const char* line;
    uint32_t binary;  // the command of the binary forms
    uint32_t text;    // of the text form
    // May be null for a command without fields; an empty std::function tests false, and the loop
    // asks before it calls.
    Check check;
};

TEST(TuneProtocol, EveryCommandParsesInEachForm) {
    // "/data/" is 6 bytes, so 1018 more make 1024, the longest preset path accepted. The assertion
    // keeps the limit checks at the end of this test on the exact boundary if the prefix is
    // edited.
    const std::string longPath = "/data/" + std::string(1018, 'z');
    ASSERT_EQ(longPath.size(), 1024u);
    const std::vector<Case> cases = {
        {"get 0x10", 10, 11,
         [](const CDataAPO& c) {
             // The same check runs for all three forms. A get of one id fills nParameterId as
             // command 10, but the text form sends it as command 11, whose ids arrive in the
             // vector even when there is just one.
             if (c.nCommand == 10)
                 EXPECT_EQ(c.nParameterId, 16u);
             else
                 EXPECT_EQ(c.vParameterIds, (std::vector<uint32_t>{16}));
         }},
        {"get 7 12 4294967295", 11, 11,
         [](const CDataAPO& c) {
             // 4294967295 is the largest 32-bit value; one more is refused in the test of refusals
             // below.
             EXPECT_EQ(c.vParameterIds, (std::vector<uint32_t>{7, 12, 4294967295u}));
         }},
        {"set 2=-20.25", 1, 1,
         [](const CDataAPO& c) {
             EXPECT_EQ(c.nParameterId, 2u);
             // Compared exactly, not within a tolerance. -20.25 has an exact binary value, but 0.1
             // in the next case has none, so the text form must print enough digits for the parser
             // to arrive at the same double.
             EXPECT_EQ(c.dValue, -20.25);
         }},
        {"set 0x102=0.1", 1, 1, [](const CDataAPO& c) { EXPECT_EQ(c.dValue, 0.1); }},
        {"sound-mode -1", 12, 12, [](const CDataAPO& c) { EXPECT_EQ(c.nSoundMode, -1); }},
        {"output-mode 3", 14, 14, [](const CDataAPO& c) { EXPECT_EQ(c.nOutputMode, 3); }},
        {"custom-output-mode 2 5", 18, 18,
         [](const CDataAPO& c) {
             EXPECT_EQ(c.nOutputMode, 2);
             EXPECT_EQ(c.nCustomOutputMode, 5);
         }},
        {"tag -1 2 0x3 0xFFFFFFFF", 22, 22,
         [](const CDataAPO& c) {
             EXPECT_EQ(c.nOutputMode, -1);
             EXPECT_EQ(c.nSoundMode, 2);
             EXPECT_EQ(c.nTagDisable, 3u);
             // All 32 bits set must arrive unsigned, while the two modes before it are signed and
             // take -1.
             EXPECT_EQ(c.nTagEnable, 0xFFFFFFFFu);
         }},
        {"load-preset /vendor/etc/demo.zps", 15, 15,
         [](const CDataAPO& c) { EXPECT_STREQ(c.szPath, "/vendor/etc/demo.zps"); }},
        // Paths holding keywords: a binary command is binary whatever its
        // bytes hold, and a line's own keyword starts first.
        {"load-preset /data/param/x.zps", 15, 15,
         [](const CDataAPO& c) { EXPECT_STREQ(c.szPath, "/data/param/x.zps"); }},
        {"load-preset /get_param_array/set_recording/loadpreset.zps", 15, 15,
         [](const CDataAPO& c) {
             EXPECT_STREQ(c.szPath, "/get_param_array/set_recording/loadpreset.zps");
         }},
        {"record on /zelmfx", 13, 13,
         [](const CDataAPO& c) {
             EXPECT_EQ(c.nStatus, 1u);
             EXPECT_STREQ(c.szPath, "/zelmfx");
         }},
        {"record on /sdcard/soundmode/take", 13, 13,
         [](const CDataAPO& c) {
             EXPECT_EQ(c.nStatus, 1u);
             EXPECT_STREQ(c.szPath, "/sdcard/soundmode/take");
         }},
        {"record on /sdcard/volume_param_apodump", 13, 13,
         [](const CDataAPO& c) { EXPECT_STREQ(c.szPath, "/sdcard/volume_param_apodump"); }},
        {"record off", 13, 13, [](const CDataAPO& c) { EXPECT_EQ(c.nStatus, 0u); }},
        {"log-level ORVEX_LOG_Preset 0", 20, 20,
         [](const CDataAPO& c) {
             EXPECT_STREQ(c.szName, "ORVEX_LOG_Preset");
             EXPECT_EQ(c.nLevel, 0);
         }},
        {"log-output STDOUT_LOG on", 27, 27,
         [](const CDataAPO& c) {
             EXPECT_STREQ(c.szName, "STDOUT_LOG");
             EXPECT_EQ(c.nLevel, 1);  // the parser keeps the flag with the level
         }},
        {"log-output STDOUT_LOG off", 27, 27, [](const CDataAPO& c) { EXPECT_EQ(c.nLevel, 0); }},
        {"log-level param_soundmode 2", 20, 20,
         [](const CDataAPO& c) { EXPECT_STREQ(c.szName, "param_soundmode"); }},
        {"meters on", 25, 25, nullptr},
        {"meters off", 26, 26, nullptr},
        {"dump", 21, 21, nullptr},
    };
    for (const Case& c : cases) {
        for (TuneForm form : {TuneForm::V1, TuneForm::V2, TuneForm::Text}) {
            SCOPED_TRACE(std::string(c.line) + " in " + zelmfx::TuneFormName(form));
            auto parsed = RoundTrip(c.line, form);
            // Fatal, since parsed[0] is read next. It also catches a path holding a keyword that
            // was cut into two commands.
            ASSERT_EQ(parsed.size(), 1u);
            const CDataAPO& cmd = *parsed[0];
            // Commands numbered 19 and above are expected as text whatever form was asked for:
            // "tag" (22) asked for in V2 must arrive as V_TEXT, while "custom-output-mode" (18)
            // asked for in V2 must arrive as V_2. A new case with a number of 19 or more falls
            // under the same rule.
            const bool text = form == TuneForm::Text || c.binary >= 19;
            EXPECT_EQ(cmd.nCommand, text ? c.text : c.binary);
            // The version tells which branch of the parser took the bytes, so a binary request
            // that was quietly sent as text fails here even if its fields are right.
            EXPECT_EQ(cmd.nProtocolVersion, text                   ? OrvexFX::V_TEXT
                                            : form == TuneForm::V2 ? OrvexFX::V_2
                                                                   : OrvexFX::V_1);
            if (c.check)
                c.check(cmd);
        }
    }
    // The fields' limits: a 1024-byte preset path, 1023 bytes of prefix, a
    // 255-byte log tag.
    for (TuneForm form : {TuneForm::V1, TuneForm::V2, TuneForm::Text}) {
        auto preset = RoundTrip("load-preset " + longPath, form);
        ASSERT_EQ(preset.size(), 1u);
        EXPECT_EQ(std::string(preset[0]->szPath), longPath);
        // Dropping the leading slash leaves 1023 bytes, the longest recording prefix accepted. One
        // byte more, for this as for the path and the tag, is refused in
        // RefusesWhatTheServerCannotCarry; the two tests pin each limit from both sides.
        auto prefix = RoundTrip("record on " + longPath.substr(1), form);
        ASSERT_EQ(prefix.size(), 1u);
        EXPECT_EQ(std::string(prefix[0]->szPath), longPath.substr(1));
        auto tag = RoundTrip("log-level " + std::string(255, 't') + " 1", form);
        ASSERT_EQ(tag.size(), 1u);
        EXPECT_EQ(std::string(tag[0]->szName), std::string(255, 't'));
    }
}

TEST(TuneProtocol, SetOfSeveralValuesIsOneArrayOrOneLineEach) {
    for (TuneForm form : {TuneForm::V1, TuneForm::V2, TuneForm::Text}) {
        SCOPED_TRACE(zelmfx::TuneFormName(form));
        auto parsed = RoundTrip("set 1=0.5 2=-3 0x201=-12", form);
        // The expected ids and values stand in the order of the line, and 0x201 is written in
        // hexadecimal in both places.
        const std::vector<uint32_t> ids{1, 2, 0x201};
        const std::vector<double> values{0.5, -3, -12};
        if (form == TuneForm::Text) {
            // The text form has to give three separate commands 1, in the order of the words, each
            // with one id and one value.
            ASSERT_EQ(parsed.size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(parsed[i]->nCommand, 1u);
                EXPECT_EQ(parsed[i]->nParameterId, ids[i]);
                EXPECT_EQ(parsed[i]->dValue, values[i]);
            }
        } else {
            ASSERT_EQ(parsed.size(), 1u);
            // Both binary forms give a single command 3, whose two vectors run in parallel: the id
            // at an index belongs to the value at the same index.
            EXPECT_EQ(parsed[0]->nCommand, 3u);
            EXPECT_EQ(parsed[0]->vParameterIds, ids);
            EXPECT_EQ(parsed[0]->vValues, values);
        }
    }
}

// What the server cannot hold in any form is refused in all; white space,
// which ends a text line's "%s" scan, only as text: the binary forms carry it.
TEST(TuneProtocol, RefusesWhatTheServerCannotCarry) {
    const struct {
        // Ready words, because Words would cut at the very blanks under test. The path with a NUL
        // is built with its length of 4, since a plain literal would end at the NUL and test only
        // "/a".
        std::vector<std::string> words;
        // True where V1 and V2 must carry the words and only the text form refuses them; false
        // where all three forms refuse.
        bool binaryCarries;
    } cases[] = {
        {{"load-preset", "/data/my presets/x.zps"}, true},
        {{"load-preset", "/data/x.zps\n"}, true},
        {{"record", "on", "/sdcard/take\tone"}, true},
        {{"record", "on", "/sdcard/take\vone"}, true},
        {{"log-output", "FILE_LOG:///a b", "on"}, false},  // only a text form
        {{"log-level", "ORVEX\r", "1"}, false},
        {{"load-preset", std::string("/a\0b", 4)}, false},  // the server's string ends at NUL
        {{"load-preset", ""}, false},
        {{"load-preset", "/" + std::string(1024, 'p')}, false},  // 1025 bytes
        {{"record", "on", std::string(1024, 'r')}, false},
        {{"log-level", std::string(256, 't'), "1"}, false},
        {{"set", "2"}, false},  // no value
        {{"get"}, false},
        {{"get", "4294967296"}, false},  // not 32 bits
        {{"sound-mode", "1", "2"}, false},
        {{"tag", "1", "2", "3"}, false},
        {{"record", "on"}, false},
        {{"meters", "maybe"}, false},
        {{"volume", "3"}, false},  // not a client command
    };
    for (const auto& c : cases) {
        for (TuneForm form : {TuneForm::V1, TuneForm::V2, TuneForm::Text}) {
            // Some cases have a single word, such as "get", so the second is read only when it
            // exists.
            SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : "") + " in " +
                         zelmfx::TuneFormName(form));
            // Made anew for each form: an error left from an earlier refusal would otherwise
            // satisfy the check below that a refusal comes with a message.
            TuneRequest request;
            std::string error;
            std::vector<TuneBytes> parts;
            // Either stage may refuse. A missing value or an unknown command, for instance, need
            // not get as far as the encoder, and the test does not ask which of the two said no.
            const bool encoded = zelmfx::ParseTuneWords(c.words, request, error) &&
                                 zelmfx::EncodeTuneRequest(request, form, parts, error);
            if (c.binaryCarries && form != TuneForm::Text) {
                ASSERT_TRUE(encoded) << error;
                auto parsed = RoundTrip(c.words, form);
                ASSERT_EQ(parsed.size(), 1u);
                // The path is the last word in each of the cases that binary carries, and it must
                // come back with its white space unchanged.
                EXPECT_EQ(std::string(parsed[0]->szPath), c.words.back());
            } else {
                EXPECT_FALSE(encoded);
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

TEST(TuneProtocol, RepliesDecodeInEachForm) {
    // One reply object serves all the decodes. Ids of {9} after a reply with {7, 12} show that a
    // decode replaces the earlier contents and does not append to them.
    zelmfx::TuneReply r;
    const std::string text = "get_param_array_response 7=1.50,12=-3.00\n";
    // The return value is the number of bytes used, 0 when the reply is not complete yet, or -1
    // when it cannot be a reply of this form. The first 20 bytes hold no line end, so this is 0.
    EXPECT_EQ(zelmfx::DecodeTuneReply(text.substr(0, 20), TuneForm::Text, r), 0);
    EXPECT_EQ(zelmfx::DecodeTuneReply(text, TuneForm::Text, r), static_cast<long>(text.size()));
    EXPECT_EQ(r.ids, (std::vector<uint32_t>{7, 12}));
    EXPECT_EQ(r.values, (std::vector<double>{1.5, -3.0}));

    // A reply with one value is 16 bytes: the command at 0, the id at 4 and the double at 8,
    // copied with memcpy in the host's byte order.
    std::string one(16, '\0');
    const uint32_t cmd = 2, id = 9;
    const double v = -20.0;
    std::memcpy(&one[0], &cmd, 4);
    std::memcpy(&one[4], &id, 4);
    std::memcpy(&one[8], &v, 8);
    EXPECT_EQ(zelmfx::DecodeTuneReply(one.substr(0, 15), TuneForm::V1, r), 0);
    // The extra byte must stay unused: 16 is returned for 17 bytes, so a caller can keep the rest
    // for the next reply.
    EXPECT_EQ(zelmfx::DecodeTuneReply(one + "x", TuneForm::V1, r), 16);
    EXPECT_EQ(r.ids, (std::vector<uint32_t>{9}));
    EXPECT_EQ(r.values, (std::vector<double>{-20.0}));

    // A header of 8 bytes, command and count, then 12 bytes for each of the two entries: 32 in
    // all.
    std::string array(8 + 24, '\0');
    const uint32_t acmd = 4, count = 2, ids[2] = {5, 7};
    const double vals[2] = {0.25, 1e300};
    std::memcpy(&array[0], &acmd, 4);
    std::memcpy(&array[4], &count, 4);
    for (size_t i = 0; i < 2; ++i) {
        // Entries are packed without padding: the ids lie at 8 and 20 and their values at 12 and
        // 24. The doubles are thus not all on 8-byte boundaries, which memcpy does not mind.
        std::memcpy(&array[8 + 12 * i], &ids[i], 4);
        std::memcpy(&array[12 + 12 * i], &vals[i], 8);
    }
    // The V2 form puts four fixed bytes and the length of the payload in front: 4 + 4 + 32 = 40
    // bytes. 39 of them give 0, all 40 give 40.
    std::string framed("\xA1\xEC\xCA\x11", 4);
    const uint32_t len = static_cast<uint32_t>(array.size());
    framed.append(reinterpret_cast<const char*>(&len), 4);
    framed += array;
    EXPECT_EQ(zelmfx::DecodeTuneReply(framed.substr(0, framed.size() - 1), TuneForm::V2, r), 0);
    EXPECT_EQ(zelmfx::DecodeTuneReply(framed, TuneForm::V2, r), static_cast<long>(framed.size()));
    EXPECT_EQ(r.values, (std::vector<double>{0.25, 1e300}));
    // A bare reply where a frame was due, a text line where binary was.
    EXPECT_EQ(zelmfx::DecodeTuneReply(array, TuneForm::V2, r), -1);
    // The answer is -1 and not 0, so a caller can tell a wrong form from a reply that only needs
    // more bytes.
    EXPECT_EQ(zelmfx::DecodeTuneReply(text, TuneForm::V1, r), -1);
}

// A parsed command: its number and path (empty when it has none).
using Command = std::pair<uint32_t, std::string>;

// A stand-in server on an abstract Unix name: the library's parser over the
// stream, answering requests of one parameter; it records the order in
// which commands were parsed.
class ParserServer {
  public:
    // Binds and listens before the thread starts, so a client may connect as soon as the
    // constructor has returned, even if Serve has not reached accept.
    explicit ParserServer(const std::string& name) {
        m_listen = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        // The first byte of sun_path stays zero, which on Linux makes the name abstract: no file
        // is created and none is left behind. The name must fit in the rest of sun_path.
        std::memcpy(sa.sun_path + 1, name.data(), name.size());
        // The length has to end right after the name. In an abstract address the kernel counts
        // each byte within the length as part of the name, so passing the whole structure would
        // bind a different, zero-padded name.
        socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        EXPECT_EQ(bind(m_listen, reinterpret_cast<sockaddr*>(&sa), len), 0);
        EXPECT_EQ(listen(m_listen, 1), 0);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ParserServer() {
        // After Finish the thread is no longer joinable, and joining it again would throw. The
        // listening socket is closed only after the join because Serve uses it in accept.
        if (m_thread.joinable())
            m_thread.join();
        close(m_listen);
    }
    // After the client closed: the commands in the order parsed.
    std::vector<Command> Finish() {
        // Returns once Serve has seen the end of the connection, so the client must be closed
        // first. The join also makes it sound to read m_commands without a lock, as the thread has
        // finished writing. Call it once.
        m_thread.join();
        return m_commands;
    }

  private:
    void Serve() {
        int c = accept(m_listen, nullptr, nullptr);
        // Buffer and parser live as long as the connection: a command split over two reads stays
        // in m_strData until the next append completes it.
        CCommandData data;
        CCommandsParser parser;
        char buf[4096];
        ssize_t n;
        while ((n = recv(c, buf, sizeof(buf), 0)) > 0) {
            data.m_strData.append(buf, static_cast<size_t>(n));
            // One read can bring several commands, so the parser is drained before the next recv.
            while (auto cmd = parser.Parse(data)) {
                m_commands.push_back({cmd->nCommand, cmd->szPath});
                // Only the request for one parameter in binary is answered, with a bare 16-byte
                // reply like the one decoded as V1 above. A get in another form would leave the
                // client waiting.
                if (cmd->nCommand == 10) {
                    std::string reply(16, '\0');
                    const uint32_t two = 2;
                    const double value = 1.0;
                    std::memcpy(&reply[0], &two, 4);
                    std::memcpy(&reply[4], &cmd->nParameterId, 4);
                    std::memcpy(&reply[8], &value, 8);
                    // MSG_NOSIGNAL turns a write to a client that has gone into an error;
                    // otherwise SIGPIPE would end the whole test program.
                    send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
            }
        }
        close(c);
    }
    int m_listen = -1;
    std::vector<Command> m_commands;
    std::thread m_thread;
};

// A script in a mix of forms, paths holding keywords, sent without a wait
// (only the get waits for its reply): the parser takes every command in the
// order sent, whether the bytes come all at once or as the socket gives them.
TEST(TuneProtocol, PipelinedScriptArrivesInOrder) {
    // The forms change at almost every step, so the parser has to find where a binary command ends
    // and a text line starts, and the reverse, with keywords inside the paths as bait.
    const struct {
        const char* line;
        TuneForm form;
    } script[] = {
        {"sound-mode 3", TuneForm::Text},
        {"load-preset /data/param/x.zps", TuneForm::V1},
        {"set 2=1", TuneForm::Text},
        {"record on /sdcard/soundmode/take", TuneForm::V2},
        {"set 2=2", TuneForm::V1},
        {"load-preset /data/param/x.zps", TuneForm::Text},
        {"output-mode 1", TuneForm::V1},
        {"tag 1 2 0 1", TuneForm::V2},
        {"record on /sdcard/soundmode/take", TuneForm::Text},
        {"set 7=0.5 8=-1", TuneForm::V2},
        {"meters on", TuneForm::Text},
        {"get 2", TuneForm::V1},
        {"record off", TuneForm::V1},
    };
    // One entry per step. The set of two values is a single 3 because it goes out in V2; as text
    // it would be two commands 1. The get is 10 because it goes out in V1.
    const std::vector<Command> expected = {
        {12, ""},
        {15, "/data/param/x.zps"},
        {1, ""},
        {13, "/sdcard/soundmode/take"},
        {1, ""},
        {15, "/data/param/x.zps"},
        {14, ""},
        {22, ""},
        {13, "/sdcard/soundmode/take"},
        {3, ""},
        {25, ""},
        {10, ""},
        {13, ""},
    };

    std::string bytes;
    for (const auto& step : script)
        bytes += Encode(Words(step.line), step.form);
    std::vector<Command> atOnce;
    for (const auto& cmd : ParseAll(bytes))
        atOnce.push_back({cmd->nCommand, cmd->szPath});
    // Not fatal, so the run over the socket is still made when the parse from one buffer is wrong.
    EXPECT_EQ(atOnce, expected);

    // The process id keeps test programs that run at the same time from binding the same abstract
    // name.
    const std::string name = "zelmfx-tune-test-" + std::to_string(getpid());
    ParserServer server(name);
    {
        // The client lives in an inner block so that it is gone before Finish: the closed
        // connection is what ends Serve's loop and lets the join return.
        zelmfx::TuneClient client;
        std::string error;
        ASSERT_TRUE(client.Connect("@" + name, true, error)) << error;
        for (const auto& step : script) {
            TuneRequest request;
            zelmfx::TuneReply reply;
            ASSERT_TRUE(zelmfx::ParseTuneWords(Words(step.line), request, error)) << error;
            ASSERT_TRUE(client.Run(request, step.form, reply, error)) << step.line << ": " << error;
            if (request.WantsReply()) {
                // The server sends back the id it parsed, so 2 here means that the get arrived
                // whole behind the commands sent before it.
                EXPECT_EQ(reply.ids, (std::vector<uint32_t>{2}));
            }
        }
    }
    EXPECT_EQ(server.Finish(), expected);
}

}  // namespace
