// "zelmfx conf": the configuration the effect library would use.
#pragma once

#include <string>
#include <vector>

namespace zelmfx {

// args: [--file PATH]. Prints to standard output; returns the exit status.
int RunConf(const std::vector<std::string>& args);

}  // namespace zelmfx
