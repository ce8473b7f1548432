#include "Shared/ZelmCommands.h"

#include <stdio.h>

#include <algorithm>
#include <iterator>

namespace OrvexFX {
namespace {

struct CommandName {
    uint32_t code;
    const char* name;
};

// The platform's standard codes, sorted; the custom ones are the table's.
const CommandName kStandardNames[] = {
    {0, "EFFECT_CMD_INIT"},
    {1, "EFFECT_CMD_SET_CONFIG"},
    {2, "EFFECT_CMD_RESET"},
    {3, "EFFECT_CMD_ENABLE"},
    {4, "EFFECT_CMD_DISABLE"},
    {5, "EFFECT_CMD_SET_PARAM"},
    {6, "EFFECT_CMD_SET_PARAM_DEFERRED"},
    {7, "EFFECT_CMD_SET_PARAM_COMMIT"},
    {8, "EFFECT_CMD_GET_PARAM"},
    {9, "EFFECT_CMD_SET_DEVICE"},
    {10, "EFFECT_CMD_SET_VOLUME"},
    {11, "EFFECT_CMD_SET_AUDIO_MODE"},
    {12, "EFFECT_CMD_SET_CONFIG_REVERSE"},
    {13, "EFFECT_CMD_SET_INPUT_DEVICE"},
    {14, "EFFECT_CMD_GET_CONFIG"},
    {15, "EFFECT_CMD_GET_CONFIG_REVERSE"},
    {16, "EFFECT_CMD_GET_FEATURE_SUPPORTED_CONFIGS"},
    {17, "EFFECT_CMD_GET_FEATURE_CONFIG"},
    {18, "EFFECT_CMD_SET_FEATURE_CONFIG"},
    {19, "EFFECT_CMD_SET_AUDIO_SOURCE"},
};

// The label column of a row is pasted onto kNamed_, so a word other than Named or Unnamed there
// does not compile.
constexpr bool kNamed_Named = true;
constexpr bool kNamed_Unnamed = false;

// These give the words of the table their meaning for this expansion: the member argument is
// dropped and just the kind of answer stays. NONE becomes {}, which is CommandCell::None only
// while None is the enumerator with value 0.
#define E(member) CommandCell::Handler
#define E_TRUE(member) CommandCell::Handler
#define E_FALSE(member) CommandCell::Handler
#define ACK CommandCell::Ack
#define L(member) true
#define NONE \
    {}
#define ZELM_COMMAND_ROW(value, NAME, label, route, layer, main, voice, proxy, stream) \
    {value, #NAME, kNamed_##label, CommandRoute::route, layer, {main, voice, proxy, stream}},
constexpr CommandInfo kCommands[] = {ZELM_COMMAND_TABLE(ZELM_COMMAND_ROW)};
#undef ZELM_COMMAND_ROW
#undef NONE
#undef L
#undef ACK
#undef E_FALSE
#undef E_TRUE
#undef E

static_assert(std::size(kCommands) == kCustomCommandCount, "one row per code");

// Runs in the compiler, so a bad row stops the build. The order must be strictly increasing: a
// duplicate code fails as well.
constexpr bool RowsAreConsistent() {
    for (size_t i = 0; i < kCustomCommandCount; ++i) {
        const CommandInfo& row = kCommands[i];
        // Sorted, for the lookup.
        if (i != 0 && kCommands[i - 1].code >= row.code)
            return false;
        // Only rows an effect answers name effect handlers.
        const bool answered =
            row.route == CommandRoute::Answer || row.route == CommandRoute::LatestUsed;
        for (CommandCell cell : row.cells) {
            if (cell == CommandCell::Handler && !answered)
                return false;
        }
    }
    return true;
}
static_assert(RowsAreConsistent(), "command table rows out of order or inconsistent");

constexpr SlaveReplay kFact_Keep = SlaveReplay::Keep;
constexpr SlaveReplay kFact_Replay = SlaveReplay::Replay;
#define kFact_S(member) SlaveReplay::Own
constexpr bool kFact_Load = true;
constexpr bool kFact_NoLoad = false;
constexpr bool kFact_Quiet = true;
constexpr bool kFact_Logged = false;
#define ZELM_FACTS_ROW(code, replay, load, log) {code, kFact_##replay, kFact_##load, kFact_##log},
constexpr CommandFacts kFacts[] = {ZELM_COMMAND_FACTS(ZELM_FACTS_ROW)};
#undef ZELM_FACTS_ROW
#undef kFact_S

constexpr bool FactsAreSortedAndInTheTable() {
    for (size_t i = 0; i < std::size(kFacts); ++i) {
        if (i != 0 && kFacts[i - 1].code >= kFacts[i].code)
            return false;
        bool found = false;
        for (const CommandInfo& row : kCommands)
            found = found || row.code == kFacts[i].code;
        if (!found)
            return false;
    }
    return true;
}
static_assert(FactsAreSortedAndInTheTable(), "command facts out of order or for unknown codes");

// The facts by row of the table: a command's facts are one index away.
struct FactsByRow {
    CommandFacts row[kCustomCommandCount];
};
constexpr FactsByRow MakeFactsByRow() {
    FactsByRow out{};
    for (size_t i = 0; i < kCustomCommandCount; ++i) {
        out.row[i] = CommandFacts{kCommands[i].code, SlaveReplay::Keep, false, false};
        for (const CommandFacts& f : kFacts) {
            if (f.code == kCommands[i].code)
                out.row[i] = f;
        }
    }
    return out;
}
constexpr FactsByRow kFactsByRow = MakeFactsByRow();

}  // namespace

CommandFacts FindCommandFacts(uint32_t code) {
    const size_t index = CommandIndex(code);
    if (index < kCustomCommandCount)
        return kFactsByRow.row[index];
    return CommandFacts{code, SlaveReplay::Keep, false, false};
}

const CommandInfo* CustomCommands() {
    return kCommands;
}

size_t CommandIndex(uint32_t code) {
    // The codes are runs of consecutive values, the longest from the first
    // code on: a code of that run is at its offset, the rest are searched.
    const uint32_t offset = code - kCommands[0].code;
    if (offset < kCustomCommandCount && kCommands[offset].code == code)
        return offset;
    if (code < kCommands[0].code)
        return kCustomCommandCount;
    auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), code,
                               [](const CommandInfo& e, uint32_t c) { return e.code < c; });
    if (it == std::end(kCommands) || it->code != code)
        return kCustomCommandCount;
    return static_cast<size_t>(it - std::begin(kCommands));
}

