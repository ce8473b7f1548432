// zelmfx tune's encoder against the library's parser: every command in each
// form parses to the command it means, with its fields, its form and no
// byte left over; the client keeps the order of what it sends on a stream
// that the parser reads; replies decode.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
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

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> w;
    size_t at = 0;
    while (at < line.size()) {
        size_t sp = line.find(' ', at);
        w.push_back(line.substr(at, sp == std::string::npos ? sp : sp - at));
        if (sp == std::string::npos)
            break;
        at = sp + 1;
    }
    return w;
}

// Encodes the command, feeds all its bytes to the parser at once and
// returns what it parsed; the buffer must be empty afterwards.
std::vector<std::unique_ptr<CDataAPO>> RoundTrip(const std::string& line, TuneForm form) {
    TuneRequest request;
    std::string error;
    EXPECT_TRUE(zelmfx::ParseTuneWords(Words(line), request, error)) << line << ": " << error;
    std::vector<TuneBytes> parts;
    EXPECT_TRUE(zelmfx::EncodeTuneRequest(request, form, parts, error)) << line << ": " << error;
    CCommandData data;
    for (const TuneBytes& b : parts)
        data.m_strData += b.bytes;
    CCommandsParser parser;
    std::vector<std::unique_ptr<CDataAPO>> parsed;
    while (auto cmd = parser.Parse(data))
        parsed.push_back(std::move(cmd));
    EXPECT_TRUE(data.m_strData.empty()) << line << ": " << data.m_strData.size() << " bytes left";
    return parsed;
}

using Check = std::function<void(const CDataAPO&)>;

struct Case {
    const char* line;
    uint32_t binary;  // the command of the binary forms
    uint32_t text;    // of the text form
    Check check;
};

