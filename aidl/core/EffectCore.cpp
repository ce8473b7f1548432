/*
 * Runs one legacy audio effect behind the AIDL effect calls. Open creates and configures the
 * effect, makes its queues and starts a worker thread; Close undoes this from IDLE. The public
 * calls that change or read settings serialise on m_lock, which the worker never takes, so the
 * thread can be joined while it is held. Calls into a running effect are kept apart from the
 * worker's processing by m_gate, through Hold and Unhold. After START, audio goes from the input
 * queue through m_inBuffer and the effect to the output queue, with a status record for each block
 * read.
 */
#include "EffectCore.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "LegacyConversion.h"
#include "VendorEnvelope.h"

namespace zelmaidl {

namespace {

bool IsPreProcessing(const Descriptor& d) {
    return d.flags.type == Flags::Type::PreProc;
}

// What a custom command's answer becomes for the framework: its return and
// status word, each an errno value; -EINVAL is a bad value, anything else
// an operation the effect did not do.
Exception CommandException(int32_t ret, int32_t status) {
    // A zero return with a failing status is still a failure: (0, -EINVAL) gives IllegalArgument,
    // (-ENOSYS, 0) gives IllegalState.
    if (ret == 0 && status == 0)
        return Exception::None;
    if (ret == -EINVAL || status == -EINVAL)
        return Exception::IllegalArgument;
    return Exception::IllegalState;
}

// Block sizes of one side of a Common (valid: checked before).
size_t PerFrame(const AudioConfig& c) {
    return ChannelCount(c.channelMask);
}

}  // namespace

// Only stores its arguments and picks the wake bit, 0x1 for V1 and 0x800 for later versions; the
// library is not called before Open.
EffectCore::EffectCore(HalVersion version, const audio_effect_library_t* library, const Uuid& uuid,
                       const Descriptor& descriptor, QueueMaker makeQueues)
    : m_version(version),
      m_library(library),
      m_uuid(uuid),
      m_descriptor(descriptor),
      m_makeQueues(std::move(makeQueues)),
      m_dataBit(DataReadyBit(version)) {}

EffectCore::~EffectCore() {
    std::lock_guard<std::mutex> lock(m_lock);
    // An effect still enabled is disabled first, behind the gate because the worker may be inside
    // process(). The worker is then joined before the handle is released, since it calls through
    // that handle.
    if (m_handle != nullptr && m_enabled) {
        Hold();
        LegacyStatus(EFFECT_CMD_DISABLE, 0, nullptr);
        m_enabled = false;
        Unhold();
    }
    StopWorker();
    ReleaseLegacy();
}

// Shuts the worker out of the effect. Each side sets its own bit in the one atomic before it looks
// at the other's: a worker that set kBusy first is waited for here, and one that comes later sees
// kHeld and backs off. Callers hold m_lock, so there is one holder at a time. Holds must not nest,
// because a single Unhold clears the bit.
void EffectCore::Hold() {
    m_gate.fetch_or(kHeld);
    while ((m_gate.load() & kBusy) != 0)
        std::this_thread::yield();
}

void EffectCore::Unhold() {
    // kHeld must be cleared before m_deferred is read. A worker that backs off sets m_deferred and
    // then looks at kHeld again, so either it sees the gate open and retries, or its mark is found
    // here and it is woken. In the other order a block could be left waiting.
    m_gate.fetch_and(~kHeld);
    if (m_deferred.exchange(false) && m_queues)
        m_queues->Wake(m_dataBit);
}

int32_t EffectCore::Legacy(uint32_t code, uint32_t size, void* data, uint32_t* replySize,
                           void* reply) {
    if (m_handle == nullptr)
        return -EINVAL;
    return (*m_handle)->command(m_handle, code, size, data, replySize, reply);
}

// A command with a status reply, as the framework sends the standard ones:
// its return, else the status word.
int32_t EffectCore::LegacyStatus(uint32_t code, uint32_t size, void* data) {
    // Starting at 0 makes an effect that returns 0 without writing a reply count as successful.
    int32_t status = 0;
    uint32_t replySize = sizeof(status);
    const int32_t ret = Legacy(code, size, data, &replySize, &status);
    return ret != 0 ? ret : status;
}

// The worker must be joined or not yet started, because ProcessPending uses the handle and the
// buffers without m_lock.
void EffectCore::ReleaseLegacy() {
    if (m_handle != nullptr)
        m_library->release_effect(m_handle);
    m_handle = nullptr;
    // The queues stay until the next open: the framework may still hold
    // them, and nothing answers on them any more.
    m_inBuffer.clear();
    m_outBuffer.clear();
}

void EffectCore::StopWorker() {
    if (!m_worker.joinable())
        return;
    // The flag is set before the wake so that Run finds it when Wait returns; without the wake, an
    // idle worker would stay in Wait and the join would block. It is cleared after the join, or
    // the next Open's worker would exit at its first wake.
    m_exit.store(true);
    m_queues->Wake(m_dataBit);
    m_worker.join();
    m_exit.store(false);
}

// Sizes the buffers for one block of c and, with remakeQueues, the data queues too. The buffers
// and counts change only after every allocation has succeeded, so on false the old ones still
// stand.
bool EffectCore::SizeBuffers(const Common& c, bool remakeQueues) {
    size_t inFrame = 0, inBlock = 0, outFrame = 0, outBlock = 0;
    if (!BlockFloats(c.input, inFrame, inBlock) || !BlockFloats(c.output, outFrame, outBlock))
        return false;
    if (!remakeQueues) {
        // The queues stay (V1 has no reopen): the buffers only grow, so
        // that one block still takes everything the queue can hold.
        inBlock = std::max(inBlock, m_inCapacity);
    }
    // Counted from the block kept above, not from c: if a capacity of 960 floats is kept and the
    // new input is mono, frames is 960, and a stereo output needs 1920 floats.
    const size_t frames = inBlock / inFrame;
    try {
        std::vector<float> in(std::max(inBlock, frames * outFrame));
        std::vector<float> out;
        // With equal channel counts m_outBuffer stays empty, which ProcessPending takes as the
        // sign to process in place.
        if (inFrame != outFrame)
            out.resize(frames * outFrame);
        if (remakeQueues && !m_queues->AllocateData(inBlock, outBlock))
            return false;
        m_inBuffer.swap(in);
        m_outBuffer.swap(out);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_inPerFrame = inFrame;
    m_outPerFrame = outFrame;
    m_inCapacity = inBlock;
    return true;
}

Exception EffectCore::Open(const Common& common) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (GetState() != State::Init)
        return Exception::None;  // already open: nothing changes
    effect_config_t config{};
    // Converted before the effect is created, so a config that cannot be expressed leaves nothing
    // to release.
    if (!ToLegacyConfig(common, IsPreProcessing(m_descriptor), config))
        return Exception::IllegalArgument;
    const effect_uuid_t uuid = ToLegacy(m_uuid);
    effect_handle_t handle = nullptr;
    if (m_library->create_effect(&uuid, common.session, common.ioHandle, &handle) != 0 ||
        handle == nullptr)
        return Exception::UnsupportedOperation;
    // Stored before INIT because LegacyStatus sends through m_handle. Each failure from here on
    // releases it and leaves the state at INIT, so Open can be tried again.
    m_handle = handle;
    if (LegacyStatus(EFFECT_CMD_INIT, 0, nullptr) != 0) {
        ReleaseLegacy();
        return Exception::UnsupportedOperation;
    }
    if (LegacyStatus(EFFECT_CMD_SET_CONFIG, sizeof(config), &config) != 0) {
        ReleaseLegacy();
        return Exception::IllegalArgument;
    }
    m_queues = m_makeQueues ? m_makeQueues() : nullptr;
    m_inCapacity = 0;
    if (!m_queues || !SizeBuffers(common, true)) {
        ReleaseLegacy();
        return Exception::UnsupportedOperation;
    }
    // A reopened instance starts from default settings, not from those it had before Close.
    m_common = common;
    m_devices.clear();
    m_mode = 0;
    m_source = 0;
    m_volume = VolumeStereo{};
    m_enabled = false;
    if (m_startWorker) {
        // The worker starts with the signals the library keeps off its
        // threads blocked.
        sigset_t block, old;
        sigemptyset(&block);
        sigaddset(&block, SIGUSR1);
        sigaddset(&block, SIGUSR2);
        sigaddset(&block, SIGPIPE);
        // A new thread inherits its creator's signal mask, so the signals are blocked only around
        // the creation. The caller's mask is restored whether or not the thread started.
        pthread_sigmask(SIG_BLOCK, &block, &old);
        bool started = true;
        try {
            m_worker = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            started = false;
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (!started) {
            ReleaseLegacy();
            return Exception::UnsupportedOperation;
        }
    }
    // Stored last, when nothing can fail any more. The worker may already be running, but
    // ProcessPending leaves the effect alone in both INIT and IDLE.
    m_state.store(State::Idle);
    return Exception::None;
}

Exception EffectCore::Close() {
    std::lock_guard<std::mutex> lock(m_lock);
    const State s = GetState();
    if (s == State::Init)
        return Exception::None;
    // A processing effect has to be stopped or reset first; closing one already in INIT succeeds.
    if (s != State::Idle)
        return Exception::IllegalState;
    // The join comes first, because the worker processes through the handle that is released next.
    StopWorker();
    ReleaseLegacy();
    m_state.store(State::Init);
    return Exception::None;
}

Exception EffectCore::Command(int32_t id) {
    std::lock_guard<std::mutex> lock(m_lock);
    const State s = GetState();
    if (s == State::Init)
        return Exception::IllegalState;
    switch (id) {
        case kCommandStart:
            if (s == State::Idle) {
                Hold();
                const int32_t status = LegacyStatus(EFFECT_CMD_ENABLE, 0, nullptr);
                // A refused ENABLE leaves the state at IDLE, so START can be sent again.
                if (status == 0) {
                    m_enabled = true;
                    m_state.store(State::Processing);
                }
                Unhold();
                // Unhold wakes the worker only if it met the closed gate. A worker that saw IDLE
                // returned before reaching the gate and left no mark, so the explicit wake below
                // is needed.
                if (status != 0)
                    return Exception::IllegalState;
                // Data written while idle is consumed now.
                m_queues->Wake(m_dataBit);
            } else if (s == State::Draining) {
                m_state.store(State::Processing);
            }
            return Exception::None;
        case kCommandStop:
            // The effect has no tail to drain: STOP goes straight to IDLE.
            if (s == State::Processing) {
                Hold();
                m_state.store(State::Idle);
                LegacyStatus(EFFECT_CMD_DISABLE, 0, nullptr);
                m_enabled = false;
                Unhold();
            }
            // STOP in IDLE succeeds without calling the effect.
            return Exception::None;
        // RESET reaches the effect in IDLE too, while DISABLE is sent only if it is enabled. The
        // effect's answers are not looked at: the state becomes IDLE regardless, which lets the
        // factory's V3 Destroy go on to Close.
        case kCommandReset:
            Hold();
            m_state.store(State::Idle);
            LegacyStatus(EFFECT_CMD_RESET, 0, nullptr);
            if (m_enabled)
                LegacyStatus(EFFECT_CMD_DISABLE, 0, nullptr);
            m_enabled = false;
            Unhold();
            return Exception::None;
        default:
            return Exception::IllegalArgument;
    }
}

// Moves an open effect to a new configuration, or puts the old one back. An unchanged Common
// returns early, so the effect is not configured again for nothing.
Exception EffectCore::ApplyCommon(const Common& c) {
    if (c == m_common)
        return Exception::None;
    effect_config_t config{}, previous{};
    if (!ToLegacyConfig(c, IsPreProcessing(m_descriptor), config))
        return Exception::IllegalArgument;
    // Built in advance so that both failure paths below can send the old configuration back.
    ToLegacyConfig(m_common, IsPreProcessing(m_descriptor), previous);
    size_t unused = 0, oldIn = 0, oldOut = 0, newIn = 0, newOut = 0;
    BlockFloats(m_common.input, unused, oldIn);
    BlockFloats(m_common.output, unused, oldOut);
    BlockFloats(c.input, unused, newIn);
    BlockFloats(c.output, unused, newOut);
    // Block sizes alone are not enough: 480 stereo frames and 960 mono frames are both 960 floats,
    // but the frame arithmetic in ProcessPending differs.
    const bool resized = oldIn != newIn || oldOut != newOut ||
                         PerFrame(m_common.input) != PerFrame(c.input) ||
                         PerFrame(m_common.output) != PerFrame(c.output);
    const bool remake = resized && m_version != HalVersion::V1;
    Hold();
    if (LegacyStatus(EFFECT_CMD_SET_CONFIG, sizeof(config), &config) != 0) {
        // The effect keeps what it had.
        LegacyStatus(EFFECT_CMD_SET_CONFIG, sizeof(previous), &previous);
        Unhold();
        return Exception::IllegalArgument;
    }
    // Done behind the gate, because the worker reads the buffers, the per-frame counts and the
    // queues while it processes.
    if (resized && !SizeBuffers(c, remake)) {
        LegacyStatus(EFFECT_CMD_SET_CONFIG, sizeof(previous), &previous);
        Unhold();
        return Exception::UnsupportedOperation;
    }
    m_common = c;
    Unhold();
    // Signalled only when the queues were made again, which V1 never does, and after m_common and
    // the buffers agree with them.
    if (remake)
        m_queues->Wake(kEventFlagDataMqUpdate);
    return Exception::None;
}

Exception EffectCore::SetParameter(const Parameter& p) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (GetState() == State::Init)
        return Exception::IllegalState;
    const Flags& flags = m_descriptor.flags;
    switch (p.tag) {
        case ParameterTag::Common:
            return ApplyCommon(p.common);
        case ParameterTag::DeviceDescription: {
            // Kept before the effect is asked, so GetParameter returns this list whether or not
            // the effect takes it. Mode and source below work the same way.
            m_devices = p.devices;
            uint32_t mask = ToLegacyDevices(p.devices);
            // As the legacy framework: only to an effect that asks, and
            // input devices through SET_INPUT_DEVICE.
            if (!flags.deviceIndication || mask == AUDIO_DEVICE_NONE)
                return Exception::None;
            // One input bit in the combined mask sends the whole mask as an input device.
            const uint32_t code = (mask & AUDIO_DEVICE_BIT_IN) != 0 ? EFFECT_CMD_SET_INPUT_DEVICE
                                                                    : EFFECT_CMD_SET_DEVICE;
            Hold();
            const int32_t status = LegacyStatus(code, sizeof(mask), &mask);
            Unhold();
            return status == 0 ? Exception::None : Exception::IllegalArgument;
        }
        case ParameterTag::Mode: {
            m_mode = p.mode;
            if (!flags.audioModeIndication)
                return Exception::None;
            int32_t mode = p.mode;
            Hold();
            const int32_t status = LegacyStatus(EFFECT_CMD_SET_AUDIO_MODE, sizeof(mode), &mode);
            Unhold();
            return status == 0 ? Exception::None : Exception::IllegalArgument;
        }
        case ParameterTag::Source: {
            m_source = p.source;
            if (!flags.audioSourceIndication)
                return Exception::None;
            int32_t source = p.source;
            Hold();
            const int32_t status =
                LegacyStatus(EFFECT_CMD_SET_AUDIO_SOURCE, sizeof(source), &source);
            Unhold();
            return status == 0 ? Exception::None : Exception::IllegalArgument;
        }
        case ParameterTag::VolumeStereo: {
            m_volume = p.volume;
            // An effect without a volume flag is not called; the value is only kept for
            // GetParameter.
            if (flags.volume == Flags::Volume::None)
                return Exception::None;
            uint32_t volume[2] = {ToLegacyVolume(p.volume.left), ToLegacyVolume(p.volume.right)};
            uint32_t answer[2] = {0, 0};
            uint32_t replySize = sizeof(answer);
            Hold();
            // The return value does not decide the result: the call answers None, and on an error
            // or a reply that is not 8 bytes long m_volume stays as the caller set it.
            const int32_t ret =
                Legacy(EFFECT_CMD_SET_VOLUME, sizeof(volume), volume, &replySize, answer);
            Unhold();
            // A volume-control effect answers the volume it leaves to the
            // chain; that is what the framework reads back.
            if (ret == 0 && replySize == sizeof(answer))
                m_volume = {FromLegacyVolume(answer[0]), FromLegacyVolume(answer[1])};
            return Exception::None;
        }
        case ParameterTag::Specific:
            if (!p.specificIsVendor)
                return Exception::IllegalArgument;
            return VendorSet(p.vendorBytes);
        case ParameterTag::Offload:  // no offload: refused as the default refuses it
        case ParameterTag::SinkMetadata:
        case ParameterTag::SourceMetadata:
        default:
            return Exception::IllegalArgument;
    }
}

// Common tags are answered from the values stored here, without calling the effect or closing the
// gate; only a vendor id reaches the effect.
Exception EffectCore::GetParameter(const ParameterId& id, Parameter& out) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (GetState() == State::Init)
        return Exception::IllegalState;
    out = Parameter{};
    if (id.kind == ParameterId::Kind::VendorEffect) {
        out.tag = ParameterTag::Specific;
        return VendorGet(id.vendorBytes, out.vendorBytes);
    }
    if (id.kind != ParameterId::Kind::CommonTag)
        return Exception::IllegalArgument;
    out.tag = id.commonTag;
    switch (id.commonTag) {
        case ParameterTag::Common:
            out.common = m_common;
            return Exception::None;
        case ParameterTag::DeviceDescription:
            out.devices = m_devices;
            return Exception::None;
        case ParameterTag::Mode:
            out.mode = m_mode;
            return Exception::None;
        case ParameterTag::Source:
            out.source = m_source;
            return Exception::None;
        case ParameterTag::VolumeStereo:
            out.volume = m_volume;
            return Exception::None;
        default:
            return Exception::IllegalArgument;
    }
}

