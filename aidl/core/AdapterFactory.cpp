/*
 * Hands out EffectCore instances for the effects of one legacy library and finds and loads that
 * library. Query turns a uuid into a descriptor, and Create builds on it, so a uuid the library
 * does not know never gets an instance. The factory keeps only weak pointers under m_lock: the
 * caller owns the effect, and Destroy uses the list to recognise its own. A null library is
 * accepted at construction and makes every Query and Create fail.
 */
#include "AdapterFactory.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>

#include "LegacyConversion.h"

namespace zelmaidl {

AdapterFactory::AdapterFactory(HalVersion version, const audio_effect_library_t* library,
                               EffectCore::QueueMaker makeQueues)
    : m_version(version), m_library(library), m_makeQueues(std::move(makeQueues)) {}

Exception AdapterFactory::Query(const Uuid* uuid, Descriptor* out) const {
    if (uuid == nullptr || out == nullptr || uuid->IsZero() || m_library == nullptr)
        return Exception::IllegalArgument;
    const effect_uuid_t legacy = ToLegacy(*uuid);
    effect_descriptor_t d{};
    // Any refusal by the library becomes IllegalArgument, and *out is written only on success.
    if (m_library->get_descriptor(&legacy, &d) != 0)
        return Exception::IllegalArgument;
    *out = FromLegacy(d);
    return Exception::None;
}

Exception AdapterFactory::Create(const Uuid* uuid, std::shared_ptr<EffectCore>* out) {
    if (out == nullptr)
        return Exception::IllegalArgument;
    Descriptor d;
    // Query also rejects a null uuid, which the dereference below relies on.
    const Exception e = Query(uuid, &d);
    if (e != Exception::None)
        return e;
    std::shared_ptr<EffectCore> effect;
    try {
        effect = std::make_shared<EffectCore>(m_version, m_library, *uuid, d, m_makeQueues);
        std::lock_guard<std::mutex> lock(m_lock);
        // Entries whose effect died without Destroy are dropped here, so the list does not grow
        // with them.
        m_instances.erase(
            std::remove_if(m_instances.begin(), m_instances.end(),
                           [](const std::weak_ptr<EffectCore>& w) { return w.expired(); }),
            m_instances.end());
        m_instances.push_back(effect);
    } catch (const std::bad_alloc&) {
        return Exception::TransactionFailed;
    }
    *out = std::move(effect);
    return Exception::None;
}

Exception AdapterFactory::Destroy(const std::shared_ptr<EffectCore>& effect) {
    if (!effect)
        return Exception::IllegalArgument;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // An expired entry locks to null and effect is not null, so it cannot match.
        auto it =
            std::find_if(m_instances.begin(), m_instances.end(),
                         [&](const std::weak_ptr<EffectCore>& w) { return w.lock() == effect; });
        if (it == m_instances.end())
            return Exception::IllegalArgument;
        // The entry stays in the list on this refusal, so Destroy can be repeated after Close.
        if (m_version != HalVersion::V3 && effect->GetState() != State::Init)
            return Exception::IllegalState;
        m_instances.erase(it);
    }
    // m_lock is already released, so a slow effect does not hold up other factory calls. RESET
    // brings an open effect to IDLE, the only open state Close accepts; in INIT both calls change
    // nothing.
    if (m_version == HalVersion::V3) {
        // Any state: stopped gracefully.
        effect->Command(kCommandReset);
        effect->Close();
    }
    return Exception::None;
}

size_t AdapterFactory::LiveInstances() {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<size_t>(
        std::count_if(m_instances.begin(), m_instances.end(),
                      [](const std::weak_ptr<EffectCore>& w) { return !w.expired(); }));
}

const audio_effect_library_t* LoadLegacyLibrary(const char* path) {
    if (path == nullptr || *path == '\0')
        return nullptr;
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;
    // The library stays loaded for the life of the process, as in the
    // legacy framework.
    const auto* record = static_cast<const audio_effect_library_t*>(dlsym(handle, "AELI"));
    // Library API 3.x, as the legacy loader requires.
    constexpr uint32_t kLibraryApiMajor = 3;
    // The major version is the upper half: 0x00030001 >> 16 is 3.
    if (record == nullptr || record->tag != AUDIO_EFFECT_LIBRARY_TAG ||
        (record->version >> 16) != kLibraryApiMajor || record->create_effect == nullptr ||
        record->release_effect == nullptr || record->get_descriptor == nullptr)
        return nullptr;
    return record;
}

std::string LegacyLibraryBeside(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    // The slash is kept: "/a/b/x.so" gives "/a/b/" plus the name. Without a slash the bare name is
    // returned, which dlopen looks up on its search path.
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
           kLegacyLibraryName;
}

}  // namespace zelmaidl
