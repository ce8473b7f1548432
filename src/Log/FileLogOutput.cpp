#include "Log/FileLogOutput.h"

#include <stdio.h>
#include <string.h>

#include <limits>

#include "Log/OrvexLog.h"
#include "Shared/Utils/LoadedFiles.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

using OrvexInterprocess::MessageQueue;
using OrvexInterprocess::ThreadedQueue;

namespace {

constexpr char kName[] = "FILE_LOG";
constexpr char kPathPrefix[] = "FILE_LOG://";
// A limit the head never reaches in practice, so such a drain ends at the first unpublished slot.
constexpr uint64_t kAllLines = std::numeric_limits<uint64_t>::max();

// Returns to its sender once everything accepted before it is written.
class FileDrainMessage : public OrvexInterprocess::SynchronousMessage {
  public:
    FileDrainMessage(std::shared_ptr<FileWriter> pWriter, std::shared_ptr<FileLineRing> pRing)
        : m_pWriter(std::move(pWriter)), m_pRing(std::move(pRing)) {}
    // Leaves the drain-scheduled flag alone: a write message still in the queue runs later and may
    // simply find nothing to write.
    void Execute() override {
        if (m_pRing->Drain(kAllLines, *m_pWriter) > 0)
            m_pWriter->Flush();
    }

  private:
    std::shared_ptr<FileWriter> m_pWriter;
    std::shared_ptr<FileLineRing> m_pRing;
};

}  // namespace

// ---- FileLineRing ----

FileLineRing::~FileLineRing() {
    delete[] m_pSlots.load(std::memory_order_relaxed);
}

void FileLineRing::Reserve() {
    if (m_pSlots.load(std::memory_order_acquire) != nullptr)
        return;
    Slot* slots = new Slot[kSlots];
    // A slot whose seq equals a position is free for that position, so slot i starts out ready for
    // line i. Relaxed stores are enough because the exchange below publishes the whole array.
    for (uint32_t i = 0; i < kSlots; ++i)
        slots[i].seq.store(i, std::memory_order_relaxed);
    Slot* none = nullptr;
    if (!m_pSlots.compare_exchange_strong(none, slots, std::memory_order_acq_rel))
        delete[] slots;  // another thread was first
}

