#include "AidlHost.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

#include "LegacyConversion.h"

namespace zelmaidl {

namespace {

constexpr int32_t kBadValue = -22;
constexpr int32_t kInvalidOperation = -38;
// The framework's block read has no timeout; the emulation's is long
// enough never to matter to a working effect, so that a fault fails
// instead of hanging.
constexpr int kStatusWaitMs = 5000;
// What JNI's malloc leaves in the bytes it never writes.
constexpr uint8_t kIndeterminate = 0xA5;

void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    std::memcpy(v.data() + at, &x, 4);
}
uint32_t GetU32(const uint8_t* p) {
    uint32_t x = 0;
    std::memcpy(&x, p, 4);
    return x;
}

void WriteStatus(uint32_t* replySize, void* reply, int32_t status) {
    if (replySize != nullptr && reply != nullptr && *replySize >= sizeof(int32_t)) {
        std::memcpy(reply, &status, sizeof(status));
        *replySize = sizeof(status);
    }
}

AudioConfig ConfigOf(const buffer_config_t& b, int64_t frameCount) {
    AudioConfig c;
    c.sampleRate = static_cast<int32_t>(b.samplingRate);
    c.channelMask = FromLegacyChannelMask(b.channels);
    if (b.format == AUDIO_FORMAT_PCM_FLOAT)
        c.format = FormatDescription::Float();
    else
        c.format = {FormatDescription::Type::Pcm, FormatDescription::Pcm::Int16, {}};
    c.frameCount = frameCount;
    return c;
}

AidlHost* g_host = nullptr;

struct ShimHandle {
    const effect_interface_s* itfe;
    std::unique_ptr<AidlHost::Effect> effect;
};

ShimHandle* Shim(effect_handle_t h) {
    return reinterpret_cast<ShimHandle*>(h);
}

int32_t ShimProcess(effect_handle_t h, audio_buffer_t* in, audio_buffer_t* out) {
    if (h == nullptr || in == nullptr || out == nullptr || in->frameCount != out->frameCount)
        return -EINVAL;
    return g_host->Process(*Shim(h)->effect, in->f32, in->frameCount, out->f32);
}

int32_t ShimCommand(effect_handle_t h, uint32_t code, uint32_t size, void* data,
                    uint32_t* replySize, void* reply) {
    if (h == nullptr)
        return -EINVAL;
    return g_host->Command(*Shim(h)->effect, code, size, data, replySize, reply);
}

int32_t ShimDescriptor(effect_handle_t h, effect_descriptor_t* d) {
    if (h == nullptr || d == nullptr)
        return -EINVAL;
    *d = ToLegacy(Shim(h)->effect->core->GetDescriptor());
    return 0;
}

const effect_interface_s kShimInterface = {ShimProcess, ShimCommand, ShimDescriptor, nullptr};

int32_t ShimCreate(const effect_uuid_t* uuid, int32_t session, int32_t io,
                   effect_handle_t* pHandle) {
    if (uuid == nullptr || pHandle == nullptr)
        return -EINVAL;
    std::unique_ptr<AidlHost::Effect> e = g_host->Create(*uuid, session, io);
    if (!e)
        return -ENOENT;
    *pHandle = reinterpret_cast<effect_handle_t>(new ShimHandle{&kShimInterface, std::move(e)});
    return 0;
}

int32_t ShimRelease(effect_handle_t h) {
    if (h == nullptr)
        return -EINVAL;
    ShimHandle* s = Shim(h);
    const int32_t ret = g_host->Release(std::move(s->effect));
    delete s;
    return ret;
}

int32_t ShimGetDescriptor(const effect_uuid_t* uuid, effect_descriptor_t* d) {
    if (uuid == nullptr || d == nullptr)
        return -EINVAL;
    const Uuid u = FromLegacy(*uuid);
    Descriptor a;
    if (g_host->Factory().Query(&u, &a) != Exception::None)
        return -ENOENT;
    *d = ToLegacy(a);
    return 0;
}

audio_effect_library_t g_record = {AUDIO_EFFECT_LIBRARY_TAG,
                                   EFFECT_LIBRARY_API_VERSION,
                                   "Zelm effects through the AIDL adapter",
                                   "Zelm",
                                   ShimCreate,
                                   ShimRelease,
                                   ShimGetDescriptor};

}  // namespace

