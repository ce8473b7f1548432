#include "Alg/Shared/OrvexInterprocess/Message.h"

namespace OrvexFX {
namespace OrvexInterprocess {

void SynchronousMessage::WaitForCompletion() {
    ZelmUniqueLock lock(m_mutex);
    while (!m_bDone)
        m_cond.wait(lock.native());
}

void SynchronousMessage::SignalDone() {
    ZelmLock lock(m_mutex);
    m_bDone = true;
    m_cond.notify_all();
}

void SynchronousMessage::ResetDone() {
    ZelmLock lock(m_mutex);
    m_bDone = false;
}

SynchronousMessage* AsSynchronous(Message* pMessage) {
    // The type tag is tested first, so ordinary messages skip the dynamic_cast.
    if (pMessage == nullptr || pMessage->GetType() != Message::kTypeSynchronous)
        return nullptr;
    return dynamic_cast<SynchronousMessage*>(pMessage);
}

}  // namespace OrvexInterprocess
}  // namespace OrvexFX
