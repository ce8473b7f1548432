// The custom commands of the main effect on a small preset set, with the
// recording engine behind it: sizes, replies, what reaches the engine, and
// transfers in pieces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Alg/Shared/COrvexFXManager.h"
#include "Cross/MessageData/ParameterArrayMessageData.h"
#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/PresetBytes.h"
#include "Cross/PresetSet/PresetUtils.h"
#include "Shared/SoundModeHelper/SoundModeHelper.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/ConfFileLocator.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZACommands/CZACommandConfigChunk.h"
#include "Shared/ZACommands/CZACommandIsDefaultSoundMode.h"
#include "Shared/ZACommands/CZACommandMultipleString.h"
#include "Shared/ZACommands/CZACommandPresetSetParametersArray.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "android/log.h"
#include "support/CommandThread.h"
#include "support/EngineCallLog.h"
#include "support/TempDir.h"
#include "unit/Cross/PresetSet/PresetFixtures.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

using namespace testing_presets;
using Bytes = std::vector<uint8_t>;

// The base class gets the same ZELM_RECORDING_ENGINE constant that the fixture hands to its
// EngineCallLog. Both must name the same engine, or the log would not show what the effect under
// test pushes.
class RecordingEngineManager : public COrvexFXManager {
  public:
    RecordingEngineManager() : COrvexFXManager(ZELM_RECORDING_ENGINE) {}
};

// Takes the left side by value so that it can be extended and returned. This lets a command be
// written as one chain, a header from Pack followed by payload bytes, as the upload and name-list
// commands below are.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds one effect with a real Config call, a shared preset set and a recording engine, with the
// pair (1, 2) active. Tests send raw command bytes through Send and look at the reply and at
// Pushes. The effect is given pointers to the descriptor, the ini and the manager, so those
// members are declared before it and are destroyed after it.
class CustomCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // This scope ends with SetUp, so each test body opens a CommandThreadScope of its own
        // before it calls Send.
        zelmtest::CommandThreadScope commandThread;
        zplatform::SetLogEcho(false);
        m_effect = std::make_unique<ZelmAudioEffect>(&m_descriptor, 0, 13, &m_ini, &m_manager);
        // The two checks stop here if there is no engine or the log is not bound to one. Without
        // them, tests that expect no pushes would pass for the wrong reason.
        ASSERT_TRUE(m_effect->HasEngine());
        ASSERT_TRUE(m_log.IsBound());
        effect_config_t c{};
        c.inputCfg.format = c.outputCfg.format = AUDIO_FORMAT_PCM_16_BIT;
        c.inputCfg.channels = c.outputCfg.channels = 0x3;
        c.inputCfg.samplingRate = c.outputCfg.samplingRate = 48000;
        c.outputCfg.accessMode = EFFECT_BUFFER_ACCESS_WRITE;
        ASSERT_EQ(m_effect->Config(&c), 0);
        // The set is kept in m_set as well as given to the effect. Tests can then inspect or
        // change it directly and see the effect of a command without reading through another
        // command.
        m_set = MakeStandardSet();
        m_effect->SetPresetSet(m_set);
        ASSERT_EQ(m_effect->SetActive(1, 2, false), 0);
        // Drops whatever the configuration and the first activation sent to the engine, so a test
        // that counts pushes sees just those its own commands cause.
        m_log.Clear();
    }

    int32_t Send(uint32_t code, const Bytes& cmd, uint32_t* replySize,
                 void* reply) ZELM_REQUIRES_COMMAND_LOCK {
        // An empty payload is sent as a null pointer with size 0, since data() of an empty vector
        // may or may not be null. The const_cast is there because Command takes a non-const
        // pointer.
        return m_effect->Command(nullptr, code, static_cast<uint32_t>(cmd.size()),
                                 cmd.empty() ? nullptr : const_cast<uint8_t*>(cmd.data()),
                                 replySize, reply);
    }
    int32_t Send(uint32_t code, const Bytes& cmd) ZELM_REQUIRES_COMMAND_LOCK {
        return Send(code, cmd, nullptr, nullptr);
    }
    // What PRESET_GET_PARAMETER reads for the pair (NaN when it fails).
    double PresetValue(uint32_t id, int16_t om, int16_t sm) ZELM_REQUIRES_COMMAND_LOCK {
        // The reply is 4 bytes followed by the value as a double at offset 4. That offset is not
        // aligned for a double, hence the memcpy. Starting from NaN makes any EXPECT_EQ on the
        // result fail when the read fails, because NaN equals nothing.
        uint8_t reply[12];
        uint32_t replySize = 12;
        double v = std::nan("");
        if (Send(SL_CMD_ORVEXFX_PRESET_GET_PARAMETER, Pack(id, om, sm, 0u, 0u), &replySize,
                 reply) == 0)
            memcpy(&v, reply + 4, 8);
        return v;
    }

    // The parameter arrays the engine received since the last look.
    std::vector<std::string> Pushes() { return m_log.TakeParameterArrays(); }

    // Zeroed here and passed by address to the effect in SetUp, so it has to outlive m_effect.
    effect_descriptor_t m_descriptor{};
    CIniFile m_ini;
    RecordingEngineManager m_manager;
    std::unique_ptr<ZelmAudioEffect> m_effect;
    std::shared_ptr<PresetSet> m_set;
    zelmtest::EngineCallLog m_log{ZELM_RECORDING_ENGINE};
};

// Both markers are negative so that they cannot be mistaken for a reply size in the table, where
// real sizes are zero or more.
constexpr int kNull = -1;       // a null reply (size pointer and data)
constexpr int kUnchanged = -2;  // the reply size stays as given

