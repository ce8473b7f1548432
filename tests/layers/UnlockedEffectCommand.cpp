// A command sent to an effect without the effects' command lock. The clang
// build's lock analysis must refuse it: LockAnalysisRefusesUnlockedCommand
// (tests/CMakeLists.txt) expects the compile to fail.
#include "Shared/ZelmEffects/ZelmEffectInterface.h"

namespace OrvexFX {

int32_t SendUnlocked(ZelmEffectInterface& effect) {
    return effect.Command(nullptr, EFFECT_CMD_RESET, 0, nullptr, nullptr, nullptr);
}

}  // namespace OrvexFX
