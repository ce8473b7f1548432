// zelmfx process --record DIR: the main effect records its own input and
// output through the library's recorder, as on a device during tuning.
// (--log-file and --algfx-log use the same run folder for their
// configuration keys.)
//
// The run takes its device paths under DIR: DIR/vendor/etc/zelm_conf.ini is
// the configuration in effect (from the current host root) plus the key
// that gives each processing effect a recorder ("Recording_tool"). The
// recording command names the prefix "/zelmfx" (so DIR/zelmfx_...), and the
// track information tells the effect when playback starts and stops, as
// the framework does. Afterwards the two files are read back and compared,
// byte for byte, with what zelmfx handed to the effect and what the effect
// produced (in accumulate mode: what it added to the output).
#pragma once

#include <hardware/audio_effect.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "EffectLibrary.h"

namespace zelmfx {

class ProcessRecording {
  public:
    using Report = std::function<void(uint32_t code, const CommandResult&)>;

    // Before the library creates its first effect: DIR becomes the host
    // root, with the configuration in effect plus extraConf (and, when
    // record is set, the recorder key). False with a message on standard
    // error when DIR cannot be prepared.
    bool Prepare(const std::string& dir, const std::string& extraConf, bool record);
    const std::string& GetDir() const { return m_strDir; }
    // The recording command, then the track information of playback start.
    void Start(effect_handle_t h, const Report& report);
    // Notes one block as handed to process and what the effect produced:
    // the output as it came back, or in accumulate mode (before: what the
    // output held before process) the difference, which only 16-bit samples
    // that did not clip give back exactly. Then holds the run to at most
    // kPace times real time: the recorder's writer is built for blocks at
    // the framework's pace, and a faster producer would fill its pool.
    void Block(const void* in, size_t inBytes, const void* out, const void* before, size_t outBytes,
               bool pcm16, size_t frames, uint32_t rate);
    static constexpr double kPace = 8.0;
    // The track information of playback stop.
    void Stop(effect_handle_t h, const Report& report);
    // After release_effect: finds the two files, prints their names and
    // whether they hold exactly what went in and what the effect produced
    // (not compared when the output did not give it back exactly). False
    // when a file is missing or differs.
    bool Finish();

  private:
    struct Digest {
        uint64_t hash = 1469598103934665603ull;  // FNV-1a
        uint64_t bytes = 0;
        void Add(const void* data, size_t size);
    };

    std::string m_strDir;
    Digest m_in, m_out;
    // Why the output's digest is not what the effect produced (null: it is).
    const char* m_pOutputUnknown = nullptr;
    std::vector<int16_t> m_vProduced;
    uint64_t m_nFrames = 0;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace zelmfx
