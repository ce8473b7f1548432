// Recording test engine: every entry point appends one line describing its
// call (see RecordingEngine.h), audio is copied through unchanged. It serves
// tests of the engine host, so it favours a complete record over speed; one
// mutex guards all state.
#include "RecordingEngine.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "AlgFxApi.h"

#define ZELMREC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A format with more channels than this is logged and handled as 0 channels, so Process refuses
// it.
constexpr uint32_t kMaxChannels = 32;
constexpr uint32_t kMaxVolumeValues = 1024;
constexpr uint32_t kFramesMeterId = 0;

// What Process needs to know about one engine handle. A format stays set once given: a later
// ALGFX_Initialize with a null format keeps the earlier one and its flag.
struct Instance {
    ALGFX_AUDIO_FORMAT in{};
    ALGFX_AUDIO_FORMAT out{};
    bool hasIn = false;
    bool hasOut = false;
    HALGMETERS meters = 0;
};

// Any id is accepted, as a missing entry reads as 0. Float id 0 and integer id 0 are separate
// values.
struct MeterStore {
    std::map<uint32_t, float> floats;
    std::map<uint32_t, int32_t> ints;
};

// Handles come from counters that go up with each new object, so the next call does not hand out a
// number just released, and a stale handle finds no instance. The failing set holds entry-point
// names.
struct State {
    std::mutex lock;
    std::string log;
    std::map<HALGFX, Instance> instances;
    std::map<HALGMETERS, MeterStore> meters;
    std::set<std::string> failing;
    HALGFX nextAlg = 0x1000;
    HALGMETERS nextMeters = 0x80000;
};

State& St() {
    static State s;
    return s;
}

// Builds one log line field by field, in call order. Values go in unescaped, so text from the
// caller has to pass through Str first, or a space in it would look like a new field.
class Line {
  public:
    explicit Line(const char* entry) : m_str(entry) {}
    Line& Field(const char* key, const std::string& value) {
        m_str += ' ';
        m_str += key;
        m_str += '=';
        m_str += value;
        return *this;
    }
    std::string& Text() { return m_str; }

  private:
    std::string m_str;
};

std::string Hex(uintptr_t v) {
    char b[32];
    snprintf(b, sizeof(b), "0x%" PRIxPTR, v);
    return b;
}

std::string Ptr(const void* p) {
    return p == nullptr ? "null" : Hex(reinterpret_cast<uintptr_t>(p));
}

std::string Dec(uint64_t v) {
    return std::to_string(v);
}
std::string SDec(int64_t v) {
    return std::to_string(v);
}

std::string Dbl(double v) {
    char b[40];
    snprintf(b, sizeof(b), "%.17g", v);
    return b;
}

std::string Flt(float v) {
    char b[32];
    snprintf(b, sizeof(b), "%.9g", static_cast<double>(v));
    return b;
}

// Escapes spaces and non-printing bytes so that a value stays one field: "a b" becomes a\x20b. The
// backslash is escaped too, or a literal \x20 in the input would read the same as a space. At most
// 4096 bytes are read and the rest is left out.
std::string Str(const char* s) {
    if (s == nullptr)
        return "null";
    std::string r;
    for (size_t i = 0; s[i] != '\0' && i < 4096; ++i) {
        // Unsigned, so that byte 0xC3 prints as c3 and is not sign-extended to ffffffc3.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c > ' ' && c <= '~' && c != '\\') {
            r += static_cast<char>(c);
        } else {
            char b[8];
            snprintf(b, sizeof(b), "\\x%02x", c);
            r += b;
        }
    }
    return r;
}

std::string Format(const ALGFX_AUDIO_FORMAT* f) {
    if (f == nullptr)
        return "null";
    const uint32_t w[7] = {f->m_nVersion,       f->m_nType,       f->m_nChannels, f->m_nSampleRate,
                           f->m_nBitsPerSample, f->m_nSampleSize, f->m_nIncrement};
    std::string r;
    for (int i = 0; i < 7; ++i)
        r += (i ? "," : "") + Dec(w[i]);
    return r;
}

// Null gives "null" whatever the size, while a real pointer with size 0 gives an empty text, so
// the two can be told apart. Each byte becomes two digits, high half first: 0x3F is 3f.
std::string Bytes(const void* p, uint32_t size) {
    if (p == nullptr)
        return "null";
    static const char kDigits[] = "0123456789abcdef";
    const auto* b = static_cast<const unsigned char*>(p);
    std::string r;
    r.reserve(size * 2u);
    for (uint32_t i = 0; i < size; ++i) {
        r += kDigits[b[i] >> 4];
        r += kDigits[b[i] & 0xF];
    }
    return r;
}

