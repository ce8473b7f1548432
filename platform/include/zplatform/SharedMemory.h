// The size of a shared-memory object received as a descriptor from another
// process, and whether the library may map it.
//
// - ashmem (a descriptor of /dev/ashmem): fstat says 0, so the size comes
//   from the driver (ASHMEM_GET_SIZE); the driver itself refuses a mapping
//   past the region.
// - memfd: the fstat size, accepted only when the object is sealed against
//   shrinking (F_SEAL_SHRINK): a peer that shrinks it after the check would
//   make every later read past the new end raise SIGBUS in this process.
#pragma once

#include <cstdint>

namespace zplatform {

// 0 and the size in bytes; -EBADF for a descriptor that is not open, -EPERM
// for a memfd that can still shrink, -EINVAL for anything else (a file, a
// socket, a pipe: not a shared-memory object).
int GetSharedMemorySize(int fd, uint64_t* pSize);

// A new memory object that can be sealed (a memfd, close-on-exec), as a peer
// makes one: the descriptor, or -errno. Made through the system call, since
// bionic has memfd_create only from API 30.
int CreateSealableMemory(const char* name);

}  // namespace zplatform
