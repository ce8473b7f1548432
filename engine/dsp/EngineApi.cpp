// Entry points of the reference engine. Handles are slot numbers with a
// generation, never addresses, so a stale or forged handle finds nothing
// instead of being dereferenced.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "AlgFxApi.h"
#include "DspEngine.h"
#include "EngineMeters.h"

// Gives the entry points unmangled names and default visibility, so they can be looked up by name
// even in a build that hides symbols.
#define ZELM_DSP_EXPORT extern "C" __attribute__((visibility("default")))

using ZelmDsp::CDspEngine;
using ZelmDsp::CEngineMeters;

namespace {

// Must stay a power of two and agree with the 8-bit shift in Register: Find takes the slot from
// the low bits with kSlots - 1. With slot 0 excluded, at most 255 engines exist at once.
constexpr uint32_t kSlots = 256;  // slot 0 is never used, so no handle is 0

struct Slot {
    std::atomic<CDspEngine*> engine{nullptr};
    // Outlives the engine in the slot, so the next engine placed here gets a different handle from
    // the last one.
    uint32_t generation = 0;  // under the table lock
};

struct Registry {
    std::mutex lock;  // control side only; Process looks up without it
    Slot slots[kSlots];
    // The live meters in increasing handle order, in one block: a meters
    // handle costs its meters' allocation alone.
    std::vector<std::pair<HALGMETERS, std::shared_ptr<CEngineMeters>>> meters;
    // Starts at 1 because ALGFX_Initialize reads a meters handle of 0 as "no meters".
    HALGMETERS nextMeters = 1;
    std::string traceTag;
    uint32_t traceLevel = 0;
    std::string traceOutput;
    bool traceOutputEnabled = false;
};

Registry& Reg() {
    static Registry r;
    return r;
}

// The low 8 bits choose the slot, then the whole handle must match the engine's own. Handle 0x301
// means slot 1, generation 3; once slot 1 holds 0x401, the old handle yields null. The acquire
// load pairs with the release store in Register, so the handle and the initialised state are
// visible here.
CDspEngine* Find(HALGFX h) {
    const uint32_t slot = static_cast<uint32_t>(h & (kSlots - 1));
    if (slot == 0)
        return nullptr;
    CDspEngine* e = Reg().slots[slot].engine.load(std::memory_order_acquire);
    return e != nullptr && e->Handle() == h ? e : nullptr;
}

// Under the table lock.
HALGFX Register(CDspEngine* e) {
    // Takes the lowest free slot. A result of 0 means all are taken, and the caller then still
    // owns the engine.
    Registry& r = Reg();
    for (uint32_t slot = 1; slot < kSlots; ++slot) {
        Slot& s = r.slots[slot];
        if (s.engine.load(std::memory_order_relaxed) != nullptr)
            continue;
        // 24 bits of generation and 8 of slot fill a 32-bit handle exactly. After 0xFFFFFF the
        // generation wraps to 0, and the handle is still non-zero because the slot is at least 1.
        s.generation = (s.generation + 1) & 0xFFFFFFu;
        const HALGFX h = (static_cast<HALGFX>(s.generation) << 8) | slot;
        // Has to come before the store: Find compares Handle() as soon as the pointer can be seen.
        e->SetHandle(h);
        s.engine.store(e, std::memory_order_release);
        return h;
    }
    return 0;
}

// Under the table lock: where the meters of h are or would go.
auto MetersPlace(HALGMETERS h) {
    auto& meters = Reg().meters;
    // Finds the first entry not below h, which may be a neighbour: with handles 1, 4 and 7, asking
    // for 5 gives the place of 7. Callers must therefore check for the end and for equality.
    return std::lower_bound(meters.begin(), meters.end(), h,
                            [](const auto& entry, HALGMETERS key) { return entry.first < key; });
}

bool MetersExist(HALGMETERS h) {
    auto it = MetersPlace(h);
    return it != Reg().meters.end() && it->first == h;
}

std::shared_ptr<CEngineMeters> FindMeters(HALGMETERS h) {
    auto it = MetersPlace(h);
    return it != Reg().meters.end() && it->first == h ? it->second : nullptr;
}

// Holds the table lock while f runs, so f must not call an entry point that takes it again. An
// unknown handle gives 0 without running f, and a false result from f also becomes 0.
template <typename F>
ALGFX_BOOL WithMeters(HALGMETERS h, F f) {
    std::lock_guard<std::mutex> g(Reg().lock);
    auto m = FindMeters(h);
    return m != nullptr && f(*m) ? 1 : 0;
}

}  // namespace

