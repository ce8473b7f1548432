// The command table walked whole: every custom code, on each of the four
// effect types, answers as its row says, and the routes and cells of the
// rows are the ones pinned here.
#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "Shared/ZelmEffects/ZelmStreamTypeEffect.h"
#include "Shared/ZelmEffects/ZelmVoiceEffect.h"
#include "Shared/ZelmEffects/ZelmVoiceProxyEffect.h"
#include "support/CommandThread.h"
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

// The codes the voice effects answer with a handler of their own (the
// same handler as the main effect's); they acknowledge every other code
// with a status reply 0.
// Preset uploads (0x1002E) are loads as the file load is: the effects
// manager always ran them on these types.
const std::set<uint32_t> kVoiceHandled = {0x10000, 0x10003, 0x10007, 0x10008, 0x10009, 0x1000A,
                                          0x1000D, 0x1000F, 0x10011, 0x10012, 0x10013, 0x10014,
                                          0x10015, 0x10016, 0x1001B, 0x1001D, 0x1001E, 0x1002E};
const std::set<uint32_t> kProxyHandled = {0x10000, 0x10003, 0x10005, 0x10007, 0x10009, 0x1000D,
                                          0x1000E, 0x1000F, 0x10010, 0x10012, 0x10013, 0x10014,
                                          0x10015, 0x10016, 0x1001B, 0x1001D, 0x1001E, 0x1002E};

// Where the stream-type effect, which has no sound-mode helper, answers an
// empty command otherwise than the main effect does with the same handler.
const std::map<uint32_t, int32_t> kStreamTypeAnswers = {{0x1001D, 1}, {0x1001E, 1}};

// One effect of each type, as its builder makes it (no engine, no presets).
struct FourEffects {
    effect_descriptor_t descriptor{};
    CIniFile ini;
    ZelmAudioEffect main{&descriptor, 0, 13, &ini, nullptr};
    ZelmVoiceEffect voice{&descriptor, 0, 13, &ini, nullptr};
    ZelmVoiceProxyEffect proxy{&descriptor, 0, 13, &ini, nullptr};
    ZelmStreamTypeEffect stream{&descriptor, 0, 13, &ini, nullptr};
    ZelmEffectInterface* Of(CommandColumn column) {
        ZelmEffectInterface* effects[kCommandColumnCount] = {&main, &voice, &proxy, &stream};
        return effects[column];
    }
};

const char* const kColumnNames[kCommandColumnCount] = {"main", "voice", "proxy", "stream"};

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
        // The main effect answers every code its route gives to a handler;
        // the stream-type effect takes the main effect's handlers.
        const bool handled = row.route == R::Answer || row.route == R::LatestUsed;
        EXPECT_EQ(row.cells[kColumnMain] == CommandCell::Handler, handled);
        EXPECT_EQ(row.cells[kColumnStreamType], row.cells[kColumnMain]);
        // The voice effects: their own list, and an acknowledgement for the
        // rest.
        const auto voiceCell = [&](const std::set<uint32_t>& handledHere) {
            return handledHere.count(row.code) != 0 ? CommandCell::Handler : CommandCell::Ack;
        };
        EXPECT_EQ(row.cells[kColumnVoice], voiceCell(kVoiceHandled));
        EXPECT_EQ(row.cells[kColumnVoiceProxy], voiceCell(kProxyHandled));
    }
    EXPECT_EQ(FindCommand(0x10043), nullptr);
    EXPECT_EQ(GetCommandName(0x10026), "UNKNOWN(0x10026)");
    EXPECT_EQ(GetCommandName(0x10021), "SL_CMD_ORVEXFX_GET_TAG(0x10021)");
}

