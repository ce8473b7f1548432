#include "LocalQueues.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace zelmaidl {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word");

uint32_t* Word(std::atomic<uint32_t>& a) {
    return reinterpret_cast<uint32_t*>(&a);
}

// Waits while the word still holds `seen`; timeoutMs < 0 waits without end.
void FutexWait(std::atomic<uint32_t>& word, uint32_t seen, int timeoutMs) {
    timespec ts{};
    timespec* pts = nullptr;
    if (timeoutMs >= 0) {
        ts.tv_sec = timeoutMs / 1000;
        ts.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
        pts = &ts;
    }
    syscall(SYS_futex, Word(word), FUTEX_WAIT_PRIVATE, seen, pts, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, Word(word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

FloatRing::FloatRing(size_t capacity) : m_capacity(capacity), m_data(new float[capacity]()) {}

size_t FloatRing::Available() const {
    return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire);
}

bool FloatRing::Write(const float* from, size_t n) {
    if (n > Space())
        return false;
    const size_t at = m_writeAt;
    const size_t first = std::min(n, m_capacity - at);
    std::memcpy(&m_data[at], from, first * sizeof(float));
    std::memcpy(&m_data[0], from + first, (n - first) * sizeof(float));
    m_writeAt = (at + n) % m_capacity;
    m_written.store(m_written.load(std::memory_order_relaxed) + static_cast<uint32_t>(n),
                    std::memory_order_release);
    return true;
}

bool FloatRing::Read(float* to, size_t n) {
    if (n > Available())
        return false;
    const size_t at = m_readAt;
    const size_t first = std::min(n, m_capacity - at);
    std::memcpy(to, &m_data[at], first * sizeof(float));
    std::memcpy(to + first, &m_data[0], (n - first) * sizeof(float));
    m_readAt = (at + n) % m_capacity;
    m_read.store(m_read.load(std::memory_order_relaxed) + static_cast<uint32_t>(n),
                 std::memory_order_release);
    return true;
}

bool LocalQueues::AllocateData(size_t inputFloats, size_t outputFloats) {
    std::unique_ptr<FloatRing> in(new (std::nothrow) FloatRing(std::max<size_t>(inputFloats, 1)));
    std::unique_ptr<FloatRing> out(new (std::nothrow) FloatRing(std::max<size_t>(outputFloats, 1)));
    if (!in || !out)
        return false;
    m_input = std::move(in);
    m_output = std::move(out);
    ++m_generation;
    return true;
}

size_t LocalQueues::InputAvailable() const {
    return m_input ? m_input->Available() : 0;
}

size_t LocalQueues::OutputSpace() const {
    return m_output ? m_output->Space() : 0;
}

bool LocalQueues::ReadInput(float* to, size_t n) {
    return m_input && m_input->Read(to, n);
}

bool LocalQueues::WriteOutput(const float* from, size_t n) {
    return m_output && m_output->Write(from, n);
}

bool LocalQueues::WriteStatus(const Status& s) {
    if (m_statusFull.load(std::memory_order_acquire))
        return false;
    m_status = s;
    m_statusFull.store(true, std::memory_order_release);
    Wake(kEventFlagStatusNotEmpty);
    return true;
}

bool LocalQueues::ReadStatus(Status& s, int timeoutMs) {
    const int64_t until = NowMs() + timeoutMs;
    while (!m_statusFull.load(std::memory_order_acquire)) {
        const int64_t left = until - NowMs();
        if (left <= 0)
            return false;
        WaitFor(kEventFlagStatusNotEmpty, static_cast<int>(left));
    }
    s = m_status;
    m_statusFull.store(false, std::memory_order_release);
    return true;
}

uint32_t LocalQueues::Take(uint32_t bits) {
    return m_word.fetch_and(~bits, std::memory_order_acq_rel) & bits;
}

uint32_t LocalQueues::Wait(uint32_t bits) {
    for (;;) {
        const uint32_t seen = m_word.load(std::memory_order_acquire);
        if ((seen & bits) != 0)
            return Take(bits);
        FutexWait(m_word, seen, -1);
    }
}

uint32_t LocalQueues::WaitFor(uint32_t bits, int timeoutMs) {
    const int64_t until = NowMs() + timeoutMs;
    for (;;) {
        const uint32_t seen = m_word.load(std::memory_order_acquire);
        if ((seen & bits) != 0)
            return Take(bits);
        const int64_t left = until - NowMs();
        if (left <= 0)
            return 0;
        FutexWait(m_word, seen, static_cast<int>(left));
    }
}

void LocalQueues::Wake(uint32_t bits) {
    m_word.fetch_or(bits, std::memory_order_acq_rel);
    FutexWakeAll(m_word);
}

}  // namespace zelmaidl
