// zelmfx console: the parameter description file, a small JSON format of
// ours that names the parameters a page shows:
//
//     {"parameters": [
//         {"id": "0x0002", "name": "output gain", "unit": "dB",
//          "min": -24, "max": 12, "step": 0.5},
//         ...]}
//
// "id" is a number or a decimal/0x string; "name" is required; "unit",
// "min", "max" (both or neither, min < max) and "step" (> 0) are optional.
// Ids are unique. At most kMaxParams parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelmfx {

struct ConsoleParam {
    uint32_t id = 0;
    std::string name;
    std::string unit;
    bool hasRange = false;
    double min = 0, max = 0;
    double step = 0;  // 0: none given
};

constexpr size_t kMaxConsoleParams = 512;

// False with a message naming the file and the entry at fault.
bool ParseConsoleParams(const std::string& text, std::vector<ConsoleParam>& out,
                        std::string& error);
bool LoadConsoleParams(const std::string& path, std::vector<ConsoleParam>& out, std::string& error);

}  // namespace zelmfx
