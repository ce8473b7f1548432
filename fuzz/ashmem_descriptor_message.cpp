// Descriptor messages of an effect's Unix socket from outside: the payload
// and the descriptors that came with it, into the effect's region table.
// Every descriptor handed in must end up kept by a region or closed; once
// the table is cleared, all of them must be closed.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Shared/Utils/ByteIo.h"
#include "Shared/ZelmEffects/CCommandEffectInterfaceExecute.h"
#include "Shared/ZelmEffects/ZelmAshmemRegions.h"
#include "zplatform/HostControl.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zplatform::SetLogEcho(false);
    return 0;
}

// Input: one byte of descriptor count (low two bits) and seal flags (bit
// 2 + i: descriptor i sealed against shrinking), a u32 object size (taken
// modulo 9 MiB), then the payload; the payload is also tried as a close
// message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace OrvexFX;
    ByteCursor in(data, size);
    uint8_t flags = 0;
    uint32_t objectSize = 0;
    if (!in.Read(flags) || !in.Read(objectSize))
        return 0;
    const unsigned count = flags & 3u;
    objectSize %= 9u << 20;
    std::vector<int> fds;
    for (unsigned i = 0; i < count; ++i) {
        const int fd = memfd_create("fuzz", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0 || ftruncate(fd, objectSize) != 0)
            abort();
        if ((flags >> (2 + i)) & 1u)
            fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK);
        fds.push_back(fd);
    }
    ZelmAshmemRegions regions;
    CCommandEffectInterfaceExecute exec("fuzz.sock", &regions);
    const bool kept = exec.SetFDs(in.Here(), in.Remaining(), fds);
    size_t open = 0;
    for (int fd : fds)
        open += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    // A kept region holds exactly one descriptor; a refusal holds none.
    if (open != (kept ? 1u : 0u) || regions.GetCount() != open)
        abort();
    exec.CloseAshmem(in.Here(), in.Remaining());
    regions.Clear();
    for (int fd : fds)
        if (fcntl(fd, F_GETFD) != -1)
            abort();
    return 0;
}
