/*
 * Drives an effect library with the calls an audio host makes and records how each was answered.
 * Apart from the load check, a path creates its own effect, sends commands in a fixed order,
 * appends a step with a verdict and a readable detail for each, and releases the effect before
 * judging whether it is usable. The step helpers turn return values and reply words into verdicts
 * through VerdictOfReturn and VerdictOfStatus. Paths look verdicts up again by step name, so those
 * names are keys as well as printed text. Handles and audio buffers live in each path's locals, so
 * no path depends on another having run.
 */
#include "HostEmulator.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace zelmfx {

namespace {

// What a host's reply word holds before the call: it is never initialised.
constexpr int32_t kUnwrittenWord = 0x5a5a5a5a;
constexpr uint32_t kFrames = 256;
constexpr uint32_t kRate = 48000;
constexpr uint32_t kStereo = AUDIO_CHANNEL_OUT_STEREO;
// Ten channels: more than the engines of this system take, so that the
// host's fallback is exercised.
constexpr uint32_t kTenChannels = 0x3ff;
constexpr uint32_t kDeviceSpeaker = 0x2;
constexpr uint32_t kDeviceWiredHeadphone = 0x8;
constexpr uint32_t kModeNormal = 0;
constexpr uint32_t kModeInCall = 2;
constexpr uint32_t kSourceMic = 1;
constexpr uint32_t kInputDeviceBuiltinMic = 0x80000004u;

// The raw outcome of one command: ret is the call's own return value, replySize is what the effect
// left in the size argument, and word is the four-byte reply.
struct Answer {
    int32_t ret;
    uint32_t replySize;
    int32_t word;
};

// Tells apart a reply word that still holds the marker, a status that was written, and a reply
// shorter than four bytes, whose word means nothing. HalMethods searches this text for "not
// written", so changing that wording changes its verdict.
std::string Detail(const Answer& a) {
    char text[96];
    if (a.replySize >= 4 && a.word == kUnwrittenWord)
        std::snprintf(text, sizeof(text), "returned %d, reply word not written", a.ret);
    else if (a.replySize >= 4)
        std::snprintf(text, sizeof(text), "returned %d, status %d", a.ret, a.word);
    else
        std::snprintf(text, sizeof(text), "returned %d, reply size %u", a.ret, a.replySize);
    return text;
}

std::string ReturnDetail(int32_t ret) {
    return "returned " + std::to_string(ret);
}

// The handle points to a pointer to the function table, hence the double dereference; it is also
// passed along so that the effect can find its own instance.
int32_t Command(effect_handle_t h, uint32_t code, uint32_t size, void* data, uint32_t* replySize,
                void* reply) {
    return (*h)->command(h, code, size, data, replySize, reply);
}

// A status command with a 4-byte reply, read as hosts read it.
HostStep StatusStep(const std::string& name, effect_handle_t h, uint32_t code, uint32_t size,
                    void* data) {
    // The size goes in as 4 and the word as the marker. An effect that returns 0 without touching
    // either leaves 0x5a5a5a5a as its status, which is non-zero and so reads as invalid state, not
    // as success.
    Answer a{0, sizeof(int32_t), kUnwrittenWord};
    a.ret = Command(h, code, size, data, &a.replySize, &a.word);
    return {name, VerdictOfStatus(a.ret, a.replySize, a.word), Detail(a)};
}

// A command hosts send with a reply they do not read (RESET): only the
// return value counts.
HostStep ReturnStep(const std::string& name, effect_handle_t h, uint32_t code) {
    // Room for a reply is offered all the same, because the effect may write one.
    int32_t word = kUnwrittenWord;
    uint32_t size = sizeof(word);
    int32_t ret = Command(h, code, 0, nullptr, &size, &word);
    return {name, VerdictOfReturn(ret), ReturnDetail(ret) + " (reply not read)"};
}

// A command hosts send with no reply at all.
HostStep NoReplyStep(const std::string& name, effect_handle_t h, uint32_t code, uint32_t value) {
    // Both the size pointer and the reply are null, so the return value is the only answer the
    // effect can give.
    int32_t ret = Command(h, code, sizeof(value), &value, nullptr, nullptr);
    return {name, VerdictOfReturn(ret), ReturnDetail(ret)};
}

effect_config_t MakeConfig(audio_format_t format, uint32_t channels, uint8_t outputAccess,
                           uint16_t mask, void* in, void* out, size_t frames) {
    // Zeroing first leaves the fields not set below, such as the buffer provider callbacks, null
    // for the effect to read.
    effect_config_t c;
    std::memset(&c, 0, sizeof(c));
    for (buffer_config_t* b : {&c.inputCfg, &c.outputCfg}) {
        b->samplingRate = kRate;
        b->channels = channels;
        // The field is 8 bits wide; the two PCM formats used here have small values that fit.
        b->format = static_cast<uint8_t>(format);
        b->mask = mask;
        b->buffer.frameCount = frames;
    }
    c.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
    c.outputCfg.accessMode = outputAccess;
    c.inputCfg.buffer.raw = in;
    c.outputCfg.buffer.raw = out;
    return c;
}

// The config is taken by value because the command gets a writable pointer: whatever the effect
// does to it stays in this copy.
HostStep ConfigStep(const std::string& name, effect_handle_t h, effect_config_t config) {
    return StatusStep(name, h, EFFECT_CMD_SET_CONFIG, sizeof(config), &config);
}

const char* FormatName(audio_format_t f) {
    return f == AUDIO_FORMAT_PCM_FLOAT ? "float" : "16-bit";
}

// Anything but float counts as two bytes, which holds for the only other format the fallback
// offers.
uint32_t SampleBytes(audio_format_t f) {
    return f == AUDIO_FORMAT_PCM_FLOAT ? 4 : 2;
}

// The fallback of the audio server: the mix's own layout in float, then
// stereo float, then stereo 16-bit; the last answer decides. Returns the
// format accepted, or false.
bool ConfigureWithFallback(effect_handle_t h, uint32_t firstChannels, uint8_t outputAccess,
                           HostPath* pPath, audio_format_t* pFormat, uint32_t* pChannels) {
    struct Try {
        audio_format_t format;
        uint32_t channels;
    };
    // With ten channels first, all three entries differ and are sent until one is accepted. With
    // stereo first, the second entry repeats the first and is skipped, which leaves stereo float
    // and then stereo 16-bit.
    const Try tries[] = {{AUDIO_FORMAT_PCM_FLOAT, firstChannels},
                         {AUDIO_FORMAT_PCM_FLOAT, kStereo},
                         {AUDIO_FORMAT_PCM_16_BIT, kStereo}};
    uint32_t previous = 0;
    for (const Try& t : tries) {
        if (t.channels == previous && t.format == AUDIO_FORMAT_PCM_FLOAT && previous != 0)
            continue;  // the first try was already stereo float
        previous = t.channels;
        char name[64];
        // The channel count is the number of bits in the mask: 0x3ff gives 10 and stereo, 0x3,
        // gives 2.
        std::snprintf(name, sizeof(name), "SET_CONFIG %s %u channels", FormatName(t.format),
                      static_cast<uint32_t>(__builtin_popcount(t.channels)));
        HostStep s = ConfigStep(
            name, h,
            MakeConfig(t.format, t.channels, outputAccess, EFFECT_CONFIG_ALL, nullptr, nullptr, 0));
        bool ok = s.verdict == HostVerdict::Ok;
        // Refused tries are recorded too, so the path shows how far the host had to fall back.
        pPath->steps.push_back(std::move(s));
        if (ok) {
            *pFormat = t.format;
            *pChannels = t.channels;
            return true;
        }
    }
    // The output format and channels are left untouched here, so callers must preset them to
    // values they can still size buffers with.
    return false;
}

// Calls process `blocks` times; the verdict is that of the first non-zero
// answer (hosts read every non-zero value but -ENODATA as "not initialised").
HostStep ProcessStep(const std::string& name, effect_handle_t h, audio_buffer_t* in,
                     audio_buffer_t* out, uint32_t blocks) {
    // The first non-zero answer ends the run, so fewer than `blocks` calls may be made. The number
    // in the detail counts from 0: "block 3" is the fourth call.
    for (uint32_t i = 0; i < blocks; ++i) {
        int32_t ret = (*h)->process(h, in, out);
        if (ret != 0) {
            return {name, ret == -ENODATA ? HostVerdict::Ok : HostVerdict::InvalidState,
                    "block " + std::to_string(i) + " " + ReturnDetail(ret)};
        }
    }
    return {name, HostVerdict::Ok, std::to_string(blocks) + " blocks returned 0"};
}

// After DISABLE the host keeps calling process until it answers -ENODATA,
// for ten seconds of audio at the most.
HostStep DrainAfterDisable(effect_handle_t h, audio_buffer_t* in, audio_buffer_t* out) {
    // 10 * 48000 / 256 gives 1875 blocks.
    const uint32_t maxBlocks = 10 * kRate / kFrames;
    for (uint32_t i = 0; i < maxBlocks; ++i) {
        int32_t ret = (*h)->process(h, in, out);
        // The answering call is counted, so -ENODATA on the very first call is reported as 1
        // block.
        if (ret == -ENODATA) {
            return {"process after DISABLE", HostVerdict::Ok,
                    "-ENODATA after " + std::to_string(i + 1) + " blocks"};
        }
        if (ret != 0)
            return {"process after DISABLE", HostVerdict::InvalidState, ReturnDetail(ret)};
    }
    // Reaching the limit is not held against the effect: the verdict stays OK and only the detail
    // tells it apart from an orderly end.
    return {"process after DISABLE", HostVerdict::Ok,
            "kept processing for 10 s (no -ENODATA), then the host gives up"};
}

bool GetDescriptor(const audio_effect_library_t* lib, const effect_uuid_t& uuid,
                   effect_descriptor_t* d) {
    // Cleared first, so that a library which fails without writing leaves zero flags and versions
    // instead of stack garbage.
    std::memset(d, 0, sizeof(*d));
    return lib->get_descriptor(&uuid, d) == 0;
}

}  // namespace

