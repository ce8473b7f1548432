#include "Cross/Recording/RecordingWriter.h"

#include <chrono>
#include <utility>

#include "Cross/Recording/RecordingMemoryPool.h"
#include "Log/OrvexLog.h"
#include "Log/WorkerLog.h"
#include "Shared/Utils/LibraryThread.h"

namespace OrvexFX {

namespace {

// Gives 8 for 5 and 1 for 0, and stops at 2^30. Ring positions are masked with size - 1, which
// works only for a power of two.
uint32_t RoundUpToPowerOfTwo(uint32_t n) {
    uint32_t p = 1;
    while (p < n && p < (1u << 30))
        p <<= 1;
    return p;
}

// Epochs count up and may wrap: a is newer when it lies ahead of b.
bool EpochNewer(uint32_t a, uint32_t b) {
    // The signed difference survives the wrap: for a = 1 and b = 0xFFFFFFFF, a - b is 2, so a is
    // newer.
    return static_cast<int32_t>(a - b) > 0;
}

}  // namespace

RecordingWriter::RecordingWriter(std::shared_ptr<RecordingMemoryPool> pool, uint32_t ringSize,
                                 uint32_t periodMs)
    : m_pPool(std::move(pool)),
      m_pRing(new BlockDescriptor[RoundUpToPowerOfTwo(ringSize)]),
      m_nRingSize(RoundUpToPowerOfTwo(ringSize)),
      m_nPeriodMs(periodMs == 0 ? 1 : periodMs) {
    // Started in the body, when the members that Run uses are already constructed.
    m_thread = StartLibraryThread("zelm-recwriter", [this] { Run(); });
}

RecordingWriter::~RecordingWriter() {
    // Once the thread is joined, the slots can be closed from here without racing it.
    Stop();
    for (WavFileSlot& slot : m_Slots) {
        CloseWavFileMessage close(&slot);
        close.Execute();
    }
}

bool RecordingWriter::Push(uint32_t target, uint32_t epoch, const void* data, uint32_t size) {
    const uint32_t tail = m_nRingTail.load(std::memory_order_relaxed);
    const uint32_t head = m_nRingHead.load(std::memory_order_acquire);
    // Head and tail run freely and wrap, and their unsigned difference is the fill level. The ring
    // is checked before Take, since a pool block without a descriptor would shift every later
    // pairing.
    if (tail - head >= m_nRingSize || !m_pPool->Take(data, size)) {
        m_nLostBlocks.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    m_pRing[tail & (m_nRingSize - 1)] = BlockDescriptor{target & 1u, epoch, size};
    // Publishes the descriptor: the release store pairs with the acquire load of the tail in
    // DrainRing.
    m_nRingTail.store(tail + 1, std::memory_order_release);
    return true;
}

bool RecordingWriter::Post(std::unique_ptr<RecordingFileMessage> message) {
    if (!message)
        return false;
    bool accepted = false;
    bool logRefusal = false;
    {
        ZelmLock lock(m_mutex);
        if (m_bStopping)
            return false;
        if (m_nPendingMessages >= kMaxPending) {
            m_nRefused.fetch_add(1, std::memory_order_relaxed);
            logRefusal = !m_bRefusing;
            m_bRefusing = true;
        } else {
            m_bRefusing = false;
            ++m_nPendingMessages;
            m_vPending.push_back(Pending{std::move(message), false});
            m_cond.notify_one();
            accepted = true;
        }
    }
    // On a command thread, so the ordinary log; once per run of refusals, so
    // that a flood of switch commands does not flood the log as well.
    if (logRefusal)
        ZLOGE("MessageQueue::Enqueue() Message Queue full");
    return accepted;
}

void RecordingWriter::SetLive(bool live) {
    ZelmLock lock(m_mutex);
    if (m_bLive == live)
        return;
    m_bLive = live;
    m_cond.notify_one();
}

void RecordingWriter::Sync() {
    ZelmUniqueLock lock(m_mutex);
    if (m_bStopping)
        return;
    const uint64_t id = ++m_nSyncPosted;
    m_vPending.push_back(Pending{nullptr, true});
    m_cond.notify_one();
    while (m_nSyncDone < id && !m_bStopped)
        m_syncDone.wait(lock.native());
}

void RecordingWriter::Stop() {
    {
        ZelmLock lock(m_mutex);
        if (m_bStopping)
            return;
        m_bStopping = true;
        m_cond.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool RecordingWriter::RunOneMessage() {
    Pending next;
    {
        ZelmLock lock(m_mutex);
        if (m_vPending.empty())
            return false;
        next = std::move(m_vPending.front());
        m_vPending.pop_front();
        if (next.m_pMessage)
            --m_nPendingMessages;
    }
    if (next.m_pMessage)
        next.m_pMessage->Execute();
    if (next.m_bSync) {
        ZelmLock lock(m_mutex);
        ++m_nSyncDone;
        m_syncDone.notify_all();
    }
    return true;
}

void RecordingWriter::DrainRing() {
    uint32_t head = m_nRingHead.load(std::memory_order_relaxed);
    for (;;) {
        if (head == m_nRingTail.load(std::memory_order_acquire))
            break;
        const BlockDescriptor d = m_pRing[head & (m_nRingSize - 1)];
        WavFileSlot* slot = GetSlot(d.m_nTarget);
        // The block belongs to a pair whose opening is still pending.
        while (EpochNewer(d.m_nEpoch, slot->m_nEpoch) && RunOneMessage()) {
        }
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!m_pPool->Front(&data, &size))
            break;
        // An unequal epoch is now either older than the slot's, or newer with no pending message
        // left to open its pair. Both are dropped.
        if (d.m_nEpoch != slot->m_nEpoch) {
            m_nStaleBlocks.fetch_add(1, std::memory_order_relaxed);
        } else {
            RecordingMessage(slot, m_pPool.get(), data, size, d.m_nEpoch).Execute();
            m_nWrittenBlocks.fetch_add(1, std::memory_order_relaxed);
        }
        // data points into the pool, so the block goes back only after it has been written.
        m_pPool->Release();
        ++head;
        m_nRingHead.store(head, std::memory_order_release);
    }
    // Blocks the audio thread could not hand over: logged once per run of
    // losses, here rather than on the audio thread.
    const uint64_t lost = m_nLostBlocks.load(std::memory_order_relaxed);
    // Lost totals of 3, 5 and 5 on successive drains log once, at 3; the unchanged total ends the
    // run.
    if (lost != m_nLostLogged) {
        if (!m_bLosing)
            ZWLOGE("Get memory from memory pool fail!");
        m_bLosing = true;
        m_nLostLogged = lost;
    } else {
        m_bLosing = false;
    }
}

void RecordingWriter::Run() {
    ZelmUniqueLock lock(m_mutex);
    for (;;) {
        if (m_bLive) {
            // A period at most, ended early by a command.
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nPeriodMs);
            while (!m_bStopping && m_vPending.empty() &&
                   m_cond.wait_until(lock.native(), until) == std::cv_status::no_timeout) {
            }
        } else {
            // Nothing is being recorded: no timer, only a command wakes it.
            while (!m_bStopping && m_vPending.empty() && !m_bLive)
                m_cond.wait(lock.native());
        }
        m_nWakeups.fetch_add(1, std::memory_order_relaxed);
        const bool stopping = m_bStopping;
        lock.unlock();
        do {
            DrainRing();
        } while (RunOneMessage());
        lock.lock();
        if (stopping && m_vPending.empty())
            break;
    }
    m_bStopped = true;
    m_syncDone.notify_all();
}

}  // namespace OrvexFX
