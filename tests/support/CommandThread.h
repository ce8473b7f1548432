// A test that drives effects directly stands in for the effects manager: it
// is their command thread, and holds the effects' command lock around what
// it sends them, as the manager does around create, release and a command.
// A test whose other threads reach the effects too scopes it narrowly.
#pragma once

#include "Shared/ZelmEffects/EffectCommandMutex.h"

namespace zelmtest {

class ZELM_SCOPED_CAPABILITY CommandThreadScope {
  public:
    CommandThreadScope() ZELM_ACQUIRE(OrvexFX::EffectCommandMutex()) {
        OrvexFX::EffectCommandMutex().Lock();
    }
    ~CommandThreadScope() ZELM_RELEASE() { OrvexFX::EffectCommandMutex().Unlock(); }
    CommandThreadScope(const CommandThreadScope&) = delete;
    CommandThreadScope& operator=(const CommandThreadScope&) = delete;
};

}  // namespace zelmtest