const char* VerdictName(HostVerdict v) {
    switch (v) {
        case HostVerdict::Ok:
            return "OK";
        case HostVerdict::NotSupported:
            return "not supported";
        case HostVerdict::InvalidArguments:
            return "invalid arguments";
        // Handled after the switch so that a value outside the enum also gets a name and the
        // function cannot run off its end.
        case HostVerdict::InvalidState:
            break;
    }
    return "invalid state";
}

// Only 0 is success. Any other value, positive ones included, that is neither -EINVAL nor -ENOSYS
// ends up as invalid state; -1 is one example.
HostVerdict VerdictOfReturn(int32_t ret) {
    if (ret == 0)
        return HostVerdict::Ok;
    if (ret == -EINVAL)
        return HostVerdict::InvalidArguments;
    if (ret == -ENOSYS)
        return HostVerdict::NotSupported;
    return HostVerdict::InvalidState;
}

HostVerdict VerdictOfStatus(int32_t ret, uint32_t replySize, int32_t word) {
    // The reply word counts only when the call itself returned 0 and the reply is long enough.
    // Return 0 with word -EINVAL gives invalid arguments; return -ENOSYS gives not supported
    // whatever the word holds; return 0 with reply size 0 gives OK.
    return VerdictOfReturn(ret == 0 && replySize >= sizeof(int32_t) ? word : ret);
}

