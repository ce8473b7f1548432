// An effect's named shared-memory regions: what the effect's four region
// operations (set, release, read, write) forward to. The table owns its
// regions; replacing or releasing one unmaps it and closes its descriptor.
//
// At most kMaxRegions regions at once: the names come from a peer, and each
// region holds a descriptor and up to 8 MiB of address space.
//
// The lock guards only the map and is held for no system call: a region is
// mapped before it joins the table and unmapped after it left it. Read and
// Write copy under the lock, so a region never goes while it is copied;
// they are command-path operations (the lock makes them unfit for the audio
// thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Shared/ThreadAnnotations.h"
#include "Shared/Utils/CRecursiveSharedMutex.h"

namespace OrvexFX {

class ZelmAshmemMemory;

class ZelmAshmemRegions {
  public:
    static constexpr size_t kMaxRegions = 8;

    ZelmAshmemRegions() = default;
    ~ZelmAshmemRegions();
    ZelmAshmemRegions(const ZelmAshmemRegions&) = delete;
    ZelmAshmemRegions& operator=(const ZelmAshmemRegions&) = delete;

    // Maps the region and keeps it under its name, replacing (and releasing)
    // a region of that name. False when it cannot be mapped or the table is
    // full; the region then stays the caller's.
    bool SetAshmemMemory(const std::shared_ptr<ZelmAshmemMemory>& pMemory) ZELM_EXCLUDES(m_mutex);
    // False when no region has that name.
    bool ReleaseAshmemMemory(const std::string& strName) ZELM_EXCLUDES(m_mutex);
    // Copies the first nLength bytes of the region out of, or into, the
    // mapping; false (nothing copied) for an unknown name or a length past
    // the region.
    bool ReadAshmemMemory(const std::string& strName, void* pData, uint32_t nLength)
        ZELM_EXCLUDES(m_mutex);
    bool WriteAshmemMemory(const std::string& strName, const void* pData, uint32_t nLength)
        ZELM_EXCLUDES(m_mutex);

    // Releases every region (the effect's destruction).
    void Clear() ZELM_EXCLUDES(m_mutex);
    size_t GetCount() ZELM_EXCLUDES(m_mutex);

  private:
    // The region a copy of nLength bytes may use, or null (logged).
    ZelmAshmemMemory* FindForCopy(const std::string& strName, uint32_t nLength, const char* szWhat)
        ZELM_REQUIRES(m_mutex);

    std::map<std::string, std::shared_ptr<ZelmAshmemMemory>> m_mapRegions ZELM_GUARDED_BY(m_mutex);
    CRecursiveSharedMutex m_mutex;
};

}  // namespace OrvexFX
