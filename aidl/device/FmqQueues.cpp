#include "FmqQueues.h"

#include <new>

namespace zelmaidl {

FmqQueues::FmqQueues() : m_status(new (std::nothrow) StatusMQ(1, true /* the event flag word */)) {
    if (m_status && m_status->isValid() &&
        ::android::hardware::EventFlag::createEventFlag(m_status->getEventFlagWord(),
                                                        &m_eventFlag) != ::android::OK)
        m_eventFlag = nullptr;
}

FmqQueues::~FmqQueues() {
    if (m_eventFlag != nullptr)
        ::android::hardware::EventFlag::deleteEventFlag(&m_eventFlag);
}

bool FmqQueues::AllocateData(size_t inputFloats, size_t outputFloats) {
    std::unique_ptr<DataMQ> in(new (std::nothrow) DataMQ(inputFloats));
    std::unique_ptr<DataMQ> out(new (std::nothrow) DataMQ(outputFloats));
    if (!in || !out || !in->isValid() || !out->isValid())
        return false;
    m_input = std::move(in);
    m_output = std::move(out);
    return true;
}

size_t FmqQueues::InputAvailable() const {
    return m_input ? m_input->availableToRead() : 0;
}

size_t FmqQueues::OutputSpace() const {
    return m_output ? m_output->availableToWrite() : 0;
}

bool FmqQueues::ReadInput(float* to, size_t n) {
    return m_input && m_input->read(to, n);
}

bool FmqQueues::WriteOutput(const float* from, size_t n) {
    return m_output && m_output->write(from, n);
}

bool FmqQueues::WriteStatus(const Status& s) {
    ::aidl::android::hardware::audio::effect::IEffect::Status st;
    st.status = s.status;
    st.fmqConsumed = s.fmqConsumed;
    st.fmqProduced = s.fmqProduced;
    // Never blocking: a Status the framework left unread must not keep the
    // worker (and a command waiting for its block) waiting. The framework
    // reads blocking, on the queue's not-empty bit: wake it.
    if (!m_status || m_eventFlag == nullptr || !m_status->write(&st, 1))
        return false;
    m_eventFlag->wake(kEventFlagStatusNotEmpty);
    return true;
}

uint32_t FmqQueues::Wait(uint32_t bits) {
    uint32_t state = 0;
    if (m_eventFlag == nullptr)
        return 0;
    // No timeout: the worker sleeps until data, a state change or its end.
    m_eventFlag->wait(bits, &state);
    return state & bits;
}

void FmqQueues::Wake(uint32_t bits) {
    if (m_eventFlag != nullptr)
        m_eventFlag->wake(bits);
}

void FmqQueues::Describe(
    ::aidl::android::hardware::audio::effect::IEffect::OpenEffectReturn* out) const {
    if (out == nullptr)
        return;
    if (m_status)
        out->statusMQ = m_status->dupeDesc();
    if (m_input)
        out->inputDataMQ = m_input->dupeDesc();
    if (m_output)
        out->outputDataMQ = m_output->dupeDesc();
}

}  // namespace zelmaidl