// Logs the descriptors, not the samples. A non-null b must have one descriptor per channel; with 0
// channels none is read and the text is empty.
std::string Buffers(const ALGFX_BUFFER* b, uint32_t channels) {
    if (b == nullptr)
        return "null";
    std::string r;
    for (uint32_t c = 0; c < channels; ++c) {
        if (c)
            r += ',';
        r += Dec(b[c].m_nVersion) + ":" + Ptr(b[c].m_pData) + ":" + Dec(b[c].m_nFrames) + ":" +
             Dec(b[c].m_nReserved);
    }
    return r;
}

// Appends the line with its result; returns the result for the caller.
template <typename T>
T Finish(State& s, Line& line, T ret, const std::string& retText) {
    // The result goes last. The line enters the log whole and only here, with the lock held by the
    // caller, so lines from different threads do not mix.
    line.Field("ret", retText);
    s.log += line.Text();
    s.log += '\n';
    return ret;
}

ALGFX_BOOL Finish(State& s, Line& line, bool ok) {
    return Finish<ALGFX_BOOL>(s, line, ok ? 1 : 0, ok ? "1" : "0");
}

bool Failing(State& s, const char* entry) {
    return s.failing.count(entry) != 0;
}

// Uses the stated sample size, or derives it when that is 0: 16 bits give 2 bytes.
uint32_t SampleBytes(const ALGFX_AUDIO_FORMAT& f) {
    return f.m_nSampleSize != 0 ? f.m_nSampleSize : f.m_nBitsPerSample / 8u;
}

// Meter helpers: one implementation for both value kinds.
template <typename V>
std::map<uint32_t, V>& MeterMap(MeterStore& m);
// The value type picks the map at compile time, which lets MeterCall have a single body for floats
// and integers.
template <>
std::map<uint32_t, float>& MeterMap<float>(MeterStore& m) {
    return m.floats;
}
template <>
std::map<uint32_t, int32_t>& MeterMap<int32_t>(MeterStore& m) {
    return m.ints;
}

std::string MeterText(float v) {
    return Flt(v);
}
std::string MeterText(int32_t v) {
    return SDec(v);
}

enum class MeterOp { Get, Set, GetAndSet, GetAndReset };

// Common body of the eight get and set calls: log the handle and id, do the operation, then log
// the values and the result. On failure old stays 0 and pOut is not written, but the line is still
// logged. GetAndSet with 7 on a meter at 3 logs value=7 old=3.
template <typename V>
ALGFX_BOOL MeterCall(const char* entry, MeterOp op, HALGMETERS h, uint32_t id, V value, V* pOut) {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    Line line(entry);
    line.Field("hMeters", Hex(h)).Field("id", Dec(id));
    auto it = s.meters.find(h);
    // Set has no output pointer, so only the other operations are refused for a null one.
    bool ok = it != s.meters.end() && !Failing(s, entry) && (op == MeterOp::Set || pOut != nullptr);
    V old = V();
    if (ok) {
        auto& map = MeterMap<V>(it->second);
        old = map[id];
        if (op != MeterOp::Get)
            map[id] = op == MeterOp::GetAndReset ? V() : value;
        if (pOut != nullptr && op != MeterOp::Set)
            *pOut = old;
    }
    switch (op) {
        case MeterOp::Get:
            line.Field("value", MeterText(old));
            break;
        case MeterOp::Set:
            line.Field("value", MeterText(value));
            break;
        case MeterOp::GetAndSet:
            line.Field("value", MeterText(value)).Field("old", MeterText(old));
            break;
        case MeterOp::GetAndReset:
            line.Field("old", MeterText(old));
            break;
    }
    return Finish(s, line, ok);
}

}  // namespace

// Returns the full length even when the text was cut, so a result of cap or more means that it did
// not fit. A null buf just asks for the length. With "abcd" in the log and cap 3, buf gets "ab"
// and the result is 4.
ZELMREC_EXPORT uint32_t ZELMREC_GetLog(char* buf, uint32_t cap) {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    if (buf != nullptr && cap > 0) {
        size_t n = std::min<size_t>(s.log.size(), cap - 1u);
        memcpy(buf, s.log.data(), n);
        buf[n] = '\0';
    }
    return static_cast<uint32_t>(s.log.size());
}