// In a process of its own: "not built" is said once per code and process.
// A handler cell answers an empty command as that handler does on the main
// effect (the stream-type effect has no presets either); an ACK cell with
// a status reply 0; a route of 0 leaves the reply alone.
TEST(CommandTable, EveryCodeOnEveryEffectTypeAnswersAsItsRowSays) {
    zelmtest::RunInFreshProcess([] {
        zelmtest::CommandThreadScope commandThread;
        zplatform::StartLogCapture();
        auto effects = std::make_unique<FourEffects>();
        for (uint8_t c = 0; c < kCommandColumnCount; ++c) {
            const CommandColumn column = static_cast<CommandColumn>(c);
            ZelmEffectInterface* effect = effects->Of(column);
            for (size_t i = 0; i < kCustomCommandCount; ++i) {
                const CommandInfo& row = CustomCommands()[i];
                const std::string name = GetCommandName(row.code);
                SCOPED_TRACE(std::string(kColumnNames[c]) + " " + name);
                const CommandCell cell = row.cells[column];
                for (int round = 0; round < 2; ++round) {
                    uint8_t reply[16];
                    memset(reply, 0xAB, sizeof(reply));
                    uint32_t replySize = sizeof(reply);
                    const int32_t answer =
                        effect->Command(nullptr, row.code, 0, nullptr, &replySize, reply);
                    if (cell == CommandCell::Ack) {
                        EXPECT_EQ(answer, 0);
                        ASSERT_EQ(replySize, 4u);
                        EXPECT_EQ(reply[0] | reply[1] | reply[2] | reply[3], 0);
                    } else if (column == kColumnStreamType &&
                               kStreamTypeAnswers.count(row.code) != 0) {
                        EXPECT_EQ(answer, kStreamTypeAnswers.at(row.code));
                    } else {
                        EXPECT_EQ(answer, kExpected.at(row.code).answer);
                    }
                    if (cell != CommandCell::Ack && row.route == R::Zero) {
                        EXPECT_EQ(replySize, sizeof(reply));
                        for (uint8_t b : reply)
                            ASSERT_EQ(b, 0xAB);
                    }
                    // One line for a code without a handler on this type,
                    // however often and on however many types it comes
                    // (counted below).
                    if (cell == CommandCell::None && row.route != R::Zero) {
                        EXPECT_EQ(NotBuiltLines(name), 1u);
                    }
                }
            }
        }
        for (size_t i = 0; i < kCustomCommandCount; ++i) {
            const CommandInfo& row = CustomCommands()[i];
            const std::string name = GetCommandName(row.code);
            bool refusedSomewhere = false;
            for (CommandCell cell : row.cells)
                refusedSomewhere = refusedSomewhere || cell == CommandCell::None;
            EXPECT_EQ(NotBuiltLines(name), refusedSomewhere && row.route != R::Zero ? 1u : 0u)
                << name;
        }
        zplatform::StopLogCapture();
    });
}

// The standard codes whose answers hosts read as they stand, on the main
// effect and the two voice effects alike, each sent as the HAL wrapper
// sends it (into a zeroed record): GET_CONFIG gives the formats the effect
// recorded, the reverse stream, the features and OFFLOAD are not supported
// whatever the reply offers.
TEST(CommandTable, HostQueriesAreAnsweredAlikeOnTheMainAndTheVoiceEffects) {
    zelmtest::CommandThreadScope commandThread;
    auto effects = std::make_unique<FourEffects>();
    // A capture format of their own on the voice types (recorded also where
    // no engine takes it).
    const uint32_t kInMono = 0x10;
    effect_config_t mono{};
    for (buffer_config_t* b : {&mono.inputCfg, &mono.outputCfg}) {
        b->samplingRate = 16000;
        b->channels = kInMono;
        b->format = AUDIO_FORMAT_PCM_16_BIT;
        b->mask = EFFECT_CONFIG_ALL;
    }
    for (ZelmEffectInterface* effect : {static_cast<ZelmEffectInterface*>(&effects->voice),
                                        static_cast<ZelmEffectInterface*>(&effects->proxy)}) {
        int32_t status = 0;
        uint32_t statusSize = sizeof(status);
        effect->Command(nullptr, EFFECT_CMD_SET_CONFIG, sizeof(mono), &mono, &statusSize, &status);
    }
    struct Case {
        const char* name;
        uint32_t code;
        uint32_t replySize;   // what the host offers
        int32_t ret;          // expected return
        uint32_t replyAfter;  // expected reply size after the call
        bool statusWritten;   // a status word is the whole answer
        int32_t status;
    };
    const uint32_t cfg = sizeof(effect_config_t);
    const Case cases[] = {
        {"GET_CONFIG", EFFECT_CMD_GET_CONFIG, cfg, 0, cfg, false, 0},
        {"GET_CONFIG short", EFFECT_CMD_GET_CONFIG, cfg - 1, -EINVAL, cfg - 1, false, 0},
        {"GET_CONFIG_REVERSE", EFFECT_CMD_GET_CONFIG_REVERSE, cfg, -ENOSYS, cfg, false, 0},
        {"GET_FEATURE_SUPPORTED_CONFIGS", EFFECT_CMD_GET_FEATURE_SUPPORTED_CONFIGS, 36, -ENOSYS, 36,
         false, 0},
        {"GET_FEATURE_CONFIG", EFFECT_CMD_GET_FEATURE_CONFIG, 12, -ENOSYS, 12, false, 0},
        {"GET_FEATURE_CONFIG no reply", EFFECT_CMD_GET_FEATURE_CONFIG, 0, -ENOSYS, 0, false, 0},
        {"SET_CONFIG_REVERSE", EFFECT_CMD_SET_CONFIG_REVERSE, 4, 0, 4, true, -ENOSYS},
        {"SET_FEATURE_CONFIG", EFFECT_CMD_SET_FEATURE_CONFIG, 4, 0, 4, true, -ENOSYS},
        {"OFFLOAD", EFFECT_CMD_OFFLOAD, 4, 0, 4, true, -ENOSYS},
        {"OFFLOAD no room", EFFECT_CMD_OFFLOAD, 0, -ENOSYS, 0, false, 0},
    };
    for (uint8_t c = 0; c < kColumnStreamType; ++c) {
        ZelmEffectInterface* effect = effects->Of(static_cast<CommandColumn>(c));
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(kColumnNames[c]) + " " + k.name);
            uint32_t data[8] = {1, 13, 0, 0, 0, 0, 0, 0};
            alignas(8) uint8_t reply[128] = {};
            uint32_t size = k.replySize;
            EXPECT_EQ(effect->Command(nullptr, k.code, sizeof(data), data, &size, reply), k.ret);
            EXPECT_EQ(size, k.replyAfter);
            int32_t status = 0;
            memcpy(&status, reply, sizeof(status));
            EXPECT_EQ(status, k.statusWritten ? k.status : 0);
            if (k.code == EFFECT_CMD_GET_CONFIG && k.ret == 0) {
                EXPECT_EQ(memcmp(reply, &effect->GetConfig(), cfg), 0);
            }
            const uint32_t written = k.ret == 0 ? k.replyAfter : 0;
            for (size_t i = written; i < sizeof(reply); ++i)
                ASSERT_EQ(reply[i], 0) << "byte " << i;
        }
    }
    EXPECT_EQ(effects->voice.GetConfig().outputCfg.channels, kInMono);
    EXPECT_EQ(effects->proxy.GetConfig().outputCfg.channels, kInMono);
}

