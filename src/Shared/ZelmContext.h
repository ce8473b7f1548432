// The effect handle handed to the audio framework: its first word must be
// the effect-interface table, as the platform requires of every handle.
#pragma once

#include <hardware/audio_effect.h>

namespace OrvexFX {

class ZelmEffectInterface;

struct ZelmContext {
    const struct effect_interface_s* itfe;
    ZelmEffectInterface* pEffect;  // owning
};

inline ZelmContext* ToContext(effect_handle_t handle) {
    return reinterpret_cast<ZelmContext*>(handle);
}
inline effect_handle_t ToHandle(ZelmContext* context) {
    return reinterpret_cast<effect_handle_t>(context);
}

}  // namespace OrvexFX
