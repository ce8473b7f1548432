// The log file output (slot 4 of the logger, and the engine call log).
//
// A caller only formats its line into a preallocated ring of 1000 line
// slots: no lock, no allocation, no waiting for the file, so any thread may
// log, the audio thread included. The output's queue worker writes the lines
// to the file; opens, closes and drains are messages on that queue from the
// command threads, ordered with the lines: each takes effect after the lines
// accepted before it was requested. With 1000 lines pending, further lines
// are dropped (reported once per gap on the Android log) and the first line
// accepted after a drop is written with "* " before it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Alg/Shared/OrvexInterprocess/Message.h"
#include "Alg/Shared/OrvexInterprocess/ThreadedQueue.h"
#include "Log/FileWriter.h"
#include "Log/LogOutput.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

// A bounded ring of formatted lines: any number of producers, one consumer
// (the worker). A producer claims a slot with one compare-and-swap and
// publishes it with a release store.
class FileLineRing {
  public:
    static constexpr uint32_t kSlots = 1000;
    static constexpr size_t kLineBytes = 1152;  // the 1023-character message and its fields

    FileLineRing() = default;
    ~FileLineRing();
    FileLineRing(const FileLineRing&) = delete;
    FileLineRing& operator=(const FileLineRing&) = delete;

    // Allocates the slots (once; about 1.1 MiB); until then lines are dropped.
    void Reserve();

    enum PushResult { kPushed, kDropped, kDroppedFirst /* the first of a gap */ };
    PushResult Push(const std::string& timestamp, int pid, int tid, uint32_t level, const char* tag,
                    const char* message);
    // The position the next line will take: lines below it were accepted.
    uint64_t Tail() const { return m_nTail.load(std::memory_order_acquire); }
    // Worker only: writes the published lines below limit, in order; stops at
    // a slot still being filled. Returns how many were written.
    size_t Drain(uint64_t limit, FileWriter& writer);

    // One scheduled drain at a time: true when the caller must schedule one.
    bool ScheduleDrain() { return !m_bDrainScheduled.exchange(true, std::memory_order_acq_rel); }
    // Called by the drain before it reads the ring.
    void DrainStarted() { m_bDrainScheduled.exchange(false, std::memory_order_acq_rel); }

  private:
    struct Slot {
        std::atomic<uint64_t> seq;
        uint32_t length;
        bool afterLoss;
        char text[kLineBytes];
    };

    std::atomic<Slot*> m_pSlots{nullptr};
    alignas(64) std::atomic<uint64_t> m_nTail{0};
    alignas(64) uint64_t m_nHead = 0;  // worker only
    std::atomic<bool> m_bLost{false};
    std::atomic<bool> m_bDrainScheduled{false};
};

class FileLogOutput : public LogOutput {
  public:
    // Makes nothing yet: the writer, the line slots and the worker's queue
    // are made the first time the output is enabled (or its queue is asked
    // for), the worker thread with the first line or control message.
    FileLogOutput();
    // Shutdown.
    ~FileLogOutput() override;

    // Hands the line to the worker unless 1000 are pending.
    void Log(const std::string& timestamp, int pid, int tid, uint32_t level, const char* tag,
             const char* message) override;
    // Any name that begins with "FILE_LOG". Enabling "FILE_LOG://" followed
    // by a path opens that file for appending (a device path, resolved like
    // every device path); any other call closes the file. Opens and closes
    // are never lost to a full queue; beyond a few pending ones (a flood of
    // requests) they are refused and logged. A file presets or configuration
    // were loaded from is refused (false, logged; the output stays as it was).
    bool Enable(const char* name, bool enable) override;
    // Whether name is "FILE_LOG://" and a file presets or configuration were
    // loaded from (logged when it is).
    static bool NamesLoadedFile(const char* name);

    // Waits until every line and message accepted so far has been handled.
    void Drain();
    // Closes the file after the lines already accepted and ends the worker.
    // Later lines are not written. Called by the destructor, or earlier by
    // an owner that must end the worker while the logger still stands.
    void Shutdown();

    // The worker's queue (tests hold the worker with a message of theirs).
    OrvexInterprocess::ThreadedQueue& GetQueue();

    static constexpr uint32_t kMaxPendingControl = 16;

  private:
    struct Parts {
        Parts();
        std::shared_ptr<FileWriter> pWriter;
        std::shared_ptr<FileLineRing> pRing;
        std::shared_ptr<OrvexInterprocess::ThreadedQueue> pQueue;
        // The one message that drains the ring, sent again whenever lines wait.
        std::shared_ptr<OrvexInterprocess::Message> pWrite;
        // Opens and closes pending on the queue (shared with those messages).
        std::shared_ptr<std::atomic<uint32_t>> pControlPending;
    };

    // The parts, made on the first call; null when shut down before that,
    // unless evenShutDown.
    Parts* MakeParts(bool evenShutDown = false);
    bool EnqueueControl(Parts& parts, const std::shared_ptr<OrvexInterprocess::Message>& pMessage);

    // Published once made (a line that meets none is dropped, as one before
    // the output was enabled); destroyed with the output.
    std::atomic<Parts*> m_pParts{nullptr};
    ZelmMutex m_partsMutex;
    std::unique_ptr<Parts> m_pOwnParts ZELM_GUARDED_BY(m_partsMutex);
    bool m_bShutDown ZELM_GUARDED_BY(m_partsMutex) = false;
};

// The messages of the file output; each holds the writer, and writes the
// lines accepted before it first.
class FileOpenMessage : public OrvexInterprocess::Message {
  public:
    FileOpenMessage(std::shared_ptr<FileWriter> pWriter, std::shared_ptr<FileLineRing> pRing,
                    std::string path, std::string mode,
                    std::shared_ptr<std::atomic<uint32_t>> pPending);
    ~FileOpenMessage() override;
    void Execute() override;

  private:
    std::shared_ptr<FileWriter> m_pWriter;
    std::shared_ptr<FileLineRing> m_pRing;
    const uint64_t m_nLinesBefore;
    std::string m_strPath;
    std::string m_strMode;
    std::shared_ptr<std::atomic<uint32_t>> m_pPending;
};

class FileCloseMessage : public OrvexInterprocess::Message {
  public:
    FileCloseMessage(std::shared_ptr<FileWriter> pWriter, std::shared_ptr<FileLineRing> pRing,
                     std::shared_ptr<std::atomic<uint32_t>> pPending);
    ~FileCloseMessage() override;
    void Execute() override;

  private:
    std::shared_ptr<FileWriter> m_pWriter;
    std::shared_ptr<FileLineRing> m_pRing;
    const uint64_t m_nLinesBefore;
    std::shared_ptr<std::atomic<uint32_t>> m_pPending;
};

// Writes the lines waiting in the ring ("* " before one that follows dropped
// lines), then flushes.
class FileWriteMessage : public OrvexInterprocess::Message {
  public:
    FileWriteMessage(std::shared_ptr<FileWriter> pWriter, std::shared_ptr<FileLineRing> pRing)
        : m_pWriter(std::move(pWriter)), m_pRing(std::move(pRing)) {}
    void Execute() override;

  private:
    std::shared_ptr<FileWriter> m_pWriter;
    std::shared_ptr<FileLineRing> m_pRing;
};

}  // namespace OrvexFX
