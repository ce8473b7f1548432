// zelmfx process --tune PORT: the library's own TCP tuning server runs while
// the file plays at the pace of a real device, so a tuner (zelmfx tune) can
// change the effect live. The server is started as on a device, by the
// configuration ("TCPIP_ENABLE" of section "TCPIP"), with the port a key of
// that section so that a host run can take a free one.
//
// Around each block the tool reads the effect's state through its own
// commands (modes, tag and the values of the watched parameters). Commands
// are serialised with the tuning executor's, so a state that differs from
// the one before the last block was applied before this block: that block
// is the first processed after the change, and its index is logged.
#pragma once

#include <hardware/audio_effect.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelmfx {

class ProcessTune {
  public:
    // The configuration keys that start the server on port.
    static std::string Configuration(long long port);
    // Waits (up to a few seconds) until the server takes connections on
    // loopback; false with a message when it does not.
    static bool WaitForServer(long long port);

    // Picks the watched parameters (the reference engine's and extra ones)
    // that the effect can read, and takes the first state.
    void Start(effect_handle_t h, const std::vector<uint32_t>& extraIds);
    // Before a block is processed (processed false), and right after it:
    // logs "tune: block N is the first processed after a change (...)" when
    // the state changed since the last read. A change seen right after
    // block N came while N was processed, which may or may not have had it:
    // N + 1 is the first block certain to, and the line says so.
    void Check(effect_handle_t h, long long block, bool processed);
    // Takes the state again without logging (after the tool's own commands).
    void Rebase(effect_handle_t h);
    // One processed block of the output, interleaved: once a second of
    // output has passed, logs "tune: output level X dBFS" (the RMS of that
    // second over every channel), so that a change is heard in numbers.
    void AddOutput(const float* samples, size_t count, double rate, size_t channels);
    void AddOutput(const int16_t* samples, size_t count, double rate, size_t channels);

  private:
    struct State {
        bool ok = false;
        uint8_t gui[12] = {};
        std::vector<double> values;
    };
    State Read(effect_handle_t h) const;
    std::string Compare(const State& now) const;

    void EndOfSecond(double rate, size_t channels);

    std::vector<uint32_t> m_vIds;
    State m_last;
    double m_fSquares = 0;  // of the samples of the second so far
    size_t m_nSamples = 0;
};

}  // namespace zelmfx
