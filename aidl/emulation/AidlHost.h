// The framework side of the AIDL effect HAL, emulated in one process: what
// the audio server and its legacy-to-AIDL conversion send an effect (open
// on the first SET_CONFIG, START/STOP, routing, volume with read-back, the
// per-block queue protocol with its Status check and event flags, the
// vendor extension in either framework layout, release), over the core and
// its LocalQueues. Tests drive it directly; `Record()` dresses it as an
// AELI record, so that a legacy host (zelmfx graph) runs through the
// adapter unchanged.
#pragma once

#include <hardware/audio_effect.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AdapterFactory.h"
#include "LocalQueues.h"
#include "VendorEnvelope.h"

namespace zelmaidl {

// The framework's status codes for an exception (libaudiohal's mapping).
int32_t FrameworkStatus(Exception e);
// What Java's AudioEffect returns for a framework status.
int32_t JavaStatus(int32_t status);

class AidlHost {
  public:
    // One effect as the framework holds it.
    struct Effect {
        std::shared_ptr<EffectCore> core;
        Uuid uuid;
        Descriptor descriptor;
        int32_t session = 0;
        int32_t io = 0;
        Common common;            // the last Common sent
        unsigned generation = 0;  // the data queues the framework holds
        bool accumulate = false;
        std::vector<float> scratch;
    };

    AidlHost(HalVersion version, const audio_effect_library_t* legacy, VendorLayout layout);
    ~AidlHost();

    AdapterFactory& Factory() { return m_factory; }
    VendorLayout Layout() const { return m_layout; }
    void SetLayout(VendorLayout l) { m_layout = l; }

    // createEffect and getDescriptor; null when refused.
    std::unique_ptr<Effect> Create(const effect_uuid_t& uuid, int32_t session, int32_t io);
    // STOP, close (Android 15 on), destroyEffect.
    int32_t Release(std::unique_ptr<Effect> e);

    // One legacy command as the audio server's conversion sends it on.
    int32_t Command(Effect& e, uint32_t code, uint32_t size, const void* data, uint32_t* replySize,
                    void* reply);
    // One block: the framework's per-block protocol. 0, -ENODATA (not
    // processing) or INVALID_OPERATION (a Status that does not check).
    int32_t Process(Effect& e, const float* in, size_t frames, float* out);

    // The application's AudioEffect.setParameter / getParameter through the
    // vendor extension, in this host's layout; the return is what Java sees
    // (get: the value's length on success). `value` holds the app's array.
    int32_t AppSetParameter(Effect& e, const std::vector<uint8_t>& param,
                            const std::vector<uint8_t>& value);
    int32_t AppGetParameter(Effect& e, const std::vector<uint8_t>& param,
                            std::vector<uint8_t>& value);

    // A custom command carried by the envelope through a get (the form
    // that brings back the command's own return and reply): the return as
    // the command gave it, or the framework status when the get failed.
    int32_t EnvelopeCommand(Effect& e, uint32_t code, uint32_t size, const void* data,
                            uint32_t* replySize, void* reply);

    // An AELI record over this host (one host at a time per process).
    const audio_effect_library_t* Record();

  private:
    int32_t SetConfig(Effect& e, const effect_config_t& c);
    int32_t SetDevice(Effect& e, uint32_t mask);
    int32_t Volume(Effect& e, const uint32_t* volume, uint32_t* replySize, void* reply);
    int32_t VendorSetBytes(Effect& e, const std::vector<uint8_t>& bytes);
    int32_t VendorGetBytes(Effect& e, const std::vector<uint8_t>& bytes,
                           std::vector<uint8_t>& reply);

    AdapterFactory m_factory;
    VendorLayout m_layout;
};

}  // namespace zelmaidl
