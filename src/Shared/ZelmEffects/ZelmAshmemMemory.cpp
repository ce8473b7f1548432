/*
 * Checks the size of a shared-memory object before mapping it, then copies bytes in and out of the
 * mapping within bounds. Construction only stores the descriptor; Read and Write fail until
 * MapMemory has succeeded. A null m_pMemory means unmapped and an m_nFD of -1 means closed, which
 * lets the teardown methods run more than once, the destructor included. There is no lock here, so
 * threads that share an object must be kept apart by its holder.
 */
#include "Shared/ZelmEffects/ZelmAshmemMemory.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "Log/OrvexLog.h"
#include "zplatform/SharedMemory.h"

namespace OrvexFX {

ZelmAshmemMemory::ZelmAshmemMemory(std::string strName, int nFD, uint32_t nMemoryLen)
    : m_strName(std::move(strName)), m_nFD(nFD), m_nMemoryLen(nMemoryLen) {
    ZLOGD("ZelmAshmemMemory::ZelmAshmemMemory strName %s nFD %d m_nMemoryLen %u", m_strName.c_str(),
          m_nFD, m_nMemoryLen);
}

ZelmAshmemMemory::~ZelmAshmemMemory() {
    CloseMemory();
}

bool ZelmAshmemMemory::MapMemory() {
    ZLOGD("ZelmAshmemMemory::MapMemory m_strName %s m_nFD %d m_nMemoryLen %u", m_strName.c_str(),
          m_nFD, m_nMemoryLen);
    // A second call must not map again: the new address would replace the only record of the first
    // mapping, which could then not be unmapped.
    if (m_pMemory != nullptr)
        return true;
    uint64_t objectSize = 0;
    const int sizeResult = zplatform::GetSharedMemorySize(m_nFD, &objectSize);
    // Why the object is refused on a line of its own; then the usual line.
    if (sizeResult != 0)
        ZLOGE("ZelmAshmemMemory::MapMemory fd %d is no accepted shared memory object: %s", m_nFD,
              strerror(-sizeResult));
    else if (objectSize < m_nMemoryLen)
        ZLOGE("ZelmAshmemMemory::MapMemory the object behind fd %d holds %llu bytes, less than %u",
              m_nFD, static_cast<unsigned long long>(objectSize), m_nMemoryLen);
    if (sizeResult != 0 || objectSize < m_nMemoryLen) {
        ZLOGE("Couldnt map m_strName %s m_nFD %d m_nMemoryLen %u", m_strName.c_str(), m_nFD,
              m_nMemoryLen);
        return false;
    }
    // mmap refuses a length of zero, so an empty region takes the same failure path without the
    // call.
    void* p = m_nMemoryLen == 0
                  ? MAP_FAILED
                  : mmap(nullptr, m_nMemoryLen, PROT_READ | PROT_WRITE, MAP_SHARED, m_nFD, 0);
    // mmap reports failure with MAP_FAILED, which is not null. It must not reach m_pMemory, where
    // any non-null value counts as mapped.
    if (p == MAP_FAILED) {
        ZLOGE("Couldnt map m_strName %s m_nFD %d m_nMemoryLen %u", m_strName.c_str(), m_nFD,
              m_nMemoryLen);
        return false;
    }
    m_pMemory = p;
    return true;
}

// Leaves the descriptor open, so MapMemory can be called again afterwards.
void ZelmAshmemMemory::UnMapMemory() {
    ZLOGD("ZelmAshmemMemory::UnMapMemory m_strName %s m_nMemoryLen %u", m_strName.c_str(),
          m_nMemoryLen);
    if (m_pMemory != nullptr && munmap(m_pMemory, m_nMemoryLen) != 0)
        ZLOGE(
            "ZelmAshmemMemory::UnMapMemory munmap failed on m_strName %s m_nMemoryLen %u error %s",
            m_strName.c_str(), m_nMemoryLen, strerror(errno));
    // Cleared even when munmap failed, so later reads and writes are refused and the unmap is not
    // tried again.
    m_pMemory = nullptr;
}

void ZelmAshmemMemory::CloseMemory() {
    ZLOGD("ZelmAshmemMemory::CloseMemory m_strName %s m_nMemoryLen %u", m_strName.c_str(),
          m_nMemoryLen);
    // Closing a descriptor does not remove its mapping, so the region has to be unmapped as its
    // own step.
    UnMapMemory();
    if (m_nFD >= 0 && close(m_nFD) != 0)
        ZLOGE("ZelmAshmemMemory::CloseMemory close failed on m_strName %s m_nMemoryLen %u error %s",
              m_strName.c_str(), m_nMemoryLen, strerror(errno));
    // Reset even after a failed close: the number may by then belong to another open file, which a
    // second close would hit.
    m_nFD = -1;
}

bool ZelmAshmemMemory::Read(uint64_t nOffset, void* pData, uint64_t nLength) const {
    // The bounds test subtracts rather than adds, so a huge length cannot wrap: with a region of
    // 4096 and an offset of 4000, at most 96 bytes pass. A null pData is accepted only with a
    // length of zero.
    if (m_pMemory == nullptr || (pData == nullptr && nLength != 0) || !InBounds(nOffset, nLength))
        return false;
    if (nLength != 0)
        std::memcpy(pData, static_cast<const uint8_t*>(m_pMemory) + nOffset,
                    static_cast<size_t>(nLength));
    return true;
}

bool ZelmAshmemMemory::Write(uint64_t nOffset, const void* pData, uint64_t nLength) {
    if (m_pMemory == nullptr || (pData == nullptr && nLength != 0) || !InBounds(nOffset, nLength))
        return false;
    if (nLength != 0)
        std::memcpy(static_cast<uint8_t*>(m_pMemory) + nOffset, pData,
                    static_cast<size_t>(nLength));
    return true;
}

}  // namespace OrvexFX