TEST_F(CustomCommands, SizesRepliesAndUntouchedBytes) {
    zelmtest::CommandThreadScope commandThread;
    const Bytes isDefault = CZACommandIsDefaultSoundMode({1, 1}, {2, 3}).ToBuffer();  // 22 bytes
    // This is 28 bytes: a count of 2, the pair as two 16-bit values, three zero words, then the
    // ids 10 and 11. The pair -1, -1 selects the active pair. Two values need a reply of 4 + 8 * 2
    // = 20 bytes, which is why the rows below pass with 20 and fail with 19.
    const Bytes presetArray = Pack(uint32_t{2}, int16_t{-1}, int16_t{-1}, uint32_t{0}, uint32_t{0},
                                   uint32_t{0}, uint32_t{10}, uint32_t{11});
    const Bytes setArray =
        CZACommandPresetSetParametersArray(1, 2, 0, {10}, {0.25}, false).ToBuffer();
    // Two entries of value, length and text, 4 + 4 + 2 bytes each, so 20 in all. Only the size of
    // this buffer is used, as the reply size expected when 64 bytes are offered; the text itself
    // is not compared.
    const Bytes names = Pack(uint32_t{1}, uint32_t{2}) + Bytes{'p', '0'} +
                        Pack(uint32_t{2}, uint32_t{2}) + Bytes{'p', '0'};
    // One command with its expected outcome. The rows run in order on the same effect, so an
    // accepted row leaves its change for those after it. In the parameter reads, 3 ids need 4 + 8
    // * 3 = 28 bytes: 27 is refused and 40 is answered with 28. A count of 0x20000000 would make 4
    // + 8 * count wrap to 4 in 32 bits and seem to fit, yet must be refused.
    struct Row {
        uint32_t code;
        Bytes cmd;
        // Sends a null data pointer while the size stays that of cmd. A row with 2 bytes and this
        // flag set therefore claims data that is not there, and must be refused.
        bool nullCmd;
        int replySize;  // kNull: no reply at all
        int32_t result;
        int replyAfter;  // kUnchanged: as given
        // This is kept apart from result because a failing command may still answer. Reading the
        // unknown id 99 returns -1 with a 12-byte reply, and loading from a malformed file list
        // returns -1 with a 4-byte one.
        bool refused;    // nothing in the reply may change
    } rows[] = {
        // Output mode: exactly 2 bytes.
        {SL_CMD_ORVEXFX_SET_OM, Pack(uint16_t{1}), false, 16, 0, kUnchanged, false},
        {SL_CMD_ORVEXFX_SET_OM, Pack(uint32_t{2}), false, 16, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_SET_OM, Pack(uint8_t{2}), false, 16, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_SET_OM, Pack(uint16_t{2}), true, 16, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_SET_SOUNDMODE, Pack(int16_t{2}), false, 16, 0, kUnchanged, false},
        {SL_CMD_ORVEXFX_SET_SOUNDMODE, Pack(int16_t{3}, uint8_t{0}), false, 16, -1, kUnchanged,
         true},
        // Tags.
        {SL_CMD_ORVEXFX_SET_TAG_EX, Pack(uint32_t{0}, uint32_t{1}, int16_t{1}, int16_t{2}), false,
         16, 0, kUnchanged, false},
        {SL_CMD_ORVEXFX_SET_TAG_EX, Pack(uint32_t{0}, uint32_t{1}, int16_t{1}), false, 16, -1,
         kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_TAG, Pack(int16_t{1}, int16_t{2}), false, 4, 0, 4, false},
        {SL_CMD_ORVEXFX_GET_TAG, Pack(int16_t{1}, int16_t{2}), false, 3, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_TAG, Pack(int16_t{1}, int16_t{2}), false, 5, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_TAG, Pack(int16_t{1}, int16_t{2}), false, kNull, -1, kNull, true},
        {SL_CMD_ORVEXFX_GET_SUPPORTED_TAG, Pack(int16_t{1}, int16_t{2}), false, 4, 0, 4, false},
        {SL_CMD_ORVEXFX_GET_SUPPORTED_TAG, Pack(int16_t{1}), false, 4, -1, kUnchanged, true},
        // Counts and values of the supported modes.
        {SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_COUNT, {}, true, 4, 0, 4, false},
        {SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_COUNT, {}, true, 8, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_COUNT, {}, true, 4, 0, 4, false},
        {SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_COUNT, {}, true, kNull, -1, kNull, true},
        {SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_VALUES, Pack(uint32_t{0}), false, 8, 0, 8, false},
        {SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_VALUES, Pack(uint32_t{0}), false, 4, -1,
         kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_VALUES, Pack(uint32_t{0}), false, 12, -1,
         kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_SUPPORTED_SOUND_MODE_VALUES, {}, true, 8, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_NAMES, Pack(uint32_t{0}), false, 64, 0,
         static_cast<int>(names.size()), false},
        {SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_NAMES, Pack(uint32_t{0}), false, 9, 0, 9, false},
        {SL_CMD_ORVEXFX_GET_SUPPORTED_OUTPUT_MODE_NAMES, Pack(uint32_t{0}), false, 8, -1,
         kUnchanged, true},
        {SL_CMD_ORVEXFX_IS_DEFAULT_SOUND_MODE, isDefault, false, 22, 0, 22, false},
        {SL_CMD_ORVEXFX_IS_DEFAULT_SOUND_MODE, isDefault, false, 10, 0, 10, false},
        {SL_CMD_ORVEXFX_IS_DEFAULT_SOUND_MODE, isDefault, false, 3, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_IS_DEFAULT_SOUND_MODE, Bytes(isDefault.begin(), isDefault.end() - 1), false,
         22, -1, kUnchanged, true},
        // The GUI read: no payload, a reply of exactly 12 bytes.
        {SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI, {}, true, 12, 0, 12, false},
        {SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI, {}, true, 11, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI, {}, true, 13, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI, Pack(uint32_t{0}), false, 12, -1, kUnchanged, true},
        // Parameter reads: the reply must hold 4 + 8 * count bytes.
        {SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY, Pack(uint32_t{3}, 10u, 11u, 12u), false, 27, -1,
         kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY, Pack(uint32_t{3}, 10u, 11u, 12u), false, 28, 0, 28,
         false},
        {SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY, Pack(uint32_t{3}, 10u, 11u, 12u), false, 40, 0, 28,
         false},
        {SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY, Pack(uint32_t{3}, 10u, 11u), false, 28, -1,
         kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY, Pack(uint32_t{0x20000000}), false, 28, -1, kUnchanged,
         true},
        {SL_CMD_ORVEXFX_PRESET_GET_PARAMETER, Pack(10u, int16_t{1}, int16_t{2}, 0u, 0u), false, 12,
         0, 12, false},
        {SL_CMD_ORVEXFX_PRESET_GET_PARAMETER, Pack(10u, int16_t{1}, int16_t{2}, 0u, 0u), false, 16,
         0, 12, false},
        {SL_CMD_ORVEXFX_PRESET_GET_PARAMETER, Pack(99u, int16_t{1}, int16_t{2}, 0u, 0u), false, 16,
         -1, 12, false},
        {SL_CMD_ORVEXFX_PRESET_GET_PARAMETER, Pack(10u, int16_t{1}, int16_t{2}, 0u, 0u), false, 11,
         -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_PRESET_GET_PARAMETER, Pack(10u, int16_t{1}, int16_t{2}, 0u), false, 12, -1,
         kUnchanged, true},
        {SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY, presetArray, false, 20, 0, kUnchanged, false},
        {SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY, presetArray, false, 19, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY, presetArray, false, kNull, -1, kNull, true},
        {SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY,
         Bytes(presetArray.begin(), presetArray.end() - 1), false, 20, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_PRESET_GET_PARAMETERS_ARRAY_FROM_LATEST_USED_EFFECT, presetArray, false, 20,
         0, kUnchanged, false},
        {SL_CMD_ORVEXFX_PRESET_GET_DEFAULT_PARAMETERS_ARRAY, presetArray, false, 20, 0, kUnchanged,
         false},
        {SL_CMD_ORVEXFX_PRESET_GET_DEFAULT_PARAMETERS_ARRAY, presetArray, false, 19, -1, kUnchanged,
         true},
        {SL_CMD_ORVEXFX_PRESET_GET_DEFAULT_PARAMETERS_ARRAY,
         Bytes(presetArray.begin(), presetArray.begin() + 12), false, 20, -1, kUnchanged, true},
        // Parameter writes and clears.
        {SL_CMD_ORVEXFX_PRESET_SET_PARAMETER, Pack(10u, 0.5, int16_t{1}, int16_t{2}), false, 16, 0,
         4, false},
        {SL_CMD_ORVEXFX_PRESET_SET_PARAMETER, Pack(10u, 0.5, int16_t{1}), false, 16, -1, kUnchanged,
         true},
        {SL_CMD_ORVEXFX_PRESET_SET_PARAMETERS_ARRAY, setArray, false, 16, 0, kUnchanged, false},
        {SL_CMD_ORVEXFX_PRESET_SET_PARAMETERS_ARRAY, setArray + Bytes{0}, false, 16, -1, kUnchanged,
         true},
        {SL_CMD_ORVEXFX_CLEAR_PARAMETER, Pack(10u, int16_t{1}, int16_t{2}), false, 16, 0, 4, false},
        {SL_CMD_ORVEXFX_CLEAR_PARAMETER, Pack(10u, int16_t{1}), false, 16, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_CLEAR_PARAMETERS_ARRAY, Pack(1u, int16_t{1}, int16_t{2}, 0u, 0u, 10u),
         false, 16, 0, kUnchanged, false},
        {SL_CMD_ORVEXFX_CLEAR_PARAMETERS_ARRAY, Pack(2u, int16_t{1}, int16_t{2}, 0u, 0u, 10u),
         false, 16, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_CLEAR_PARAMETERS, {}, true, 16, 0, kUnchanged, false},
        // Addresses are never taken from outside the process.
        {SL_CMD_ORVEXFX_SET_PARAMETERS_ARRAY, Pack(1u, uint64_t{0x1000}, uint64_t{0x2000}), false,
         16, -1, kUnchanged, true},
        {SL_CMD_ORVEXFX_SET_PARAMETERS_ARRAY, Pack(1u, 0u, 0u), false, 16, -1, kUnchanged, true},
        // Transfers: the fixed parts and the piece reply.
        {SL_CMD_ORVEXFX_GET_LL_CHUNK, Pack(1u, 0u, 8u), false, 20, -22, kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, Pack(0u, 8u, 0u), false, 19, -22, kUnchanged, true},
        {SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, Pack(0u, 8u, 0u), false, 20, 0, 20, false},
        {SL_CMD_ORVEXFX_REQUEST_LL_SOURCE_PARAMETER_ARRAY, Pack(0u, 8u), false, 20, -22, kUnchanged,
         true},
        {SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, Pack(3u, 0u, 1u, 0u), false, 16, -1, kUnchanged,
         true},
        {SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE, Bytes{'/', 't', 'm', 'p', '/', 'x'}, false, 16, -1,
         kUnchanged, true},
        {SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE, Bytes{10, 1, 0, 0, 0, 9}, false, 16, -1, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(GetCommandName(row.code) + " size " + std::to_string(row.cmd.size()) +
                     " reply " + std::to_string(row.replySize));
        // At 80 bytes the buffer is larger than the biggest size any row offers, which is 64. The
        // rest acts as a guard area: a write past the offered size changes the 0xAB pattern
        // instead of running off the array.
        uint8_t reply[80];
        memset(reply, 0xAB, sizeof(reply));
        uint32_t replySize = row.replySize == kNull ? 0 : static_cast<uint32_t>(row.replySize);
        const bool nullReply = row.replySize == kNull;
        // Calls Command directly because Send cannot pair a null pointer with a non-zero size,
        // which the nullCmd rows need.
        int32_t r =
            m_effect->Command(nullptr, row.code, static_cast<uint32_t>(row.cmd.size()),
                              row.nullCmd ? nullptr : const_cast<uint8_t*>(row.cmd.data()),
                              nullReply ? nullptr : &replySize, nullReply ? nullptr : reply);
        EXPECT_EQ(r, row.result);
        if (!nullReply) {
            const int expected = row.replyAfter == kUnchanged ? row.replySize : row.replyAfter;
            EXPECT_EQ(replySize, static_cast<uint32_t>(expected));
        }
        // A refused row must leave all 80 bytes alone. An accepted one may use the bytes it was
        // offered, so checking starts right after them: with 16 offered, bytes 16 to 79 are
        // compared. Bytes inside the offer but past the returned size, such as 28 to 39 when 40
        // were offered and 28 used, are not compared.
        const size_t from = row.refused || nullReply ? 0 : static_cast<size_t>(row.replySize);
        for (size_t i = from; i < sizeof(reply); ++i)
            ASSERT_EQ(reply[i], 0xAB) << "byte " << i;
    }
}

TEST_F(CustomCommands, CodesWithoutHandlerAnswerZeroAndLeaveTheReply) {
    zelmtest::CommandThreadScope commandThread;
    // A result of 0 alone does not tell a caller that a code did anything. The unchanged reply
    // size and bytes are what set these codes apart from handled ones.
    for (uint32_t code : {0x1000Bu, 0x1000Cu, 0x10020u, 0x10029u, 0x1002Au, 0x1002Du, 0x1003Eu,
                          0x1003Fu, 0x10030u}) {
        uint8_t reply[16];
        memset(reply, 0xAB, sizeof(reply));
        uint32_t replySize = sizeof(reply);
        Bytes cmd = Pack(1u, 2u, 3u, 4u);
        EXPECT_EQ(Send(code, cmd, &replySize, reply), 0) << std::hex << code;
        EXPECT_EQ(replySize, sizeof(reply));
        for (uint8_t b : reply)
            ASSERT_EQ(b, 0xAB);
    }
}

TEST_F(CustomCommands, ParametersRoundTripThroughTheEngine) {
    zelmtest::CommandThreadScope commandThread;
    // The active pair is (1, 2); its base preset holds 10 = 1 and 11 = 1.
    effect_param_t header{0, 4, 8};
    // The fields are packed one by one, without padding: 12 bytes of header, the 4-byte id (psize)
    // and the 8-byte value (vsize). The value therefore starts at offset 16 of 24 bytes.
    Bytes setParam = Pack(header.status, header.psize, header.vsize, 10u, 7.5);
    uint32_t replySize = 4;
    int32_t status = 99;
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_SET_PARAMETER, setParam, &replySize, &status), 0);
    EXPECT_EQ(status, 0);
    // Taking the pushes also empties the log, so each later check in this test counts from here.
    // The text is searched, not compared whole, because one push carries the pair's other
    // parameters too.
    std::vector<std::string> pushes = Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_NE(pushes[0].find("10:7.5;"), std::string::npos) << pushes[0];

    // Read back through both read commands.
    uint8_t reply[28] = {};
    replySize = 12;
    // The pair -1, -1 reads from the active pair, here (1, 2), so this must give the value just
    // written through SET_PARAMETER.
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_PRESET_GET_PARAMETER, Pack(10u, int16_t{-1}, int16_t{-1}, 0u, 0u),
                   &replySize, reply),
              0);
    double v = 0;
    memcpy(&v, reply + 4, 8);
    EXPECT_EQ(v, 7.5);
    // Two ids need 4 + 8 * 2 = 20 bytes. The values follow the order of the request: id 10 at
    // offset 4 and id 11 at offset 12. Id 11 was not written, so it still has its base value 1.
    replySize = 20;
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY, Pack(2u, 10u, 11u), &replySize, reply), 0);
    EXPECT_EQ(replySize, 20u);
    memcpy(&v, reply + 4, 8);
    EXPECT_EQ(v, 7.5);
    memcpy(&v, reply + 12, 8);
    EXPECT_EQ(v, 1.0);

    // A write for another pair does not reach the engine; one for the active
    // pair does, with the whole set of the pair.
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_PRESET_SET_PARAMETER, Pack(10u, 3.0, int16_t{2}, int16_t{2})), 0);
    // The value for (2, 2) is stored silently. It shows up at the end of this test, when the
    // output mode changes.
    EXPECT_TRUE(Pushes().empty());
    ASSERT_EQ(
        Send(SL_CMD_ORVEXFX_PRESET_SET_PARAMETERS_ARRAY,
             CZACommandPresetSetParametersArray(1, 2, 0, {11, 10}, {0.25, 0.5}, false).ToBuffer()),
        0);
    pushes = Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    // The ids were sent as 11, 10 but the push lists them in ascending order. The comparison is
    // exact, so it also shows that the pair holds nothing else at this point and that 0.5 replaced
    // the earlier 7.5.
    EXPECT_EQ(pushes[0], "10:0.5;11:0.25;");

    // Enabling tag 0x2 (10 = 3 at priority 1 over the base) changes what the
    // engine holds; the user value on the base stays under it.
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_SET_TAG_EX, Pack(0u, 2u, int16_t{1}, int16_t{2})), 0);
    pushes = Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_NE(pushes[0].find("13:3;"), std::string::npos) << pushes[0];
    // The second word of SET_TAG_EX, 2 here, is what GET_TAG gives back for the same pair.
    replySize = 4;
    uint32_t tag = 0;
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_GET_TAG, Pack(int16_t{1}, int16_t{2}), &replySize, &tag), 0);
    EXPECT_EQ(tag, 2u);

    // Clearing brings the preset value back.
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_CLEAR_PARAMETER, Pack(11u, int16_t{-1}, int16_t{-1})), 0);
    // Id 11 held the user value 0.25 until now. Clearing removes that value and pushes the pair
    // again with the base value 1.
    pushes = Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_NE(pushes[0].find("11:1;"), std::string::npos) << pushes[0];

    // The modes the GUI reads.
    uint8_t gui[12];
    // The fill makes untouched bytes visible. The reply has a 32-bit tag at offset 0, the output
    // mode at 4 and the sound mode at 6, both 16 bits. The last two of the 12 bytes are not
    // written although the returned size includes them, so a reader must not rely on them.
    memset(gui, 0xAB, sizeof(gui));
    replySize = 12;
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI, {}, &replySize, gui), 0);
    uint16_t om = 0, sm = 0;
    memcpy(&tag, gui, 4);
    memcpy(&om, gui + 4, 2);
    memcpy(&sm, gui + 6, 2);
    EXPECT_EQ(tag, 2u);
    EXPECT_EQ(om, 1u);
    EXPECT_EQ(sm, 2u);
    EXPECT_EQ(gui[10], 0xAB);
    EXPECT_EQ(gui[11], 0xAB);

    // A switch of the output mode pushes the other pair's presets.
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_SET_OM, Pack(uint16_t{2})), 0);
    pushes = Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    // Keeping sound mode 2, the active pair becomes (2, 2). The value 3 is the one written for
    // that pair earlier in this test, which was not pushed then.
    EXPECT_EQ(pushes[0], "10:3;");
}