int32_t FrameworkStatus(Exception e) {
    switch (e) {
        case Exception::None:
            return 0;
        case Exception::IllegalArgument:
        case Exception::NullPointer:
            return kBadValue;
        default:
            return kInvalidOperation;
    }
}

int32_t JavaStatus(int32_t status) {
    if (status >= 0)
        return status;
    if (status == kBadValue)
        return -4;
    if (status == kInvalidOperation)
        return -5;
    return -1;
}

AidlHost::AidlHost(HalVersion version, const audio_effect_library_t* legacy, VendorLayout layout)
    : m_factory(version, legacy, [] { return std::unique_ptr<EffectQueues>(new LocalQueues()); }),
      m_layout(layout) {}

AidlHost::~AidlHost() {
    if (g_host == this)
        g_host = nullptr;
}

const audio_effect_library_t* AidlHost::Record() {
    g_host = this;
    return &g_record;
}

std::unique_ptr<AidlHost::Effect> AidlHost::Create(const effect_uuid_t& uuid, int32_t session,
                                                   int32_t io) {
    auto e = std::make_unique<Effect>();
    e->uuid = FromLegacy(uuid);
    if (m_factory.Create(&e->uuid, &e->core) != Exception::None)
        return nullptr;
    e->descriptor = e->core->GetDescriptor();
    e->session = session;
    e->io = io;
    return e;
}

int32_t AidlHost::Release(std::unique_ptr<Effect> e) {
    if (!e)
        return -EINVAL;
    e->core->Command(kCommandStop);
    e->core->Close();
    return FrameworkStatus(m_factory.Destroy(e->core));
}

int32_t AidlHost::SetConfig(Effect& e, const effect_config_t& c) {
    Common common;
    common.session = e.session;
    common.ioHandle = e.io;
    // The thread's frame count: the block size once blocks come.
    const int64_t frames = c.inputCfg.buffer.frameCount != 0
                               ? static_cast<int64_t>(c.inputCfg.buffer.frameCount)
                               : (e.common.input.frameCount != 0 ? e.common.input.frameCount : 256);
    common.input = ConfigOf(c.inputCfg, frames);
    common.output = ConfigOf(c.outputCfg, frames);
    e.accumulate = c.outputCfg.accessMode == EFFECT_BUFFER_ACCESS_ACCUMULATE;
    Exception x;
    if (e.core->GetState() == State::Init) {
        x = e.core->Open(common);
        if (x == Exception::None)
            e.generation = static_cast<LocalQueues*>(e.core->Queues())->Generation();
    } else if (common != e.common) {
        x = e.core->SetParameter(Parameter::Of(common));
    } else {
        x = Exception::None;
    }
    if (x == Exception::None)
        e.common = common;
    return FrameworkStatus(x);
}

int32_t AidlHost::SetDevice(Effect& e, uint32_t mask) {
    // One description per device bit, inputs with their direction bit.
    Parameter p;
    p.tag = ParameterTag::DeviceDescription;
    const uint32_t in = mask & AUDIO_DEVICE_BIT_IN;
    uint32_t bits = mask & ~AUDIO_DEVICE_BIT_IN;
    while (bits != 0) {
        const uint32_t bit = bits & (~bits + 1);
        bits &= ~bit;
        DeviceDescription d;
        if (FromLegacyDevice(bit | in, d))
            p.devices.push_back(d);
    }
    return FrameworkStatus(e.core->SetParameter(p));
}

int32_t AidlHost::Volume(Effect& e, const uint32_t* volume, uint32_t* replySize, void* reply) {
    Parameter p;
    p.tag = ParameterTag::VolumeStereo;
    p.volume = {FromLegacyVolume(volume[0]), FromLegacyVolume(volume[1])};
    Exception x = e.core->SetParameter(p);
    if (x != Exception::None)
        return FrameworkStatus(x);
    Parameter back;
    x = e.core->GetParameter(ParameterId::Tag(ParameterTag::VolumeStereo), back);
    if (x == Exception::None && replySize != nullptr && reply != nullptr &&
        *replySize >= 2 * sizeof(uint32_t)) {
        const uint32_t answer[2] = {ToLegacyVolume(back.volume.left),
                                    ToLegacyVolume(back.volume.right)};
        std::memcpy(reply, answer, sizeof(answer));
        *replySize = sizeof(answer);
    }
    return FrameworkStatus(x);
}