ZELMREC_EXPORT void ZELMREC_Clear() {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    s.log.clear();
}

ZELMREC_EXPORT void ZELMREC_SetFailure(const char* entryPoint, int32_t fail) {
    if (entryPoint == nullptr)
        return;
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    if (fail != 0) {
        // Not a count: setting the same name twice is undone by one call with 0. A name that
        // matches no entry point is accepted and has no effect.
        s.failing.insert(entryPoint);
    } else {
        s.failing.erase(entryPoint);
    }
}

ZELMREC_EXPORT HALGMETERS ALGMETERS_Initialize(uint32_t a, uint32_t b, uint32_t c) {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    Line line("ALGMETERS_Initialize");
    line.Field("a", Dec(a)).Field("b", Dec(b)).Field("c", Dec(c));
    HALGMETERS h = 0;
    if (!Failing(s, "ALGMETERS_Initialize")) {
        h = s.nextMeters++;
        s.meters[h];
    }
    return Finish<HALGMETERS>(s, line, h, Hex(h));
}

ZELMREC_EXPORT ALGFX_BOOL ALGMETERS_Uninitialize(HALGMETERS hMeters) {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    Line line("ALGMETERS_Uninitialize");
    line.Field("hMeters", Hex(hMeters));
    // The failure test comes first, so a forced failure leaves the meters in place. After a real
    // removal, instances still hold the number, but Process finds no store for it and counts
    // nothing.
    bool ok = !Failing(s, "ALGMETERS_Uninitialize") && s.meters.erase(hMeters) == 1;
    return Finish(s, line, ok);
}

ZELMREC_EXPORT ALGFX_BOOL ALGFX_Initialize(HALGFX* phAlg, uint32_t initType, const char* effectName,
                                           const ALGFX_AUDIO_FORMAT* pFormatIn,
                                           const ALGFX_AUDIO_FORMAT* pFormatOut, HALGMETERS hMeters,
                                           uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3,
                                           uint32_t r4) {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    Line line("ALGFX_Initialize");
    // Logged before it is overwritten below, so the line shows both the value passed in and the
    // one handed back.
    line.Field("phAlg", phAlg == nullptr ? "null" : Hex(*phAlg))
        .Field("initType", Dec(initType))
        .Field("effectName", Str(effectName))
        .Field("formatIn", Format(pFormatIn))
        .Field("formatOut", Format(pFormatOut))
        .Field("hMeters", Hex(hMeters))
        .Field("r", Dec(r0) + "," + Dec(r1) + "," + Dec(r2) + "," + Dec(r3) + "," + Dec(r4));
    // Null formats and unknown meters are accepted here; Process is what requires both formats.
    bool ok = phAlg != nullptr && !Failing(s, "ALGFX_Initialize");
    if (ok) {
        // A known handle is initialised again in place, as a real engine would.
        HALGFX h = *phAlg;
        // An unknown value, 0 included, gets a new number; the caller's own value is not taken
        // over as a handle.
        if (s.instances.count(h) == 0)
            h = s.nextAlg++;
        Instance& inst = s.instances[h];
        if (pFormatIn != nullptr) {
            inst.in = *pFormatIn;
            inst.hasIn = true;
        }
        if (pFormatOut != nullptr) {
            inst.out = *pFormatOut;
            inst.hasOut = true;
        }
        inst.meters = hMeters;
        *phAlg = h;
    }
    line.Field("hAlg", phAlg == nullptr ? "null" : Hex(*phAlg));
    return Finish(s, line, ok);
}

ZELMREC_EXPORT ALGFX_BOOL ALGFX_Uninitialize(HALGFX hAlg) {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    Line line("ALGFX_Uninitialize");
    line.Field("hAlg", Hex(hAlg));
    bool ok = !Failing(s, "ALGFX_Uninitialize") && s.instances.erase(hAlg) == 1;
    return Finish(s, line, ok);
}

#ifndef ZELMREC_NO_DUMP
// Only checks that the handle is known and records the call. A build with ZELMREC_NO_DUMP defined
// lacks this symbol, so a host can be tested against an engine without it.
ZELMREC_EXPORT ALGFX_BOOL ALGFX_Dump(HALGFX hAlg, uint32_t reserved) {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    Line line("ALGFX_Dump");
    line.Field("hAlg", Hex(hAlg)).Field("reserved", Dec(reserved));
    bool ok = !Failing(s, "ALGFX_Dump") && s.instances.count(hAlg) == 1;
    return Finish(s, line, ok);
}
#endif

