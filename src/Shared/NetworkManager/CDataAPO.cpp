#include "Shared/NetworkManager/CDataAPO.h"

#include <unistd.h>

#include <atomic>
#include <new>
#include <utility>

namespace OrvexFX {

namespace {

// One released record kept for the next one: a server parses and runs its
// commands one at a time, so steady traffic allocates no record. One slot
// for every thread, taken and filled by atomic exchange.
std::atomic<void*> g_spareRecord{nullptr};

struct SpareRecordRelease {
    ~SpareRecordRelease() { ::operator delete(g_spareRecord.exchange(nullptr)); }
} g_spareRecordRelease;

}  // namespace

void* CDataAPO::operator new(std::size_t size) {
    if (size == sizeof(CDataAPO)) {
        if (void* p = g_spareRecord.exchange(nullptr))
            return p;
    }
    return ::operator new(size);
}

void CDataAPO::operator delete(void* p, std::size_t size) noexcept {
    if (p != nullptr && size == sizeof(CDataAPO))
        p = g_spareRecord.exchange(p);  // the one kept before, if any, goes
    ::operator delete(p);
}

CDataAPO::~CDataAPO() {
    CloseFDs();
}

std::vector<int32_t> CDataAPO::TakeFDs() {
    return std::exchange(vFDs, {});
}

void CDataAPO::CloseFDs() {
    for (int32_t fd : vFDs)
        if (fd >= 0)
            close(fd);
    vFDs.clear();
}

}  // namespace OrvexFX
