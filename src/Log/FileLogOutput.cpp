#include "Log/FileLogOutput.h"

#include <string.h>

#include "Log/OrvexLog.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

using OrvexInterprocess::MessageQueue;
using OrvexInterprocess::ThreadedQueue;

namespace {

constexpr char kName[] = "FILE_LOG";
constexpr char kPathPrefix[] = "FILE_LOG://";

// Returns to its sender once every message before it has been executed.
class FileDrainMessage : public OrvexInterprocess::SynchronousMessage {
  public:
    explicit FileDrainMessage(std::shared_ptr<FileWriter> pWriter)
        : m_pWriter(std::move(pWriter)) {}
    void Execute() override {
        if (IsAfterLoss())
            m_pWriter->NoteLoss();
    }

  private:
    std::shared_ptr<FileWriter> m_pWriter;
};

}  // namespace

FileLogOutput::FileLogOutput()
    : LogOutput(kName),
      m_pWriter(std::make_shared<FileWriter>()),
      m_pQueue(std::make_shared<ThreadedQueue>(
          false, std::make_shared<MessageQueue>(static_cast<int32_t>(1000)))),
      m_pControlPending(std::make_shared<std::atomic<uint32_t>>(0)) {}

FileLogOutput::~FileLogOutput() {
    Shutdown();
}

void FileLogOutput::Shutdown() {
    if (m_pQueue->IsStopping())
        return;
    m_pQueue->Enqueue(std::make_shared<FileCloseMessage>(m_pWriter, nullptr), false);
    m_pQueue->Stop();
}

void FileLogOutput::Log(const std::string& timestamp, int pid, int tid, uint32_t level,
                        const char* tag, const char* message) {
    std::string line = FormatLogLine(timestamp, pid, tid, level, tag, message);
    line += '\n';
    m_pQueue->Enqueue(std::make_shared<FileWriteMessage>(m_pWriter, std::move(line)));
}

bool FileLogOutput::Enable(const char* name, bool enable) {
    if (name == nullptr || strncmp(name, kName, sizeof(kName) - 1) != 0)
        return false;
    m_bEnabled.store(enable, std::memory_order_relaxed);
    if (enable && strncmp(name, kPathPrefix, sizeof(kPathPrefix) - 1) == 0) {
        std::string path = zplatform::ResolveDevicePath(name + sizeof(kPathPrefix) - 1);
        EnqueueControl(
            std::make_shared<FileOpenMessage>(m_pWriter, std::move(path), "a+", m_pControlPending));
    } else {
        EnqueueControl(std::make_shared<FileCloseMessage>(m_pWriter, m_pControlPending));
    }
    return true;
}

bool FileLogOutput::EnqueueControl(const std::shared_ptr<OrvexInterprocess::Message>& pMessage) {
    // The message gives its count back when it is released (executed or
    // discarded), so the count is what is really pending.
    if (m_pControlPending->load(std::memory_order_relaxed) > kMaxPendingControl) {
        ZLOGA_E("FileLogOutput: too many pending opens and closes, request dropped");
        return false;
    }
    return m_pQueue->Enqueue(pMessage, false);
}

void FileLogOutput::Drain() {
    m_pQueue->Enqueue(std::make_shared<FileDrainMessage>(m_pWriter), false);
}

FileOpenMessage::FileOpenMessage(std::shared_ptr<FileWriter> pWriter, std::string path,
                                 std::string mode, std::shared_ptr<std::atomic<uint32_t>> pPending)
    : m_pWriter(std::move(pWriter)),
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
    if (IsAfterLoss())
        m_pWriter->NoteLoss();
    m_pWriter->Open(m_strPath, m_strMode);
}

FileCloseMessage::FileCloseMessage(std::shared_ptr<FileWriter> pWriter,
                                   std::shared_ptr<std::atomic<uint32_t>> pPending)
    : m_pWriter(std::move(pWriter)), m_pPending(std::move(pPending)) {
    if (m_pPending)
        m_pPending->fetch_add(1, std::memory_order_relaxed);
}

FileCloseMessage::~FileCloseMessage() {
    if (m_pPending)
        m_pPending->fetch_sub(1, std::memory_order_relaxed);
}

void FileCloseMessage::Execute() {
    if (IsAfterLoss())
        m_pWriter->NoteLoss();
    m_pWriter->Close();
}

void FileWriteMessage::Execute() {
    if (m_pWriter->TakeLoss() || IsAfterLoss())
        m_pWriter->Write("* ");
    m_pWriter->Write(m_strLine);
    m_pWriter->Flush();
}

}  // namespace OrvexFX
