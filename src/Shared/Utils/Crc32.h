// CRC-32 (IEEE 802.3 polynomial, reflected, initial value all ones, final
// inversion) at memory speed. Crc32 takes the fastest path the CPU has: a
// carry-less multiply fold on x86_64 with PCLMULQDQ, the CRC32 instructions
// on 32-bit ARM cores that have them (ARMv8 in AArch32 state), else
// slicing by 8 in portable C++. The portable paths are the reference every
// other path is tested against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OrvexFX {

// 0 for empty data (and for a null pointer).
uint32_t Crc32(const uint8_t* data, size_t length);
// Continues a CRC: Crc32Update(Crc32(a), b) is the CRC of a followed by b;
// Crc32Update(0, a) is Crc32(a).
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length);

// The paths on their own, for tests and benchmarks: one byte a step
// (the plain table walk), slicing by 8 (portable), and the CPU's own
// (false when it has none; then `crc` is left as it was).
uint32_t Crc32UpdateBytewise(uint32_t crc, const uint8_t* data, size_t length);
uint32_t Crc32UpdateSliced(uint32_t crc, const uint8_t* data, size_t length);
bool Crc32UpdateHardware(uint32_t& crc, const uint8_t* data, size_t length);
// Which path Crc32 takes here: "pclmul", "armv8-crc" or "slicing-by-8".
const char* Crc32PathName();

}  // namespace OrvexFX