// One piece request of a reading command: {request, max, offset} after the
// command's own prefix.
struct Piece {
    // When this is not 0 the other fields stay zero and data stays empty, because Read returns
    // before it parses the reply.
    int32_t result;
    // The type tells where the piece lies: 0 is the first, 1 one in the middle, 2 the last, and 3
    // an item that fits in a single piece. The CRC covers this piece's data, not the whole item.
    uint32_t crc, type, size;
    Bytes data;
};

// Adds both directions of a piecewise transfer to the fixture. Read and ReadAll fetch an item from
// the effect with request 0 to start and 1 to continue, while Upload sends one preset piece. Both
// directions use the same type numbers 0 to 3.
class Transfers : public CustomCommands {
  protected:
    Piece Read(uint32_t code, const Bytes& prefix, uint32_t request, uint32_t max,
               uint32_t offset) ZELM_REQUIRES_COMMAND_LOCK {
        // The effect is told of 12 + max bytes, a 12-byte head and the data. The 8 bytes beyond
        // that are a guard, and the first of them is checked after a successful read.
        Bytes reply(12 + max + 8, 0xAB);
        uint32_t replySize = 12 + max;
        Piece p{};
        p.result = Send(code, prefix + Pack(request, max, offset), &replySize, reply.data());
        if (p.result != 0) {
            // A refused read must not touch the reply; the first byte stands for the rest.
            EXPECT_EQ(reply[0], 0xAB);
            return p;
        }
        memcpy(&p.crc, reply.data(), 4);
        memcpy(&p.type, reply.data() + 4, 4);
        memcpy(&p.size, reply.data() + 8, 4);
        EXPECT_LE(p.size, max);
        // The returned size shrinks to what was really written. A last piece of 0 data bytes, for
        // instance, comes back as 12.
        EXPECT_EQ(replySize, 12 + p.size);
        p.data.assign(reply.begin() + 12, reply.begin() + 12 + static_cast<std::ptrdiff_t>(p.size));
        EXPECT_EQ(p.crc, Crc32(p.data.data(), p.data.size()));
        EXPECT_EQ(reply[12 + max], 0xAB);
        return p;
    }
    // Reads a whole item piece by piece; the pieces' types in order.
    Bytes ReadAll(uint32_t code, const Bytes& prefix, uint32_t max,
                  std::vector<uint32_t>* types) ZELM_REQUIRES_COMMAND_LOCK {
        Bytes all;
        // The offset of each following request is the number of bytes gathered so far. An 8-byte
        // item read with max 3 is asked for at offsets 0, 3 and 6 and arrives as 3, 3 and 2 bytes
        // with types 0, 1 and 2. The loop ends on type 2, type 3 or a failed read.
        Piece p = Read(code, prefix, 0, max, 0);
        for (;;) {
            EXPECT_EQ(p.result, 0);
            if (p.result != 0)
                break;
            types->push_back(p.type);
            all.insert(all.end(), p.data.begin(), p.data.end());
            if (p.type == 2 || p.type == 3)
                break;
            p = Read(code, prefix, 1, max, static_cast<uint32_t>(all.size()));
        }
        return all;
    }
    int32_t Upload(uint32_t type, const Bytes& data, bool user = false,
                   int crcDelta = 0) ZELM_REQUIRES_COMMAND_LOCK {
        // The header is four 32-bit words: type, CRC of this piece, size and the user flag. A
        // non-zero crcDelta spoils the CRC while the data stays good, which imitates a piece
        // damaged on its way.
        Bytes cmd = Pack(type, Crc32(data.data(), data.size()) + static_cast<uint32_t>(crcDelta),
                         static_cast<uint32_t>(data.size()), user ? 1u : 0u) +
                    data;
        uint32_t replySize = 4;
        int32_t status = 99;
        int32_t r = Send(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, cmd, &replySize, &status);
        // The result is reported twice, as the return value and as the status in the reply, and
        // the two have to agree.
        EXPECT_EQ(status, r);
        return r;
    }
};