ZELM_DSP_EXPORT HALGMETERS ALGMETERS_Initialize(uint32_t, uint32_t, uint32_t) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> g(r.lock);
    // Passes over 0 and handles still in use, which matters once the counter has wrapped around.
    while (r.nextMeters == 0 || MetersExist(r.nextMeters))
        ++r.nextMeters;
    const HALGMETERS h = r.nextMeters;
    // Inserting at MetersPlace keeps the vector sorted, which the binary search depends on.
    r.meters.emplace(MetersPlace(h), h, std::make_shared<CEngineMeters>());
    ++r.nextMeters;
    return h;
}

ZELM_DSP_EXPORT ALGFX_BOOL ALGMETERS_Uninitialize(HALGMETERS hMeters) {
    std::lock_guard<std::mutex> g(Reg().lock);
    // An engine still bound to these meters keeps them alive.
    auto it = MetersPlace(hMeters);
    if (it == Reg().meters.end() || it->first != hMeters)
        return 0;
    Reg().meters.erase(it);
    return 1;
}

ZELM_DSP_EXPORT ALGFX_BOOL ALGFX_Initialize(HALGFX* phAlg, uint32_t initType,
                                            const char* effectName,
                                            const ALGFX_AUDIO_FORMAT* pFormatIn,
                                            const ALGFX_AUDIO_FORMAT* pFormatOut,
                                            HALGMETERS hMeters, uint32_t, uint32_t, uint32_t,
                                            uint32_t, uint32_t) {
    if (phAlg == nullptr)
        return 0;
    std::lock_guard<std::mutex> g(Reg().lock);
    std::shared_ptr<CEngineMeters> meters;
    // A non-zero handle that matches no meters fails here, before any engine is created or
    // changed.
    if (hMeters != 0) {
        meters = FindMeters(hMeters);
        if (meters == nullptr)
            return 0;
    }
    // The host initialises again through the same handle; an unknown value
    // there (0 or stale) asks for a new instance.
    CDspEngine* e = Find(*phAlg);
    // Initialising again keeps the same engine and handle, so *phAlg is left as it is.
    if (e != nullptr) {
        return e->Initialize(initType, false, effectName, pFormatIn, pFormatOut, meters) ? 1 : 0;
    }
    // Rejects unsupported formats before an engine is allocated.
    if (!CDspEngine::FormatsSupported(pFormatIn, pFormatOut))
        return 0;
    // The unique_ptr frees the engine on each early return below, including when no slot is free.
    auto fresh = std::make_unique<CDspEngine>();
    if (!fresh->Initialize(initType, true, effectName, pFormatIn, pFormatOut, meters))
        return 0;
    // Registered only after Initialize has succeeded, since ALGFX_Process can find the engine
    // without the lock from this point on.
    const HALGFX h = Register(fresh.get());
    if (h == 0)
        return 0;
    // The slot table now owns the engine, and ALGFX_Uninitialize deletes it. The caller's handle
    // is written only on this successful path.
    fresh.release();
    *phAlg = h;
    return 1;
}

ZELM_DSP_EXPORT ALGFX_BOOL ALGFX_Uninitialize(HALGFX hAlg) {
    std::lock_guard<std::mutex> g(Reg().lock);
    CDspEngine* e = Find(hAlg);
    if (e == nullptr)
        return 0;
    // The slot is emptied before the delete, so a lookup that starts afterwards finds null. A
    // second call with the same handle returns 0.
    Reg().slots[hAlg & (kSlots - 1)].engine.store(nullptr, std::memory_order_release);
    delete e;
    return 1;
}

ZELM_DSP_EXPORT ALGFX_BOOL ALGFX_Dump(HALGFX hAlg, uint32_t) {
    std::lock_guard<std::mutex> g(Reg().lock);
    CDspEngine* e = Find(hAlg);
    if (e == nullptr)
        return 0;
    e->Dump();
    return 1;
}

ZELM_DSP_EXPORT ALGFX_BOOL ALGFX_SetParametersArray(HALGFX hAlg, const uint32_t* pIds,
                                                    const double* pValues, uint32_t count) {
    // One lock covers all instances, which gives the engine the one-at-a-time control calls it
    // requires.
    std::lock_guard<std::mutex> g(Reg().lock);
    CDspEngine* e = Find(hAlg);
    return e != nullptr && e->SetParameters(pIds, pValues, count) ? 1 : 0;
}

