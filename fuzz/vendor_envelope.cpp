// The AIDL adapter's custom-command envelope reader: any bytes the vendor
// extension can carry, as a set and as a get. A request that parses points
// only inside the bytes, within the envelope's bounds, and the reply built
// for a get stays within the request's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VendorEnvelope.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void CheckInside(const zelmaidl::VendorRequest& r, const uint8_t* bytes, size_t size) {
    Check(r.data >= bytes && r.size <= size);
    Check(static_cast<size_t>(r.data - bytes) <= size - r.size);
    if (r.kind == zelmaidl::VendorRequest::Kind::Command)
        Check(r.size <= zelmaidl::kMaxEnvelopeData);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Copied, so that a read past the end is caught at the exact byte.
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* p = bytes.empty() ? nullptr : bytes.data();
    zelmaidl::VendorRequest set;
    if (zelmaidl::ParseVendorSet(p, bytes.size(), set))
        CheckInside(set, p, bytes.size());
    zelmaidl::VendorRequest get;
    if (zelmaidl::ParseVendorGet(p, bytes.size(), get)) {
        CheckInside(get, p, bytes.size());
        if (get.kind == zelmaidl::VendorRequest::Kind::Command) {
            const size_t limit = zelmaidl::ReplyLimit(get);
            Check(limit <= zelmaidl::kMaxEnvelopeReply);
            // The request's own bytes stand in for the command's reply.
            const size_t replySize = bytes.size() < limit ? bytes.size() : limit;
            const std::vector<uint8_t> reply =
                zelmaidl::BuildCommandReply(get, p, -1, p, replySize);
            if (get.layout == zelmaidl::VendorLayout::Whole)
                Check(reply.size() <= bytes.size());
            else
                Check(reply.size() == 4 + replySize);
        }
    }
    return 0;
}
