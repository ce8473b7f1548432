// Custom command codes of the effect interface, what the command table says
// about each, and the display names used in the debug lines of the manager
// and the effects. The codes and their routing come from ZelmCommandTable.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Shared/ZelmCommandTable.h"

namespace OrvexFX {

enum ZelmCommandCode : uint32_t {
#define ZELM_COMMAND_ENUM(value, NAME, ...) NAME = value,
    ZELM_COMMAND_TABLE(ZELM_COMMAND_ENUM)
#undef ZELM_COMMAND_ENUM
};

// How a custom code is answered (the route column of the table).
enum class CommandRoute : uint8_t {
    Answer,      // by the handler of the effect the command was sent to
    LatestUsed,  // by the handler of the effect that last processed audio
    Zero,        // 0 by design, reply untouched
};

// The effect types, one handler column each.
enum CommandColumn : uint8_t {
    kColumnMain,
    kColumnVoice,
    kColumnVoiceProxy,
    kColumnStreamType,
    kCommandColumnCount,
};

// What a cell of a handler column holds.
enum class CommandCell : uint8_t {
    None,     // -1, with one warning per code and process: no handler on this type
    Handler,  // a handler of the effect answers
    Ack,      // a status reply 0 and 0: the effect has no use for the code
};

struct CommandInfo {
    uint32_t code;
    const char* symbol;  // the enum name
    bool named;          // false: shown as UNKNOWN(0x...)
    CommandRoute route;
    bool layerActs;                          // the main handler layer acts on it too
    CommandCell cells[kCommandColumnCount];  // how each effect type answers
};

// Every row of the table, in increasing code order.
constexpr size_t kCustomCommandCount = 0
#define ZELM_COMMAND_COUNT(...) +1
    ZELM_COMMAND_TABLE(ZELM_COMMAND_COUNT)
#undef ZELM_COMMAND_COUNT
    ;
const CommandInfo* CustomCommands();
// The row of a custom code, or null for a code outside the table.
const CommandInfo* FindCommand(uint32_t code);
// Row index of a code in the table; kCustomCommandCount when absent.
size_t CommandIndex(uint32_t code);
// The manager sends these to the effect that last processed audio.
bool UsesLatestUsedEffect(uint32_t code);

// The per-code facts of ZELM_COMMAND_FACTS; a code it does not list has
// none (Keep, no load, logged).
enum class SlaveReplay : uint8_t {
    Keep,    // a slave does nothing with it
    Replay,  // a slave runs it again, into a scratch reply
    Own,     // a slave's own handler reads the master's reply
};
struct CommandFacts {
    uint32_t code;
    SlaveReplay replay;
    bool presetLoad;  // the command loads presets
    bool quiet;       // no command line is logged for it
};
CommandFacts FindCommandFacts(uint32_t code);
inline bool IsPresetLoadCommand(uint32_t code) {
    return FindCommandFacts(code).presetLoad;
}
inline bool IsQuietCommand(uint32_t code) {
    return FindCommandFacts(code).quiet;
}

// "NAME(0xcode)"; "UNKNOWN(0xcode)" for codes without a name.
std::string GetCommandName(uint32_t code);
// The display name alone ("EFFECT_CMD_INIT"); null for codes without one.
const char* FindCommandName(uint32_t code);

}  // namespace OrvexFX
