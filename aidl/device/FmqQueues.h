// The core's queues over the platform's fast message queues: the status
// queue (depth 1, holding the event flag word) and the two float data
// queues, with the event flag of libfmq. Device build only.
#pragma once

#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <fmq/AidlMessageQueue.h>
#include <fmq/EventFlag.h>

#include <memory>

#include "EffectQueues.h"

namespace zelmaidl {

class FmqQueues : public EffectQueues {
  public:
    using StatusMQ =
        ::android::AidlMessageQueue< ::aidl::android::hardware::audio::effect::IEffect::Status,
                                     ::aidl::android::hardware::common::fmq::SynchronizedReadWrite>;
    using DataMQ =
        ::android::AidlMessageQueue<float,
                                    ::aidl::android::hardware::common::fmq::SynchronizedReadWrite>;

    FmqQueues();
    ~FmqQueues() override;
    // The status queue and its event flag were made.
    bool Valid() const { return m_eventFlag != nullptr; }

    bool AllocateData(size_t inputFloats, size_t outputFloats) override;
    size_t InputAvailable() const override;
    size_t OutputSpace() const override;
    bool ReadInput(float* to, size_t n) override;
    bool WriteOutput(const float* from, size_t n) override;
    bool WriteStatus(const Status& s) override;
    uint32_t Wait(uint32_t bits) override;
    void Wake(uint32_t bits) override;

    // The descriptors open and reopen hand to the framework.
    void Describe(::aidl::android::hardware::audio::effect::IEffect::OpenEffectReturn* out) const;

  private:
    std::unique_ptr<StatusMQ> m_status;
    std::unique_ptr<DataMQ> m_input;
    std::unique_ptr<DataMQ> m_output;
    ::android::hardware::EventFlag* m_eventFlag = nullptr;
};

}  // namespace zelmaidl
