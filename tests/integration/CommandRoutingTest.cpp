// How the manager routes commands, seen through its debug lines: display
// names and the latest-used effect. Each test runs in a process of its own.
#include <stdio.h>

#include "EffectLibraryFixture.h"

namespace zelmtest {
namespace {

// Drives effects through their interface tables and judges the routing from captured log text,
// because a return code does not tell which effect answered. Each body runs inside WithDebugLog,
// which holds it back until the manager's debug lines appear. A check brackets one command between
// StartLogCapture and StopLogCapture; ServedBy then reduces the first answering line to
// "io/session", or HasLine asks for an exact line. Tests that compare servers give each effect its
// own io and session.
std::string ServedBy(const std::vector<zplatform::LogLine>& lines) {
    // "[io][session]ZelmEffectInterface::Command ..." names the effect that answered.
    for (const auto& line : lines) {
        int io = 0;
        int session = 0;
        // Both numbers must convert: "[21][1]ZelmEffectInterface::Command" gives io 21 and session
        // 1, hence "21/1".
        if (sscanf(line.text.c_str(), "[%d][%d]ZelmEffectInterface::Command", &io, &session) == 2)
            return std::to_string(io) + "/" + std::to_string(session);
    }
    return "none";
}

// Prints the handle with %p so that it can be matched against the pointer in the manager's line.
std::string HandleText(effect_handle_t h) {
    char text[32];
    snprintf(text, sizeof(text), "%p", static_cast<void*>(h));
    return text;
}

TEST_F(DebugLogEffectTest, DisplayNamesOfCommands) {
    WithDebugLog([this] {
        effect_handle_t h = Create();
        struct Case {
            uint32_t code;
            const char* name;
        } cases[] = {
            {3, "EFFECT_CMD_ENABLE(0x3)"},
            {11, "EFFECT_CMD_SET_AUDIO_MODE(0xb)"},
            {16, "EFFECT_CMD_GET_FEATURE_SUPPORTED_CONFIGS(0x10)"},
            {0x10003, "SL_CMD_ORVEXFX_SET_SOUNDMODE(0x10003)"},
            {0x20005, "SL_CMD_ORVEXFX_SET_ZELMSENSE_DATA_EX(0x20005)"},
            {0x10026, "UNKNOWN(0x10026)"},
            {0x1003A, "UNKNOWN(0x1003a)"},
            {0x10043, "UNKNOWN(0x10043)"},
            {21, "UNKNOWN(0x15)"},
        };
        for (const Case& c : cases) {
            zplatform::StartLogCapture();
            // The result is ignored, since codes without a name must leave their line too.
            Cmd(h, c.code);
            auto lines = zplatform::StopLogCapture();
            EXPECT_TRUE(HasLine(lines, std::string("CEffectsManager::Command ") + c.name +
                                           " cmdSize 0 effect " + HandleText(h)))
                << c.name;
        }
    });
}

TEST_F(DebugLogEffectTest, SyncTrackingDataMemoryLeavesNoLine) {
    WithDebugLog([this] {
        effect_handle_t h = Create();
        zplatform::StartLogCapture();
        // The 0 shows that the command was accepted, so the silence is not that of a refusal.
        EXPECT_EQ(Cmd(h, 0x10030), 0);
        EXPECT_TRUE(zplatform::StopLogCapture().empty());
    });
}

TEST_F(DebugLogEffectTest, LatestUsedEffectServesRedirectedCommands) {
    WithDebugLog([this] {
        effect_handle_t a = Create(1, 21);
        effect_handle_t b = Create(2, 22);
        int16_t samples[4] = {};
        audio_buffer_t buf{2, {samples}};

        const uint32_t kFromLatest = 0x1003C;
        (*a)->process(a, &buf, &buf);
        zplatform::StartLogCapture();
        // The target is null, yet a answers: it processed last, although b was created later.
        CmdTo(*a, nullptr, kFromLatest);
        EXPECT_EQ(ServedBy(zplatform::StopLogCapture()), "21/1");

        // Reverse processing does not count as use.
        (*b)->process_reverse(b, &buf, &buf);
        zplatform::StartLogCapture();
        Cmd(b, kFromLatest);
        EXPECT_EQ(ServedBy(zplatform::StopLogCapture()), "21/1");

        // Other codes go where they are sent.
        zplatform::StartLogCapture();
        Cmd(b, EFFECT_CMD_INIT);
        EXPECT_EQ(ServedBy(zplatform::StopLogCapture()), "22/2");

        // Once the latest used effect is gone, the lowest-addressed live one serves.
        Release(a);
        effect_handle_t c = Create(3, 23);
        // The address given to c is not predictable, so the expected server is worked out at run
        // time.
        effect_handle_t lowest = std::min(b, c);
        zplatform::StartLogCapture();
        CmdTo(*b, nullptr, 0x10041);
        EXPECT_EQ(ServedBy(zplatform::StopLogCapture()), lowest == b ? "22/2" : "23/3");
    });
}

TEST_F(DebugLogEffectTest, RedirectionWithoutLiveEffectFails) {
    WithDebugLog([this] {
        int16_t samples[4] = {};
        audio_buffer_t buf{2, {samples}};
        effect_handle_t a = Create();
        (*a)->process(a, &buf, &buf);
        // Fetched before the release, because reading *a afterwards would touch a handle that is
        // gone.
        const effect_interface_s* itfe = *a;
        Release(a);
        zplatform::StartLogCapture();
        // The code that a null target could use above now finds no effect to serve it.
        EXPECT_EQ(CmdTo(itfe, nullptr, 0x1003C), -1);
        auto lines = zplatform::StopLogCapture();
        EXPECT_TRUE(HasLine(lines, "CEffectsManager::Command is NULL or uninitialized!"));
    });
}

}  // namespace
}  // namespace zelmtest