int32_t AidlHost::VendorSetBytes(Effect& e, const std::vector<uint8_t>& bytes) {
    return FrameworkStatus(e.core->SetParameter(Parameter::Vendor(bytes)));
}

int32_t AidlHost::VendorGetBytes(Effect& e, const std::vector<uint8_t>& bytes,
                                 std::vector<uint8_t>& reply) {
    Parameter out;
    const Exception x = e.core->GetParameter(ParameterId::Vendor(bytes), out);
    reply = std::move(out.vendorBytes);
    return FrameworkStatus(x);
}

int32_t AidlHost::Command(Effect& e, uint32_t code, uint32_t size, const void* data,
                          uint32_t* replySize, void* reply) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    int32_t status = 0;
    switch (code) {
        case EFFECT_CMD_INIT:
            status = 0;
            break;  // answered by the framework
        case EFFECT_CMD_SET_CONFIG:
            if (data == nullptr || size < sizeof(effect_config_t))
                return -EINVAL;
            {
                effect_config_t c;
                std::memcpy(&c, data, sizeof(c));
                status = SetConfig(e, c);
            }
            break;
        case EFFECT_CMD_ENABLE:
            // An effect is configured when it joins a thread, before it is
            // enabled: an application's effect without audio as well.
            if (e.core->GetState() == State::Init) {
                effect_config_t c{};
                c.inputCfg.samplingRate = c.outputCfg.samplingRate = 48000;
                c.inputCfg.channels = c.outputCfg.channels = AUDIO_CHANNEL_OUT_STEREO;
                c.inputCfg.format = c.outputCfg.format = AUDIO_FORMAT_PCM_FLOAT;
                status = SetConfig(e, c);
                if (status != 0)
                    break;
            }
            status = FrameworkStatus(e.core->Command(kCommandStart));
            break;
        case EFFECT_CMD_DISABLE:
            status = FrameworkStatus(e.core->Command(kCommandStop));
            break;
        case EFFECT_CMD_RESET:
            status = FrameworkStatus(e.core->Command(kCommandReset));
            break;
        case EFFECT_CMD_SET_DEVICE:
        case EFFECT_CMD_SET_INPUT_DEVICE:
            if (data == nullptr || size < sizeof(uint32_t))
                return -EINVAL;
            status = SetDevice(e, GetU32(bytes));
            break;
        case EFFECT_CMD_SET_AUDIO_MODE:
        case EFFECT_CMD_SET_AUDIO_SOURCE: {
            if (data == nullptr || size < sizeof(int32_t))
                return -EINVAL;
            Parameter p;
            p.tag = code == EFFECT_CMD_SET_AUDIO_MODE ? ParameterTag::Mode : ParameterTag::Source;
            p.mode = p.source = static_cast<int32_t>(GetU32(bytes));
            status = FrameworkStatus(e.core->SetParameter(p));
            break;
        }
        case EFFECT_CMD_SET_VOLUME: {
            if (data == nullptr || size < 2 * sizeof(uint32_t))
                return -EINVAL;
            uint32_t volume[2];
            std::memcpy(volume, data, sizeof(volume));
            return Volume(e, volume, replySize, reply);
        }
        case EFFECT_CMD_SET_PARAM: {
            if (data == nullptr || size < kParamHeaderSize)
                return -EINVAL;
            const uint32_t psize = GetU32(bytes + 4), vsize = GetU32(bytes + 8);
            if (psize > size || vsize > size || kParamHeaderSize + Pad4(psize) + vsize > size)
                return -EINVAL;
            const size_t valueAt = kParamHeaderSize + Pad4(psize);
            std::vector<uint8_t> v =
                m_layout == VendorLayout::Whole
                    ? std::vector<uint8_t>(bytes, bytes + valueAt + vsize)
                    : std::vector<uint8_t>(bytes + valueAt, bytes + valueAt + vsize);
            status = VendorSetBytes(e, v);
            break;
        }
        case EFFECT_CMD_GET_PARAM: {
            if (data == nullptr || size < kParamHeaderSize || replySize == nullptr ||
                reply == nullptr)
                return -EINVAL;
            const uint32_t psize = GetU32(bytes + 4), vsize = GetU32(bytes + 8);
            if (psize > size - kParamHeaderSize)
                return -EINVAL;
            const size_t total = kParamHeaderSize + Pad4(psize) + vsize;
            if (vsize > *replySize || total > *replySize)
                return -EINVAL;
            std::vector<uint8_t> request;
            if (m_layout == VendorLayout::Whole) {
                request.assign(total, 0);
                std::memcpy(request.data(), bytes, kParamHeaderSize + psize);
            } else {
                request.assign(bytes + kParamHeaderSize, bytes + kParamHeaderSize + psize);
            }
            std::vector<uint8_t> back;
            status = VendorGetBytes(e, request, back);
            if (status != 0)
                return status;
            // What the framework writes back: status 0, the reply's sizes.
            auto* out = static_cast<uint8_t*>(reply);
            size_t need = 0;
            if (m_layout == VendorLayout::Whole) {
                if (back.size() < kParamHeaderSize)
                    return kBadValue;
                const uint32_t p2 = GetU32(back.data() + 4), v2 = GetU32(back.data() + 8);
                need = kParamHeaderSize + Pad4(p2) + v2;
                if (p2 > back.size() || v2 > back.size() || back.size() < need || need > total)
                    return kBadValue;
                std::memcpy(out, back.data(), need);
            } else {
                if (back.size() > vsize)
                    return kBadValue;
                need = kParamHeaderSize + Pad4(psize) + back.size();
                std::memcpy(out, bytes, kParamHeaderSize + psize);
                std::memcpy(out + kParamHeaderSize + Pad4(psize), back.data(), back.size());
                const uint32_t v2 = static_cast<uint32_t>(back.size());
                std::memcpy(out + 8, &v2, 4);
            }
            std::memset(out, 0, 4);
            *replySize = static_cast<uint32_t>(need);
            return 0;
        }
        default:
            if (code >= EFFECT_CMD_FIRST_PROPRIETARY)
                return EnvelopeCommand(e, code, size, data, replySize, reply);
            return -EINVAL;
    }
    WriteStatus(replySize, reply, status);
    return status;
}

