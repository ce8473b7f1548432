#include "Shared/NetworkManager/CDataAPO.h"

#include <unistd.h>

#include <new>
#include <utility>

namespace OrvexFX {

namespace {

// The record this thread freed last, for its next one. Plain values, so they
// stay usable while the thread's other objects are destroyed; the keeper
// frees the record when the thread ends, and from then on nothing is kept.
thread_local void* t_pSpareRecord = nullptr;
thread_local bool t_bThreadEnding = false;

struct SpareRecordKeeper {
    bool bArmed = false;
    ~SpareRecordKeeper() {
        t_bThreadEnding = true;
        ::operator delete(std::exchange(t_pSpareRecord, nullptr));
    }
};
thread_local SpareRecordKeeper t_keeper;

}  // namespace

void* CDataAPO::operator new(size_t size) {
    if (size == sizeof(CDataAPO) && t_pSpareRecord != nullptr)
        return std::exchange(t_pSpareRecord, nullptr);
    return ::operator new(size);
}

void CDataAPO::operator delete(void* pRecord, size_t size) {
    if (pRecord != nullptr && size == sizeof(CDataAPO) && t_pSpareRecord == nullptr &&
        !t_bThreadEnding) {
        t_keeper.bArmed = true;  // made on this thread, so it frees the spare
        t_pSpareRecord = pRecord;
        return;
    }
    ::operator delete(pRecord);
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
