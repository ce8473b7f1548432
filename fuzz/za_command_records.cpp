// Payload records of the custom commands and the tagged stream, from
// outside: the first byte picks the decoder, the rest is the payload. A
// record that decodes must encode to bytes that decode to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Cross/MessageData/ParameterArrayMessageData.h"
#include "Shared/ZACommands/CZACommandCloseDestroyUnixServerSocket.h"
#include "Shared/ZACommands/CZACommandConfigChunk.h"
#include "Shared/ZACommands/CZACommandCreateListenUnixServerSocket.h"
#include "Shared/ZACommands/CZACommandDouble.h"
#include "Shared/ZACommands/CZACommandIsDefaultSoundMode.h"
#include "Shared/ZACommands/CZACommandMultipleString.h"
#include "Shared/ZACommands/CZACommandPresetSetParametersArray.h"
#include "Shared/ZACommands/CZACommandStringBool.h"
#include "Shared/ZACommands/CZACommandStringUInt.h"
#include "Shared/ZACommands/CZAReplyGetSupportedOutputModeName.h"
#include "zplatform/HostControl.h"

namespace {

using namespace OrvexFX;

std::unique_ptr<CZACommand> MakeRecord(uint8_t which) {
    switch (which % 10) {
        case 0:
            return std::make_unique<CZACommandMultipleString>();
        case 1:
            return std::make_unique<CZACommandStringUInt>();
        case 2:
            return std::make_unique<CZACommandStringBool>();
        case 3:
            return std::make_unique<CZACommandDouble>();
        case 4:
            return std::make_unique<CZACommandConfigChunk>();
        case 5:
            return std::make_unique<CZACommandPresetSetParametersArray>();
        case 6:
            return std::make_unique<CZACommandCreateListenUnixServerSocket>();
        case 7:
            return std::make_unique<CZACommandCloseDestroyUnixServerSocket>();
        case 8:
            return std::make_unique<CZACommandIsDefaultSoundMode>();
        default:
            return std::make_unique<CZAReplyGetSupportedOutputModeName>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zplatform::SetLogEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || static_cast<uint64_t>(size) > UINT32_MAX)
        return 0;
    // A copy of exactly the payload, so that a read past it is caught.
    const std::vector<uint8_t> payload(data + 1, data + size);
    const uint32_t n = static_cast<uint32_t>(payload.size());
    if (data[0] >= 250) {
        GetParameterArrayMessageData m;
        if (m.Parse(payload.data(), payload.size())) {
            std::vector<uint8_t> again = m.Serialize();
            LinkLawSourceParameterArrayMessageData back;
            // Bytes, not values: a NaN value never compares equal.
            if (!back.Parse(again.data(), again.size()) ||
                back.Serialize().size() != again.size() ||
                GetParameterArrayMessageData(back.GetValues()).Serialize() != again)
                std::abort();
        }
        return 0;
    }
    std::unique_ptr<CZACommand> record = MakeRecord(data[0]);
    if (!record->FromBuffer(payload.data(), n))
        return 0;
    const std::vector<uint8_t> encoded = record->ToBuffer();
    std::unique_ptr<CZACommand> back = MakeRecord(data[0]);
    // Repeated modes collapse and names may be empty, so a name list can
    // encode below that record's minimum; everything else must decode again
    // to the same bytes.
    if (data[0] % 10 == 9 && encoded.size() < CZAReplyGetSupportedOutputModeName::kMinSize)
        return 0;
    if (!back->FromBuffer(encoded.data(), static_cast<uint32_t>(encoded.size())) ||
        back->ToBuffer() != encoded)
        std::abort();
    return 0;
}
