// "zelmfx conf": the configuration the effect library would use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OrvexFX {
class CIniFile;
}

namespace zelmfx {

// The io handle of the primary output as the library takes it from this
// configuration: [PRIMARY_IOHANDLE] IO, else the platform level's default.
// configured (when given) tells whether the configuration named it.
int32_t PrimaryIoHandle(const OrvexFX::CIniFile& ini, bool* configured = nullptr);

// args: [--file PATH]. Prints to standard output; returns the exit status.
int RunConf(const std::vector<std::string>& args);

}  // namespace zelmfx
