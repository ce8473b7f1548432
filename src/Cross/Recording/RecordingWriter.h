// The writer of one recorder: a thread that executes the recorder's file
// messages in order and writes the blocks that the audio thread hands over.
//
// The audio thread never waits for it: Push copies the block into the
// memory pool and appends a descriptor to a fixed ring (both single
// producer, single consumer), with no allocation, no lock and no system
// call. While a recording runs (SetLive) the writer wakes on a short timer
// to drain the ring; otherwise it sleeps until a command thread posts a file
// message, asks for a sync or starts a recording, so an idle recorder never
// wakes the processor. At most kMaxPending file messages wait; beyond that a
// message is refused (one log line per run of refusals).
//
// Ordering: every block carries the epoch of the file pair it was recorded
// for. Before the writer executes a file message it writes the blocks
// already handed over; a block for a newer pair than its file holds makes
// the writer execute the pending file messages up to that pair's opening
// first; a block for a pair already replaced is dropped.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "Cross/Recording/RecordingMessages.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

class RecordingMemoryPool;

class RecordingWriter {
  public:
    static constexpr uint32_t kInput = 0;
    static constexpr uint32_t kOutput = 1;
    static constexpr uint32_t kDefaultRingSize = 4096;  // blocks in flight
    static constexpr uint32_t kDefaultPeriodMs = 10;
    static constexpr size_t kMaxPending = 1000;  // file messages waiting

    RecordingWriter(std::shared_ptr<RecordingMemoryPool> pool, uint32_t ringSize = kDefaultRingSize,
                    uint32_t periodMs = kDefaultPeriodMs);
    ~RecordingWriter();  // Stop
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;

    // Audio thread: hands over one block for the input or output file of a
    // pair. False (the block is counted as lost) when the ring or the pool
    // is full.
    bool Push(uint32_t target, uint32_t epoch, const void* data, uint32_t size);

    // Command threads: queues a file message for the writer thread; false
    // when it is refused (stopping, or kMaxPending waiting).
    bool Post(std::unique_ptr<RecordingFileMessage> message);
    // Command threads: whether blocks are being recorded. Only then does the
    // writer drain the ring on its timer.
    void SetLive(bool live);
    // Returns once every message posted and every block pushed before the
    // call has been dealt with.
    void Sync();
    // Executes everything pending, then ends the thread; later posts and
    // pushes are ignored.
    void Stop();

    WavFileSlot* GetSlot(uint32_t target) { return &m_Slots[target & 1u]; }
    uint64_t GetLostBlocks() const { return m_nLostBlocks.load(std::memory_order_relaxed); }
    // Blocks recorded for a pair that had already been replaced.
    uint64_t GetStaleBlocks() const { return m_nStaleBlocks.load(std::memory_order_relaxed); }
    uint64_t GetWrittenBlocks() const { return m_nWrittenBlocks.load(std::memory_order_relaxed); }
    // Times the writer thread woke up (timer or command).
    uint64_t GetWakeups() const { return m_nWakeups.load(std::memory_order_relaxed); }
    uint64_t GetRefusedMessages() const { return m_nRefused.load(std::memory_order_relaxed); }

  private:
    struct BlockDescriptor {
        uint32_t m_nTarget;
        uint32_t m_nEpoch;
        uint32_t m_nSize;
    };
    struct Pending {
        std::unique_ptr<RecordingFileMessage> m_pMessage;
        bool m_bSync = false;
    };

    void Run();
    // Writes the blocks handed over so far.
    void DrainRing();
    // Executes the oldest pending file message; false when there is none.
    bool RunOneMessage();

    std::shared_ptr<RecordingMemoryPool> m_pPool;
    std::unique_ptr<BlockDescriptor[]> m_pRing;
    const uint32_t m_nRingSize;
    const uint32_t m_nPeriodMs;
    std::atomic<uint32_t> m_nRingHead{0};  // next to read (writer)
    std::atomic<uint32_t> m_nRingTail{0};  // next to write (audio thread)
    std::atomic<uint64_t> m_nLostBlocks{0};
    std::atomic<uint64_t> m_nStaleBlocks{0};
    std::atomic<uint64_t> m_nWrittenBlocks{0};
    std::atomic<uint64_t> m_nWakeups{0};
    std::atomic<uint64_t> m_nRefused{0};
    uint64_t m_nLostLogged = 0;
    bool m_bLosing = false;
    WavFileSlot m_Slots[2];

    ZelmMutex m_mutex;  // command threads and the writer, never the audio thread
    std::condition_variable m_cond;
    std::condition_variable m_syncDone;
    std::deque<Pending> m_vPending ZELM_GUARDED_BY(m_mutex);
    uint64_t m_nSyncPosted ZELM_GUARDED_BY(m_mutex) = 0;
    uint64_t m_nSyncDone ZELM_GUARDED_BY(m_mutex) = 0;
    // File messages in m_vPending (syncs not counted).
    size_t m_nPendingMessages ZELM_GUARDED_BY(m_mutex) = 0;
    bool m_bRefusing ZELM_GUARDED_BY(m_mutex) = false;  // in a run of refusals (logged once)
    bool m_bLive ZELM_GUARDED_BY(m_mutex) = false;
    bool m_bStopping ZELM_GUARDED_BY(m_mutex) = false;
    bool m_bStopped ZELM_GUARDED_BY(m_mutex) = false;
    std::thread m_thread;
};

}  // namespace OrvexFX