// The name must match exactly and the first match wins, so a later step of the same name is not
// seen. A step that was never recorded reads as invalid state, which keeps a skipped command from
// passing as a success.
HostVerdict HostPath::VerdictOf(const std::string& step) const {
    for (const HostStep& s : steps) {
        if (s.step == step)
            return s.verdict;
    }
    return HostVerdict::InvalidState;
}

bool HostPath::Has(const std::string& step) const {
    for (const HostStep& s : steps) {
        if (s.step == step)
            return true;
    }
    return false;
}

HostEmulator::HostEmulator(const audio_effect_library_t* pLibrary, std::vector<HostEffect> effects,
                           const effect_uuid_t& main, int32_t primaryIo)
    : m_pLibrary(pLibrary), m_vEffects(std::move(effects)), m_Main(main), m_nPrimaryIo(primaryIo) {}

effect_handle_t HostEmulator::Create(int32_t session, int32_t io, HostPath* pPath) const {
    effect_handle_t h = nullptr;
    int32_t ret = m_pLibrary->create_effect(&m_Main, session, io, &h);
    // Both a zero return and a handle are needed. A zero return without a handle would read as OK,
    // so -1 stands in for it below and yields invalid state.
    bool ok = ret == 0 && h != nullptr;
    pPath->steps.push_back({"create_effect",
                            ok ? HostVerdict::Ok : VerdictOfReturn(ret != 0 ? ret : -1),
                            ReturnDetail(ret) + (h == nullptr ? ", no handle" : "")});
    return ok ? h : nullptr;
}

