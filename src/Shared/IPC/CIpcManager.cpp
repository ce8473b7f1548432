#include "Shared/IPC/CIpcManager.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "Alg/Shared/OrvexInterprocess/Message.h"
#include "Alg/Shared/OrvexInterprocess/MessageQueue.h"
#include "Alg/Shared/OrvexInterprocess/ThreadedQueue.h"
#include "Log/OrvexLog.h"
#include "Log/WorkerLog.h"
#include "Shared/IPC/CMsgProcessState.h"
#include "Shared/Utils/LibraryThread.h"
#include "Shared/Utils/OnFirstUse.h"
#include "zplatform/DevicePath.h"

namespace OrvexFX {

namespace {

using OrvexInterprocess::Message;

// One frame for the worker to write.
class SendMessage : public Message {
  public:
    SendMessage(CIpcManager* pManager, std::string frame)
        : m_pManager(pManager), m_strFrame(std::move(frame)) {}
    void Execute() override {
        uint32_t id = 0;
        if (m_strFrame.size() >= 12) {
            for (int i = 8; i < 12; ++i)
                id = (id << 8) | static_cast<uint8_t>(m_strFrame[static_cast<size_t>(i)]);
        }
        ZWLOGD("SendMessage::HandleMessage(), MessageID %d\n", id);
        m_pManager->HandleSend(m_strFrame);
    }

