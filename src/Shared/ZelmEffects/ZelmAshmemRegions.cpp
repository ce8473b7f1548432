/*
 * Keeps shared-memory regions in a map by name and moves them in and out of it under a lock. A
 * pointer leaving the map is moved into a local first, so the slow work on it happens once the
 * lock is gone. Copies go through FindForCopy, which checks the name and the length and logs a
 * refusal. Because regions are held by shared_ptr, a caller may still hold one that the table has
 * dropped.
 */
#include "Shared/ZelmEffects/ZelmAshmemRegions.h"

#include <utility>

#include "Log/OrvexLog.h"
#include "Shared/ZelmEffects/ZelmAshmemMemory.h"

namespace OrvexFX {

ZelmAshmemRegions::~ZelmAshmemRegions() {
    Clear();
}

bool ZelmAshmemRegions::SetAshmemMemory(const std::shared_ptr<ZelmAshmemMemory>& pMemory) {
    if (pMemory == nullptr)
        return false;
    if (!pMemory->MapMemory())
        return false;
    // Also tells the outcomes apart after the lock: non-null means a region was replaced, null
    // means the table was full, since the path that adds a new name has returned by then.
    std::shared_ptr<ZelmAshmemMemory> pPrevious;  // released after the lock
    {
        CRecursiveSharedMutexLock lock(m_mutex);
        auto it = m_mapRegions.find(pMemory->GetName());
        // Looked up before the count is tested, so a full table still accepts a new region under a
        // name it holds. With 8 regions held, only a ninth name is refused.
        if (it != m_mapRegions.end()) {
            ZLOGD("ZelmEffectInterface::SetAshmemMemory need to release prev allocated memory %s",
                  pMemory->GetName().c_str());
            pPrevious = std::move(it->second);
            it->second = pMemory;
        } else if (m_mapRegions.size() >= kMaxRegions) {
            ZLOGE("ZelmEffectInterface::SetAshmemMemory refused %s: %zu regions already held",
                  pMemory->GetName().c_str(), m_mapRegions.size());
        } else {
            m_mapRegions.emplace(pMemory->GetName(), pMemory);
            return true;
        }
    }
    if (pPrevious != nullptr)
        return true;
    // Undoes the mapping made above; the descriptor stays open with the caller's object.
    pMemory->UnMapMemory();
    return false;
}

bool ZelmAshmemRegions::ReleaseAshmemMemory(const std::string& strName) {
    std::shared_ptr<ZelmAshmemMemory> pRegion;  // released after the lock
    {
        CRecursiveSharedMutexLock lock(m_mutex);
        auto it = m_mapRegions.find(strName);
        if (it != m_mapRegions.end()) {
            pRegion = std::move(it->second);
            m_mapRegions.erase(it);
        }
    }
    if (pRegion == nullptr) {
        ZLOGE("ZelmEffectInterface::ReleaseAshmemMemory doesnt exist %s", strName.c_str());
        return false;
    }
    // Closed explicitly instead of by dropping the pointer, so the mapping and descriptor go even
    // while someone else still holds the object.
    pRegion->CloseMemory();
    return true;
}

bool ZelmAshmemRegions::ReadAshmemMemory(const std::string& strName, void* pData,
                                         uint32_t nLength) {
    // FindForCopy returns a raw pointer that is good only while the map keeps its entry, so the
    // lock has to last until the copy is done.
    CRecursiveSharedMutexLock lock(m_mutex);
    ZelmAshmemMemory* pRegion = FindForCopy(strName, nLength, "read");
    return pRegion != nullptr && pRegion->Read(0, pData, nLength);
}

bool ZelmAshmemRegions::WriteAshmemMemory(const std::string& strName, const void* pData,
                                          uint32_t nLength) {
    CRecursiveSharedMutexLock lock(m_mutex);
    ZelmAshmemMemory* pRegion = FindForCopy(strName, nLength, "write");
    return pRegion != nullptr && pRegion->Write(0, pData, nLength);
}

ZelmAshmemMemory* ZelmAshmemRegions::FindForCopy(const std::string& strName, uint32_t nLength,
                                                 const char* szWhat) {
    auto it = m_mapRegions.find(strName);
    if (it == m_mapRegions.end()) {
        ZLOGE("ZelmEffectInterface::%sAshmemMemory doesnt exist %s",
              szWhat[0] == 'r' ? "Read" : "Write", strName.c_str());
        return nullptr;
    }
    // A length equal to the region's is allowed: 4096 bytes of a 4096-byte region pass, 4097 do
    // not.
    if (nLength > it->second->GetMemoryLen()) {
        ZLOGE("Attempt to %s length %u exceeding shared memory length %u", szWhat, nLength,
              it->second->GetMemoryLen());
        return nullptr;
    }
    return it->second.get();
}

void ZelmAshmemRegions::Clear() {
    std::map<std::string, std::shared_ptr<ZelmAshmemMemory>> regions;
    {
        CRecursiveSharedMutexLock lock(m_mutex);
        // The swap leaves the table empty, so a second Clear, such as the destructor's after an
        // explicit one, finds nothing to close.
        regions.swap(m_mapRegions);
    }
    for (auto& entry : regions)
        entry.second->CloseMemory();
}

size_t ZelmAshmemRegions::GetCount() {
    CRecursiveSharedMutexLock lock(m_mutex);
    return m_mapRegions.size();
}

}  // namespace OrvexFX
