/*
 * Loads the engine library once per process and stacks two facades on it for each effect. The
 * constructor fills the wrapper map through LoadLibrary, and CreateEffect later looks the wrapper
 * up by the engine file name. Facades share the wrapper with the map, so they keep it alive by
 * themselves.
 */
#include "Alg/Shared/COrvexFXManager.h"

#include "Alg/Shared/CAlgFXWrapper.h"
#include "Alg/Shared/OrvexFX_ZelmAudioCached.h"
#include "Alg/Shared/OrvexFX_ZelmAudioGeneric.h"
#include "Log/AlgFXCallRecorder.h"
#include "Log/OrvexLog.h"

namespace OrvexFX {

COrvexFXManager& COrvexFXManager::Instance() {
    static COrvexFXManager s_instance(kEngineLibraryName);
    return s_instance;
}

COrvexFXManager::COrvexFXManager(const std::string& libraryName)
    : m_strEngineLibraryName(libraryName) {
    // Built first so that they outlive this manager: its wrappers still log
    // and record while they are released at exit.
    OrvexLog::Instance();
    AlgFXCallRecorder::Instance();
    ZLOG_ENTER();
    if (!libraryName.empty())
        LoadLibrary(libraryName);
}

COrvexFXManager::~COrvexFXManager() {
    m_mapWrappers.clear();
}

void COrvexFXManager::LoadLibrary(const std::string& libraryName) {
    auto wrapper = std::make_shared<CAlgFXWrapper>(libraryName);
    if (wrapper->IsLoaded()) {
        // Replacing an entry drops just the map's share: facades built earlier stay on the old
        // wrapper. A failed load leaves an existing entry in place.
        m_mapWrappers[libraryName] = std::move(wrapper);
    } else {
        ZLOGE("COrvexFXManager::LoadLibrary failed: %s", libraryName.c_str());
    }
}

std::shared_ptr<CAlgFXWrapper> COrvexFXManager::GetWrapper(const std::string& libraryName) const {
    auto it = m_mapWrappers.find(libraryName);
    return it != m_mapWrappers.end() ? it->second : nullptr;
}

std::shared_ptr<IOrvexFX_Generic> COrvexFXManager::CreateEffect(const std::string& name) {
    ZLOGD("COrvexFXManager::CreateEffect %s", name.c_str());
    std::shared_ptr<CAlgFXWrapper> wrapper = GetWrapper(m_strEngineLibraryName);
    if (!wrapper)
        return nullptr;
    // "ZAM2" is the name callers use for flags and meters, while "ZAM" is what Init passes to the
    // engine.
    auto generic = std::make_shared<OrvexFX_ZelmAudioGeneric>(wrapper, kAlgName, kEngineEffectName);
    return std::make_shared<OrvexFX_ZelmAudioCached>(generic);
}

}  // namespace OrvexFX
