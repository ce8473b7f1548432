// The effect library as the audio framework sees it: loaded with dlopen, its
// record found under "AELI", every call made through the record and the
// effect handles it returns.
#pragma once

#include <hardware/audio_effect.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelmfx {

struct KnownEffect {
    const char* label;   // how zelmfx names the effect type
    effect_uuid_t uuid;  // implementation UUID
};

// The four effect types the library offers, in the library's own order.
const std::vector<KnownEffect>& KnownEffects();
const KnownEffect& MainEffect();
// The type UUID every descriptor of the library shares.
const effect_uuid_t& EffectTypeUuid();

std::string FormatUuid(const effect_uuid_t& uuid);
// Text of an effect command code, e.g. "EFFECT_CMD_INIT".
std::string CommandName(uint32_t code);
// Names of the flag fields set in an effect descriptor's flags.
std::string DescribeFlags(uint32_t flags);

// Where zelmfx looks for the effect library when none is named: the build's
// library folder (next to zelmfx in ../lib).
std::string DefaultLibraryPath();
std::string DirName(const std::string& path);

class EffectLibrary {
  public:
    // unload: dlclose the library when this object goes, so that its
    // threads end before the process does (a child that leaves by _exit);
    // otherwise it stays loaded, as in the audio server.
    explicit EffectLibrary(bool unload = false) : m_bUnload(unload) {}
    ~EffectLibrary();
    EffectLibrary(const EffectLibrary&) = delete;
    EffectLibrary& operator=(const EffectLibrary&) = delete;

    // Loads the library and checks its record the way the framework does
    // (tag, major version 3). On failure Error() says why.
    bool Open(const std::string& path);
    const audio_effect_library_t* Record() const { return m_pRecord; }
    const std::string& Error() const { return m_strError; }
    const std::string& Path() const { return m_strPath; }

  private:
    void* m_pHandle = nullptr;
    const audio_effect_library_t* m_pRecord = nullptr;
    std::string m_strError;
    std::string m_strPath;
    bool m_bUnload = false;
};

// Status of one effect command sent the way the framework sends it.
struct CommandResult {
    int32_t ret = 0;        // the command call's own result
    bool hasReply = false;  // the effect wrote a status reply
    int32_t reply = 0;      // that status
    bool Ok() const { return ret == 0 && (!hasReply || reply == 0); }
};

// Sends a command with a 4-byte status reply and reports what came back.
CommandResult SendStatusCommand(effect_handle_t h, uint32_t code, uint32_t size, void* data);
std::string FormatResult(const CommandResult& r);

// Parses a whole decimal or 0x-prefixed integer; false on anything else.
bool ParseInt(const std::string& text, long long& out);

}  // namespace zelmfx
