// zelmfx graph's scenario scripts: one step a line, "TIME VERB ARGS...", '#'
// starts a comment, times in seconds of the stream that never go back.
#pragma once

#include <string>
#include <vector>

namespace zelmfx {

struct GraphStep {
    int line = 0;
    double time = 0.0;
    std::vector<std::string> words;
    std::string text;  // as written, without the time
};

// The steps of the script at path; false, with a message naming the line,
// when it cannot be read or a line is not a step.
bool ReadGraphScript(const std::string& path, std::vector<GraphStep>& steps);

}  // namespace zelmfx
