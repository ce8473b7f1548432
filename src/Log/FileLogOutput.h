// The log file output (slot 4 of the logger, and the engine call log).
//
// The caller's thread only formats the line and hands it to the output's
// queue; opening, writing, flushing and closing happen on the queue's worker,
// in the order the messages were accepted. A caller never waits for the
// file: at most 1000 lines are pending, further lines are dropped, and the
// first line accepted after a drop is written with "* " before it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Alg/Shared/OrvexInterprocess/Message.h"
#include "Alg/Shared/OrvexInterprocess/ThreadedQueue.h"
#include "Log/FileWriter.h"
#include "Log/LogOutput.h"

namespace OrvexFX {

class FileLogOutput : public LogOutput {
  public:
    // Starts the worker thread at once, enabled or not.
    FileLogOutput();
    // Shutdown.
    ~FileLogOutput() override;

    // Enqueues the line (with its line feed) unless 1000 are pending.
    void Log(const std::string& timestamp, int pid, int tid, uint32_t level, const char* tag,
             const char* message) override;
    // Any name that begins with "FILE_LOG". Enabling "FILE_LOG://" followed
    // by a path opens that file for appending (a device path, resolved like
    // every device path); any other call closes the file. Opens and closes
    // are never dropped for a full queue; beyond a few pending ones (a flood
    // of requests) they are refused and logged.
    bool Enable(const char* name, bool enable) override;

    // Waits until every message accepted so far has been executed.
    void Drain();
    // Closes the file after the lines already queued and ends the worker.
    // Later lines are refused. Called by the destructor, or earlier by an
    // owner that must end the worker while the logger still stands.
    void Shutdown();

    // The worker's queue (tests hold the worker with a message of theirs).
    OrvexInterprocess::ThreadedQueue& GetQueue() { return *m_pQueue; }

    static constexpr uint32_t kMaxPendingControl = 16;

  private:
    bool EnqueueControl(const std::shared_ptr<OrvexInterprocess::Message>& pMessage);

    std::shared_ptr<FileWriter> m_pWriter;
    std::shared_ptr<OrvexInterprocess::ThreadedQueue> m_pQueue;
    // Opens and closes pending on the queue (shared with those messages).
    std::shared_ptr<std::atomic<uint32_t>> m_pControlPending;
};

// The messages of the file output; each holds the writer.
class FileOpenMessage : public OrvexInterprocess::Message {
  public:
    FileOpenMessage(std::shared_ptr<FileWriter> pWriter, std::string path, std::string mode,
                    std::shared_ptr<std::atomic<uint32_t>> pPending);
    ~FileOpenMessage() override;
    void Execute() override;

  private:
    std::shared_ptr<FileWriter> m_pWriter;
    std::string m_strPath;
    std::string m_strMode;
    std::shared_ptr<std::atomic<uint32_t>> m_pPending;
};

class FileCloseMessage : public OrvexInterprocess::Message {
  public:
    FileCloseMessage(std::shared_ptr<FileWriter> pWriter,
                     std::shared_ptr<std::atomic<uint32_t>> pPending);
    ~FileCloseMessage() override;
    void Execute() override;

  private:
    std::shared_ptr<FileWriter> m_pWriter;
    std::shared_ptr<std::atomic<uint32_t>> m_pPending;
};

class FileWriteMessage : public OrvexInterprocess::Message {
  public:
    FileWriteMessage(std::shared_ptr<FileWriter> pWriter, std::string line)
        : m_pWriter(std::move(pWriter)), m_strLine(std::move(line)) {}
    // "* " first when lines were dropped before this one; then the line, flushed.
    void Execute() override;

  private:
    std::shared_ptr<FileWriter> m_pWriter;
    std::string m_strLine;
};

}  // namespace OrvexFX
