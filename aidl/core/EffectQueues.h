// The three message queues and the event flag of one effect instance, as
// the core uses them. The host emulation supplies its own (LocalQueues); on
// a device the glue wraps the platform's fast message queues. The status
// queue and the event flag word are made once, with the instance; the data
// queues are made again on a size change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AidlTypes.h"

namespace zelmaidl {

class EffectQueues {
  public:
    virtual ~EffectQueues() = default;

    // (Re)makes the data queues, sizes in floats. Called on a binder thread
    // while the worker is held off the queues. False when out of memory.
    virtual bool AllocateData(size_t inputFloats, size_t outputFloats) = 0;

    // The worker's side: lock-free, allocation-free and I/O-free, and none
    // of them blocks (a full queue is a false answer).
    virtual size_t InputAvailable() const = 0;
    virtual size_t OutputSpace() const = 0;
    virtual bool ReadInput(float* to, size_t n) = 0;
    virtual bool WriteOutput(const float* from, size_t n) = 0;
    virtual bool WriteStatus(const Status& s) = 0;

    // The event flag word: blocks until one of `bits` is set, clears those
    // and returns them.
    virtual uint32_t Wait(uint32_t bits) = 0;
    virtual void Wake(uint32_t bits) = 0;
};

}  // namespace zelmaidl