ZELM_DSP_EXPORT ALGFX_BOOL ALGFX_SetCommand(HALGFX hAlg, uint32_t cmdId, const void* pRecord,
                                            uint32_t size) {
    std::lock_guard<std::mutex> g(Reg().lock);
    CDspEngine* e = Find(hAlg);
    return e != nullptr && e->SetCommand(cmdId, pRecord, size) ? 1 : 0;
}

ZELM_DSP_EXPORT ALGFX_BOOL ALGFX_Process(HALGFX hAlg, const ALGFX_BUFFER* pIn, ALGFX_BUFFER* pOut,
                                         uint32_t) {
    // Looks up without the table lock, so the audio thread does not wait behind a control call
    // such as a long Initialize. An unknown handle returns 0 and leaves the output buffer
    // untouched.
    CDspEngine* e = Find(hAlg);
    return e != nullptr && e->Process(pIn, pOut) ? 1 : 0;
}

ZELM_DSP_EXPORT ALGFX_BOOL ALGMETERS_Float_Get(HALGMETERS h, uint32_t id, float* pValue) {
    return WithMeters(h, [&](CEngineMeters& m) { return m.FloatGet(id, pValue); });
}
ZELM_DSP_EXPORT ALGFX_BOOL ALGMETERS_Float_Set(HALGMETERS h, uint32_t id, float value) {
    return WithMeters(h, [&](CEngineMeters& m) { return m.FloatSet(id, value); });
}
ZELM_DSP_EXPORT ALGFX_BOOL ALGMETERS_Float_GetAndSet(HALGMETERS h, uint32_t id, float value,
                                                     float* pOld) {
    return WithMeters(h, [&](CEngineMeters& m) { return m.FloatGetAndSet(id, value, pOld); });
}
ZELM_DSP_EXPORT ALGFX_BOOL ALGMETERS_Float_GetAndReset(HALGMETERS h, uint32_t id, float* pOld) {
    return WithMeters(h, [&](CEngineMeters& m) { return m.FloatGetAndReset(id, pOld); });
}
ZELM_DSP_EXPORT ALGFX_BOOL ALGMETERS_Int_Get(HALGMETERS h, uint32_t id, int32_t* pValue) {
    return WithMeters(h, [&](CEngineMeters& m) { return m.IntGet(id, pValue); });
}
ZELM_DSP_EXPORT ALGFX_BOOL ALGMETERS_Int_Set(HALGMETERS h, uint32_t id, int32_t value) {
    return WithMeters(h, [&](CEngineMeters& m) { return m.IntSet(id, value); });
}
ZELM_DSP_EXPORT ALGFX_BOOL ALGMETERS_Int_GetAndSet(HALGMETERS h, uint32_t id, int32_t value,
                                                   int32_t* pOld) {
    return WithMeters(h, [&](CEngineMeters& m) { return m.IntGetAndSet(id, value, pOld); });
}
ZELM_DSP_EXPORT ALGFX_BOOL ALGMETERS_Int_GetAndReset(HALGMETERS h, uint32_t id, int32_t* pOld) {
    return WithMeters(h, [&](CEngineMeters& m) { return m.IntGetAndReset(id, pOld); });
}

// The engine writes no trace of its own; the level and tag are kept for Dump.
ZELM_DSP_EXPORT ALGFX_BOOL ALGSYS_TraceSet(uint32_t level, const char* tagName) {
    if (tagName == nullptr)
        return 0;
    std::lock_guard<std::mutex> g(Reg().lock);
    // Copies at most 256 bytes, so a longer tag is cut and the caller's string need not outlive
    // the call.
    Reg().traceTag.assign(tagName, strnlen(tagName, 256));
    Reg().traceLevel = level;
    return 1;
}

ZELM_DSP_EXPORT ALGFX_BOOL ALGSYS_TraceSetOutput(const char* outputName, ALGFX_BOOL enable) {
    if (outputName == nullptr)
        return 0;
    std::lock_guard<std::mutex> g(Reg().lock);
    Reg().traceOutput.assign(outputName, strnlen(outputName, 256));
    // Any non-zero value counts as enabled. The name and flag are only stored here; no output is
    // opened.
    Reg().traceOutputEnabled = enable != 0;
    return 1;
}
