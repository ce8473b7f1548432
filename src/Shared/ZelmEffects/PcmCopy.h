// The library's own handling of interleaved PCM blocks, for the blocks that
// no engine processes: the sample size of each framework format, the copy of
// an input block into an output block, and the accumulation of a block into
// an output buffer.
//
// Stateless. Everything here runs on the audio thread: no allocation, lock,
// I/O or logging, and nothing throws. Sizes are in bytes and bound every
// access: nothing is read or written outside [p, p + bytes). Samples are
// read and written through memcpy, so buffers need no alignment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OrvexFX {

// Bytes per sample of a framework PCM format: 8-bit 1, 16-bit 2, packed
// 24-bit 3, 32-bit 4, 8.24 4, float 4. 0 for a format outside the table:
// such a block cannot be sized and is never touched.
uint32_t PcmSampleSize(uint32_t audioFormat) noexcept;

// Copies what the input holds into the output: the first min(inBytes,
// outBytes) bytes (in and out may be the same buffer or overlap); the
// output bytes the input cannot fill become silence of the output format
// (0x80 for unsigned 8-bit, zero otherwise).
void PcmCopy(const void* in, size_t inBytes, void* out, size_t outBytes,
             uint32_t outFormat) noexcept;

// Adds src into dst sample by sample for bytes / sample size samples of the
// format: 16-bit saturates to int16, 32-bit and 8.24 to int32, float adds.
// Other formats (8-bit, packed 24-bit, unknown) are not added: false, dst
// unchanged.
bool PcmAccumulate(uint32_t format, const void* src, void* dst, size_t bytes) noexcept;

// Adds into the output what PcmCopy would have written into a scratch
// buffer of outBytes (the input, then silence), without the scratch: the
// input's bytes are added where they lie, a sample the input fills only in
// part is completed with zero bytes, and silence adds nothing. False, out
// unchanged, for the formats PcmAccumulate does not add.
bool PcmCopyAccumulate(uint32_t format, const void* in, size_t inBytes, void* out,
                       size_t outBytes) noexcept;

}  // namespace OrvexFX
