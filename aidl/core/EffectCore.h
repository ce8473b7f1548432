// One IEffect instance: drives one legacy effect of the library through its
// AELI record exactly as the legacy framework does (create at open, where
// session and io arrive, INIT and SET_CONFIG; ENABLE, DISABLE and RESET for
// START, STOP and RESET; release at close) and moves the audio between the
// message queues and the legacy process call on a worker thread of its own.
//
// Binder-side methods are serialised by the instance's lock. The worker
// takes no lock: it blocks on the event flag only, and a legacy command is
// kept apart from a process call by a two-bit gate (a command waits until
// the block in progress is done; the worker leaves the data queued while a
// command runs and is woken again after it), as the legacy framework's
// effect lock keeps them apart.
#pragma once

#include <hardware/audio_effect.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AidlTypes.h"
#include "EffectQueues.h"

namespace zelmaidl {

class EffectCore {
  public:
    using QueueMaker = std::function<std::unique_ptr<EffectQueues>()>;

    // `library` outlives the instance; `descriptor` is the legacy one of
    // `uuid`, converted.
    EffectCore(HalVersion version, const audio_effect_library_t* library, const Uuid& uuid,
               const Descriptor& descriptor, QueueMaker makeQueues);
    ~EffectCore();
    EffectCore(const EffectCore&) = delete;
    EffectCore& operator=(const EffectCore&) = delete;

    Exception Open(const Common& common);
    Exception Close();
    const Descriptor& GetDescriptor() const { return m_descriptor; }
    Exception Command(int32_t id);
    State GetState() const { return m_state.load(std::memory_order_acquire); }
    Exception SetParameter(const Parameter& p);
    Exception GetParameter(const ParameterId& id, Parameter& out);
    Exception Reopen();
    HalVersion Version() const { return m_version; }

    // The queues of the last open (null before the first).
    EffectQueues* Queues() const { return m_queues.get(); }

    // One step of the worker: processes what the input queue holds, if the
    // instance processes and no command holds it. True when a Status was
    // written. Public for the cost benchmark, which calls it in place of the
    // worker (with no worker started: `StartWorker(false)` before Open).
    bool ProcessPending();
    void StartWorker(bool start) { m_startWorker = start; }

  private:
    Exception ApplyCommon(const Common& c);
    bool SizeBuffers(const Common& c, bool remakeQueues);
    int32_t Legacy(uint32_t code, uint32_t size, void* data, uint32_t* replySize, void* reply);
    int32_t LegacyStatus(uint32_t code, uint32_t size, void* data);
    Exception VendorSet(const std::vector<uint8_t>& bytes);
    Exception VendorGet(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out);
    void Hold();
    void Unhold();
    void StopWorker();
    void Run();
    void ReleaseLegacy();

    const HalVersion m_version;
    const audio_effect_library_t* const m_library;
    const Uuid m_uuid;
    const Descriptor m_descriptor;
    const QueueMaker m_makeQueues;
    const uint32_t m_dataBit;
    bool m_startWorker = true;

    std::mutex m_lock;  // binder-side calls
    std::atomic<State> m_state{State::Init};
    effect_handle_t m_handle = nullptr;
    std::unique_ptr<EffectQueues> m_queues;
    std::thread m_worker;
    std::atomic<bool> m_exit{false};
    // Gate bits: the worker is in a block; a command holds the effect.
    static constexpr uint32_t kBusy = 1;
    static constexpr uint32_t kHeld = 2;
    std::atomic<uint32_t> m_gate{0};
    std::atomic<bool> m_deferred{false};  // the worker left data for after a command
    bool m_enabled = false;               // ENABLE sent and not undone

    // Kept as set, for read-back.
    Common m_common;
    std::vector<DeviceDescription> m_devices;
    int32_t m_mode = 0;
    int32_t m_source = 0;
    VolumeStereo m_volume;  // as the effect answered (as set when it answers none)

    // The worker's block: sizes fixed while it runs, buffers preallocated.
    size_t m_inPerFrame = 0;
    size_t m_outPerFrame = 0;
    size_t m_inCapacity = 0;  // floats one block may consume
    std::vector<float> m_inBuffer;
    std::vector<float> m_outBuffer;  // empty: in place
};

}  // namespace zelmaidl