FileLineRing::PushResult FileLineRing::Push(const std::string& timestamp, int pid, int tid,
                                            uint32_t level, const char* tag, const char* message) {
    Slot* slots = m_pSlots.load(std::memory_order_acquire);
    if (slots == nullptr)
        return kDropped;
    uint64_t pos = m_nTail.load(std::memory_order_relaxed);
    Slot* slot;
    for (;;) {
        slot = &slots[pos % kSlots];
        const uint64_t seq = slot->seq.load(std::memory_order_acquire);
        if (seq == pos) {
            // A failed exchange loads the current tail into pos, so the loop retries with a fresh
            // position.
            if (m_nTail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                break;
        } else if (seq < pos) {
            // Still holding the line from kSlots positions back: full.
            return m_bLost.exchange(true, std::memory_order_relaxed) ? kDropped : kDroppedFirst;
        } else {
            pos = m_nTail.load(std::memory_order_relaxed);
        }
    }
    int n = snprintf(slot->text, sizeof(slot->text), "%s %d %d %s %s %s\n", timestamp.c_str(), pid,
                     tid, LogLevelPrefix(level), tag, message);
    // snprintf returns the length it wanted, which can exceed the buffer. A cut line is stored as
    // 1151 characters with its last one, at index 1150, replaced by the line feed. A formatting
    // error gives length 0, yet the slot is still published, since the worker cannot pass an
    // unpublished one.
    size_t length = n < 0 ? 0 : static_cast<size_t>(n);
    if (length >= sizeof(slot->text)) {
        length = sizeof(slot->text) - 1;
        slot->text[length - 1] = '\n';
    }
    slot->length = static_cast<uint32_t>(length);
    // Taking the flag and clearing it in one step puts the loss mark on a single line per gap.
    slot->afterLoss = m_bLost.exchange(false, std::memory_order_relaxed);
    // Must stay the last store: it releases text, length and afterLoss to the worker.
    slot->seq.store(pos + 1, std::memory_order_release);
    return kPushed;
}

size_t FileLineRing::Drain(uint64_t limit, FileWriter& writer) {
    Slot* slots = m_pSlots.load(std::memory_order_acquire);
    if (slots == nullptr)
        return 0;
    size_t written = 0;
    while (m_nHead < limit) {
        Slot& slot = slots[m_nHead % kSlots];
        if (slot.seq.load(std::memory_order_acquire) != m_nHead + 1)
            break;  // not published yet: its producer schedules another drain
        if (slot.afterLoss)
            writer.Write("* ", 2);
        writer.Write(slot.text, slot.length);
        // Frees the slot for the line one lap ahead. It has to follow the writes, because a
        // producer may overwrite the text as soon as it sees this value.
        slot.seq.store(m_nHead + kSlots, std::memory_order_release);
        ++m_nHead;
        ++written;
    }
    return written;
}

// ---- FileLogOutput ----

FileLogOutput::Parts::Parts()
    : pWriter(std::make_shared<FileWriter>()),
      pRing(std::make_shared<FileLineRing>()),
      // Its worker starts with the first line or control message: a process
      // whose file output stays off has no writer thread.
      pQueue(std::make_shared<ThreadedQueue>(
          false, std::make_shared<MessageQueue>(static_cast<int32_t>(1000)),
          ThreadedQueue::kOnFirstMessage)),
      pWrite(std::make_shared<FileWriteMessage>(pWriter, pRing)),
      pControlPending(std::make_shared<std::atomic<uint32_t>>(0)) {}

FileLogOutput::FileLogOutput() : LogOutput(kName) {}

FileLogOutput::~FileLogOutput() {
    Shutdown();
}

FileLogOutput::Parts* FileLogOutput::MakeParts(bool evenShutDown) {
    if (Parts* parts = m_pParts.load(std::memory_order_acquire))
        return parts;
    ZelmLock lock(m_partsMutex);
    if (!m_pOwnParts && (!m_bShutDown || evenShutDown)) {
        m_pOwnParts = std::make_unique<Parts>();
        m_pParts.store(m_pOwnParts.get(), std::memory_order_release);
    }
    return m_pOwnParts.get();
}

OrvexInterprocess::ThreadedQueue& FileLogOutput::GetQueue() {
    // The destructor stops a queue made after a shutdown.
    return *MakeParts(true)->pQueue;
}

void FileLogOutput::Shutdown() {
    Parts* parts = nullptr;
    {
        ZelmLock lock(m_partsMutex);
        m_bShutDown = true;
        parts = m_pOwnParts.get();
    }
    if (parts == nullptr || parts->pQueue->IsStopping())
        return;
    // No worker yet: no file was ever opened, and none is started to close.
    if (parts->pQueue->WorkerStarted())
        parts->pQueue->Enqueue(
            std::make_shared<FileCloseMessage>(parts->pWriter, parts->pRing, nullptr), false);
    parts->pQueue->Stop();
}

void FileLogOutput::Log(const std::string& timestamp, int pid, int tid, uint32_t level,
                        const char* tag, const char* message) {
    Parts* parts = m_pParts.load(std::memory_order_acquire);
    if (parts == nullptr)
        return;
    switch (parts->pRing->Push(timestamp, pid, tid, level, tag, message)) {
        case FileLineRing::kPushed:
            // Only the first line of a batch wakes the worker.
            if (parts->pRing->ScheduleDrain())
                parts->pQueue->Enqueue(parts->pWrite, false);
            break;
        case FileLineRing::kDroppedFirst:
            ZLOGA_E("MessageQueue::Enqueue() Message Queue full");
            break;
        case FileLineRing::kDropped:
            break;
    }
}

bool FileLogOutput::NamesLoadedFile(const char* name) {
    if (name == nullptr || strncmp(name, kPathPrefix, sizeof(kPathPrefix) - 1) != 0)
        return false;
    const std::string path = zplatform::ResolveDevicePath(name + sizeof(kPathPrefix) - 1);
    if (!LoadedFiles::ContainsPath(path))
        return false;
    ZLOGA_E("%s is a file presets or configuration were loaded from: no log goes into it",
            name + sizeof(kPathPrefix) - 1);
    return true;
}

bool FileLogOutput::Enable(const char* name, bool enable) {
    if (name == nullptr || strncmp(name, kName, sizeof(kName) - 1) != 0)
        return false;
    if (enable && NamesLoadedFile(name))
        return false;
    // Disabling an output never enabled has no file to close.
    Parts* parts = enable ? MakeParts() : m_pParts.load(std::memory_order_acquire);
    if (parts != nullptr && enable)
        parts->pRing->Reserve();
    m_bEnabled.store(enable, std::memory_order_relaxed);
    if (parts == nullptr)
        return true;
    if (enable && strncmp(name, kPathPrefix, sizeof(kPathPrefix) - 1) == 0) {
        std::string path = zplatform::ResolveDevicePath(name + sizeof(kPathPrefix) - 1);
        EnqueueControl(
            *parts, std::make_shared<FileOpenMessage>(parts->pWriter, parts->pRing, std::move(path),
                                                      "a+", parts->pControlPending));
    } else {
        EnqueueControl(*parts, std::make_shared<FileCloseMessage>(parts->pWriter, parts->pRing,
                                                                  parts->pControlPending));
    }
    return true;
}

bool FileLogOutput::EnqueueControl(Parts& parts,
                                   const std::shared_ptr<OrvexInterprocess::Message>& pMessage) {
    // The message gives its count back when it is released (executed or
    // discarded), so the count is what is really pending.
    if (parts.pControlPending->load(std::memory_order_relaxed) > kMaxPendingControl) {
        ZLOGA_E("FileLogOutput: too many pending opens and closes, request dropped");
        return false;
    }
    return parts.pQueue->Enqueue(pMessage, false);
}

void FileLogOutput::Drain() {
    Parts* parts = m_pParts.load(std::memory_order_acquire);
    if (parts == nullptr)
        return;  // nothing was ever accepted
    parts->pQueue->Enqueue(std::make_shared<FileDrainMessage>(parts->pWriter, parts->pRing), false);
}

// ---- Messages ----

FileOpenMessage::FileOpenMessage(std::shared_ptr<FileWriter> pWriter,
                                 std::shared_ptr<FileLineRing> pRing, std::string path,
                                 std::string mode, std::shared_ptr<std::atomic<uint32_t>> pPending)
    : m_pWriter(std::move(pWriter)),
      m_pRing(std::move(pRing)),
      m_nLinesBefore(m_pRing->Tail()),
      m_strPath(std::move(path)),
      m_strMode(std::move(mode)),
      m_pPending(std::move(pPending)) {
    if (m_pPending)
        m_pPending->fetch_add(1, std::memory_order_relaxed);
}

FileOpenMessage::~FileOpenMessage() {
    if (m_pPending)
        m_pPending->fetch_sub(1, std::memory_order_relaxed);
}

void FileOpenMessage::Execute() {
    // Runs before Open, which closes the current file. With a tail of 40 at the request, this
    // drain writes published lines up to 39 to the old file and leaves 40 onwards for the new one.
    m_pRing->Drain(m_nLinesBefore, *m_pWriter);
    m_pWriter->Open(m_strPath, m_strMode);
}

// The tail is read on the requesting thread, at construction, and through the member m_pRing
// because the parameter has been moved from. That relies on m_pRing being declared before
// m_nLinesBefore.
FileCloseMessage::FileCloseMessage(std::shared_ptr<FileWriter> pWriter,
                                   std::shared_ptr<FileLineRing> pRing,
                                   std::shared_ptr<std::atomic<uint32_t>> pPending)
    : m_pWriter(std::move(pWriter)),
      m_pRing(std::move(pRing)),
      m_nLinesBefore(m_pRing->Tail()),
      m_pPending(std::move(pPending)) {
    if (m_pPending)
        m_pPending->fetch_add(1, std::memory_order_relaxed);
}

FileCloseMessage::~FileCloseMessage() {
    if (m_pPending)
        m_pPending->fetch_sub(1, std::memory_order_relaxed);
}

void FileCloseMessage::Execute() {
    // No Flush is needed afterwards, as fclose writes out what stdio has buffered.
    m_pRing->Drain(m_nLinesBefore, *m_pWriter);
    m_pWriter->Close();
}

void FileWriteMessage::Execute() {
    // Clearing the flag must come before the drain. Cleared afterwards, a line published just
    // after the last slot check would schedule nothing and sit in the ring until a later line
    // arrived.
    m_pRing->DrainStarted();
    if (m_pRing->Drain(kAllLines, *m_pWriter) > 0)
        m_pWriter->Flush();
}

}  // namespace OrvexFX
