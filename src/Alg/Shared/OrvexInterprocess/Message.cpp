/*
 * Implements the completion handshake between a waiting sender and the worker. The done flag stays
 * set until ResetDone, so a message sent a second time must be re-armed first.
 */
#include "Alg/Shared/OrvexInterprocess/Message.h"

namespace OrvexFX {
namespace OrvexInterprocess {

void SynchronousMessage::WaitForCompletion() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_bDone; });
}

void SynchronousMessage::SignalDone() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDone = true;
    m_cond.notify_all();
}

void SynchronousMessage::ResetDone() {
    std::lock_guard<std::mutex> lock(m_mutex);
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
