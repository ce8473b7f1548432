#include "zplatform/SharedMemory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zplatform {

namespace {

// The ashmem driver's size request; mirrors ASHMEM_GET_SIZE of the kernel
// header <linux/ashmem.h>, which neither Debian nor the NDK's C headers
// always carry.
constexpr unsigned long kAshmemGetSize = _IO(0x77, 4);

// memfd_create's flags (<linux/memfd.h>).
constexpr unsigned kMemfdCloexec = 0x0001U;
constexpr unsigned kMemfdAllowSealing = 0x0002U;

// The ashmem driver's device, compared by device number so that a file that
// merely calls itself ashmem is not taken for one.
bool IsAshmem(const struct stat& st) {
    if (!S_ISCHR(st.st_mode))
        return false;
    struct stat dev;
    return stat("/dev/ashmem", &dev) == 0 && S_ISCHR(dev.st_mode) && dev.st_rdev == st.st_rdev;
}

}  // namespace

int GetSharedMemorySize(int fd, uint64_t* pSize) {
    if (pSize == nullptr)
        return -EINVAL;
    *pSize = 0;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return -EBADF;
    if (IsAshmem(st)) {
        const int size = ioctl(fd, kAshmemGetSize, nullptr);
        if (size < 0)
            return -EINVAL;
        *pSize = static_cast<uint64_t>(size);
        return 0;
    }
    if (!S_ISREG(st.st_mode))
        return -EINVAL;
    // Only memory objects answer F_GET_SEALS; a plain file gives EINVAL.
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0)
        return -EINVAL;
    if ((seals & F_SEAL_SHRINK) == 0)
        return -EPERM;
    *pSize = static_cast<uint64_t>(st.st_size);
    return 0;
}

int CreateSealableMemory(const char* name) {
    const long fd =
        syscall(__NR_memfd_create, name != nullptr ? name : "", kMemfdCloexec | kMemfdAllowSealing);
    return fd < 0 ? -errno : static_cast<int>(fd);
}

}  // namespace zplatform
