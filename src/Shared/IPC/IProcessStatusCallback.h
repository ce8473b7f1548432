// Receiver of an effect's activity transitions: audio started flowing
// through it, audio stopped. Called on the timer's tick thread, never on the
// audio thread. The two operations come first in the table, in this order
// (the destructor is declared after them for that reason).
#pragma once

namespace OrvexFX {

class IProcessStatusCallback {
  public:
    virtual void ProcessStarted() = 0;
    virtual void ProcessStopped() = 0;
    virtual ~IProcessStatusCallback() = default;
};

}  // namespace OrvexFX