TEST(TuneProtocol, EveryCommandParsesInEachForm) {
    const std::string longPath = "/data/" + std::string(1018, 'z');
    ASSERT_EQ(longPath.size(), 1024u);
    const std::vector<Case> cases = {
        {"get 0x10", 10, 11,
         [](const CDataAPO& c) {
             if (c.nCommand == 10)
                 EXPECT_EQ(c.nParameterId, 16u);
             else
                 EXPECT_EQ(c.vParameterIds, (std::vector<uint32_t>{16}));
         }},
        {"get 7 12 4294967295", 11, 11,
         [](const CDataAPO& c) {
             EXPECT_EQ(c.vParameterIds, (std::vector<uint32_t>{7, 12, 4294967295u}));
         }},
        {"set 2=-20.25", 1, 1,
         [](const CDataAPO& c) {
             EXPECT_EQ(c.nParameterId, 2u);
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
             EXPECT_EQ(c.nTagEnable, 0xFFFFFFFFu);
         }},
        {"load-preset /vendor/etc/demo.zps", 15, 15,
         [](const CDataAPO& c) { EXPECT_STREQ(c.szPath, "/vendor/etc/demo.zps"); }},
        {"record on /zelmfx", 13, 13,
         [](const CDataAPO& c) {
             EXPECT_EQ(c.nStatus, 1u);
             EXPECT_STREQ(c.szPath, "/zelmfx");
         }},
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
        {"meters on", 25, 25, nullptr},
        {"meters off", 26, 26, nullptr},
        {"dump", 21, 21, nullptr},
    };
    for (const Case& c : cases) {
        for (TuneForm form : {TuneForm::V1, TuneForm::V2, TuneForm::Text}) {
            SCOPED_TRACE(std::string(c.line) + " in " + zelmfx::TuneFormName(form));
            auto parsed = RoundTrip(c.line, form);
            ASSERT_EQ(parsed.size(), 1u);
            const CDataAPO& cmd = *parsed[0];
            const bool text = form == TuneForm::Text || c.binary >= 19;
            EXPECT_EQ(cmd.nCommand, text ? c.text : c.binary);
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
        const std::vector<uint32_t> ids{1, 2, 0x201};
        const std::vector<double> values{0.5, -3, -12};
        if (form == TuneForm::Text) {
            ASSERT_EQ(parsed.size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(parsed[i]->nCommand, 1u);
                EXPECT_EQ(parsed[i]->nParameterId, ids[i]);
                EXPECT_EQ(parsed[i]->dValue, values[i]);
            }
        } else {
            ASSERT_EQ(parsed.size(), 1u);
            EXPECT_EQ(parsed[0]->nCommand, 3u);
            EXPECT_EQ(parsed[0]->vParameterIds, ids);
            EXPECT_EQ(parsed[0]->vValues, values);
        }
    }
}

TEST(TuneProtocol, RefusesWhatTheServerWouldMisread) {
    const char* const refused[] = {
        "load-preset /data/param.zps",    // "param" would be taken as a set
        "record on /sdcard/volume_test",  // "volume"
        "log-output FILE_LOG:///a b on",  // a space ends the name
        "load-preset "
        "/x/loadpreset",   // its own keyword
        "set 2",           // no value
        "get",             // no id
        "get 4294967296",  // not 32 bits
        "sound-mode 1 2",  // one mode
        "tag 1 2 3",       // four fields
        "record on",       // no prefix
        "meters maybe",
        "volume 3",  // not a client command
    };
    for (const char* line : refused) {
        TuneRequest request;
        std::string error;
        std::vector<std::string> words = Words(line);
        if (std::string(line).find("a b") != std::string::npos)
            words = {"log-output", "FILE_LOG:///a b", "on"};
        bool parsed = zelmfx::ParseTuneWords(words, request, error);
        std::vector<TuneBytes> parts;
        bool encoded = parsed && zelmfx::EncodeTuneRequest(request, TuneForm::V1, parts, error);
        EXPECT_FALSE(encoded) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(TuneProtocol, RepliesDecodeInEachForm) {
    zelmfx::TuneReply r;
    const std::string text = "get_param_array_response 7=1.50,12=-3.00\n";
    EXPECT_EQ(zelmfx::DecodeTuneReply(text.substr(0, 20), TuneForm::Text, r), 0);
    EXPECT_EQ(zelmfx::DecodeTuneReply(text, TuneForm::Text, r), static_cast<long>(text.size()));
    EXPECT_EQ(r.ids, (std::vector<uint32_t>{7, 12}));
    EXPECT_EQ(r.values, (std::vector<double>{1.5, -3.0}));

    std::string one(16, '\0');
    const uint32_t cmd = 2, id = 9;
    const double v = -20.0;
    std::memcpy(&one[0], &cmd, 4);
    std::memcpy(&one[4], &id, 4);
    std::memcpy(&one[8], &v, 8);
    EXPECT_EQ(zelmfx::DecodeTuneReply(one.substr(0, 15), TuneForm::V1, r), 0);
    EXPECT_EQ(zelmfx::DecodeTuneReply(one + "x", TuneForm::V1, r), 16);
    EXPECT_EQ(r.ids, (std::vector<uint32_t>{9}));
    EXPECT_EQ(r.values, (std::vector<double>{-20.0}));

    std::string array(8 + 24, '\0');
    const uint32_t acmd = 4, count = 2, ids[2] = {5, 7};
    const double vals[2] = {0.25, 1e300};
    std::memcpy(&array[0], &acmd, 4);
    std::memcpy(&array[4], &count, 4);
    for (size_t i = 0; i < 2; ++i) {
        std::memcpy(&array[8 + 12 * i], &ids[i], 4);
        std::memcpy(&array[12 + 12 * i], &vals[i], 8);
    }
    std::string framed("\xA1\xEC\xCA\x11", 4);
    const uint32_t len = static_cast<uint32_t>(array.size());
    framed.append(reinterpret_cast<const char*>(&len), 4);
    framed += array;
    EXPECT_EQ(zelmfx::DecodeTuneReply(framed.substr(0, framed.size() - 1), TuneForm::V2, r), 0);
    EXPECT_EQ(zelmfx::DecodeTuneReply(framed, TuneForm::V2, r), static_cast<long>(framed.size()));
    EXPECT_EQ(r.values, (std::vector<double>{0.25, 1e300}));
    // A bare reply where a frame was due, a text line where binary was.
    EXPECT_EQ(zelmfx::DecodeTuneReply(array, TuneForm::V2, r), -1);
    EXPECT_EQ(zelmfx::DecodeTuneReply(text, TuneForm::V1, r), -1);
}

// A stand-in server on an abstract Unix name: the library's parser over the
// stream, answering requests of one parameter; it records the order in
// which commands were parsed.
class ParserServer {
  public:
    explicit ParserServer(const std::string& name) {
        m_listen = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        std::memcpy(sa.sun_path + 1, name.data(), name.size());
        socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        EXPECT_EQ(bind(m_listen, reinterpret_cast<sockaddr*>(&sa), len), 0);
        EXPECT_EQ(listen(m_listen, 1), 0);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ParserServer() {
        if (m_thread.joinable())
            m_thread.join();
        close(m_listen);
    }
    // After the client closed: the commands in the order parsed.
    std::vector<uint32_t> Finish() {
        m_thread.join();
        return m_commands;
    }

  private:
    void Serve() {
        int c = accept(m_listen, nullptr, nullptr);
        CCommandData data;
        CCommandsParser parser;
        char buf[4096];
        ssize_t n;
        while ((n = recv(c, buf, sizeof(buf), 0)) > 0) {
            data.m_strData.append(buf, static_cast<size_t>(n));
            while (auto cmd = parser.Parse(data)) {
                m_commands.push_back(cmd->nCommand);
                if (cmd->nCommand == 10) {
                    std::string reply(16, '\0');
                    const uint32_t two = 2;
                    const double value = 1.0;
                    std::memcpy(&reply[0], &two, 4);
                    std::memcpy(&reply[4], &cmd->nParameterId, 4);
                    std::memcpy(&reply[8], &value, 8);
                    send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                }
            }
        }
        close(c);
    }
    int m_listen = -1;
    std::vector<uint32_t> m_commands;
    std::thread m_thread;
};

// The parser takes the highest-ranked keyword of its buffer first and drops
// what lies before its line: a "param" line after a "soundmode" line, or a
// text line after binary bytes, would overtake them. The client asks for a
// parameter in between and waits, so every command arrives in order.
TEST(TuneProtocol, ClientKeepsTheOrderOnAStreamTheParserReads) {
    const std::string name = "zelmfx-tune-test-" + std::to_string(getpid());
    ParserServer server(name);
    {
        zelmfx::TuneClient client;
        std::string error;
        ASSERT_TRUE(client.Connect("@" + name, true, error)) << error;
        const struct {
            const char* line;
            TuneForm form;
        } script[] = {
            {"sound-mode 3", TuneForm::Text}, {"set 2=1", TuneForm::Text},
            {"set 2=2", TuneForm::Text},      {"output-mode 1", TuneForm::V1},
            {"tag 1 2 0 1", TuneForm::V1},    {"meters on", TuneForm::Text},
        };
        for (const auto& step : script) {
            TuneRequest request;
            zelmfx::TuneReply reply;
            ASSERT_TRUE(zelmfx::ParseTuneWords(Words(step.line), request, error)) << error;
            ASSERT_TRUE(client.Run(request, step.form, reply, error)) << step.line << ": " << error;
        }
        ASSERT_TRUE(client.Sync(error)) << error;
    }
    // The requests of one parameter (10) are the client's waits; none before
    // "meters_enable", which ranks below "set_tag_ex".
    EXPECT_EQ(server.Finish(), (std::vector<uint32_t>{12, 10, 1, 1, 14, 10, 22, 25, 10}));
}

}  // namespace
