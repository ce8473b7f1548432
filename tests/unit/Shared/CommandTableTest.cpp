// The command table walked whole: every custom code, on every effect type
// that can be created, answers as its row says, and the routes of the rows
// are the ones pinned here.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "support/FreshProcess.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

using R = CommandRoute;

// code -> route, and what an empty command (no data, a 16-byte reply) is
// answered on the main effect without engine or presets (and, as in every
// test process, without a configuration file: 0x10037 clears the text
// source and succeeds).
struct Expected {
    R route;
    int32_t answer;
};
const std::map<uint32_t, Expected> kExpected = {
    {0x10000, {R::Answer, -1}},      {0x10001, {R::Answer, -1}},  {0x10002, {R::Answer, -1}},
    {0x10003, {R::Answer, -1}},      {0x10004, {R::Answer, -1}},  {0x10005, {R::Answer, -1}},
    {0x10006, {R::Answer, -1}},      {0x10007, {R::Answer, 0}},   {0x10008, {R::Answer, -1}},
    {0x10009, {R::Answer, -1}},      {0x1000A, {R::Answer, -1}},  {0x1000B, {R::Zero, 0}},
    {0x1000C, {R::Zero, 0}},         {0x1000D, {R::Answer, -1}},  {0x1000E, {R::Answer, -1}},
    {0x1000F, {R::Answer, -1}},      {0x10010, {R::Answer, -1}},  {0x10011, {R::Answer, -1}},
    {0x10012, {R::Answer, -1}},      {0x10013, {R::Answer, -1}},  {0x10014, {R::Answer, -1}},
    {0x10015, {R::Answer, -1}},      {0x10016, {R::Answer, -1}},  {0x10017, {R::Answer, -22}},
    {0x10018, {R::Answer, -22}},     {0x10019, {R::Answer, 0}},   {0x1001A, {R::Answer, 0}},
    {0x1001B, {R::Answer, 0}},       {0x1001C, {R::Answer, -22}}, {0x1001D, {R::Answer, 0}},
    {0x1001E, {R::Answer, 0}},       {0x1001F, {R::Answer, -1}},  {0x10020, {R::Zero, 0}},
    {0x10021, {R::Answer, -1}},      {0x10022, {R::Answer, -1}},  {0x10023, {R::Answer, -1}},
    {0x10024, {R::Answer, -1}},      {0x10025, {R::Answer, -1}},  {0x10026, {R::Answer, -1}},
    {0x10027, {R::Answer, -1}},      {0x10028, {R::Zero, 0}},     {0x10029, {R::Zero, 0}},
    {0x1002A, {R::Zero, 0}},         {0x1002B, {R::Answer, -1}},  {0x1002C, {R::Answer, -1}},
    {0x1002D, {R::Zero, 0}},         {0x1002E, {R::Answer, -1}},  {0x1002F, {R::Answer, -1}},
    {0x10030, {R::Zero, 0}},         {0x10031, {R::Answer, 0}},   {0x10032, {R::Answer, -1}},
    {0x10033, {R::Answer, -1}},      {0x10034, {R::Answer, -1}},  {0x10035, {R::Zero, 0}},
    {0x10036, {R::Answer, -1}},      {0x10037, {R::Answer, 0}},   {0x10038, {R::Answer, -1}},
    {0x10039, {R::Answer, -1}},      {0x1003A, {R::Answer, -1}},  {0x1003B, {R::Answer, 0}},
    {0x1003C, {R::LatestUsed, -1}},  {0x1003D, {R::Zero, 0}},     {0x1003E, {R::Zero, 0}},
    {0x1003F, {R::Zero, 0}},         {0x10040, {R::Answer, -22}}, {0x10041, {R::LatestUsed, -22}},
    {0x10042, {R::LatestUsed, -22}}, {0x20000, {R::Answer, -1}},  {0x20001, {R::Answer, -1}},
    {0x20002, {R::Answer, -1}},      {0x20003, {R::Answer, -1}},  {0x20004, {R::Answer, -1}},
    {0x20005, {R::Answer, -22}},
};

size_t NotBuiltLines(const std::string& name) {
    size_t n = 0;
    for (const auto& line : zplatform::CapturedLogLines())
        n += line.text == name + " is not built yet: answered -1";
    return n;
}

