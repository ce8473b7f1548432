// The effect handle handed to the audio framework: its first word must be
// the effect-interface table, as the platform requires of every handle.
#pragma once

#include <hardware/audio_effect.h>

#include <cstdint>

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
    // Which creation this is, unique in the process: an effect made later at
    // the same address has another, so a step that left the manager's lock
    // tells a re-created effect from the one it began with.
    uint64_t nSerial = 0;
};

inline ZelmContext* ToContext(effect_handle_t handle) {
    return reinterpret_cast<ZelmContext*>(handle);
}
inline effect_handle_t ToHandle(ZelmContext* context) {
    return reinterpret_cast<effect_handle_t>(context);
}

}  // namespace OrvexFX
