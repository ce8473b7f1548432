// Drives an effect library the way the platform's hosts do (the effect
// factory at load, the audio server's effect chains, the effect HAL wrapper
// and its conformance checks) and reports what each host would conclude from
// every answer. It speaks only the effect ABI, so the same sequences serve
// `zelmfx describe --host-check` and the host-emulation test.
#pragma once

#include <hardware/audio_effect.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelmfx {

// What a host makes of an answer.
enum class HostVerdict { Ok, NotSupported, InvalidArguments, InvalidState };
const char* VerdictName(HostVerdict v);
// A plain return value: 0 OK, -EINVAL invalid arguments, -ENOSYS not
// supported, anything else invalid state.
HostVerdict VerdictOfReturn(int32_t ret);
// A status command: when the call returns 0 and the reply size is still at
// least 4, the status is the reply word; otherwise the return value.
HostVerdict VerdictOfStatus(int32_t ret, uint32_t replySize, int32_t word);

struct HostStep {
    std::string step;  // what the host sent, e.g. "SET_CONFIG float stereo"
    HostVerdict verdict;
    std::string detail;  // the raw answer
};

struct HostPath {
    std::string name;  // e.g. "post-processing on the primary output"
    std::vector<HostStep> steps;
    std::string conclusion;  // what the host does with the effect in the end
    bool usable = false;     // the host keeps the effect (or the library)
    // The verdict of the first step with this name; InvalidState when absent.
    HostVerdict VerdictOf(const std::string& step) const;
    bool Has(const std::string& step) const;
};

struct HostEffect {
    std::string label;
    effect_uuid_t uuid;
};

class HostEmulator {
  public:
    // effects: every implementation the library is configured with; main:
    // the one the chain and HAL paths create; primaryIo: the primary
    // output's io handle, where the audio server puts session 0 (the master).
    HostEmulator(const audio_effect_library_t* pLibrary, std::vector<HostEffect> effects,
                 const effect_uuid_t& main, int32_t primaryIo);

    // The effect factory's checks at load: tag, major version, a descriptor
    // for every configured uuid with control API major 2.
    HostPath FactoryLoad() const;
    // The audio server's chain on the primary output: session 0, one buffer
    // (output WRITE in place), routing and mode changes, DISABLE with
    // processing going on until the host gives up, RESET, release.
    HostPath PostProcessing() const;
    // A session effect: separate buffers (ACCUMULATE), and the host's float,
    // then stereo, then 16-bit fallback when the first configuration is
    // refused (a 10-channel float mix is asked first).
    HostPath SessionEffect() const;
    // Every method of the effect HAL wrapper in its call shape.
    HostPath HalMethods() const;
    std::vector<HostPath> All() const;

  private:
    // Names the path, reads the main descriptor and creates the effect.
    effect_handle_t Begin(const char* name, int32_t session, HostPath* pPath,
                          effect_descriptor_t* pDescriptor) const;
    effect_handle_t Create(int32_t session, int32_t io, HostPath* pPath) const;
    void Release(effect_handle_t h, HostPath* pPath) const;

    const audio_effect_library_t* m_pLibrary;
    std::vector<HostEffect> m_vEffects;
    effect_uuid_t m_Main;
    int32_t m_nPrimaryIo;
};

// One line a step, then the conclusion, for people.
std::string FormatHostPath(const HostPath& path);

}  // namespace zelmfx
