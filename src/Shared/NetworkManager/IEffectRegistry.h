// How the tuning executors (TCP servers, property commands) reach the live
// effects and the handler layer, which sit above them. Implemented by the
// front end (the effects manager over CAPOContainer).
#pragma once

#include <cstdint>
#include <functional>

#include "Shared/ZelmEffects/EffectCommandMutex.h"

namespace OrvexFX {

struct ZelmContext;

class IEffectRegistry {
  public:
    virtual ~IEffectRegistry() = default;
    // The lock the walks below run under: the manager's mutex (the effects'
    // command lock, EffectCommandMutex), then the
    // container lock (the order effect creation takes them in). TryLock
    // takes both or neither, without waiting on the manager's mutex, so a
    // server thread can give up when its server is being stopped by a
    // thread that holds it. Both are recursive: the walks take them again.
    virtual bool TryLock() ZELM_TRY_ACQUIRE(true, EffectCommandMutex()) = 0;
    virtual void Lock() ZELM_ACQUIRE(EffectCommandMutex()) = 0;
    virtual void Unlock() ZELM_RELEASE(EffectCommandMutex()) = 0;
    // Calls visit for every registered handle in handle order, with the
    // registry's lock held for the whole walk (no effect is created or
    // released meanwhile, and visit may reach an effect's command-thread
    // state); a visit that returns false ends the walk.
    virtual void ForEachEffect(const std::function<bool(ZelmContext*)>& visit) = 0;
    // Calls use with the latest used handle (null when there is none), under
    // the same lock.
    virtual void WithLatestUsedEffect(const std::function<void(ZelmContext*)>& use) = 0;
    // A custom command as if the framework had sent it to that handle: under
    // the manager's lock, to the effect's handlers. The handlers' answer.
    virtual int32_t HandlerCommand(ZelmContext* pContext, uint32_t cmdCode, uint32_t cmdSize,
                                   void* pCmdData) = 0;
    // Under the manager's lock: a command without payload to every handler of
    // every handle.
    virtual void CommandAllHandlers(uint32_t cmdCode) = 0;
};

}  // namespace OrvexFX