TEST_F(Transfers, PiecesOfALinkLawRead) {
    zelmtest::CommandThreadScope commandThread;
    // The item: a message of no parameters (8 bytes).
    const Bytes item = GetParameterArrayMessageData(std::map<uint32_t, double>{}).Serialize();
    std::vector<uint32_t> types;
    // Exactly M bytes: a first piece of M, then a last piece of 0.
    EXPECT_EQ(ReadAll(SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, {}, 8, &types), item);
    EXPECT_EQ(types, (std::vector<uint32_t>{0, 2}));
    types.clear();
    // Shorter than M: the whole item at once.
    EXPECT_EQ(ReadAll(SL_CMD_ORVEXFX_REQUEST_LL_SOURCE_PARAMETER_ARRAY, {}, 9, &types),
              LinkLawSourceParameterArrayMessageData(std::map<uint32_t, double>{}).Serialize());
    EXPECT_EQ(types, (std::vector<uint32_t>{3}));
    types.clear();
    EXPECT_EQ(ReadAll(SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, {}, 3, &types), item);
    EXPECT_EQ(types, (std::vector<uint32_t>{0, 1, 2}));

    // Continuing without a start, or with an offset past the item.
    EXPECT_EQ(Read(SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, {}, 1, 8, 0).result, 22);
    EXPECT_EQ(Read(SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, {}, 0, 4, 0).type, 0u);
    EXPECT_EQ(Read(SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, {}, 1, 4, 9).result, -22);
    EXPECT_EQ(Read(SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, {}, 7, 4, 0).result, 22);
    // A chunk that is not the link-law chunk, then the link-law chunk.
    EXPECT_EQ(Read(SL_CMD_ORVEXFX_GET_LL_CHUNK, Pack(77u), 0, 4, 0).result, -22);
    // A law that drives parameter 11. The two lists are equally long and belong together by
    // position, so the master value 500 goes with the target value -3.
    CLinkLawEntry entry(0);
    entry.m_nTargetParamId = 11;
    entry.m_vMasterValues = {0, 500, 1000};
    entry.m_vTargetValues = {-10, -3, 0};
    CLinkLawEntrySerializer serializer;
    ASSERT_TRUE(serializer.Serialize({entry}));
    ASSERT_TRUE(m_set->SetChunk(
        ZAAC_LINKLAWS, Bytes(serializer.GetBuffer(), serializer.GetBuffer() + serializer.GetSize()),
        1, 2, 0));
    Bytes chunk;
    // Fetches the chunk by the helper's own route, so the transfer is compared with what the
    // effect finds for its active pair, not just with the bytes stored above.
    ASSERT_TRUE(m_effect->GetSoundModeHelper()->GetChunk(ZAAC_LINKLAWS, chunk));
    // With pieces of 8 bytes, a longer chunk has to start with type 0 and end with type 2. A
    // shorter one would come as a single type 3 and the checks below would not hold.
    ASSERT_GT(chunk.size(), 8u);
    types.clear();
    EXPECT_EQ(ReadAll(SL_CMD_ORVEXFX_GET_LL_CHUNK, Pack(ZAAC_LINKLAWS), 8, &types), chunk);
    EXPECT_EQ(types.front(), 0u);
    EXPECT_EQ(types.back(), 2u);
    // The master and target parameters with their values in the active preset.
    types.clear();
    // The same command gave an empty message at the start of the test. Now that a law exists, its
    // target id 11 must be listed. Only its presence is checked, not its value.
    Bytes message = ReadAll(SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, {}, 64, &types);
    GetParameterArrayMessageData parsed;
    ASSERT_TRUE(parsed.Parse(message.data(), message.size()));
    EXPECT_EQ(parsed.GetValues().count(11), 1u);
}