Exception EffectCore::VendorSet(const std::vector<uint8_t>& bytes) {
    VendorRequest r;
    if (!ParseVendorSet(bytes.data(), bytes.size(), r))
        return Exception::IllegalArgument;
    uint32_t code = EFFECT_CMD_SET_PARAM;
    if (r.kind == VendorRequest::Kind::Command) {
        // Only custom codes: the standard ones are the framework's.
        if (r.code < EFFECT_CMD_FIRST_PROPRIETARY)
            return Exception::IllegalArgument;
        code = r.code;
    }
    // Legacy takes a non-const pointer, so the effect gets a copy and the caller's bytes cannot
    // change.
    std::vector<uint8_t> data(r.data, r.data + r.size);
    int32_t status = 0;
    uint32_t replySize = sizeof(status);
    Hold();
    const int32_t ret = Legacy(code, static_cast<uint32_t>(data.size()),
                               data.empty() ? nullptr : data.data(), &replySize, &status);
    Unhold();
    // A reply shorter than the status word counts as status 0, leaving the return value to decide.
    return CommandException(ret, replySize >= sizeof(status) ? status : 0);
}

Exception EffectCore::VendorGet(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
    VendorRequest r;
    if (!ParseVendorGet(bytes.data(), bytes.size(), r))
        return Exception::IllegalArgument;
    if (r.kind == VendorRequest::Kind::Command) {
        if (r.code < EFFECT_CMD_FIRST_PROPRIETARY)
            return Exception::IllegalArgument;
        const size_t limit = ReplyLimit(r);
        std::vector<uint8_t> data(r.data, r.data + r.size);
        // At least one byte is allocated so that the effect gets a real pointer even when limit is
        // 0; replySize still tells it the true limit.
        std::vector<uint8_t> reply(std::max<size_t>(limit, 1), 0);
        uint32_t replySize = static_cast<uint32_t>(limit);
        Hold();
        const int32_t ret = Legacy(r.code, static_cast<uint32_t>(data.size()),
                                   data.empty() ? nullptr : data.data(), &replySize, reply.data());
        Unhold();
        // The effect's return value travels inside the reply, so the call itself answers None even
        // when the command failed. The size is capped because the effect may report more than it
        // was offered.
        out = BuildCommandReply(r, bytes.data(), ret, reply.data(),
                                std::min<size_t>(replySize, limit));
        return Exception::None;
    }
    // A plain parameter: GET_PARAM with the header and parameter, into a
    // reply of the size the framework asked for.
    std::vector<uint8_t> command(
        bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kParamHeaderSize + r.psize));
    // As long as the request, so the space the caller left for the value is also the most the
    // effect may fill.
    std::vector<uint8_t> reply(bytes.size(), 0);
    uint32_t replySize = static_cast<uint32_t>(reply.size());
    Hold();
    const int32_t ret = Legacy(EFFECT_CMD_GET_PARAM, static_cast<uint32_t>(command.size()),
                               command.data(), &replySize, reply.data());
    Unhold();
    if (ret != 0)
        return CommandException(ret, 0);
    int32_t status = 0;
    uint32_t psize = 0, vsize = 0;
    // The three header words are read only once the reply is known to hold them, and a size beyond
    // the buffer is refused.
    if (replySize < kParamHeaderSize || replySize > reply.size())
        return Exception::IllegalState;
    std::memcpy(&status, reply.data(), 4);
    std::memcpy(&psize, reply.data() + 4, 4);
    std::memcpy(&vsize, reply.data() + 8, 4);
    if (status != 0)
        return CommandException(0, status);
    // Each size is bounded by itself first so that the sum cannot wrap around. The value starts
    // after the padded parameter: with psize 6 and vsize 4 the reply needs the header plus 8 plus
    // 4 bytes.
    if (psize > reply.size() || vsize > reply.size() ||
        kParamHeaderSize + Pad4(psize) + vsize > replySize)
        return Exception::IllegalState;
    reply.resize(kParamHeaderSize + Pad4(psize) + vsize);
    out = std::move(reply);
    return Exception::None;
}

