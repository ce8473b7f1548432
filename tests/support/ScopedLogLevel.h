// Sets a log tag's threshold for one scope and puts the earlier one back, so
// no test leaves its threshold to the tests that run after it in the same
// program.
#pragma once

#include <chrono>
#include <thread>

#include "Log/OrvexLog.h"

namespace zelmtest {

class ScopedLogLevel {
  public:
    ScopedLogLevel(uint32_t tag, int32_t level) : m_nTag(tag) {
        // The logger's own configuration load sets every threshold: wait for it.
        while (!OrvexFX::OrvexLog::Instance().IsInitDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_nBefore = OrvexFX::OrvexLog::m_nLevel[m_nTag];
        OrvexFX::OrvexLog::m_nLevel[m_nTag] = level;
    }
    ~ScopedLogLevel() { OrvexFX::OrvexLog::m_nLevel[m_nTag] = m_nBefore; }
    ScopedLogLevel(const ScopedLogLevel&) = delete;
    ScopedLogLevel& operator=(const ScopedLogLevel&) = delete;

  private:
    uint32_t m_nTag;
    int32_t m_nBefore = 0;
};

}  // namespace zelmtest
