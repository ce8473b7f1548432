// zelmfx graph's printout: the step stamp, levels, and the lines that say an
// effect's state and what its audio did in an interval. Only text: the
// runner decides what to print and when.
#pragma once

#include <hardware/audio_effect.h>

#include <string>

namespace zelmfx {

// "[  1.250]": a step's time in seconds of the stream.
std::string GraphStamp(double seconds);
// A level in dB with one decimal, "silence" from -199.95 down.
std::string GraphDb(double dB);
// The modes, tags and enable state the effect's commands answer, as the
// companion application reads them.
std::string GraphControlLine(effect_handle_t h);

// What one effect's audio showed in an interval.
struct GraphAudioSeen {
    bool fed = false, changed = false, sound = false;
    bool metered = false;                        // the engine's meters were read
    double peakIn = -1000.0, peakOut = -1000.0;  // dBFS, engine meters
    float ownIn = 0.0f, ownOut = 0.0f;           // linear, the runner's own peaks
};
std::string GraphAudioLine(const GraphAudioSeen& seen);

}  // namespace zelmfx