ZELMREC_EXPORT ALGFX_BOOL ALGFX_SetParametersArray(HALGFX hAlg, const uint32_t* pIds,
                                                   const double* pValues, uint32_t count) {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    Line line("ALGFX_SetParametersArray");
    line.Field("hAlg", Hex(hAlg)).Field("count", Dec(count));
    std::string params;
    // Null arrays are accepted when there is nothing to pass. With a count of 2 they are logged as
    // "null" and the call returns 0.
    if (pIds == nullptr || pValues == nullptr) {
        params = count == 0 ? "" : "null";
    } else {
        for (uint32_t i = 0; i < count; ++i)
            params += Dec(pIds[i]) + ":" + Dbl(pValues[i]) + ";";
    }
    line.Field("params", params);
    bool ok = !Failing(s, "ALGFX_SetParametersArray") && s.instances.count(hAlg) == 1 &&
              (count == 0 || (pIds != nullptr && pValues != nullptr));
    return Finish(s, line, ok);
}

ZELMREC_EXPORT ALGFX_BOOL ALGFX_SetCommand(HALGFX hAlg, uint32_t cmdId, const void* pRecord,
                                           uint32_t size) {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    Line line("ALGFX_SetCommand");
    line.Field("hAlg", Hex(hAlg))
        .Field("cmdId", Dec(cmdId))
        .Field("size", Dec(size))
        .Field("bytes", Bytes(pRecord, size));
    // The size is tested before the copy, which reads the whole struct. The hex field shows only
    // the pointer's own bytes, so the values behind it are read now, during the call.
    if (cmdId == eAlgCmd_SystemVolumeChanged && pRecord != nullptr &&
        size >= sizeof(AlgSystemVolumeChangedCmd)) {
        AlgSystemVolumeChangedCmd cmd;
        // Copied because the caller's record may not be aligned for the struct.
        memcpy(&cmd, pRecord, sizeof(cmd));
        std::string values = "null";
        if (cmd.m_pVolumeDB != nullptr) {
            values.clear();
            uint32_t n = std::min(cmd.m_nCount, kMaxVolumeValues);
            for (uint32_t i = 0; i < n; ++i)
                values += (i ? "," : "") + Dbl(cmd.m_pVolumeDB[i]);
        }
        line.Field("volumeDB", values);
    }
    // The record is not judged: a known handle gets 1 for any command id or size, and for a null
    // record.
    bool ok = !Failing(s, "ALGFX_SetCommand") && s.instances.count(hAlg) == 1;
    return Finish(s, line, ok);
}

ZELMREC_EXPORT ALGFX_BOOL ALGFX_Process(HALGFX hAlg, const ALGFX_BUFFER* pIn, ALGFX_BUFFER* pOut,
                                        uint32_t reserved) {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    Line line("ALGFX_Process");
    auto it = s.instances.find(hAlg);
    const Instance* inst = it == s.instances.end() ? nullptr : &it->second;
    uint32_t channels = inst != nullptr && inst->hasIn ? inst->in.m_nChannels : 0;
    if (channels > kMaxChannels)
        channels = 0;
    line.Field("hAlg", Hex(hAlg))
        .Field("reserved", Dec(reserved))
        .Field("channels", Dec(channels))
        .Field("in", Buffers(pIn, channels))
        .Field("out", Buffers(pOut, channels));
    bool ok = inst != nullptr && inst->hasIn && inst->hasOut && channels > 0 && pIn != nullptr &&
              pOut != nullptr && !Failing(s, "ALGFX_Process");
    if (ok) {
        uint32_t inBytes = SampleBytes(inst->in), outBytes = SampleBytes(inst->out);
        // The bytes are moved as they are, with no conversion. If the sizes differ, say 4 in and 2
        // out, only the first 2 bytes of each sample are copied.
        uint32_t copy = std::min(inBytes, outBytes);
        uint32_t frames = 0;
        for (uint32_t c = 0; c < channels; ++c) {
            // A channel without data is skipped and does not fail the call.
            if (pIn[c].m_pData == nullptr || pOut[c].m_pData == nullptr)
                continue;
            const auto* src = static_cast<const unsigned char*>(pIn[c].m_pData);
            auto* dst = static_cast<unsigned char*>(pOut[c].m_pData);
            uint32_t n = std::min(pIn[c].m_nFrames, pOut[c].m_nFrames);
            // The longest channel counts, not the sum: two channels of 480 frames add 480 to the
            // meter.
            frames = std::max(frames, n);
            for (uint32_t i = 0; i < n; ++i) {
                // The increment is the byte distance between frames of one channel. In interleaved
                // 16-bit stereo it is 4, so frame 3 starts at byte 12. memmove allows input and
                // output to be the same buffer.
                memmove(dst + static_cast<size_t>(i) * inst->out.m_nIncrement,
                        src + static_cast<size_t>(i) * inst->in.m_nIncrement, copy);
            }
        }
        // With handle 0 or meters already removed, the audio is still copied and only the count is
        // skipped.
        auto m = s.meters.find(inst->meters);
        if (m != s.meters.end()) {
            auto& counter = m->second.ints[kFramesMeterId];
            // Added as unsigned because signed overflow is undefined; the count wraps instead.
            counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + frames);
        }
    }
    return Finish(s, line, ok);
}

