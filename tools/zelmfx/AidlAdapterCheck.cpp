/*
 * Loads an effect library by path, finds its three entry points by name and calls them through the
 * function pointer types declared below. Open must have returned true before Describe or Exercise
 * runs, since both call the stored pointers without a null test. Describe makes a single query,
 * while Exercise takes one effect through its whole life and returns the first fault as text.
 */
#include "AidlAdapterCheck.h"

#include <dlfcn.h>

#include <memory>
#include <vector>

#include "AidlTypes.h"
#include "EffectCore.h"
#include "LegacyConversion.h"
#include "LocalQueues.h"

namespace zelmfx {

namespace {

using Create = int32_t (*)(const zelmaidl::Uuid*, std::shared_ptr<zelmaidl::EffectCore>*);
using Query = int32_t (*)(const zelmaidl::Uuid*, zelmaidl::Descriptor*);
using Destroy = int32_t (*)(const std::shared_ptr<zelmaidl::EffectCore>&);

std::string Step(const char* what, zelmaidl::Exception e) {
    return std::string(what) + " gave " + zelmaidl::ExceptionName(e);
}

}  // namespace

bool AidlAdapterCheck::Open(const std::string& path, std::string& missing) {
    m_handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (m_handle == nullptr) {
        missing = "createEffect, queryEffect, destroyEffect";
        return false;
    }
    // dlsym matches the exact exported name and returns an untyped address. The compiler cannot
    // compare Create, Query and Destroy with the library's real signatures, so they have to be
    // kept in step by hand.
    m_create = dlsym(m_handle, "createEffect");
    m_query = dlsym(m_handle, "queryEffect");
    m_destroy = dlsym(m_handle, "destroyEffect");
    missing.clear();
    const struct {
        const char* name;
        void* fn;
    } fns[] = {{"createEffect", m_create}, {"queryEffect", m_query}, {"destroyEffect", m_destroy}};
    // Collects every absent name instead of stopping at the first: with only queryEffect present,
    // missing becomes "createEffect, destroyEffect".
    for (const auto& f : fns)
        if (f.fn == nullptr)
            missing += std::string(missing.empty() ? "" : ", ") + f.name;
    return missing.empty();
}

int32_t AidlAdapterCheck::Describe(const effect_uuid_t& uuid, effect_descriptor_t& out) const {
    const zelmaidl::Uuid u = zelmaidl::FromLegacy(uuid);
    zelmaidl::Descriptor d;
    const int32_t e = reinterpret_cast<Query>(m_query)(&u, &d);
    // On any other code out is left as the caller passed it, so the result has to be checked
    // before out is read.
    if (e == 0)
        out = zelmaidl::ToLegacy(d);
    return e;
}

std::string AidlAdapterCheck::Exercise(const effect_uuid_t& uuid) const {
    using zelmaidl::Exception;
    const zelmaidl::Uuid u = zelmaidl::FromLegacy(uuid);
    std::shared_ptr<zelmaidl::EffectCore> fx;
    const auto created = static_cast<Exception>(reinterpret_cast<Create>(m_create)(&u, &fx));
    // A null fx counts as a failure even with code None, because every step below dereferences it.
    if (created != Exception::None || !fx)
        return Step("createEffect", created);
    zelmaidl::Common c;
    c.ioHandle = -1;
    c.input.sampleRate = 48000;
    c.input.channelMask = {zelmaidl::ChannelLayout::Kind::LayoutMask, zelmaidl::kLayoutStereo};
    c.input.format = zelmaidl::FormatDescription::Float();
    c.input.frameCount = 256;
    c.output = c.input;
    std::string fault;
    Exception e = fx->Open(c);
    if (e != Exception::None)
        fault = Step("open", e);
    // From here each step runs only while fault is empty, so a later error cannot replace the
    // first one.
    if (fault.empty() && (e = fx->Command(zelmaidl::kCommandStart)) != Exception::None)
        fault = Step("START", e);
    if (fault.empty()) {
        auto* q = static_cast<zelmaidl::LocalQueues*>(fx->Queues());
        // 256 frames of 2 channels make 512 floats, the count the Status must report as both
        // consumed and produced.
        std::vector<float> block(512, 0.125f);
        zelmaidl::Status s;
        q->Input()->Write(block.data(), block.size());
        // The samples are written before the wake, so the block is already queued when the effect
        // sees the bit.
        q->Wake(zelmaidl::DataReadyBit(fx->Version()));
        if (!q->ReadStatus(s, 5000))
            fault = "no Status after a block";
        else if (s.status != 0 || s.fmqConsumed != 512 || s.fmqProduced != 512)
            fault = "a block's Status is {" + std::to_string(s.status) + ", " +
                    std::to_string(s.fmqConsumed) + ", " + std::to_string(s.fmqProduced) +
                    "}, not {0, 512, 512}";
    }
    if (fault.empty() && (e = fx->Command(zelmaidl::kCommandStop)) != Exception::None)
        fault = Step("STOP", e);
    if (fault.empty() && (e = fx->Close()) != Exception::None)
        fault = Step("close", e);
    // Runs even after a fault, so that a created effect is handed back; its own result is reported
    // only if nothing failed earlier.
    const auto destroyed = static_cast<Exception>(reinterpret_cast<Destroy>(m_destroy)(fx));
    if (fault.empty() && destroyed != Exception::None)
        fault = Step("destroyEffect", destroyed);
    return fault;
}

}  // namespace zelmfx