Exception EffectCore::Reopen() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_version == HalVersion::V1)
        return Exception::UnsupportedOperation;  // not in V1's interface
    if (GetState() == State::Init)
        return Exception::IllegalState;
    // The data queues were made again when the sizes changed; the caller
    // hands out the current ones.
    return Exception::None;
}

// Handles at most one block and returns true only if a status record was written. It runs without
// m_lock, so everything it shares with the commands is used between setting and clearing kBusy.
bool EffectCore::ProcessPending() {
    const State s = GetState();
    if (s != State::Processing && s != State::Draining)
        return false;  // data written now is consumed after START
    for (;;) {
        if ((m_gate.fetch_or(kBusy) & kHeld) == 0)
            break;
        // The mark is set before kBusy is cleared, because Hold may return at that moment and its
        // Unhold must find it. If the gate has opened meanwhile, the loop tries again instead of
        // waiting for a wake.
        m_deferred.store(true);
        m_gate.fetch_and(~kBusy);
        if ((m_gate.load() & kHeld) != 0)
            return false;  // the command wakes the worker when it is done
    }
    bool wrote = false;
    // Capped at m_inCapacity, the room in m_inBuffer; floats beyond it stay in the queue.
    const size_t n = std::min(m_queues->InputAvailable(), m_inCapacity);
    if (n > 0 && m_queues->ReadInput(m_inBuffer.data(), n)) {
        // Every float written is consumed; whole frames are processed, as
        // many as the output queue has room for.
        size_t frames = n / m_inPerFrame;
        // For stereo, 961 floats read make 480 frames; with room for 600 output floats only 300
        // are processed, and the status reports 961 consumed and 600 produced.
        frames = std::min(frames, m_queues->OutputSpace() / m_outPerFrame);
        float* out = m_outBuffer.empty() ? m_inBuffer.data() : m_outBuffer.data();
        int32_t status = kStatusOk;
        if (frames > 0) {
            audio_buffer_t inBuf{frames, {m_inBuffer.data()}};
            audio_buffer_t outBuf{frames, {out}};
            const int32_t ret = (*m_handle)->process(m_handle, &inBuf, &outBuf);
            // -ENODATA is how a legacy effect says it has nothing more to output, so it is not
            // reported as an error.
            if (ret != 0 && ret != -ENODATA)
                status = ret;
        }
        // With no whole frame or no output room this is 0, and a status is still written for the
        // input consumed.
        const size_t produced = frames * m_outPerFrame;
        m_queues->WriteOutput(out, produced);
        wrote = m_queues->WriteStatus(
            {status, static_cast<int32_t>(n), static_cast<int32_t>(produced)});
    }
    m_gate.fetch_and(~kBusy);
    return wrote;
}

void EffectCore::Run() {
    prctl(PR_SET_NAME, "zelm-aidl-fx", 0, 0, 0);
    // Urgent audio priority, as the platform's effect workers run; where
    // the process may not raise it (a host), the worker keeps its own.
    constexpr int kUrgentAudioPriority = -19;
    // On Linux, PRIO_PROCESS with id 0 changes the calling thread only, so the rest of the process
    // keeps its priority.
    setpriority(PRIO_PROCESS, 0, kUrgentAudioPriority);
    for (;;) {
        m_queues->Wait(m_dataBit);
        // Checked after each wake and before processing, so a wake from StopWorker ends the thread
        // without another block. A wake with no data is harmless, as ProcessPending finds nothing
        // to read.
        if (m_exit.load())
            return;
        ProcessPending();
    }
}

}  // namespace zelmaidl