// The name string serves both the log line and the failure lookup, so in each of these wrappers it
// has to match the exported name.
ZELMREC_EXPORT ALGFX_BOOL ALGMETERS_Float_Get(HALGMETERS h, uint32_t id, float* pValue) {
    return MeterCall<float>("ALGMETERS_Float_Get", MeterOp::Get, h, id, 0.0f, pValue);
}
ZELMREC_EXPORT ALGFX_BOOL ALGMETERS_Float_Set(HALGMETERS h, uint32_t id, float value) {
    return MeterCall<float>("ALGMETERS_Float_Set", MeterOp::Set, h, id, value, nullptr);
}
ZELMREC_EXPORT ALGFX_BOOL ALGMETERS_Float_GetAndSet(HALGMETERS h, uint32_t id, float value,
                                                    float* pOld) {
    return MeterCall<float>("ALGMETERS_Float_GetAndSet", MeterOp::GetAndSet, h, id, value, pOld);
}
ZELMREC_EXPORT ALGFX_BOOL ALGMETERS_Float_GetAndReset(HALGMETERS h, uint32_t id, float* pOld) {
    return MeterCall<float>("ALGMETERS_Float_GetAndReset", MeterOp::GetAndReset, h, id, 0.0f, pOld);
}
ZELMREC_EXPORT ALGFX_BOOL ALGMETERS_Int_Get(HALGMETERS h, uint32_t id, int32_t* pValue) {
    return MeterCall<int32_t>("ALGMETERS_Int_Get", MeterOp::Get, h, id, 0, pValue);
}
ZELMREC_EXPORT ALGFX_BOOL ALGMETERS_Int_Set(HALGMETERS h, uint32_t id, int32_t value) {
    return MeterCall<int32_t>("ALGMETERS_Int_Set", MeterOp::Set, h, id, value, nullptr);
}
ZELMREC_EXPORT ALGFX_BOOL ALGMETERS_Int_GetAndSet(HALGMETERS h, uint32_t id, int32_t value,
                                                  int32_t* pOld) {
    return MeterCall<int32_t>("ALGMETERS_Int_GetAndSet", MeterOp::GetAndSet, h, id, value, pOld);
}
ZELMREC_EXPORT ALGFX_BOOL ALGMETERS_Int_GetAndReset(HALGMETERS h, uint32_t id, int32_t* pOld) {
    return MeterCall<int32_t>("ALGMETERS_Int_GetAndReset", MeterOp::GetAndReset, h, id, 0, pOld);
}

// Neither argument is kept. A null tag is logged as "null" and still succeeds, whereas the
// reference engine refuses it.
ZELMREC_EXPORT ALGFX_BOOL ALGSYS_TraceSet(uint32_t level, const char* tagName) {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    Line line("ALGSYS_TraceSet");
    line.Field("level", Dec(level)).Field("tagName", Str(tagName));
    return Finish(s, line, !Failing(s, "ALGSYS_TraceSet"));
}

ZELMREC_EXPORT ALGFX_BOOL ALGSYS_TraceSetOutput(const char* outputName, ALGFX_BOOL enable) {
    State& s = St();
    std::lock_guard<std::mutex> g(s.lock);
    Line line("ALGSYS_TraceSetOutput");
    // Logged as the number passed, so 2 shows as 2 and not as 1.
    line.Field("outputName", Str(outputName)).Field("enable", SDec(enable));
    return Finish(s, line, !Failing(s, "ALGSYS_TraceSetOutput"));
}