effect_handle_t HostEmulator::Begin(const char* name, int32_t session, HostPath* pPath,
                                    effect_descriptor_t* pDescriptor) const {
    pPath->name = name;
    // The result is not checked: if the library gives no descriptor and leaves the cleared struct
    // alone, the flags are 0 and the commands that depend on them are not sent.
    GetDescriptor(m_pLibrary, m_Main, pDescriptor);
    effect_handle_t h = Create(session, m_nPrimaryIo, pPath);
    // Callers return at once on a null handle, so the conclusion has to be set here; usable is not
    // set on this way out.
    if (h == nullptr)
        pPath->conclusion = "not created";
    return h;
}

// The handle is dead after this call, so this must be the last step that touches the effect.
void HostEmulator::Release(effect_handle_t h, HostPath* pPath) const {
    int32_t ret = m_pLibrary->release_effect(h);
    pPath->steps.push_back({"release_effect", VerdictOfReturn(ret), ReturnDetail(ret)});
}

HostPath HostEmulator::FactoryLoad() const {
    HostPath p;
    p.name = "effect factory: loading the library";
    const bool tagOk = m_pLibrary->tag == AUDIO_EFFECT_LIBRARY_TAG;
    char text[96];
    std::snprintf(text, sizeof(text), "tag 0x%08x", m_pLibrary->tag);
    p.steps.push_back(
        {"record tag", tagOk ? HostVerdict::Ok : HostVerdict::InvalidArguments, text});
    // The major version sits in the upper 16 bits: 0x00030001 >> 16 is 3, so any minor version of
    // 3 passes.
    const bool versionOk = (m_pLibrary->version >> 16) == 3;
    std::snprintf(text, sizeof(text), "version 0x%08x", m_pLibrary->version);
    p.steps.push_back(
        {"library API major 3", versionOk ? HostVerdict::Ok : HostVerdict::InvalidArguments, text});
    bool all = tagOk && versionOk;
    // A failing effect does not end the loop: each listed effect gets its own step, and one
    // failure is enough to make the whole path unusable.
    for (const HostEffect& e : m_vEffects) {
        effect_descriptor_t d;
        bool got = GetDescriptor(m_pLibrary, e.uuid, &d);
        // The library must return the descriptor that was asked for, not merely some descriptor.
        bool same = got && std::memcmp(&d.uuid, &e.uuid, sizeof(e.uuid)) == 0;
        bool api = got && (d.apiVersion >> 16) == 2;
        std::snprintf(text, sizeof(text), "%s, control API 0x%08x, flags 0x%08x",
                      !got   ? "no descriptor"
                      : same ? "uuid matches"
                             : "uuid DIFFERS",
                      d.apiVersion, d.flags);
        p.steps.push_back({"get_descriptor " + e.label,
                           got && same && api ? HostVerdict::Ok : HostVerdict::InvalidArguments,
                           text});
        all = all && got && same && api;
    }
    p.usable = all;
    p.conclusion = all ? "library loaded, every effect described"
                       : "library or some of its effects rejected at load";
    return p;
}