TEST_F(Transfers, UserPresetsComeBackInPieces) {
    zelmtest::CommandThreadScope commandThread;
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_PRESET_SET_PARAMETER, Pack(10u, 9.0, int16_t{1}, int16_t{2})), 0);
    std::vector<char> expected;
    // The expected bytes are made straight from the set before the download starts, so the
    // transfer is compared with an independent serialization.
    ASSERT_TRUE(PresetUtils::GetSerializedUserSectionFromPresetSet(m_set, expected));
    std::vector<uint32_t> types;
    Bytes all = ReadAll(SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER, {}, 16, &types);
    EXPECT_EQ(all, Bytes(expected.begin(), expected.end()));
    // At least three pieces are required so that the 16-byte reads pass through a middle piece as
    // well as a first and a last one.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), 0u);
    EXPECT_EQ(types.back(), 2u);
    // The download is over: continuing is refused.
    EXPECT_EQ(Read(SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER, {}, 1, 16, 0).result, -1);

    // What came back loads as user presets on a fresh set.
    m_effect->SetPresetSet(MakeStandardSet());
    // The fresh set has no user value, so the 9 read below can come only from this upload. The
    // user flag matters: a buffer with just a user section is refused when it is sent as system
    // presets.
    ASSERT_EQ(Upload(3, all, true), 0);
    uint8_t reply[12];
    uint32_t replySize = 12;
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_PRESET_GET_PARAMETER, Pack(10u, int16_t{1}, int16_t{2}, 0u, 0u),
                   &replySize, reply),
              0);
    double v = 0;
    memcpy(&v, reply + 4, 8);
    EXPECT_EQ(v, 9.0);
}

TEST_F(Transfers, PresetUploadLoadsOnceAfterTheLastPiece) {
    zelmtest::CommandThreadScope commandThread;
    // The buffer describes output mode 5, which the standard set does not have. The list of
    // supported output modes therefore shows whether the load has happened: {1, 2} before it and
    // {5} after it.
    const Bytes system = SystemBuffer({{5, 6, 0, 0, {{40, 4}}}});
    // Integer division leaves the remainder to the last piece. A buffer of 100 bytes would be cut
    // into 33, 33 and 34.
    const auto third = static_cast<std::ptrdiff_t>(system.size() / 3);
    const Bytes a(system.begin(), system.begin() + third);
    const Bytes b(system.begin() + third, system.begin() + 2 * third);
    const Bytes c(system.begin() + 2 * third, system.end());

    EXPECT_EQ(Upload(0, a), 0);
    EXPECT_EQ(Upload(1, b, false, 1), -1);  // a CRC mismatch drops only this piece
    // The same piece is sent again with its proper CRC. The assembly still holds piece a, so the
    // upload goes on without starting over.
    EXPECT_EQ(Upload(1, b), 0);
    EXPECT_EQ(m_set->GetSupportedOutputModes(), (std::set<uint32_t>{1, 2}));  // nothing yet
    EXPECT_EQ(Upload(2, c), 0);
    EXPECT_EQ(m_set->GetSupportedOutputModes(), (std::set<uint32_t>{5}));

    // The assembly was emptied: a last piece alone is not a preset buffer.
    EXPECT_EQ(Upload(2, c), -1);
    // A first piece always starts over.
    EXPECT_EQ(Upload(0, Bytes(a.begin(), a.begin() + 3)), 0);
    // This second first piece must throw away the 3 bytes sent just before. If they stayed in
    // front, the assembled buffer would not be a preset buffer and the final piece would fail.
    EXPECT_EQ(Upload(0, a), 0);
    EXPECT_EQ(Upload(1, b), 0);
    EXPECT_EQ(Upload(2, c), 0);
    EXPECT_EQ(Upload(4, c), -1);
}

// Adds a temporary folder that saving is allowed to write to, and helpers that build the path
// payloads. The tests check the result both through commands and by looking at the files.
class PresetFiles : public CustomCommands {
  protected:
    void SetUp() override {
        // The base SetUp comes first because it creates the effect. The effect keeps using m_ini,
        // so the folder added to it afterwards counts for the saves in the test body.
        CustomCommands::SetUp();
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path();
        // Saves write only in allowed folders: this one is added.
        m_ini.LoadFromString("[PresetFiles]\nSaveFolders=" + m_dir + "\n", false);
    }
    static Bytes Path(const std::string& p) {
        Bytes b(p.begin(), p.end());
        // The save commands expect the terminating zero within the payload; the size table above
        // has a path without one being refused.
        b.push_back(0);
        return b;
    }
    int32_t Load(const std::vector<std::string>& paths) ZELM_REQUIRES_COMMAND_LOCK {
        return Send(SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE,
                    CZACommandMultipleString(paths).ToBuffer());
    }
    zelmtest::TempDir m_tmp{"zelm_cmds"};
    std::string m_dir;
};

TEST_F(PresetFiles, SaveReplacesWholeAndLoadReadsOnlyRegularFiles) {
    zelmtest::CommandThreadScope commandThread;
    const std::string sys = m_dir + "/sys.zps", user = m_dir + "/user.zps";
    {
        const Bytes system = SystemBuffer();
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // file is complete before any command opens it.
        std::ofstream(sys, std::ios::binary)
            .write(reinterpret_cast<const char*>(system.data()),
                   static_cast<std::streamsize>(system.size()));
    }
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_PRESET_SET_PARAMETER, Pack(11u, 8.0, int16_t{1}, int16_t{2})), 0);
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_SAVE_USER_PRESET_TO_FILE, Path(user)), 0);
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE, Path(user)), 0);  // replaces it
    // The order matters: the first path gives the system presets and the second the user presets.
    // One path loads system presets alone, and three paths are refused.
    EXPECT_EQ(Load({sys, user}), 0);
    // A successful load leaves the device at this value, so the test also fixes what happens to an
    // earlier device choice.
    EXPECT_EQ(m_effect->GetDevice(), 0xFFFFFFFFu);
    uint8_t reply[12];
    uint32_t replySize = 12;
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_PRESET_GET_PARAMETER, Pack(11u, int16_t{1}, int16_t{2}, 0u, 0u),
                   &replySize, reply),
              0);
    double v = 0;
    memcpy(&v, reply + 4, 8);
    EXPECT_EQ(v, 8.0);
    EXPECT_EQ(Load({sys}), 0);
    EXPECT_EQ(Load({sys, user, user}), -1);

    // Not regular files: a FIFO is neither read nor written, a link is not
    // written through.
    const std::string fifo = m_dir + "/fifo", link = m_dir + "/link", target = m_dir + "/target";
    // Opening a FIFO in the ordinary blocking way waits for the other end, and nobody opens it
    // here. A command that tried to read or write it that way would hang the test instead of
    // failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Load({fifo}), -1);
    // A good system file in the first place does not help: one path that cannot be used makes the
    // whole command fail.
    EXPECT_EQ(Load({sys, fifo}), -1);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE, Path(fifo)), -1);
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SAVE_USER_PRESET_TO_FILE, Path(link)), -1);
    std::string kept;
    // Reads the link's target itself. Had the save followed the link, the word written above would
    // be gone.
    std::ifstream(target) >> kept;
    EXPECT_EQ(kept, "keep");
    // A folder that does not exist; and no temporary file is left behind.
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE, Path(m_dir + "/none/x.zps")), -1);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_dir))
        names.insert(e.path().filename().string());
    // The comparison is exact, so a temporary file left by any save above, successful or refused,
    // would appear as an extra name.
    EXPECT_EQ(names, (std::set<std::string>{"fifo", "link", "sys.zps", "target", "user.zps"}));
}

