// The input format of fuzz_tuning_execute: one byte of choices, then the
// rest.
//   bits 0-3  effects in the registry: main (as the global effect), voice,
//             voice proxy, stream type (which the executor must pass over)
//   bit 4     the effects load the demo presets first (kExamplePresetPath)
//   bit 5     the road: 0 the rest is a tuning connection's byte stream,
//             parsed one command at a time as the server does; 1 the rest
//             is property values, one a line: "orvex.action", then the
//             value of "orvex.<action>" for each action in turn, and the
//             property manager makes its pass.
#pragma once

#include <cstdint>

namespace zelmfuzz {

constexpr uint8_t kEffectMask = 0x0F;
constexpr uint8_t kEffectsLoadPresets = 0x10;
constexpr uint8_t kPropertyRoad = 0x20;

}  // namespace zelmfuzz
