// State read without the lock that guards it. The clang build's lock
// analysis must refuse it: LockAnalysisRefusesUnguardedAccess
// (tests/CMakeLists.txt) expects the compile to fail.
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

class LockProbe {
  public:
    int Read() const { return m_nValue; }
    void Write(int value) {
        ZelmLock lock(m_mutex);
        m_nValue = value;
    }

  private:
    ZelmMutex m_mutex;
    int m_nValue ZELM_GUARDED_BY(m_mutex) = 0;
};

int ReadLockProbe() {
    LockProbe probe;
    probe.Write(1);
    return probe.Read();
}

}  // namespace OrvexFX