// Configuration text held in memory, in pieces. (No configuration file
// exists under the host root of these tests.)
TEST_F(CustomCommands, ConfigurationTextInPieces) {
    zelmtest::CommandThreadScope commandThread;
    // The source is decided once per process: the test needs one of its own,
    // as ctest gives it.
    ASSERT_TRUE(ConfFileLocator::Instance().IsMemory())
        << "a configuration source was chosen earlier in this process: run the test alone";
    // The stored text belongs to the process, not to the effect, so the test starts by removing
    // whatever is there.
    ConfFileLocator::ClearMemoryText();
    auto piece = [&](uint32_t type, const std::string& text,
                     int crcDelta = 0) ZELM_REQUIRES_COMMAND_LOCK {
        Bytes data(text.begin(), text.end());
        // The CRC covers the text of this piece alone. The types follow the preset upload: 0
        // starts, 1 continues, 2 ends and 3 carries everything at once.
        Bytes cmd =
            CZACommandConfigChunk(
                data, Crc32(data.data(), data.size()) + static_cast<uint32_t>(crcDelta), type)
                .ToBuffer();
        uint32_t replySize = 4;
        int32_t status = 99;
        int32_t r = Send(SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER, cmd, &replySize, &status);
        EXPECT_EQ(status, r);
        return r;
    };
    EXPECT_EQ(piece(0, "[Sec]\n"), 0);
    EXPECT_EQ(piece(1, "k=", 1), -1);  // dropped; the sender sends it again
    EXPECT_EQ(piece(1, "k="), 0);
    EXPECT_EQ(m_ini.GetValue("Sec", "k"), "");  // nothing reloaded yet
    // The last piece joins the text to "[Sec]", "k=v" and reloads the ini. The cut in the middle
    // of a line shows that pieces are joined as plain bytes and not parsed one at a time.
    EXPECT_EQ(piece(2, "v\n"), 0);
    EXPECT_EQ(m_ini.GetValue("Sec", "k"), "v");
    // A whole text replaces the stored one instead of being added to it, so k changes from v to w.
    EXPECT_EQ(piece(3, "[Sec]\nk=w\n"), 0);
    EXPECT_EQ(m_ini.GetValue("Sec", "k"), "w");
    EXPECT_EQ(piece(4, "x"), -1);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER, Bytes{11, 9, 0, 0, 0}), -1);

    // Text past the cap is dropped whole.
    const std::string big(ConfFileLocator::kMaxMemoryTextSize / 2 + 1, '#');
    EXPECT_EQ(piece(0, big), 0);
    EXPECT_EQ(piece(1, big), -1);
    EXPECT_EQ(ConfFileLocator::GetMemoryTextSize(), 0u);

    EXPECT_EQ(piece(3, "[Sec]\nk=z\n"), 0);
    uint32_t replySize = 4;
    int32_t status = 99;
    // Clearing also reloads the ini, which is why the value stored just before is gone without any
    // further command.
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_CLEAR_CONFIG_FROM_BUFFER, {}, &replySize, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(m_ini.GetValue("Sec", "k"), "");
}

// With a configuration file, stored text is refused and nothing changes. The
// source is decided once per process: this runs in a fork, which sees a
// fresh source when this test has its process to itself (as under ctest).
// (A fork, not a new program: cross builds run under an emulator that
// cannot start another program.)
TEST(CustomCommandsConfigFile, TextIsRefusedWhileAFileIsInUse) {
    // The "fast" style runs the statement in a plain fork, without starting the test program
    // again.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The return value becomes the exit code of the child. It is 2 when the file tree cannot be
    // made, 3 when the source was already chosen, and otherwise the number of checks that failed,
    // so 0 means that all of them held.
    auto body = [] {
        zelmtest::CommandThreadScope commandThread;
        zelmtest::TempDir root("zelm_root");
        if (!root.Ok() || !root.Write("/vendor/etc/zelm_conf.ini", "[Sec]\nk=file\n"))
            return 2;
        // The root must be set before anything asks the locator for its source, as that choice is
        // made once. The file written above is then found as the vendor configuration.
        zplatform::SetHostRoot(root.Path());
        CIniFile ini;
        effect_descriptor_t descriptor{};
        ZelmAudioEffect effect(&descriptor, 0, 13, &ini, nullptr);
        if (ConfFileLocator::Instance().GetSource() != ConfFileLocator::kSourceVendor) {
            std::fprintf(stderr,
                         "the configuration source was chosen earlier: run the test alone\n");
            return 3;
        }
        ConfFileLocator::Instance().Load(ini);
        // Remembered so that the refused upload can be shown to leave the stored text at its
        // former size, whatever that was.
        const size_t stored = ConfFileLocator::GetMemoryTextSize();
        Bytes data{'[', 'S', ']'};
        Bytes cmd = CZACommandConfigChunk(data, Crc32(data.data(), data.size()), 3).ToBuffer();
        uint32_t replySize = 4;
        int32_t status = 99;
        int fails = 0;
        // Each comparison yields 1 when the outcome is not the wanted one, and the sum counts
        // them. Plain arithmetic is used because the exit code is how the child reports to the
        // parent.
        fails += effect.Command(nullptr, SL_CMD_ORVEXFX_SET_CONFIG_FROM_BUFFER,
                                static_cast<uint32_t>(cmd.size()), cmd.data(), &replySize,
                                &status) != -1;
        fails += effect.Command(nullptr, SL_CMD_ORVEXFX_CLEAR_CONFIG_FROM_BUFFER, 0, nullptr,
                                &replySize, &status) != -1;
        fails += status != -1;
        fails += ConfFileLocator::GetMemoryTextSize() != stored;
        fails += ini.GetValue("Sec", "k") != "file";
        zplatform::SetHostRoot("");
        return fails;
    };
    // The body is a separate lambda so that its local objects are destroyed when it returns; exit
    // does not unwind the stack of the function that calls it.
    EXPECT_EXIT(exit(body()), ::testing::ExitedWithCode(0), "");
}

// ---- Loads that fail, loads that succeed, saves, modes ----

// The user side of a copy of the standard set with parameter 10 of (1, 2)
// set to `value`: a user preset file.
Bytes UserBuffer(double value) {
    // Works on a set of its own, so building the buffer does not change the set that the effect
    // under test uses.
    auto set = MakeStandardSet();
    EXPECT_TRUE(set->SetParameter(10, value, 1, 2, 0, false));
    std::vector<char> out;
    EXPECT_TRUE(PresetUtils::GetSerializedUserSectionFromPresetSet(set, out));
    return Bytes(out.begin(), out.end());
}

TEST_F(Transfers, ALoadWithoutSystemPresetsChangesNothing) {
    zelmtest::CommandThreadScope commandThread;
    // The first of two bad system buffers. Raising the length at offset 8 by one makes the section
    // claim a byte more than the buffer has. The other one is well formed but has no presets in
    // it.
    Bytes pastItsEnd = SystemBuffer({{5, 6, 0, 0, {{40, 4}}}});
    pastItsEnd[8] =
        static_cast<uint8_t>(pastItsEnd[8] + 1);  // the section's length runs past the end
    const Bytes noPresets = ZpsBuilder().Section(4, {0, 0}).Done();
    // Tag 1 is switched on first so that there is state to lose: each failed load below must keep
    // it, the output modes and the loaded flag.
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_SET_TAG_EX, Pack(0u, 1u, int16_t{1}, int16_t{2})), 0);
    Pushes();
    for (const Bytes& buffer : {UserBuffer(7), pastItsEnd, noPresets}) {
        EXPECT_EQ(Upload(3, buffer, false), -1);
        // The same buffer sent in pieces. The first piece is accepted because its content is not
        // looked at yet; the empty last piece then triggers the load, and that is where the
        // failure appears.
        EXPECT_EQ(Upload(0, buffer, false), 0);
        EXPECT_EQ(Upload(2, {}, false), -1);
        EXPECT_TRUE(m_set->IsPresetsLoaded());
        EXPECT_EQ(m_set->GetSupportedOutputModes(), (std::set<uint32_t>{1, 2}));
        EXPECT_EQ(m_set->GetEnabledSubtypeMasks(1, 2), 1u);
        EXPECT_TRUE(Pushes().empty());
    }
    EXPECT_EQ(PresetValue(10, 1, 2), 2.0);  // the base and tag 0x1 of the standard set
}

