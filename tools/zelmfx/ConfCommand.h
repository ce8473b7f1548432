// "zelmfx conf": the configuration the effect library would use.
#pragma once

#include <cstdint>
#include <string>

namespace OrvexFX {
class CIniFile;
}

namespace zelmfx {

// The io handle of the primary output as the library takes it from this
// configuration: [PRIMARY_IOHANDLE] IO, else the platform level's default.
// configured (when given) tells whether the configuration named it.
int32_t PrimaryIoHandle(const OrvexFX::CIniFile& ini, bool* configured = nullptr);

// Prints the configuration to standard output (file: read it instead of the
// device paths when not empty); returns the exit status.
int RunConf(const std::string& file);

}  // namespace zelmfx
