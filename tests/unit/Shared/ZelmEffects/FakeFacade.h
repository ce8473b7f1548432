// An engine facade that only records what reaches it, and a main effect
// that holds one: for the commands whose only effect is what the engine is
// told.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Alg/Shared/IOrvexFX_Generic.h"
#include "Shared/ZelmAudioEffectFactory.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"

namespace OrvexFX {
namespace testing_effects {

// Takes the engine's place behind a main effect and answers calls without processing audio. Calls
// that tests care about leave a trace in public fields, while the others merely report success or
// return an empty result. FakeEngineEffect creates the facade, attaches it to itself and keeps a
// second reference in fake, so a test calls the effect and then reads the fields through that
// member.
class FakeFacade : public IOrvexFX_Generic {
  public:
    bool Init(const ALGFX_AUDIO_FORMAT*, const ALGFX_AUDIO_FORMAT*, uint32_t) override {
        return true;
    }
    bool Enable(const std::string& name, bool enable) override {
        enabled[name] = enable;
        return true;
    }
    // Looks the name up with find, so that asking does not add an entry to the map; a name that
    // was never switched reads as off.
    bool IsEnabled(const std::string& name) override {
        auto it = enabled.find(name);
        return it != enabled.end() && it->second;
    }
    bool SetSmoothingEnable(bool enable) override {
        smoothing.push_back(enable);
        return true;
    }
    bool Process(const std::vector<ALGFX_BUFFER>&, std::vector<ALGFX_BUFFER>&) override {
        return true;
    }
    // Counts the calls and drops the values, so a test can tell that a push happened but not what
    // it carried.
    bool SetParametersArray(uint32_t, const uint32_t*, const double*) override {
        ++pushes;
        return true;
    }
    bool SetSystemVolume(double gain, bool) override {
        volumes.push_back(gain);
        return true;
    }
    bool SetCommand(EAlgCommand, const void*, uint32_t) override { return true; }
    std::vector<std::shared_ptr<CDLAlgMeters>> GetMeters(const std::string&) override { return {}; }
    bool SetForceBypassAlg(const std::string& name, bool bypass) override {
        bypasses.emplace_back(name, bypass);
        return true;
    }
    bool Dump() override { return true; }
    bool SetDevice(uint32_t) override { return true; }
    bool SetLogLevel(const std::string& tag, uint32_t level) override {
        levels[tag] = level;
        return true;
    }
    bool SetLogOutput(const std::string&, bool) override { return true; }
    std::set<std::string> GetAlgNames() override { return names; }

    // The maps keep the last state for each name, while the vectors keep every call in order,
    // repeats included.
    std::map<std::string, bool> enabled;
    std::set<std::string> names;
    std::vector<bool> smoothing;
    std::vector<double> volumes;
    std::vector<std::pair<std::string, bool>> bypasses;
    std::map<std::string, uint32_t> levels;
    int pushes = 0;
};

// The descriptor is a function-local static, so the pointer handed to effects stays valid after
// the call, and the uuid is copied at first use.
inline const effect_descriptor_t* MainDescriptor() {
    static const effect_descriptor_t d = [] {
        effect_descriptor_t x{};
        x.uuid = kZelmAudioUuid;
        return x;
    }();
    return &d;
}

// A main effect on a FakeFacade, with its handle.
class FakeEngineEffect : public ZelmAudioEffect {
  public:
    // The base class gets no manager, so the engine is attached by hand. That has to wait for the
    // constructor body, because fake is initialised after the base.
    FakeEngineEffect(int32_t session, int32_t io, CIniFile* conf)
        : ZelmAudioEffect(MainDescriptor(), session, io, conf, nullptr),
          fake(std::make_shared<FakeFacade>()) {
        m_pOrvexFX = fake;
        // Has to follow the assignment, so that the audio path is updated with the new engine in
        // place.
        UpdateAudioPath();
        // The context points back at this very object, so it is usable only while the effect
        // lives.
        context.pEffect = this;
    }
    std::shared_ptr<FakeFacade> fake;
    ZelmContext context{};
};

}  // namespace testing_effects
}  // namespace OrvexFX