TEST_F(Transfers, AUserUploadKeepsTheSystemPresetsAndPushesOnceWithItsValues) {
    zelmtest::CommandThreadScope commandThread;
    // Empties the log so that the single push expected below is the one caused by the upload.
    Pushes();
    ASSERT_EQ(Upload(3, UserBuffer(7), true), 0);
    EXPECT_EQ(m_set->GetSupportedOutputModes(), (std::set<uint32_t>{1, 2}));
    const std::vector<std::string> pushes = Pushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_NE(pushes[0].find("10:7;"), std::string::npos) << pushes[0];
}

TEST_F(Transfers, PiecesOfZeroBytesAreRefused) {
    zelmtest::CommandThreadScope commandThread;
    // With a piece size of 0 the offset would not advance and a reader would ask forever. The two
    // commands refuse it with different codes, -1 and -22, and a size of 1 is the smallest that
    // works.
    EXPECT_EQ(Read(SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER, {}, 0, 0, 0).result, -1);
    EXPECT_EQ(Read(SL_CMD_ORVEXFX_GET_LL_PARAMETER_ARRAY, {}, 0, 0, 0).result, -22);
    EXPECT_EQ(Read(SL_CMD_ORVEXFX_SAVE_PRESET_TO_BUFFER, {}, 0, 1, 0).result, 0);
}

TEST_F(CustomCommands, UploadsShareOneCapAndEveryLoadPathHasIt) {
    zelmtest::CommandThreadScope commandThread;
    // A good preset buffer padded to `total` bytes with a section the reader skips.
    auto padded = [](size_t total) ZELM_REQUIRES_COMMAND_LOCK {
        std::vector<uint8_t> bytes = SystemBuffer({{5, 6, 0, 0, {{40, 4}}}});
        // The 4 bytes of the length field are not part of the length. With 100 bytes so far and a
        // total of 1000, the field holds 896: the section's type byte and 895 zeros. The total
        // size at offset 4 is patched at the end, since it has to match the padded buffer.
        AppendLE(bytes, static_cast<uint32_t>(total - bytes.size() - 4));
        AppendLE(bytes, uint8_t{9});
        bytes.resize(total, 0);
        PatchLE(bytes, 4, static_cast<uint32_t>(total));
        return bytes;
    };
    // Goes straight to the load method, without the piece commands, to show that the limit applies
    // there too. One byte over is refused and changes nothing, while exactly the limit loads.
    EXPECT_EQ(m_effect->LoadPresetsFromBuffer(padded(PresetBytes::kMaxLoadBytes + 1), false), -1);
    EXPECT_EQ(m_set->GetSupportedOutputModes(), (std::set<uint32_t>{1, 2}));
    EXPECT_EQ(m_effect->LoadPresetsFromBuffer(padded(PresetBytes::kMaxLoadBytes), false), 0);
    EXPECT_EQ(m_set->GetSupportedOutputModes(), (std::set<uint32_t>{5}));
    const std::vector<uint8_t> whole(PresetBytes::kProcessCap, 0);
    // Held assemblies of all effects count together.
    PresetBytes held;
    // A second holder, outside the effect, takes all but 16 bytes of the process-wide allowance.
    // The 32-byte first piece below then does not fit. The same command passes once the holder is
    // cleared, so the refusal came from the shared count and not from the piece.
    ASSERT_TRUE(held.Append(whole.data(), PresetBytes::kProcessCap - 16));
    const Bytes piece(32, 0);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER,
                   Pack(0u, Crc32(piece.data(), piece.size()), 32u, 0u) + piece),
              -1);
    held.Clear();
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER,
                   Pack(0u, Crc32(piece.data(), piece.size()), 32u, 0u) + piece),
              0);
}

// A piece that cannot fit is refused on its header alone: none of its bytes
// are read (here they are not even readable), so refusing costs nothing.
TEST_F(Transfers, UploadSizesAreCheckedBeforeAnyByteIsRead) {
    zelmtest::CommandThreadScope commandThread;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t span = page + PresetBytes::kMaxLoadBytes + page;
    // The whole range is mapped without access, and then just the first page is opened. The header
    // is copied to the end of that page, so the payload it announces begins on the first
    // unreadable byte. Reading any of it, even for the CRC, would end the test with a fault.
    void* region = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    ASSERT_EQ(mprotect(region, page, PROT_READ | PROT_WRITE), 0);
    uint8_t* data = static_cast<uint8_t*>(region) + page;  // nothing from here on is readable
    auto send = [&](uint32_t type, uint32_t size) ZELM_REQUIRES_COMMAND_LOCK {
        // The CRC is simply 0. It does not need to match, because the size has to be refused
        // before a CRC could be computed.
        const Bytes header = Pack(type, 0u, size, 0u);
        std::memcpy(data - header.size(), header.data(), header.size());
        uint32_t replySize = 4;
        int32_t status = 99;
        const int32_t r = m_effect->Command(nullptr, SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER,
                                            static_cast<uint32_t>(header.size() + size),
                                            data - header.size(), &replySize, &status);
        EXPECT_EQ(status, r);
        return r;
    };
    const uint32_t max = static_cast<uint32_t>(PresetBytes::kMaxLoadBytes);
    EXPECT_EQ(send(3, max + 1), -1);
    EXPECT_EQ(send(0, max + 1), -1);
    // Onto an assembly of 16 bytes, a piece of the cap less 15 is one too many.
    const Bytes first(16, 1);
    ASSERT_EQ(Upload(0, first), 0);
    // 16 bytes held plus max - 15 makes max + 1, one byte past the limit for a single load.
    EXPECT_EQ(send(1, max - 15), -1);
    // The assembly was dropped: a last piece now finds nothing to load.
    EXPECT_EQ(Upload(2, Bytes(1, 0)), -1);
    // What the process already holds leaves no room for a whole upload either.
    PresetBytes held;
    const Bytes some(1024, 0);
    ASSERT_TRUE(held.Append(some.data(), some.size()));
    EXPECT_EQ(send(3, max), -1);
    // Just the bytes of the local holder are still counted. The refused uploads and the dropped
    // assembly must have given back all they had taken.
    EXPECT_EQ(PresetBytes::HeldInProcess(), some.size());
    munmap(region, span);
}

TEST_F(CustomCommands, ParameterIdsAUserFileCannotHoldAreRefused) {
    zelmtest::CommandThreadScope commandThread;
    int32_t status = 0;
    uint32_t replySize = 4;
    zplatform::StartLogCapture();
    // 0x10000 is the first id that does not fit in 16 bits, and 0xFFFF at the end of this test is
    // the last that does. The single write returns 0 and reports the failure in its status, while
    // the array write below returns -1 itself.
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_PRESET_SET_PARAMETER, Pack(0x10000u, 0.5, int16_t{1}, int16_t{2}),
                   &replySize, &status),
              0);  // the answer is in the status
    EXPECT_EQ(status, -1);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_PRESET_SET_PARAMETERS_ARRAY,
                   CZACommandPresetSetParametersArray(1, 2, 0, {10, 0x10000}, {0.25, 0.5}, false)
                       .ToBuffer()),
              -1);
    const auto lines = zplatform::StopLogCapture();
    size_t errors = 0;
    // Counts lines of error priority or higher, leaving out those that end in a comma and a space,
    // which are the location lines. The size test comes first because compare would throw on a
    // start position past the end of a shorter text.
    for (const auto& l : lines)
        errors += l.priority >= ANDROID_LOG_ERROR &&
                  (l.text.size() < 2 || l.text.compare(l.text.size() - 2, 2, ", ") != 0);
    EXPECT_EQ(errors, 2u);  // one error each (after its location line)
    EXPECT_FALSE(m_set->GetUserPreset(1, 2, 0)->HasParameter(0x10000));
    // The refused array also held the valid id 10 with 0.25. That value must not be stored either:
    // an array is taken whole or not at all.
    EXPECT_NE(m_set->GetUserPreset(1, 2, 0)->GetParameters()[10], 0.25);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_PRESET_SET_PARAMETER, Pack(0xFFFFu, 0.5, int16_t{1}, int16_t{2})),
              0);
}

