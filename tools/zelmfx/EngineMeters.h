// Engine meters read through the library's meter command
// (SL_CMD_ORVEXFX_UPDATE_METERS), as zelmfx process and zelmfx graph read
// them.
#pragma once

#include <hardware/audio_effect.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelmfx {

struct MeterRequest {
    uint32_t id;
    uint32_t type;  // eMeterType_Float or eMeterType_Int
    std::string label;
};

struct MeterValue {
    bool read = false;  // the engine had the meter
    double value = 0.0;
};

// The reference engine's meters (engine/README.md): float peaks per channel
// at 0 (input) and 8 (output), gain reduction 16, system volume 17; integer
// frames processed 0 and refused blocks 1.
std::vector<MeterRequest> ReferenceEngineMeters(uint32_t channels);

// One meter command for requests with distinct ids; values come back in the
// order of the requests. operation is eMeterOperation_Get or _GetAndReset.
// False when the library does not answer (ret: what the command returned).
bool ReadMeterValues(effect_handle_t h, const std::vector<MeterRequest>& batch, uint32_t operation,
                     std::vector<MeterValue>& values, int32_t& ret);

}  // namespace zelmfx