// EFFECT_CMD_GET_PARAM on the two voice types: a value (none here: no
// presets), or a failure status in the header with the reply size set;
// never a status 0 with nothing read.
TEST(CommandTable, VoiceEffectsAnswerGetParamWithTheirOwnRead) {
    zelmtest::CommandThreadScope commandThread;
    auto effects = std::make_unique<FourEffects>();
    for (ZelmEffectInterface* effect : {static_cast<ZelmEffectInterface*>(&effects->voice),
                                        static_cast<ZelmEffectInterface*>(&effects->proxy)}) {
        // Header {status, psize 4, vsize 8}, then the parameter id.
        const uint32_t request[4] = {0, 4, 8, 2};
        alignas(8) uint8_t reply[12 + 4 + 8] = {};
        uint32_t size = sizeof(reply);
        EXPECT_EQ(effect->Command(nullptr, EFFECT_CMD_GET_PARAM, sizeof(request),
                                  const_cast<uint32_t*>(request), &size, reply),
                  0);
        EXPECT_EQ(size, sizeof(reply));
        effect_param_t back;
        memcpy(&back, reply, sizeof(back));
        EXPECT_EQ(back.status, -1);
        EXPECT_EQ(back.psize, 4u);
        EXPECT_EQ(back.vsize, 8u);
        // A reply that cannot hold the value: refused.
        size = 16;
        EXPECT_EQ(effect->Command(nullptr, EFFECT_CMD_GET_PARAM, sizeof(request),
                                  const_cast<uint32_t*>(request), &size, reply),
                  -1);
    }
}

// The voice effects answer the standard codes they have no use for with a
// status reply 0, and codes outside the table the same way.
TEST(CommandTable, VoiceEffectsAcknowledgeWhatTheyDoNotHandle) {
    zelmtest::CommandThreadScope commandThread;
    auto effects = std::make_unique<FourEffects>();
    for (ZelmEffectInterface* effect : {static_cast<ZelmEffectInterface*>(&effects->voice),
                                        static_cast<ZelmEffectInterface*>(&effects->proxy)}) {
        for (uint32_t code : {uint32_t{EFFECT_CMD_INIT}, uint32_t{EFFECT_CMD_ENABLE},
                              uint32_t{EFFECT_CMD_SET_DEVICE}, uint32_t{EFFECT_CMD_SET_VOLUME},
                              uint32_t{EFFECT_CMD_SET_AUDIO_MODE}, 0x10043u, 0x30000u}) {
            SCOPED_TRACE(GetCommandName(code));
            uint32_t device = 0x2;
            int32_t status = -7;
            uint32_t replySize = sizeof(status);
            EXPECT_EQ(effect->Command(nullptr, code, sizeof(device), &device, &replySize, &status),
                      0);
            EXPECT_EQ(status, 0);
        }
    }
}

TEST(CommandTable, RefusalsNameTheEffectsFileWhereverTheBodyLives) {
    zelmtest::CommandThreadScope commandThread;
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