HostPath HostEmulator::PostProcessing() const {
    HostPath p;
    effect_descriptor_t d;
    effect_handle_t h = Begin(
        "audio server: post-processing on the primary output (session 0, in place)", 0, &p, &d);
    if (h == nullptr)
        return p;
    // A refused command does not end the path. The remaining steps are still sent, so that one run
    // shows every answer, and the verdicts are weighed only after the release.
    p.steps.push_back(StatusStep("INIT", h, EFFECT_CMD_INIT, 0, nullptr));
    // These presets stay in force when every configuration is refused, so the buffer below still
    // has a valid size for the process calls that follow.
    audio_format_t format = AUDIO_FORMAT_PCM_FLOAT;
    uint32_t channels = kStereo;
    bool configured =
        ConfigureWithFallback(h, kStereo, EFFECT_BUFFER_ACCESS_WRITE, &p, &format, &channels);
    const uint32_t count = static_cast<uint32_t>(__builtin_popcount(channels));
    // For stereo float this is 256 * 2 * 4 = 2048 bytes, for stereo 16-bit 1024. The vector must
    // not be resized later, since io and the config hold its address.
    std::vector<uint8_t> buffer(size_t{kFrames} * count * SampleBytes(format), 0);
    audio_buffer_t io{kFrames, {buffer.data()}};
    if (configured) {
        // The fallback negotiated with null buffers; now the accepted layout is sent again with
        // real ones. Input and output are the same memory, matching the process calls, which pass
        // io twice.
        p.steps.push_back(
            ConfigStep("SET_CONFIG with buffers", h,
                       MakeConfig(format, channels, EFFECT_BUFFER_ACCESS_WRITE, EFFECT_CONFIG_ALL,
                                  buffer.data(), buffer.data(), kFrames)));
    }
    // Device, mode and source are sent only to effects whose descriptor flags ask to be told of
    // them.
    if (d.flags & EFFECT_FLAG_DEVICE_IND)
        p.steps.push_back(
            NoReplyStep("SET_DEVICE speaker", h, EFFECT_CMD_SET_DEVICE, kDeviceSpeaker));
    if (d.flags & EFFECT_FLAG_AUDIO_MODE_IND)
        p.steps.push_back(
            NoReplyStep("SET_AUDIO_MODE normal", h, EFFECT_CMD_SET_AUDIO_MODE, kModeNormal));
    if (d.flags & EFFECT_FLAG_AUDIO_SOURCE_IND)
        p.steps.push_back(
            NoReplyStep("SET_AUDIO_SOURCE mic", h, EFFECT_CMD_SET_AUDIO_SOURCE, kSourceMic));
    // Enabling comes after the configuration and the first routing commands, so the first block
    // already runs with both known.
    p.steps.push_back(StatusStep("ENABLE", h, EFFECT_CMD_ENABLE, 0, nullptr));
    p.steps.push_back(ProcessStep("process in place", h, &io, &io, 100));
    if (d.flags & EFFECT_FLAG_DEVICE_IND)
        p.steps.push_back(NoReplyStep("SET_DEVICE wired headphones", h, EFFECT_CMD_SET_DEVICE,
                                      kDeviceWiredHeadphone));
    if (d.flags & EFFECT_FLAG_AUDIO_MODE_IND) {
        // The call mode is entered, audio is run in it, and it is left again, so the steps after
        // this block run in normal mode.
        p.steps.push_back(
            NoReplyStep("SET_AUDIO_MODE in call", h, EFFECT_CMD_SET_AUDIO_MODE, kModeInCall));
        p.steps.push_back(ProcessStep("process after the mode change", h, &io, &io, 20));
        p.steps.push_back(NoReplyStep("SET_AUDIO_MODE back to normal", h, EFFECT_CMD_SET_AUDIO_MODE,
                                      kModeNormal));
    }
    p.steps.push_back(ProcessStep("process after routing changes", h, &io, &io, 20));
    p.steps.push_back(StatusStep("DISABLE", h, EFFECT_CMD_DISABLE, 0, nullptr));
    // This has to follow DISABLE directly: RESET would clear the state whose fading out is being
    // watched.
    p.steps.push_back(DrainAfterDisable(h, &io, &io));
    p.steps.push_back(ReturnStep("RESET", h, EFFECT_CMD_RESET));
    Release(h, &p);

    // Only these steps decide usability. Refused routing commands, later process runs and the
    // release show in the step list but do not change the result.
    p.usable = configured && p.VerdictOf("INIT") == HostVerdict::Ok &&
               p.VerdictOf("ENABLE") == HostVerdict::Ok &&
               p.VerdictOf("process in place") == HostVerdict::Ok;
    char text[96];
    std::snprintf(text, sizeof(text), "in the chain, %s %u channels", FormatName(format), count);
    p.conclusion = p.usable     ? text
                   : configured ? "configured but not usable"
                                : "left out of the chain: every configuration refused";
    return p;
}

