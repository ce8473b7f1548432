// The effects' command lock: the effects manager holds it around create,
// release and every command, and the tuning executors around their walks of
// the effects (IEffectRegistry). So every command thread that reaches an
// effect holds it, and the effect's command-thread state is guarded by it
// (ZELM_GUARDED_BY(EffectCommandMutex())). The audio thread never takes it.
//
// It lives here rather than in the manager, which owns its use, because the
// effects sit below the front end: their annotations must name it without
// seeing the manager.
#pragma once

#include "Shared/ThreadAnnotations.h"
#include "Shared/Utils/CRecursiveSharedMutex.h"

namespace OrvexFX {

// One per process, made on first use (the manager makes it before itself,
// so it outlives the manager).
CRecursiveSharedMutex& EffectCommandMutex() noexcept;

}  // namespace OrvexFX

// A function that runs on a command thread holding the effects' command lock.
#define ZELM_REQUIRES_COMMAND_LOCK ZELM_REQUIRES(::OrvexFX::EffectCommandMutex())
