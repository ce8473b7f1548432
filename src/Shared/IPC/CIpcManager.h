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
// Senders on the audio thread use PostProcessState: a preallocated,
// lock-free ring that a pump thread hands to the queue every few
// milliseconds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace OrvexFX {

namespace OrvexInterprocess {
class ThreadedQueue;
}

class CIpcManager {
  public:
    static constexpr uint32_t kAudioRingSize = 64;
    static constexpr uint32_t kPumpPeriodMs = 5;
    // Further write attempts of one frame before the pipe counts as stuck.
    static constexpr int kMaxWriteAttempts = 100;

    // The process-wide instance, created on first use.
    static CIpcManager& Instance();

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

  private:
    struct Cell {
        std::atomic<uint32_t> m_nSequence;
        uint8_t m_nValue;
    };
    bool PopAudioMessage(uint8_t& value);
    void RunPump();
    void ClosePipeLocked();

    std::mutex m_pipeMutex;  // binder threads and the worker
    int m_nPipe = -1;
    std::shared_ptr<OrvexInterprocess::ThreadedQueue> m_pQueue;

    // Bounded multi-producer ring (cells carry their sequence numbers).
    Cell m_cells[kAudioRingSize];
    std::atomic<uint32_t> m_nAudioHead{0};
    std::atomic<uint32_t> m_nAudioTail{0};
    std::atomic<uint64_t> m_nAudioDropped{0};

    std::mutex m_pumpMutex;
    std::condition_variable m_pumpCond;
    bool m_bPumpStop = false;
    std::thread m_pump;
};

}  // namespace OrvexFX
