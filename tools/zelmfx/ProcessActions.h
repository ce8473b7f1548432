// The commands zelmfx process sends besides the framework's own: preset
// loads, parameter values, tags, modes, before the stream starts or in the
// middle of it (--at), so that a session of a phone can be replayed.
#pragma once

#include <hardware/audio_effect.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "EffectLibrary.h"

namespace zelmfx {

class ProcessActions {
  public:
    // Reports one command: its label and what came back.
    using Report = std::function<void(const std::string& label, const CommandResult& result)>;

    // A setup command, sent before ENABLE in the order added: key is
    // "set", "tag-enable", "sound-mode" or "output-mode" (the options without
    // their dashes). Returns what is wrong with the value, empty when none.
    std::string AddSetup(const std::string& key, const std::string& value);
    // --at WHEN:COMMAND, WHEN a block number or seconds ending in "s".
    std::string AddTimed(const std::string& value);

    // Sent once after the routing commands and the preset files, before
    // ENABLE: meter following, then the setup options in the order given.
    void SendSetup(effect_handle_t h, const Report& report) const;
    // Turns times into block numbers for this stream.
    void Schedule(uint32_t rate, size_t blockFrames);
    // Sends, in the order given, every --at command due before `block`
    // (0-based) that has not been sent.
    void SendDue(effect_handle_t h, long long block, const Report& report);
    // Commands whose time lies past the last block, said once at the end.
    void ReportUnsent(long long blocks) const;

    // One COMMAND of --at (KEY=VALUE), sent now; false when it cannot be
    // read (nothing is sent).
    static bool SendCommand(effect_handle_t h, const std::string& text, const Report& report);

  private:
    struct Action {
        uint32_t code = 0;
        std::string label;
        std::vector<std::vector<uint8_t>> payloads;  // one command each
    };
    struct Timed {
        std::string when;  // as given, for the report
        double seconds = -1.0;
        long long block = -1;
        Action action;
        bool sent = false;
    };

    // Parses "KEY=VALUE" of --at into an action.
    static bool ParseAction(const std::string& text, Action& action);
    static bool ParseActionFor(const std::string& key, const std::string& value, Action& action);
    static void Send(effect_handle_t h, const Action& action, const std::string& prefix,
                     const Report& report);

    std::vector<Action> m_vSetup;
    std::vector<Timed> m_vTimed;
};

}  // namespace zelmfx