const CommandInfo* FindCommand(uint32_t code) {
    const size_t index = CommandIndex(code);
    return index < kCustomCommandCount ? &kCommands[index] : nullptr;
}

bool UsesLatestUsedEffect(uint32_t code) {
    const CommandInfo* row = FindCommand(code);
    return row != nullptr && row->route == CommandRoute::LatestUsed;
}

// A custom row without a name gives null at once and the standard list is not tried.
const char* FindCommandName(uint32_t code) {
    if (const CommandInfo* row = FindCommand(code))
        return row->named ? row->symbol : nullptr;
    auto it = std::lower_bound(std::begin(kStandardNames), std::end(kStandardNames), code,
                               [](const CommandName& e, uint32_t c) { return e.code < c; });
    return it != std::end(kStandardNames) && it->code == code ? it->name : nullptr;
}

// A name too long for the buffer is cut by snprintf, never overrun. A standard code such as 5, if
// no custom row has it, gives "EFFECT_CMD_SET_PARAM(0x5)".
std::string GetCommandName(uint32_t code) {
    const char* name = FindCommandName(code);
    char text[96];
    snprintf(text, sizeof(text), "%s(0x%x)", name != nullptr ? name : "UNKNOWN", code);
    return text;
}

}  // namespace OrvexFX