int32_t AidlHost::Process(Effect& e, const float* in, size_t frames, float* out) {
    const State s = e.core->GetState();
    if (s != State::Processing && !(s == State::Draining && m_factory.Version() == HalVersion::V3))
        return -ENODATA;
    auto* q = static_cast<LocalQueues*>(e.core->Queues());
    if (static_cast<int64_t>(frames) != e.common.input.frameCount) {
        // The thread's frame count is the block's.
        Common c = e.common;
        c.input.frameCount = c.output.frameCount = static_cast<int64_t>(frames);
        if (e.core->SetParameter(Parameter::Of(c)) != Exception::None)
            return kInvalidOperation;
        e.common = c;
    }
    if (m_factory.Version() != HalVersion::V1 && q->Take(kEventFlagDataMqUpdate) != 0) {
        if (e.core->Reopen() != Exception::None)
            return kInvalidOperation;
        e.generation = q->Generation();
    }
    const size_t inCh = ChannelCount(e.common.input.channelMask);
    const size_t outCh = ChannelCount(e.common.output.channelMask);
    const size_t n = std::min(q->Input()->Space(), frames * inCh);
    q->Input()->Write(in, n);
    q->Wake(DataReadyBit(m_factory.Version()));
    Status st;
    if (!q->ReadStatus(st, kStatusWaitMs))
        return kInvalidOperation;
    if (st.status != 0 || st.fmqConsumed != static_cast<int32_t>(n) || st.fmqProduced <= 0)
        return kInvalidOperation;
    const size_t m = std::min(q->Output()->Available(), frames * outCh);
    if (e.accumulate) {
        e.scratch.resize(m);
        q->Output()->Read(e.scratch.data(), m);
        for (size_t i = 0; i < m; ++i)
            out[i] += e.scratch[i];
    } else {
        q->Output()->Read(out, m);
    }
    return 0;
}

