// "zelmfx conf": the configuration the effect library would use.
#pragma once

#include <string>

namespace zelmfx {

// Prints the configuration to standard output (file: read it instead of the
// device paths when not empty); returns the exit status.
int RunConf(const std::string& file);

}  // namespace zelmfx
