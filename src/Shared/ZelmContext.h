// The effect handle handed to the audio framework: its first word must be
// the effect-interface table, as the platform requires of every handle.
#pragma once

#include <hardware/audio_effect.h>

namespace OrvexFX {

class EffectAudioPath;
class ZelmEffectInterface;
struct HandlerList;  // the front end's (CEffectsManager.h)

struct ZelmContext {
    const struct effect_interface_s* itfe;
    ZelmEffectInterface* pEffect;  // owning
    // The effect's audio path when its process step is the path's own (the
    // main effect): the entry point runs the path inline. Null: the entry
    // calls the effect's Process.
    EffectAudioPath* pAudioPath = nullptr;
    // The front end's handlers of this effect, which see its process calls
    // (null: none). Set once before the handle reaches the framework; the
    // effect itself knows nothing of them.
    const HandlerList* pHandlers = nullptr;
};

inline ZelmContext* ToContext(effect_handle_t handle) {
    return reinterpret_cast<ZelmContext*>(handle);
}
inline effect_handle_t ToHandle(ZelmContext* context) {
    return reinterpret_cast<effect_handle_t>(context);
}

}  // namespace OrvexFX
