// The demo signal (data/demo_signal.txt), for zelmfx gen and for the
// commands that play it without a file.
#pragma once

#include <cstdint>
#include <vector>

namespace zelmfx {

// Interleaved samples of the demo signal: tones (first quarter), a
// logarithmic sweep (second and third quarters), silence, then noise.
std::vector<float> MakeDemoSignal(uint32_t rate, uint32_t channels, double seconds);

}  // namespace zelmfx