TEST_F(CustomCommands, ARefusedPairIsRefusedAgainAndReadsStayOnTheActivePair) {
    zelmtest::CommandThreadScope commandThread;
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_SET_TAG_EX, Pack(0u, 1u, int16_t{1}, int16_t{2})), 0);
    Pushes();
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_OM, Pack(uint16_t{9})), -1);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_OM, Pack(uint16_t{9})), -1);  // asked again: tried again
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_SOUNDMODE, Pack(int16_t{9})), -1);
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_SOUNDMODE, Pack(int16_t{9})), -1);
    EXPECT_TRUE(Pushes().empty());
    uint32_t tag = 0, replySize = 4;
    // Reading with -1, -1 gives the tag of the active pair. The answer 1, set above for (1, 2),
    // shows that the refused modes did not become the pair that reads use.
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_GET_TAG, Pack(int16_t{-1}, int16_t{-1}), &replySize, &tag), 0);
    EXPECT_EQ(tag, 1u);
    EXPECT_EQ(m_effect->GetSoundModeHelper()->GetActiveOutputMode(), 1);
    EXPECT_EQ(m_effect->GetSoundModeHelper()->GetActiveSoundMode(), 2);
    // The requests stay stored: sound mode 2 with output mode 9 still has no
    // presets; output mode 2 then selects (2, 2).
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_SOUNDMODE, Pack(int16_t{2})), -1);
    // This succeeds because the sound mode request stored last is 2. Had the refused 9 still been
    // stored, the pair would be (2, 9) and would be refused too.
    EXPECT_EQ(Send(SL_CMD_ORVEXFX_SET_OM, Pack(uint16_t{2})), 0);
    EXPECT_EQ(m_effect->GetSoundModeHelper()->GetActiveOutputMode(), 2);
    EXPECT_EQ(m_effect->GetSoundModeHelper()->GetActiveSoundMode(), 2);
}

TEST_F(PresetFiles, ALoadIsAppliedOnceByEveryEffectSharingTheSet) {
    zelmtest::CommandThreadScope commandThread;
    const std::string sys = m_dir + "/sys.zps", empty = m_dir + "/empty.zps";
    auto write = [](const std::string& path, const Bytes& bytes) ZELM_REQUIRES_COMMAND_LOCK {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    write(sys, SystemBuffer());
    write(empty, ZpsBuilder().Section(4, {0, 0}).Done());
    effect_descriptor_t descriptor{};
    // A second effect on the same engine manager and, a few lines below, the same preset set. It
    // activates (2, 2) while the fixture's effect stays on (1, 2), so the pushes of the two can be
    // told apart.
    ZelmAudioEffect other(&descriptor, 0, 14, &m_ini, &m_manager);
    effect_config_t c{};
    c.inputCfg.format = c.outputCfg.format = AUDIO_FORMAT_PCM_16_BIT;
    c.inputCfg.channels = c.outputCfg.channels = 0x3;
    c.inputCfg.samplingRate = c.outputCfg.samplingRate = 48000;
    ASSERT_EQ(other.Config(&c), 0);
    other.SetPresetSet(m_set);
    ASSERT_EQ(other.SetActive(2, 2, false), 0);
    Pushes();
    // A file without presets fails before either effect applies anything, so the log stays empty
    // and the set keeps its modes.
    EXPECT_EQ(Load({empty}), -1);
    EXPECT_TRUE(Pushes().empty());
    EXPECT_EQ(m_set->GetSupportedOutputModes(), (std::set<uint32_t>{1, 2}));
    EXPECT_EQ(Load({sys}), 0);
    const std::vector<std::string> pushes = Pushes();
    ASSERT_EQ(pushes.size(), 2u);  // one whole set for each effect
    // Two pushes alone could also come from one effect applying the load twice. As the two active
    // pairs hold different values, different texts show that each effect pushed its own.
    EXPECT_NE(pushes[0], pushes[1]);
}

TEST_F(PresetFiles, SavesStayInsideTheAllowedFoldersAndReplaceOnlyPresetFiles) {
    zelmtest::CommandThreadScope commandThread;
    const std::string sys = m_dir + "/sys.zps";
    {
        const Bytes system = SystemBuffer();
        std::ofstream(sys, std::ios::binary)
            .write(reinterpret_cast<const char*>(system.data()),
                   static_cast<std::streamsize>(system.size()));
    }
    // Loading makes this file the source of the current system presets. That is the reason why
    // saving over it is refused in the table below.
    ASSERT_EQ(Load({sys}), 0);
    ASSERT_EQ(mkdir((m_dir + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink((m_dir + "/sub").c_str(), (m_dir + "/via").c_str()), 0);
    std::ofstream(m_dir + "/text") << "not presets";
    ASSERT_EQ(Send(SL_CMD_ORVEXFX_SAVE_USER_PRESET_TO_FILE, Path(m_dir + "/sub/user.zps")), 0);
    // A hard link gives the saved file a second name, so the preset file is refused as a target
    // although its content is of the right kind.
    ASSERT_EQ(link((m_dir + "/sub/user.zps").c_str(), (m_dir + "/hard.zps").c_str()), 0);
    zelmtest::TempDir outside{"zelm_outside"};
    // Each path is tried with both save commands, so new.zps is created by the first and replaced
    // by the other three saves. The path with "/./" leads to that same file and is still refused:
    // the form of the path counts, not just where it ends.
    struct Case {
        std::string path;
        int32_t result;
    } cases[] = {
        {m_dir + "/new.zps", 0},
        {m_dir + "/new.zps", 0},  // now a preset file of ours
        {m_dir + "/sub/../sys.zps", -1},
        {m_dir + "/./new.zps", -1},
        {m_dir + "/via/user.zps", -1},  // a link on the way
        {m_dir + "/text", -1},          // not a preset file
        {sys, -1},                      // the system presets came from it
        {m_dir + "/hard.zps", -1},      // two links
        {outside.Path() + "/x.zps", -1},
        {"relative.zps", -1},
        {m_dir, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (uint32_t code :
             {SL_CMD_ORVEXFX_SAVE_PRESETS_TO_FILE, SL_CMD_ORVEXFX_SAVE_USER_PRESET_TO_FILE}) {
            // The capture surrounds a single command, so the count below belongs to that command
            // alone. A refused save must write exactly one line that contains "refused".
            zplatform::StartLogCapture();
            EXPECT_EQ(Send(code, Path(c.path)), c.result);
            const auto lines = zplatform::StopLogCapture();
            if (c.result != 0) {
                size_t refusals = 0;
                for (const auto& l : lines)
                    refusals += l.text.find("refused") != std::string::npos;
                EXPECT_EQ(refusals, 1u);
            }
        }
    }
    // The system file was the target of refused saves. Loading it again shows that its content is
    // still a usable system preset file.
    EXPECT_EQ(Load({sys}), 0);  // still the file it was
    std::string text;
    std::getline(std::ifstream(m_dir + "/text"), text);
    EXPECT_EQ(text, "not presets");
}

}  // namespace
}  // namespace OrvexFX
