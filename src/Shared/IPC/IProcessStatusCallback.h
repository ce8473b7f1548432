// Receiver of an effect's activity transitions: audio started flowing
// through it, audio stopped. Called on the timer's tick thread, never on the
// audio thread.
#pragma once

namespace OrvexFX {

class IProcessStatusCallback {
  public:
    virtual ~IProcessStatusCallback() = default;
    virtual void ProcessStarted() = 0;
    virtual void ProcessStopped() = 0;
};

}  // namespace OrvexFX