HostPath HostEmulator::SessionEffect() const {
    HostPath p;
    effect_descriptor_t d;
    effect_handle_t h =
        Begin("audio server: session effect (separate buffers, ACCUMULATE)", 77, &p, &d);
    if (h == nullptr)
        return p;
    p.steps.push_back(StatusStep("INIT", h, EFFECT_CMD_INIT, 0, nullptr));
    audio_format_t format = AUDIO_FORMAT_PCM_FLOAT;
    uint32_t channels = kStereo;
    // Ten channels are offered first here, so an effect limited to stereo is seen refusing them
    // and then accepting the stereo float try.
    bool configured = ConfigureWithFallback(h, kTenChannels, EFFECT_BUFFER_ACCESS_ACCUMULATE, &p,
                                            &format, &channels);
    const uint32_t count = static_cast<uint32_t>(__builtin_popcount(channels));
    const size_t samples = size_t{kFrames} * count;
    // Buffers for both formats are allocated and filled, and the accepted format picks the pair
    // that is used; all four must outlive the last process call.
    std::vector<float> inF(samples), outF(samples);
    std::vector<int16_t> inS(samples), outS(samples);
    void* in = format == AUDIO_FORMAT_PCM_FLOAT ? static_cast<void*>(inF.data()) : inS.data();
    void* out = format == AUDIO_FORMAT_PCM_FLOAT ? static_cast<void*>(outF.data()) : outS.data();
    audio_buffer_t inBuf{kFrames, {in}};
    audio_buffer_t outBuf{kFrames, {out}};
    if (configured) {
        p.steps.push_back(ConfigStep("SET_CONFIG with buffers", h,
                                     MakeConfig(format, channels, EFFECT_BUFFER_ACCESS_ACCUMULATE,
                                                EFFECT_CONFIG_ALL, in, out, kFrames)));
    }
    p.steps.push_back(StatusStep("ENABLE", h, EFFECT_CMD_ENABLE, 0, nullptr));
    // The mix bus holds the dry signal; the effect adds what it makes.
    for (size_t i = 0; i < samples; ++i) {
        inF[i] = 0.25f;
        outF[i] = 0.5f;
        inS[i] = 4000;
        outS[i] = 8000;
    }
    // Exactly one block, because accumulation adds to the same output each time: after one the
    // sample is 0.5 + 0.25 = 0.75, after a second it would be 1.0 and the check below would fail.
    HostStep proc = ProcessStep("process accumulating", h, &inBuf, &outBuf, 1);
    // This expects the effect to pass a constant input through unchanged from the first sample on.
    // In 16-bit that is 8000 + 4000 = 12000, with one step of rounding allowed; an effect that
    // overwrote the output would leave 4000.
    bool added = format == AUDIO_FORMAT_PCM_FLOAT ? std::fabs(outF[0] - 0.75f) < 1e-3f
                                                  : std::abs(outS[0] - 12000) <= 1;
    proc.detail += added ? ", output holds dry + effect" : ", output does NOT hold dry + effect";
    p.steps.push_back(proc);
    p.steps.push_back(ProcessStep("process accumulating", h, &inBuf, &outBuf, 50));
    p.steps.push_back(StatusStep("DISABLE", h, EFFECT_CMD_DISABLE, 0, nullptr));
    p.steps.push_back(DrainAfterDisable(h, &inBuf, &outBuf));
    p.steps.push_back(ReturnStep("RESET", h, EFFECT_CMD_RESET));
    Release(h, &p);

    // The lookup finds the single-block step, the first of the two that share this name.
    p.usable = configured && added && p.VerdictOf("process accumulating") == HostVerdict::Ok;
    char text[96];
    std::snprintf(text, sizeof(text), "in the chain, %s %u channels", FormatName(format), count);
    p.conclusion = p.usable ? text : "not usable as a session effect";
    return p;
}