int32_t AidlHost::AppSetParameter(Effect& e, const std::vector<uint8_t>& param,
                                  const std::vector<uint8_t>& value) {
    std::vector<uint8_t> bytes;
    if (m_layout == VendorLayout::Whole) {
        // JNI's effect_param_t: status and padding never written.
        bytes.assign(kParamHeaderSize + Pad4(param.size()) + value.size(), kIndeterminate);
        PutU32(bytes, 4, static_cast<uint32_t>(param.size()));
        PutU32(bytes, 8, static_cast<uint32_t>(value.size()));
        std::copy(param.begin(), param.end(), bytes.begin() + kParamHeaderSize);
        std::copy(
            value.begin(), value.end(),
            bytes.begin() + static_cast<std::ptrdiff_t>(kParamHeaderSize + Pad4(param.size())));
    } else {
        bytes = value;
    }
    return JavaStatus(VendorSetBytes(e, bytes));
}

int32_t AidlHost::AppGetParameter(Effect& e, const std::vector<uint8_t>& param,
                                  std::vector<uint8_t>& value) {
    std::vector<uint8_t> bytes;
    const size_t valueAt = kParamHeaderSize + Pad4(param.size());
    if (m_layout == VendorLayout::Whole) {
        bytes.assign(valueAt + value.size(), 0);
        std::memset(bytes.data(), kIndeterminate, 4);
        PutU32(bytes, 4, static_cast<uint32_t>(param.size()));
        PutU32(bytes, 8, static_cast<uint32_t>(value.size()));
        std::copy(param.begin(), param.end(), bytes.begin() + kParamHeaderSize);
    } else {
        bytes = param;
    }
    std::vector<uint8_t> back;
    const int32_t status = VendorGetBytes(e, bytes, back);
    if (status != 0)
        return JavaStatus(status);
    size_t length = 0;
    const uint8_t* from = nullptr;
    if (m_layout == VendorLayout::Whole) {
        if (back.size() < kParamHeaderSize)
            return JavaStatus(kBadValue);
        const uint32_t p2 = GetU32(back.data() + 4), v2 = GetU32(back.data() + 8);
        const size_t need = kParamHeaderSize + Pad4(p2) + v2;
        if (p2 > back.size() || v2 > back.size() || back.size() < need || need > bytes.size())
            return JavaStatus(kBadValue);
        // JNI reads the value where the app's parameter ends.
        length = v2;
        if (valueAt + length > back.size())
            return JavaStatus(kBadValue);
        from = back.data() + valueAt;
    } else {
        if (back.size() > value.size())
            return JavaStatus(kBadValue);
        length = back.size();
        from = back.data();
    }
    std::copy(from, from + length, value.begin());
    return static_cast<int32_t>(length);
}

int32_t AidlHost::EnvelopeCommand(Effect& e, uint32_t code, uint32_t size, const void* data,
                                  uint32_t* replySize, void* reply) {
    const size_t capacity = replySize != nullptr && reply != nullptr
                                ? std::min<size_t>(*replySize, kMaxEnvelopeReply)
                                : 0;
    if (size > kMaxEnvelopeData || (size > 0 && data == nullptr))
        return -EINVAL;
    std::vector<uint8_t> param(12 + size);
    PutU32(param, 0, kEnvelopeMagic);
    PutU32(param, 4, code);
    PutU32(param, 8, static_cast<uint32_t>(capacity));
    if (size > 0)
        std::memcpy(param.data() + 12, data, size);
    std::vector<uint8_t> value(4 + capacity, 0);
    std::vector<uint8_t> back;
    std::vector<uint8_t> request;
    // The bytes the framework hands on for the app's get, in this layout.
    if (m_layout == VendorLayout::Whole) {
        request.assign(kParamHeaderSize + Pad4(param.size()) + value.size(), 0);
        PutU32(request, 4, static_cast<uint32_t>(param.size()));
        PutU32(request, 8, static_cast<uint32_t>(value.size()));
        std::copy(param.begin(), param.end(), request.begin() + kParamHeaderSize);
    } else {
        request = param;
    }
    const int32_t status = VendorGetBytes(e, request, back);
    if (status != 0)
        return status;
    const size_t valueAt =
        m_layout == VendorLayout::Whole ? kParamHeaderSize + Pad4(param.size()) : 0;
    if (back.size() < valueAt + 4)
        return kBadValue;
    const size_t length = std::min(back.size() - valueAt - 4, capacity);
    const int32_t ret = static_cast<int32_t>(GetU32(back.data() + valueAt));
    if (capacity > 0) {
        std::memcpy(reply, back.data() + valueAt + 4, length);
        *replySize = static_cast<uint32_t>(length);
    }
    return ret;
}

}  // namespace zelmaidl
