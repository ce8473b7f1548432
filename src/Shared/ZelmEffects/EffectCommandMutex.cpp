#include "Shared/ZelmEffects/EffectCommandMutex.h"

namespace OrvexFX {

CRecursiveSharedMutex& EffectCommandMutex() noexcept {
    static CRecursiveSharedMutex mutex;
    return mutex;
}

}  // namespace OrvexFX