HostPath HostEmulator::HalMethods() const {
    HostPath p;
    effect_descriptor_t d;
    effect_handle_t h = Begin("effect HAL wrapper: every method", 0, &p, &d);
    if (h == nullptr)
        return p;
    {
        // Asks the instance, not the library, for its descriptor; the two must carry the same
        // uuid.
        effect_descriptor_t own;
        std::memset(&own, 0, sizeof(own));
        int32_t ret = (*h)->get_descriptor(h, &own);
        bool same = std::memcmp(&own.uuid, &d.uuid, sizeof(d.uuid)) == 0;
        // A zero return with a differing uuid is turned into -1, so it reads as invalid state and
        // not as OK.
        p.steps.push_back(
            {"getDescriptor", ret == 0 && same ? HostVerdict::Ok : VerdictOfReturn(ret ? ret : -1),
             ReturnDetail(ret) + (same ? ", same uuid as the library's" : ", uuid differs")});
    }
    p.steps.push_back(StatusStep("init", h, EFFECT_CMD_INIT, 0, nullptr));
    // The newer wrapper never sets the BUFFER bit and sends no buffers.
    const uint16_t halMask = EFFECT_CONFIG_ALL & ~EFFECT_CONFIG_BUFFER;
    // With the BUFFER bit cleared from the mask, the null pointers and the zero frame count tell
    // the effect nothing about buffers.
    p.steps.push_back(
        ConfigStep("setConfig", h,
                   MakeConfig(AUDIO_FORMAT_PCM_FLOAT, kStereo, EFFECT_BUFFER_ACCESS_WRITE, halMask,
                              nullptr, nullptr, 0)));
    {
        effect_config_t read;
        std::memset(&read, 0, sizeof(read));
        uint32_t size = sizeof(read);
        // The reply is a whole effect_config_t with no status word in front, so the verdict comes
        // from the return value alone.
        int32_t ret = Command(h, EFFECT_CMD_GET_CONFIG, 0, nullptr, &size, &read);
        char text[128];
        std::snprintf(text, sizeof(text), "returned %d, %u Hz, channels 0x%x, format %u", ret,
                      read.outputCfg.samplingRate, read.outputCfg.channels, read.outputCfg.format);
        p.steps.push_back({"getConfig", VerdictOfReturn(ret), text});
        // The conformance check: what was read is sent back.
        if (ret == 0)
            p.steps.push_back(ConfigStep("setConfig with what getConfig read", h, read));
    }
    p.steps.push_back(StatusStep("enable", h, EFFECT_CMD_ENABLE, 0, nullptr));
    p.steps.push_back(NoReplyStep("setDevice", h, EFFECT_CMD_SET_DEVICE, kDeviceSpeaker));
    p.steps.push_back(
        NoReplyStep("setInputDevice", h, EFFECT_CMD_SET_INPUT_DEVICE, kInputDeviceBuiltinMic));
    p.steps.push_back(NoReplyStep("setAudioMode", h, EFFECT_CMD_SET_AUDIO_MODE, kModeNormal));
    p.steps.push_back(NoReplyStep("setAudioSource", h, EFFECT_CMD_SET_AUDIO_SOURCE, kSourceMic));
    {
        effect_config_t reverse =
            MakeConfig(AUDIO_FORMAT_PCM_FLOAT, kStereo, EFFECT_BUFFER_ACCESS_WRITE, halMask,
                       nullptr, nullptr, 0);
        p.steps.push_back(StatusStep("setConfigReverse", h, EFFECT_CMD_SET_CONFIG_REVERSE,
                                     sizeof(reverse), &reverse));
        effect_config_t read;
        std::memset(&read, 0, sizeof(read));
        uint32_t size = sizeof(read);
        int32_t ret = Command(h, EFFECT_CMD_GET_CONFIG_REVERSE, 0, nullptr, &size, &read);
        p.steps.push_back({"getConfigReverse", VerdictOfReturn(ret), ReturnDetail(ret)});
    }
    {
        // Feature: auxiliary channels (1), at most 4 configurations.
        uint32_t query[2] = {1, 4};
        uint8_t reply[4 + 4 * 8] = {};
        uint32_t size = sizeof(reply);
        int32_t ret = Command(h, EFFECT_CMD_GET_FEATURE_SUPPORTED_CONFIGS, sizeof(query), query,
                              &size, reply);
        p.steps.push_back(
            {"getSupportedAuxChannelsConfigs", VerdictOfReturn(ret), ReturnDetail(ret)});
        uint32_t feature = 1;
        uint32_t zero = 0;
        // Reply size 0 and a null reply leave the effect only its return value to answer with.
        ret = Command(h, EFFECT_CMD_GET_FEATURE_CONFIG, sizeof(feature), &feature, &zero, nullptr);
        p.steps.push_back({"getAuxChannelsConfig", VerdictOfReturn(ret), ReturnDetail(ret)});
        uint32_t set[3] = {1, kStereo, kStereo};
        p.steps.push_back(
            StatusStep("setAuxChannelsConfig", h, EFFECT_CMD_SET_FEATURE_CONFIG, sizeof(set), set));
    }
    {
        // Offload with an io handle.
        uint32_t offload[2] = {1, 13};
        p.steps.push_back(StatusStep("offload", h, EFFECT_CMD_OFFLOAD, sizeof(offload), offload));
    }
    {
        // getParameter: header and parameter copied in, value area zeroed.
        alignas(4) uint8_t buf[12 + 4 + 4] = {};
        effect_param_t header{0, 4, 4};
        std::memcpy(buf, &header, sizeof(header));
        uint32_t param = 0;
        std::memcpy(buf + 12, &param, sizeof(param));
        alignas(4) uint8_t reply[sizeof(buf)];
        std::memcpy(reply, buf, sizeof(buf));
        uint32_t size = sizeof(reply);
        // Only the header and the parameter, 16 bytes, are sent; the reply has room for all 20, so
        // the value can follow the parameter.
        int32_t ret = Command(h, EFFECT_CMD_GET_PARAM, 12 + 4, buf, &size, reply);
        effect_param_t back;
        std::memcpy(&back, reply, sizeof(back));
        // The call can succeed while the parameter is refused, so the status inside the reply
        // decides once the return value is 0.
        HostVerdict v = ret != 0 ? VerdictOfReturn(ret) : VerdictOfReturn(back.status);
        char text[96];
        std::snprintf(text, sizeof(text), "returned %d, status %d, value size %u", ret, back.status,
                      back.vsize);
        p.steps.push_back({"getParameter", v, text});
        // setParameter: header, parameter and a 32-bit value.
        header = effect_param_t{0, 4, 4};
        // The reply had its own array, so buf still holds parameter 0 and a zero value. This time
        // all 20 bytes are sent and the answer is a plain status word.
        std::memcpy(buf, &header, sizeof(header));
        p.steps.push_back(StatusStep("setParameter", h, EFFECT_CMD_SET_PARAM, sizeof(buf), buf));
    }
    if (d.flags & (EFFECT_FLAG_VOLUME_CTRL | EFFECT_FLAG_VOLUME_IND)) {
        // Volumes are in 8.24 fixed point, so 1 << 24 is unity gain for left and right. The same
        // array serves as command and reply, so the effect may overwrite what it was given.
        uint32_t volume[2] = {1u << 24, 1u << 24};
        uint32_t size = sizeof(volume);
        int32_t ret = Command(h, EFFECT_CMD_SET_VOLUME, sizeof(volume), volume, &size, volume);
        p.steps.push_back({"setAndGetVolume", VerdictOfReturn(ret), ReturnDetail(ret)});
    }
    p.steps.push_back(StatusStep("disable", h, EFFECT_CMD_DISABLE, 0, nullptr));
    p.steps.push_back(ReturnStep("reset", h, EFFECT_CMD_RESET));
    Release(h, &p);

    // Every answer must be one the wrapper can tell apart: OK where the
    // effect does the job, a refusal where it does not, never a success
    // read from a word the effect did not write.
    bool honest = true;
    // Only steps built through Detail can carry this text. RESET says "reply not read", which does
    // not match, so a reply left alone there is accepted.
    for (const HostStep& s : p.steps)
        honest = honest && s.detail.find("not written") == std::string::npos;
    // Refusing an optional method does not count against the effect: besides readable answers,
    // only setting and reading the configuration must succeed.
    p.usable = honest && p.VerdictOf("setConfig") == HostVerdict::Ok &&
               p.VerdictOf("getConfig") == HostVerdict::Ok;
    p.conclusion = p.usable ? "every method answered in a form the wrapper reads correctly"
                            : "some answers read as something they are not";
    return p;
}

std::vector<HostPath> HostEmulator::All() const {
    // Braced initializers run from left to right, so the load check comes first and each path has
    // released its effect before the next one creates its own.
    return {FactoryLoad(), PostProcessing(), SessionEffect(), HalMethods()};
}

std::string FormatHostPath(const HostPath& path) {
    std::string out = path.name + ":\n";
    for (const HostStep& s : path.steps) {
        // The step and verdict columns are padded to 40 and 18 characters; longer names push the
        // rest to the right, and a line beyond 255 characters would be cut, losing its newline.
        char line[256];
        std::snprintf(line, sizeof(line), "  %-40s %-18s %s\n", s.step.c_str(),
                      VerdictName(s.verdict), s.detail.c_str());
        out += line;
    }
    out += "  => " + path.conclusion + "\n";
    return out;
}

}  // namespace zelmfx