  private:
    CIpcManager* m_pManager;
    std::string m_strFrame;
};

sigset_t PipeSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

// SIGPIPE is directed at the thread that wrote: blocked here, before each
// write, it never reaches the process's disposition. (No thread_local flag
// to do it once: a library loaded with dlopen reaches thread-local storage
// through __tls_get_addr, which bionic has only from API level 29.)
void BlockPipeSignalOnThisThread() {
    sigset_t set = PipeSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Takes back the SIGPIPE a failed write left pending on this thread.
void ClearPendingPipeSignal() {
    sigset_t set = PipeSignalSet();
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        struct timespec zero = {0, 0};
        sigtimedwait(&set, nullptr, &zero);
    }
}

// The pump's word as the futex calls take it.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit integer");

uint32_t* FutexWord(std::atomic<uint32_t>* word) {
    return reinterpret_cast<uint32_t*>(word);
}

// Sleeps while *word still holds expected (returns at once otherwise).
void FutexWait(std::atomic<uint32_t>* word, uint32_t expected) {
    syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

namespace {

OnFirstUse<CIpcManager>& Slot() {
    // The logger first, so that it outlives the worker, which logs through it.
    OrvexLog::Instance();
    static OnFirstUse<CIpcManager> slot;
    return slot;
}

}  // namespace

CIpcManager& CIpcManager::Instance() {
    return Slot().Get([] { return new CIpcManager; });
}

void CIpcManager::Reserve() {
    Slot();
}

CIpcManager::CIpcManager() {
    for (uint32_t i = 0; i < kAudioRingSize; ++i) {
        m_cells[i].m_nSequence.store(i, std::memory_order_relaxed);
        m_cells[i].m_nValue = 0;
    }
    m_pQueue = std::make_shared<OrvexInterprocess::ThreadedQueue>(
        false, std::make_shared<OrvexInterprocess::MessageQueue>(1000));
    m_pump = StartLibraryThread("zelm-pipepump", [this] { RunPump(); });
}

CIpcManager::~CIpcManager() {
    m_bPumpStop.store(true, std::memory_order_release);
    WakePump();
    if (m_pump.joinable())
        m_pump.join();
    m_pQueue->Stop();
    m_pQueue.reset();
    ZelmLock lock(m_pipeMutex);
    ClosePipeLocked();
}

void CIpcManager::ClosePipeLocked() {
    if (m_nPipe >= 0)
        close(m_nPipe);
    m_nPipe = -1;
    // A frame the worker is finishing belongs to this pipe only.
    ++m_nPipeGeneration;
    m_bStalled = false;
}

bool CIpcManager::Open(const std::string& path) {
    ZelmLock lock(m_pipeMutex);
    ClosePipeLocked();
    const std::string resolved = zplatform::ResolveDevicePath(path);
    // Only a FIFO becomes a write target: checked before the open (so no
    // device or file is opened) and on the descriptor after it.
    struct stat st;
    int fd = -1;
    int err = ENXIO;
    if (stat(resolved.c_str(), &st) != 0) {
        err = errno;
    } else if (!S_ISFIFO(st.st_mode)) {
        err = EINVAL;
    } else {
        fd = open(resolved.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        err = errno;
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))) {
            close(fd);
            fd = -1;
            err = EINVAL;
        }
    }
    if (fd < 0) {
        ZLOGE("CIpcManager::Open open(pfPipe, O_WRONLY) failed on path %s, error: %s", path.c_str(),
              strerror(err));
        return false;
    }
    m_nPipe = fd;
    ZLOGD("Added callback fd %d", fd);
    return true;
}

void CIpcManager::Close() {
    ZelmLock lock(m_pipeMutex);
    ClosePipeLocked();
}

bool CIpcManager::IsOpen() {
    ZelmLock lock(m_pipeMutex);
    return m_nPipe >= 0;
}

bool CIpcManager::Send(const std::string& frame) {
    return m_pQueue->Enqueue(std::make_shared<SendMessage>(this, frame));
}

void CIpcManager::Flush() {
    m_pQueue->Enqueue(std::make_shared<OrvexInterprocess::FlushMessage>(), false);
}

void CIpcManager::HandleSend(const std::string& frame) {
    BlockPipeSignalOnThisThread();
    size_t offset = 0;
    int waits = 0;
    uint64_t generation = 0;
    for (;;) {
        int fd = -1;
        {
            // Held only around writes to a non-blocking descriptor.
            ZelmLock lock(m_pipeMutex);
            // Frames made while no client listens are dropped.
            if (m_nPipe < 0)
                return;
            if (offset == 0)
                generation = m_nPipeGeneration;
            else if (generation != m_nPipeGeneration)
                return;  // closed or replaced meanwhile: the rest has no reader
            int err = 0;
            while (offset < frame.size()) {
                ssize_t n = write(m_nPipe, frame.data() + offset, frame.size() - offset);
                if (n > 0) {
                    offset += static_cast<size_t>(n);
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                err = n < 0 ? errno : EIO;
                break;
            }
            if (offset == frame.size()) {
                m_bStalled = false;
                return;
            }
            const bool full = err == EAGAIN || err == EWOULDBLOCK;
            if (full && offset == 0) {
                // The reader is behind and none of this frame went out:
                // dropped, so that the frames behind it wait for nothing.
                m_nDroppedFrames.fetch_add(1, std::memory_order_relaxed);
                if (!m_bStalled) {
                    m_bStalled = true;
                    ZWLOGE("Pipe %d full: the reader is behind, frames are dropped", m_nPipe);
                }
                return;
            }
            if (full && ++waits > kMaxWriteAttempts)
                err = EAGAIN;
            else if (full)
                fd = m_nPipe;
            if (fd < 0) {
                if (err == EPIPE)
                    ClearPendingPipeSignal();
                ZWLOGE("Pipe %d closed with error %s", m_nPipe, strerror(err));
                ClosePipeLocked();
                return;
            }
        }
        // Part of the frame is out (a frame longer than the pipe writes
        // atomically): its rest must come before any other frame. The wait
        // for room is made without the lock, so opens and closes go on; the
        // descriptor may be closed meanwhile, which only ends the wait early.
        struct pollfd p = {fd, POLLOUT, 0};
        poll(&p, 1, 10);
    }
}

bool CIpcManager::PostProcessState(bool bProcessing) {
    uint32_t pos = m_nAudioTail.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = m_cells[pos % kAudioRingSize];
        const uint32_t seq = cell.m_nSequence.load(std::memory_order_acquire);
        const int32_t diff = static_cast<int32_t>(seq - pos);
        if (diff == 0) {
            if (m_nAudioTail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                cell.m_nValue = bProcessing ? 1 : 0;
                cell.m_nSequence.store(pos + 1, std::memory_order_release);
                WakePump();
                return true;
            }
        } else if (diff < 0) {
            m_nAudioDropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        } else {
            pos = m_nAudioTail.load(std::memory_order_relaxed);
        }
    }
}

bool CIpcManager::PopAudioMessage(uint8_t& value) {
    const uint32_t pos = m_nAudioHead.load(std::memory_order_relaxed);
    Cell& cell = m_cells[pos % kAudioRingSize];
    const uint32_t seq = cell.m_nSequence.load(std::memory_order_acquire);
    if (static_cast<int32_t>(seq - (pos + 1)) < 0)
        return false;
    value = cell.m_nValue;
    cell.m_nSequence.store(pos + kAudioRingSize, std::memory_order_release);
    m_nAudioHead.store(pos + 1, std::memory_order_relaxed);
    return true;
}

void CIpcManager::WakePump() {
    // One atomic add and one futex wake: no lock, no allocation.
    m_nPumpWord.fetch_add(1, std::memory_order_release);
    FutexWake(&m_nPumpWord);
}

void CIpcManager::RunPump() {
    for (;;) {
        const uint32_t seen = m_nPumpWord.load(std::memory_order_acquire);
        uint8_t value;
        while (PopAudioMessage(value))
            Send(SerializeMessage(CMsgProcessState(value != 0)));
        if (m_bPumpStop.load(std::memory_order_acquire))
            break;
        // Sleeps only while the word is still the one read before the ring
        // was emptied, so a message posted meanwhile is never left behind.
        FutexWait(&m_nPumpWord, seen);
        m_nPumpWakeups.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace OrvexFX
