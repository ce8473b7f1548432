// A shared library built for another machine than this host (an armhf or
// aarch64 build of the effect library): dlopen cannot load it here, so its
// exports are read from its ELF file and its load is checked by the
// target's own dynamic loader under user-mode emulation (qemu-arm,
// qemu-aarch64), when those are installed.
#pragma once

#include <cstdint>
#include <string>

namespace zelmfx {

class ForeignLibrary {
  public:
    // Reads the file's ELF header.
    explicit ForeignLibrary(std::string path);

    bool IsElf() const { return m_bElf; }
    // An ELF file of another machine or word size than this program's.
    bool IsForeign() const;
    // "ARM (32-bit)", "AArch64", or the machine number.
    std::string Machine() const;
    // Whether the dynamic symbol table defines name (false also when the
    // table cannot be read; error says why).
    bool Exports(const char* name, std::string& error) const;

    enum class Load { Ok, Failed, Skipped };
    // The target's loader, run under the emulator, resolves every library
    // the file needs and binds every symbol (as with RTLD_NOW). detail: the
    // emulator used and, for Failed, what the loader said; for Skipped, why.
    Load CheckLoad(std::string& detail) const;

  private:
    std::string m_strPath;
    bool m_bElf = false;
    bool m_b64 = false;
    bool m_bLittle = true;
    uint16_t m_nMachine = 0;
};

}  // namespace zelmfx
