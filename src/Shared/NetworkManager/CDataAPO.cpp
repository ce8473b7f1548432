/*
 * Closes the descriptors a command still holds when it dies; TakeFDs empties the list, so taken
 * ones stay open.
 */
#include "Shared/NetworkManager/CDataAPO.h"

#include <unistd.h>

#include <utility>

namespace OrvexFX {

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
