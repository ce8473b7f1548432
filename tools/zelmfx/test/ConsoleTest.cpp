// zelmfx console's own checks: which requests its server admits, the
// parameter description file, and the live frames a slow page loses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleEvents.h"
#include "ConsoleParams.h"
#include "ConsoleServer.h"

namespace zelmfx {
namespace {

// Each refused row spoils a single thing in a request that would otherwise pass: the host, the
// origin or the token. When a row fails, its name therefore points at the check that changed.
TEST(ConsoleServer, AdmitsOnlyItsOwnHostOriginAndToken) {
    const std::string token = "0123456789abcdef0123456789abcdef";
    const std::string same = "http://127.0.0.1:8123";
    const std::string local = "http://localhost:8123";
    const std::string foreign = "http://example.com";
    const std::string otherPort = "http://127.0.0.1:8124";
    struct Case {
        const char* what;
        std::string host;
        // A pointer, so that nullptr can stand for a request without an Origin header, which is
        // admitted when host and token are right.
        const std::string* origin;
        std::string presented;
        bool admitted;
    };
    // The two near-miss tokens fail in different ways: one has the full 32 characters and differs
    // only in the last, the other is the first 31 characters of the right one. A comparison that
    // stops early, or goes by the shorter length, would admit one of them.
    const Case cases[] = {
        {"the page itself", "127.0.0.1:8123", &same, token, true},
        {"a navigation (no Origin)", "127.0.0.1:8123", nullptr, token, true},
        {"by the name localhost", "localhost:8123", &local, token, true},
        {"no token", "127.0.0.1:8123", &same, "", false},
        {"a wrong token", "127.0.0.1:8123", &same, "0123456789abcdef0123456789abcdee", false},
        {"a token's prefix", "127.0.0.1:8123", &same, token.substr(0, 31), false},
        {"another origin", "127.0.0.1:8123", &foreign, token, false},
        {"another port's origin", "127.0.0.1:8123", &otherPort, token, false},
        {"a rebound host name", "attacker.example:8123", &same, token, false},
        {"another port", "127.0.0.1:8124", nullptr, token, false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(ConsoleServer::Admits(c.host, c.origin, c.presented, token, 8123, why),
                  c.admitted)
            << c.what << ": " << why;
    }
    // Here the presented and the expected token are both empty, so a plain equality test would let
    // the request in; the empty token needs a refusal of its own.
    std::string why;
    EXPECT_FALSE(ConsoleServer::Admits("127.0.0.1:8123", nullptr, "", "", 8123, why))
        << "a console without a token admits nobody";
}

TEST(ConsoleParams, ReadsTheFormatAndNamesWhatIsWrong) {
    std::vector<ConsoleParam> params;
    std::string error;
    ASSERT_TRUE(ParseConsoleParams(R"({"parameters": [
        {"id": "0x0002", "name": "output gain", "unit": "dB", "min": -40, "max": 12, "step": 0.5},
        {"id": 513, "name": "limiter threshold"}]})",
                                   params, error))
        << error;
    // Fatal on a mismatch, because the checks below index params[0] and params[1].
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].id, 2u);
    EXPECT_TRUE(params[0].hasRange);
    EXPECT_EQ(params[0].min, -40);
    EXPECT_EQ(params[1].id, 513u);
    EXPECT_FALSE(params[1].hasRange);

    struct Bad {
        const char* text;
        const char* names;
    };
    // Positions in the messages count from 1. The id 4294967296 is 2^32, one more than 32 bits
    // hold, and the duplicate row gives 1 once as a number and once as "0x1", so ids must be
    // compared by value, not by spelling.
    const Bad bad[] = {
        {R"([1, 2])", "\"parameters\" array"},
        {R"({"parameters": [{"name": "x"}]})", "parameter 1: \"id\""},
        {R"({"parameters": [{"id": "0x1g", "name": "x"}]})", "parameter 1: \"id\""},
        {R"({"parameters": [{"id": 4294967296, "name": "x"}]})", "parameter 1: \"id\""},
        {R"({"parameters": [{"id": -1, "name": "x"}]})", "parameter 1: \"id\""},
        {R"({"parameters": [{"id": 1, "name": "x"}, {"id": "0x1", "name": "y"}]})",
         "parameter 2: id 1 is listed twice"},
        {R"({"parameters": [{"id": 1}]})", "\"name\""},
        {R"({"parameters": [{"id": 1, "name": "x", "min": 3}]})", "\"min\" and \"max\""},
        {R"({"parameters": [{"id": 1, "name": "x", "min": 3, "max": 3}]})", "min < max"},
        {R"({"parameters": [{"id": 1, "name": "x", "step": 0}]})", "\"step\""},
    };
    for (const Bad& b : bad) {
        // Without this, a message left by the previous row could satisfy the search below.
        error.clear();
        EXPECT_FALSE(ParseConsoleParams(b.text, params, error)) << b.text;
        EXPECT_NE(error.find(b.names), std::string::npos) << b.text << ": " << error;
    }
    // The loop runs to kMaxConsoleParams inclusive, which makes one entry too many. The ids all
    // differ, so a duplicate cannot be the cause of the refusal.
    std::string many = R"({"parameters": [)";
    for (size_t i = 0; i <= kMaxConsoleParams; ++i)
        many +=
            (i ? "," : "") + std::string(R"({"id": )") + std::to_string(i) + R"(, "name": "p"})";
    EXPECT_FALSE(ParseConsoleParams(many + "]}", params, error));
}

TEST(ConsoleEvents, ASlowPageLosesItsOldestFramesAndNobodyWaits) {
    ConsoleEvents events;
    auto slow = events.Subscribe();
    auto quick = events.Subscribe();
    ASSERT_TRUE(slow && quick);
    std::string frame;
    // Frames are numbered 0 to kCapacity + 4. The quick reader takes each one as it is published,
    // while the slow one reads nothing and overflows by five.
    for (size_t i = 0; i < ConsoleEvents::kCapacity + 5; ++i) {
        events.Publish("values", std::to_string(i));
        ASSERT_TRUE(events.Next(*quick, frame, std::chrono::milliseconds(0)));
    }
    EXPECT_EQ(frame,
              "event: values\ndata: " + std::to_string(ConsoleEvents::kCapacity + 4) + "\n\n");
    // The slow page kept the newest kCapacity frames.
    ASSERT_TRUE(events.Next(*slow, frame, std::chrono::milliseconds(0)));
    // Frames 0 to 4 were pushed out, so the oldest one left is 5.
    EXPECT_EQ(frame, "event: values\ndata: 5\n\n");
    EXPECT_EQ(slow->dropped, 5u);
    EXPECT_EQ(events.Last("values"), std::to_string(ConsoleEvents::kCapacity + 4));

    // A bounded number of pages; Close wakes every reader.
    std::vector<std::shared_ptr<ConsoleEvents::Subscriber>> more;
    // Starts at 2 because slow and quick already hold two places; the next Subscribe after the
    // loop is one over the limit and gets a null pointer.
    for (size_t i = 2; i < ConsoleEvents::kMaxSubscribers; ++i)
        more.push_back(events.Subscribe());
    EXPECT_EQ(events.Subscribe(), nullptr);
    events.Close();
    // Next with a zero wait also returns false when nothing is queued, so the end of this loop
    // alone does not prove the close; the closed flag does.
    while (events.Next(*quick, frame, std::chrono::milliseconds(0))) {
    }
    EXPECT_TRUE(quick->closed);
}

}  // namespace
}  // namespace zelmfx
