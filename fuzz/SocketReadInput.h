// The input format of fuzz_socket_read, with a writer for seeds: one byte
// of choices, then messages until the input ends, each
//   u8  descriptors: low four bits a count (modulo kMaxCount + 1: up to two
//       more than a message may carry), bit 4 the memory objects are sealed
//       against shrinking
//   u32 size of those memory objects (modulo kMaxObjectSize: up to one
//       past the largest region)
//   u16 length, then that many bytes (fewer when the input ends)
// Integers in the library's little-endian codec.
#pragma once

#include <cstdint>
#include <string>

#include "Shared/NetworkManager/CBaseServer.h"
#include "Shared/Utils/ByteIo.h"

namespace zelmfuzz {

// Choices: the tuning executor (else an effect's socket executor), and its
// effect loads the demo presets first, so that requests get answers.
constexpr uint8_t kTuningExecutor = 1;
constexpr uint8_t kLoadPresets = 2;

constexpr uint8_t kCountMask = 0x0F;
constexpr uint8_t kSealed = 0x10;
constexpr size_t kMaxCount = OrvexFX::CBaseServer::kMaxFDsPerMessage + 2;
constexpr uint32_t kMaxObjectSize = 9u << 20;

inline std::string Message(uint8_t descriptors, uint32_t objectSize, const std::string& bytes) {
    std::string out;
    OrvexFX::AppendLE(out, descriptors);
    OrvexFX::AppendLE(out, objectSize);
    OrvexFX::AppendLE(out, static_cast<uint16_t>(bytes.size()));
    return out + bytes;
}

}  // namespace zelmfuzz
