// Meter request lists from outside: decode, then run them against meters
// that answer (some refuse), into a reply of a size the input chooses.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Meters/MetersCommand.h"
#include "Shared/Utils/ByteIo.h"
#include "unit/Meters/FakeMeters.h"
#include "zplatform/HostControl.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zplatform::SetLogEcho(false);
    return 0;
}

// The first two bytes are the reply size, the rest the request list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace OrvexFX;
    ByteCursor in(data, size);
    uint16_t replySize = 0;
    if (!in.Read(replySize))
        return 0;
    MetersInfoMap meters;
    if (!DeserializeMetersInfo(in.Here(), static_cast<uint32_t>(in.Remaining()), meters))
        return 0;
    FakeMeters algMeters;  // ids 1 and 3 refuse
    algMeters.m_failIds = {1, 3};
    std::vector<uint8_t> reply(replySize);  // exact: a write past its end is caught
    UpdateMeters(algMeters, meters, reply.empty() ? nullptr : reply.data(), replySize);
    return 0;
}
