// The client pipe: a FIFO that the companion application creates and reads,
// into which the library writes framed messages (CMsgBase). One instance
// per process. Every write happens on the manager's queue worker, so no
// audio or binder thread ever waits for the reader.
//
// Safe forms: the pipe is opened O_WRONLY | O_NONBLOCK (an open never waits
// for a reader, and fails when there is none) and must be a FIFO; a reader
// that goes away cannot raise SIGPIPE in the process (the worker blocks it
// for itself and takes a pending one back); a failed write closes the pipe
// and is logged once.
//
// A reader that does not read never holds up a command thread: the pipe's
// lock is held only around writes that cannot block. A frame that finds
// the pipe full is dropped (one log line per stall, until a frame goes
// through again); the rest of a frame cut short by a full pipe is written
// once there is room, the worker waiting for it without the lock, and a
// pipe that takes none of it for kMaxWriteAttempts waits is closed.
//
// Senders on the audio thread use PostProcessState: a preallocated,
// lock-free ring, and one futex wake of the pump thread per message (the
// messages are changes of state, never one per block). The pump sleeps
// until woken: it hands the ring to the queue and sleeps again.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

namespace OrvexInterprocess {
class ThreadedQueue;
}

class CIpcManager {
  public:
    static constexpr uint32_t kAudioRingSize = 64;
    // Waits for room (10 ms each) for the rest of a frame before the pipe
    // counts as stuck.
    static constexpr int kMaxWriteAttempts = 100;

    // The process-wide instance, made on first use and destroyed with its
    // slot.
    static CIpcManager& Instance();
    // Makes the process-wide slot now, not the pipe: a static made after
    // this call is destroyed before the pipe, whenever that comes.
    static void Reserve();

    CIpcManager();
    virtual ~CIpcManager();
    CIpcManager(const CIpcManager&) = delete;
    CIpcManager& operator=(const CIpcManager&) = delete;

    // The write itself (on the worker thread).
    virtual void HandleSend(const std::string& frame);

    // Closes any open pipe, then opens the FIFO at the path (a device path).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen();
    // Posts one frame (SerializeMessage) to the worker; false when the queue
    // refuses it.
    bool Send(const std::string& frame);
    // Returns once every frame posted before has been handled.
    void Flush();

    // Audio thread: a process-state message (id 1). No allocation, no lock,
    // no system call; false (counted) when the ring is full.
    bool PostProcessState(bool bProcessing);
    uint64_t GetDroppedAudioMessages() const {
        return m_nAudioDropped.load(std::memory_order_relaxed);
    }
    // Frames dropped because the pipe was full.
    uint64_t GetDroppedFrames() const { return m_nDroppedFrames.load(std::memory_order_relaxed); }
    // Times the pump thread woke up.
    uint64_t GetPumpWakeups() const { return m_nPumpWakeups.load(std::memory_order_relaxed); }

  private:
    struct Cell {
        std::atomic<uint32_t> m_nSequence;
        uint8_t m_nValue;
    };
    bool PopAudioMessage(uint8_t& value);
    void RunPump();
    void WakePump();
    void ClosePipeLocked() ZELM_REQUIRES(m_pipeMutex);

    ZelmMutex m_pipeMutex;  // binder threads and the worker, never across a wait
    int m_nPipe ZELM_GUARDED_BY(m_pipeMutex) = -1;
    uint64_t m_nPipeGeneration ZELM_GUARDED_BY(m_pipeMutex) = 0;  // counts opens and closes
    // Frames are being dropped for a full pipe.
    bool m_bStalled ZELM_GUARDED_BY(m_pipeMutex) = false;
    std::atomic<uint64_t> m_nDroppedFrames{0};
    std::shared_ptr<OrvexInterprocess::ThreadedQueue> m_pQueue;

    // Bounded multi-producer ring (cells carry their sequence numbers).
    Cell m_cells[kAudioRingSize];
    std::atomic<uint32_t> m_nAudioHead{0};
    std::atomic<uint32_t> m_nAudioTail{0};
    std::atomic<uint64_t> m_nAudioDropped{0};

    // The pump sleeps on this word (a futex) until it changes.
    std::atomic<uint32_t> m_nPumpWord{0};
    std::atomic<bool> m_bPumpStop{false};
    std::atomic<uint64_t> m_nPumpWakeups{0};
    std::thread m_pump;
};

}  // namespace OrvexFX
