// The custom-command envelope: how the companion application's custom
// commands ride in the vendor extension's bytes (docs/aidl.md, "Custom commands
// through the AIDL effect HAL"). All integers little-endian.
//
//   set value:  u32 magic, u32 code, data...
//   get param:  u32 magic, u32 code, u32 reply capacity, data...
//   get value:  i32 the command's return, reply... (at most the capacity)
//
// The framework hands the bytes in one of two layouts, chosen by its build:
// the whole effect_param_t (status, psize, vsize, param, padding to 4,
// value), or only the set's value and only the get's param. A request is
// read in whichever layout it parses in; a whole effect_param_t without the
// magic is a plain parameter for the effect's own SET_PARAM / GET_PARAM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelmaidl {

constexpr uint32_t kEnvelopeMagic = 0x434D4C5A;  // the bytes "ZLMC"
// Bounds on what one envelope carries: command data and reply capacity.
constexpr size_t kMaxEnvelopeData = 256 * 1024;
constexpr size_t kMaxEnvelopeReply = 64 * 1024;
constexpr size_t kParamHeaderSize = 12;  // status, psize, vsize

enum class VendorLayout : int8_t { Whole, ValueOnly };

inline size_t Pad4(size_t n) {
    return (n + 3) & ~size_t(3);
}

struct VendorRequest {
    enum class Kind : int8_t { Command, PlainParam };
    Kind kind = Kind::Command;
    VendorLayout layout = VendorLayout::Whole;
    // Command: the custom code, its data and (get) the reply capacity.
    uint32_t code = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t replyCapacity = 0;
    // Whole layout: the effect_param_t sizes as received.
    uint32_t psize = 0;
    uint32_t vsize = 0;
};

// Reads a setParameter's bytes; false when they parse in no layout (the
// caller refuses with an illegal argument). Pointers point into `bytes`.
bool ParseVendorSet(const uint8_t* bytes, size_t size, VendorRequest& out);
// Reads a getParameter's bytes the same way.
bool ParseVendorGet(const uint8_t* bytes, size_t size, VendorRequest& out);

// The reply bytes of a command read through a get: in the whole layout an
// effect_param_t (psize and param as received, vsize the value's length),
// in the value-only layout the value alone. `reply` is capped by the
// request's capacity (and, whole, its vsize) by the caller.
std::vector<uint8_t> BuildCommandReply(const VendorRequest& request, const uint8_t* getBytes,
                                       int32_t commandReturn, const uint8_t* reply,
                                       size_t replySize);

// Largest reply a command read may produce for this request.
size_t ReplyLimit(const VendorRequest& request);

}  // namespace zelmaidl
