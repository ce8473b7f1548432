#include "ForeignLibrary.h"

#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

extern char** environ;

namespace zelmfx {
namespace {

// What a target needs: its emulator, and the multiarch folder holding its
// dynamic loader and C library (Debian's cross packages install them there).
struct Target {
    uint16_t machine;
    bool is64;
    const char* name;
    const char* emulator;
    const char* sysroot;
    const char* loader;  // inside sysroot
};

const Target kTargets[] = {
    {EM_ARM, false, "ARM (32-bit)", "qemu-arm", "/usr/arm-linux-gnueabihf",
     "lib/ld-linux-armhf.so.3"},
    {EM_AARCH64, true, "AArch64", "qemu-aarch64", "/usr/aarch64-linux-gnu",
     "lib/ld-linux-aarch64.so.1"},
};

const Target* FindTarget(uint16_t machine, bool is64) {
    for (const Target& t : kTargets)
        if (t.machine == machine && t.is64 == is64)
            return &t;
    return nullptr;
}

std::string OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool kHost64 = true;
#else
constexpr bool kHost64 = false;
#endif
#if defined(__x86_64__)
constexpr uint16_t kHostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kHostMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr uint16_t kHostMachine = EM_ARM;
#elif defined(__i386__)
constexpr uint16_t kHostMachine = EM_386;
#else
constexpr uint16_t kHostMachine = EM_NONE;
#endif

// The section headers' dynamic symbol table, for one ELF class.
template <typename Ehdr, typename Shdr, typename Sym>
bool DynamicSymbolDefined(const std::vector<char>& f, const char* name, std::string& error) {
    if (f.size() < sizeof(Ehdr)) {
        error = "truncated ELF header";
        return false;
    }
    Ehdr eh;
    std::memcpy(&eh, f.data(), sizeof(eh));
    const uint64_t shoff = eh.e_shoff, count = eh.e_shnum;
    if (eh.e_shentsize != sizeof(Shdr) || shoff > f.size() ||
        count > (f.size() - shoff) / sizeof(Shdr)) {
        error = "no readable section headers";
        return false;
    }
    auto section = [&](uint64_t i) {
        Shdr sh;
        std::memcpy(&sh, f.data() + shoff + i * sizeof(Shdr), sizeof(sh));
        return sh;
    };
    for (uint64_t i = 0; i < count; ++i) {
        const Shdr sym = section(i);
        if (sym.sh_type != SHT_DYNSYM || sym.sh_link >= count)
            continue;
        const Shdr str = section(sym.sh_link);
        if (sym.sh_offset > f.size() || sym.sh_size > f.size() - sym.sh_offset ||
            str.sh_offset > f.size() || str.sh_size > f.size() - str.sh_offset) {
            error = "the dynamic symbol table lies outside the file";
            return false;
        }
        for (uint64_t s = 0; s + sizeof(Sym) <= sym.sh_size; s += sizeof(Sym)) {
            Sym entry;
            std::memcpy(&entry, f.data() + sym.sh_offset + s, sizeof(entry));
            if (entry.st_shndx == SHN_UNDEF || entry.st_name >= str.sh_size)
                continue;
            const char* text = f.data() + str.sh_offset + entry.st_name;
            const size_t room = str.sh_size - entry.st_name;
            if (strnlen(text, room) == std::strlen(name) && std::strncmp(text, name, room) == 0)
                return true;
        }
        return false;
    }
    error = "no dynamic symbol table";
    return false;
}

}  // namespace

ForeignLibrary::ForeignLibrary(std::string path) : m_strPath(std::move(path)) {
    unsigned char ident[EI_NIDENT + 4] = {};
    std::ifstream f(m_strPath, std::ios::binary);
    if (!f.read(reinterpret_cast<char*>(ident), sizeof(ident)))
        return;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return;
    m_bElf = true;
    m_b64 = ident[EI_CLASS] == ELFCLASS64;
    m_bLittle = ident[EI_DATA] == ELFDATA2LSB;
    // e_machine follows e_type, right after the identification bytes.
    m_nMachine = m_bLittle
                     ? static_cast<uint16_t>(ident[EI_NIDENT + 2] | ident[EI_NIDENT + 3] << 8)
                     : static_cast<uint16_t>(ident[EI_NIDENT + 2] << 8 | ident[EI_NIDENT + 3]);
}

bool ForeignLibrary::IsForeign() const {
    return m_bElf && (m_nMachine != kHostMachine || m_b64 != kHost64);
}

std::string ForeignLibrary::Machine() const {
    const Target* t = FindTarget(m_nMachine, m_b64);
    if (t != nullptr)
        return t->name;
    return "machine " + std::to_string(m_nMachine) + (m_b64 ? " (64-bit)" : " (32-bit)");
}

bool ForeignLibrary::Exports(const char* name, std::string& error) const {
    if (!m_bElf || !m_bLittle) {
        error = "not a little-endian ELF file";
        return false;
    }
    struct stat st {};
    if (stat(m_strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (256 << 20)) {
        error = "not a regular file of at most 256 MiB";
        return false;
    }
    std::vector<char> bytes(static_cast<size_t>(st.st_size));
    std::ifstream f(m_strPath, std::ios::binary);
    if (!f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        error = "cannot read the file";
        return false;
    }
    return m_b64 ? DynamicSymbolDefined<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(bytes, name, error)
                 : DynamicSymbolDefined<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(bytes, name, error);
}

ForeignLibrary::Load ForeignLibrary::CheckLoad(std::string& detail) const {
    const Target* t = FindTarget(m_nMachine, m_b64);
    if (t == nullptr) {
        detail = "no emulator is known for " + Machine();
        return Load::Skipped;
    }
    const std::string emulator = OnPath(t->emulator);
    if (emulator.empty()) {
        detail = std::string(t->emulator) + " is not installed";
        return Load::Skipped;
    }
    const std::string loader = std::string(t->sysroot) + "/" + t->loader;
    if (access(loader.c_str(), R_OK) != 0) {
        detail = "the target's loader " + loader + " is not installed";
        return Load::Skipped;
    }
    // The loader in trace mode loads every needed library; with immediate
    // binding and warnings it also names every symbol it cannot bind. The
    // variables go to the emulated program only (-E), not to the emulator.
    char outName[] = "/tmp/zelmfx-load-XXXXXX";
    const int out = mkstemp(outName);
    if (out < 0) {
        detail = "no temporary file for the loader's answer";
        return Load::Skipped;
    }
    unlink(outName);
    std::vector<std::string> words{emulator,
                                   "-E",
                                   "LD_TRACE_LOADED_OBJECTS=1",
                                   "-E",
                                   "LD_WARN=yes",
                                   "-E",
                                   "LD_BIND_NOW=yes",
                                   "-L",
                                   t->sysroot,
                                   loader,
                                   m_strPath};
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // The host's loader variables would reach the emulated loader too.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LD_", 3) != 0)
            env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, emulator.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    const bool ran = spawned == 0 && waitpid(pid, &status, 0) == pid;
    std::string said;
    char buf[4096];
    lseek(out, 0, SEEK_SET);
    for (ssize_t n; said.size() < 65536 && (n = read(out, buf, sizeof(buf))) > 0;)
        said.append(buf, static_cast<size_t>(n));
    close(out);
    detail = "under " + std::string(t->emulator);
    if (!ran) {
        detail += ": the emulator did not run";
        return Load::Failed;
    }
    std::string problems;
    size_t start = 0;
    while (start < said.size()) {
        const size_t end = std::min(said.find('\n', start), said.size());
        const std::string line = said.substr(start, end - start);
        if (line.find("not found") != std::string::npos ||
            line.find("undefined symbol") != std::string::npos ||
            line.find("error") != std::string::npos)
            problems += (problems.empty() ? "" : "; ") + line.substr(line.find_first_not_of(" \t"));
        start = end + 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !problems.empty()) {
        detail += ": " + (problems.empty() ? std::string("the loader refused it") : problems);
        return Load::Failed;
    }
    return Load::Ok;
}

}  // namespace zelmfx