TEST(CommandTable, RowsArePinnedAndEveryCodeIsListedOnce) {
    ASSERT_EQ(kCustomCommandCount, kExpected.size());
    for (size_t i = 0; i < kCustomCommandCount; ++i) {
        const CommandInfo& row = CustomCommands()[i];
        SCOPED_TRACE(GetCommandName(row.code));
        auto it = kExpected.find(row.code);
        ASSERT_NE(it, kExpected.end());
        EXPECT_EQ(row.route, it->second.route);
        EXPECT_EQ(FindCommand(row.code), &row);
        // The enum name is the display name, unless the code has none.
        EXPECT_EQ(FindCommandName(row.code) != nullptr, row.named);
        EXPECT_EQ(UsesLatestUsedEffect(row.code), row.route == R::LatestUsed);
        // Only the main effect can be created today: it answers every code
        // its route gives to a handler.
        const bool handled = row.route == R::Answer || row.route == R::LatestUsed;
        EXPECT_EQ(row.answers[kColumnMain], handled);
    }
    EXPECT_EQ(FindCommand(0x10043), nullptr);
    EXPECT_EQ(GetCommandName(0x10026), "UNKNOWN(0x10026)");
    EXPECT_EQ(GetCommandName(0x10021), "SL_CMD_ORVEXFX_GET_TAG(0x10021)");
}

// In a process of its own: "not built" is said once per code and process.
TEST(CommandTable, EveryCodeOnTheMainEffectAnswersAsItsRowSays) {
    zelmtest::RunInFreshProcess([] {
        zplatform::StartLogCapture();
        effect_descriptor_t descriptor{};
        CIniFile ini;
        ZelmAudioEffect effect(&descriptor, 0, 13, &ini, nullptr);
        for (size_t i = 0; i < kCustomCommandCount; ++i) {
            const CommandInfo& row = CustomCommands()[i];
            const std::string name = GetCommandName(row.code);
            SCOPED_TRACE(name);
            for (int round = 0; round < 2; ++round) {
                uint8_t reply[16];
                memset(reply, 0xAB, sizeof(reply));
                uint32_t replySize = sizeof(reply);
                EXPECT_EQ(effect.Command(nullptr, row.code, 0, nullptr, &replySize, reply),
                          kExpected.at(row.code).answer);
                if (row.route == R::Zero) {
                    EXPECT_EQ(replySize, sizeof(reply));
                    for (uint8_t b : reply)
                        ASSERT_EQ(b, 0xAB);
                }
                // One line for a code not built, however often it comes.
                EXPECT_EQ(NotBuiltLines(name), row.route == R::NotBuilt ? 1u : 0u);
            }
        }
        zplatform::StopLogCapture();
    });
}

TEST(CommandTable, RefusalsNameTheEffectsFileWhereverTheBodyLives) {
    zplatform::StartLogCapture();
    effect_descriptor_t descriptor{};
    CIniFile ini;
    ZelmAudioEffect effect(&descriptor, 0, 13, &ini, nullptr);
    // One refusal of each concern's file: parameters and modes, presets,
    // recording and track information, the standard commands.
    uint32_t big = 0;
    const struct {
        uint32_t code;
        uint32_t size;
    } refusals[] = {{SL_CMD_ORVEXFX_SET_OM, 4},
                    {SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER, 4},
                    {SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO, 4},
                    {EFFECT_CMD_SET_DEVICE, 2}};
    for (const auto& r : refusals) {
        zplatform::ClearCapturedLog();
        EXPECT_NE(effect.Command(nullptr, r.code, r.size, &big, nullptr, nullptr), 0);
        const auto lines = zplatform::CapturedLogLines();
        ASSERT_GE(lines.size(), 2u) << GetCommandName(r.code);
        const std::string& location = lines[lines.size() - 2].text;
        EXPECT_EQ(location.rfind("Shared/ZelmEffects/ZelmEffectInterface.cpp:", 0), 0u)
            << GetCommandName(r.code) << ": " << location;
    }
    zplatform::StopLogCapture();
}

}  // namespace
}  // namespace OrvexFX
