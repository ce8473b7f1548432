#include "VendorEnvelope.h"

#include <algorithm>
#include <cstring>

namespace zelmaidl {

namespace {

uint32_t U32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    std::memcpy(out.data() + at, &v, sizeof(v));
}

// The whole-layout header, when the sizes it declares are exactly the bytes
// given: psize and vsize each bounded before they are added.
bool WholeHeader(const uint8_t* bytes, size_t size, uint32_t& psize, uint32_t& vsize) {
    if (size < kParamHeaderSize)
        return false;
    psize = U32(bytes + 4);
    vsize = U32(bytes + 8);
    const size_t limit = kMaxEnvelopeData + kParamHeaderSize + 16;
    if (psize > limit || vsize > limit)
        return false;
    return kParamHeaderSize + Pad4(psize) + vsize == size;
}

// An envelope head at `p` of `n` bytes: magic and code (and the reply
// capacity for a get), data within bounds.
bool Envelope(const uint8_t* p, size_t n, bool get, VendorRequest& out) {
    const size_t head = get ? 12 : 8;
    if (n < head || U32(p) != kEnvelopeMagic || n - head > kMaxEnvelopeData)
        return false;
    out.kind = VendorRequest::Kind::Command;
    out.code = U32(p + 4);
    out.replyCapacity = get ? U32(p + 8) : 0;
    if (get && out.replyCapacity > kMaxEnvelopeReply)
        return false;
    out.data = p + head;
    out.size = n - head;
    return true;
}

// A request of either kind (`get`: the envelope leads the parameter, else
// the value). In order: an envelope where the whole layout puts it, an
// envelope at the start (the value-only layout), a plain whole
// effect_param_t; an envelope that does not parse is refused, never read
// as something else.
bool Parse(const uint8_t* bytes, size_t size, bool get, VendorRequest& out) {
    out = VendorRequest{};
    if (bytes == nullptr)
        return false;
    uint32_t psize = 0, vsize = 0;
    const bool whole = WholeHeader(bytes, size, psize, vsize);
    if (whole) {
        const uint8_t* at = bytes + kParamHeaderSize + (get ? 0 : Pad4(psize));
        const size_t n = get ? psize : vsize;
        if (n >= 4 && U32(at) == kEnvelopeMagic) {
            out.layout = VendorLayout::Whole;
            out.psize = psize;
            out.vsize = vsize;
            // A get needs room for the command's return at least.
            return Envelope(at, n, get, out) && (!get || vsize >= 4);
        }
    }
    if (size >= 4 && U32(bytes) == kEnvelopeMagic) {
        out.layout = VendorLayout::ValueOnly;
        return Envelope(bytes, size, get, out);
    }
    if (!whole || psize == 0)
        return false;
    out.layout = VendorLayout::Whole;
    out.psize = psize;
    out.vsize = vsize;
    out.kind = VendorRequest::Kind::PlainParam;
    out.data = bytes;
    out.size = size;
    return true;
}

}  // namespace

bool ParseVendorSet(const uint8_t* bytes, size_t size, VendorRequest& out) {
    return Parse(bytes, size, false, out);
}

bool ParseVendorGet(const uint8_t* bytes, size_t size, VendorRequest& out) {
    return Parse(bytes, size, true, out);
}

size_t ReplyLimit(const VendorRequest& request) {
    size_t limit = request.replyCapacity;
    if (request.layout == VendorLayout::Whole)
        limit = std::min<size_t>(limit, request.vsize - 4);
    return limit;
}

std::vector<uint8_t> BuildCommandReply(const VendorRequest& request, const uint8_t* getBytes,
                                       int32_t commandReturn, const uint8_t* reply,
                                       size_t replySize) {
    replySize = std::min(replySize, ReplyLimit(request));
    const size_t valueSize = 4 + replySize;
    size_t at = 0;
    std::vector<uint8_t> out;
    if (request.layout == VendorLayout::Whole) {
        at = kParamHeaderSize + Pad4(request.psize);
        out.assign(at + valueSize, 0);
        PutU32(out, 4, request.psize);
        PutU32(out, 8, static_cast<uint32_t>(valueSize));
        std::memcpy(out.data() + kParamHeaderSize, getBytes + kParamHeaderSize, request.psize);
    } else {
        out.assign(valueSize, 0);
    }
    PutU32(out, at, static_cast<uint32_t>(commandReturn));
    if (replySize > 0)
        std::memcpy(out.data() + at + 4, reply, replySize);
    return out;
}

}  // namespace zelmaidl
