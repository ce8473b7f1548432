// The 44-byte header of the recording WAV files: RIFF, a 16-byte "fmt "
// chunk and the "data" chunk, every number little-endian. The sizes are 0
// while a file is written and filled in when it is finalised.
#pragma once

#include <stdio.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "AlgFxApi.h"

namespace OrvexFX {

class WavHeader {
  public:
    static constexpr size_t kSize = 44;
    static constexpr uint16_t kTagPcm = 1;
    static constexpr uint16_t kTagFloat = 3;
    // The largest data chunk whose RIFF size (data + 36) still fits 32 bits
    // and whose file size this target's file offsets can express.
    static constexpr uint64_t kMaxDataBytes =
        sizeof(off_t) >= 8 ? 0xFFFFFFFFull - 36 : 0x7FFFFFFFull - kSize;

    // The header for a format and a data size: tag 3 (IEEE float) for format
    // type 0, else 1 (integer PCM).
    static void Build(const ALGFX_AUDIO_FORMAT& format, uint32_t dataSize, uint8_t out[kSize]);
    // Writes the header with data size 0 at the current position; logs
    // "Could not write to output %s" and returns false on failure.
    static bool Write(FILE* file, const ALGFX_AUDIO_FORMAT& format);
    // Sets the RIFF size (file size - 8) and the data size (file size - 44)
    // from the file's size, then seeks back to the end.
    static bool Finalise(FILE* file);
};

}  // namespace OrvexFX
