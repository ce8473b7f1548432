/*
 * Builds the WAV header byte by byte, so the result does not depend on the host's byte order, and
 * patches its two size fields later. Write goes first, at the start of the file, then the samples,
 * then Finalise, whose fixed offsets 4 and 40 match the layout in Build. The file must be seekable
 * and not opened in append mode, where the patches would land at the end.
 */
#include "Alg/Shared/WavHeader.h"

#include <errno.h>
#include <string.h>

#include "Log/WorkerLog.h"

namespace OrvexFX {

namespace {

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// One byte at a time, least significant first.
bool WriteNumber(FILE* file, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        if (fputc(static_cast<int>((value >> (8 * i)) & 0xFF), file) == EOF) {
            ZWLOGE("Could not write to output %s", strerror(errno));
            return false;
        }
    }
    return true;
}

}  // namespace

void WavHeader::Build(const ALGFX_AUDIO_FORMAT& format, uint32_t dataSize, uint8_t out[kSize]) {
    const uint64_t channels = format.m_nChannels;
    const uint64_t bits = format.m_nBitsPerSample;
    memcpy(out, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the data.
    Put32(out + 4, dataSize + 36);
    memcpy(out + 8, "WAVEfmt ", 8);
    Put32(out + 16, 16);
    Put16(out + 20, format.m_nType == 0 ? kTagFloat : kTagPcm);
    Put16(out + 22, format.m_nChannels);
    Put32(out + 24, format.m_nSampleRate);
    // Bytes per second, multiplied in 64 bits so the product cannot wrap before the division: 32
    // bits * 48000 * 2 channels / 8 = 384000.
    Put32(out + 28, static_cast<uint32_t>(bits * format.m_nSampleRate * channels / 8));
    Put16(out + 32, static_cast<uint32_t>(channels * bits / 8));
    Put16(out + 34, format.m_nBitsPerSample);
    memcpy(out + 36, "data", 4);
    Put32(out + 40, dataSize);
}

bool WavHeader::Write(FILE* file, const ALGFX_AUDIO_FORMAT& format) {
    uint8_t header[kSize];
    Build(format, 0, header);
    if (fwrite(header, 1, kSize, file) != kSize) {
        ZWLOGE("Could not write to output %s", strerror(errno));
        return false;
    }
    return true;
}

bool WavHeader::Finalise(FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0)
        return false;
    off_t size = ftello(file);
    // Also catches the -1 of a failed ftello, and keeps the subtractions below from wrapping.
    if (size < static_cast<off_t>(kSize))
        return false;
    const uint64_t fileSize = static_cast<uint64_t>(size);
    // A file of 1044 bytes gets RIFF size 1036 and data size 1000.
    bool ok =
        fseek(file, 4, SEEK_SET) == 0 && WriteNumber(file, static_cast<uint32_t>(fileSize - 8));
    ok = ok && fseek(file, 40, SEEK_SET) == 0 &&
         WriteNumber(file, static_cast<uint32_t>(fileSize - kSize));
    // The seek comes first in the expression so that it runs even when a patch has failed.
    return fseeko(file, 0, SEEK_END) == 0 && ok;
}

}  // namespace OrvexFX
