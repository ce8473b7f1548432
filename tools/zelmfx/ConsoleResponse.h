// zelmfx console: the frequency response of the state the console knows,
// computed here with the library and the reference engine by zelmfx
// response (a child process per run, so that no run inherits another's
// state): the preset file given to the console, the modes it set, and every
// value read back from the server written into the pair in use. It is the
// reference engine's response, not the device's. Runs are coalesced: a
// change while one runs asks for one more run after it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "ConsoleEvents.h"

namespace zelmfx {

class ConsoleResponse {
  public:
    struct State {
        int32_t outputMode = -1, soundMode = -1;  // -1: the library's own choice
        std::map<uint32_t, double> values;
    };

    ConsoleResponse(std::string program, std::string library, std::string presets,
                    ConsoleEvents& events);
    ~ConsoleResponse();
    ConsoleResponse(const ConsoleResponse&) = delete;
    ConsoleResponse& operator=(const ConsoleResponse&) = delete;

    void Start();
    void Stop();
    // A run for this state, after the one running (if any).
    void Request(const State& state);

    // The arguments of zelmfx response for a state (for tests).
    static std::string StateText(const State& state);

  private:
    void Run();
    void Measure(const State& state);

    const std::string m_strProgram, m_strLibrary, m_strPresets;
    ConsoleEvents& m_events;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    State m_pending;
    bool m_bPending = false;
    bool m_bStop = false;
    uint64_t m_nRuns = 0;
    std::thread m_thread;
};

}  // namespace zelmfx
