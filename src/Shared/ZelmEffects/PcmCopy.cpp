/*
 * Copies blocks of raw samples and mixes them into a buffer, working from byte counts and a
 * framework format code. Mixing turns the format code into a sample type and runs one loop that
 * loads, adds and stores each sample; integer types clamp, float does not. PcmCopyAccumulate is
 * built on PcmAccumulate: the whole samples go through in one call, then a trailing partial sample
 * goes through a small zeroed buffer. Nothing is kept between calls.
 */
#include "Shared/ZelmEffects/PcmCopy.h"

#include <system/audio.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace OrvexFX {

namespace {

template <typename T>
T Load(const uint8_t* p) {
    T v;
    memcpy(&v, p, sizeof(v));
    return v;
}

template <typename T>
void Store(uint8_t* p, T v) {
    memcpy(p, &v, sizeof(v));
}

// Integer samples add in a wider type and saturate to their own range.
template <typename T, typename Wide>
void AddSaturating(const uint8_t* src, uint8_t* dst, size_t samples) {
    for (size_t i = 0; i < samples; ++i, src += sizeof(T), dst += sizeof(T)) {
        // The left operand is widened first, so the addition cannot overflow: for int16_t, 30000 +
        // 10000 gives 40000 in int32_t and is stored as 32767.
        const Wide sum = static_cast<Wide>(Load<T>(dst)) + Load<T>(src);
        const Wide lo = std::numeric_limits<T>::min();
        const Wide hi = std::numeric_limits<T>::max();
        Store<T>(dst, static_cast<T>(std::min(hi, std::max(lo, sum))));
    }
}

// Float samples have headroom above full scale: a plain sum.
void AddFloat(const uint8_t* src, uint8_t* dst, size_t samples) {
    for (size_t i = 0; i < samples; ++i, src += sizeof(float), dst += sizeof(float))
        Store<float>(dst, Load<float>(dst) + Load<float>(src));
}

// Must name the same formats as the switch in PcmAccumulate, because PcmCopyAccumulate checks here
// and then ignores that function's result.
bool IsAdded(uint32_t format) {
    return format == AUDIO_FORMAT_PCM_16_BIT || format == AUDIO_FORMAT_PCM_32_BIT ||
           format == AUDIO_FORMAT_PCM_8_24_BIT || format == AUDIO_FORMAT_PCM_FLOAT;
}

}  // namespace

uint32_t PcmSampleSize(uint32_t audioFormat) noexcept {
    switch (audioFormat) {
        case AUDIO_FORMAT_PCM_8_BIT:
            return 1;
        case AUDIO_FORMAT_PCM_16_BIT:
            return 2;
        case AUDIO_FORMAT_PCM_24_BIT_PACKED:
            return 3;
        case AUDIO_FORMAT_PCM_32_BIT:
        case AUDIO_FORMAT_PCM_8_24_BIT:
        case AUDIO_FORMAT_PCM_FLOAT:
            return 4;
        default:
            return 0;
    }
}

void PcmCopy(const void* in, size_t inBytes, void* out, size_t outBytes,
             uint32_t outFormat) noexcept {
    const size_t n = std::min(inBytes, outBytes);
    auto* dst = static_cast<uint8_t*>(out);
    if (n != 0 && in != out)
        memmove(dst, in, n);
    // Silence starts right after the copied bytes: 6 bytes into an 8-byte output leaves bytes 6
    // and 7 to fill. For an in-place call this overwrites whatever the buffer held there.
    if (outBytes > n)
        memset(dst + n, outFormat == AUDIO_FORMAT_PCM_8_BIT ? 0x80 : 0, outBytes - n);
}

bool PcmAccumulate(uint32_t format, const void* src, void* dst, size_t bytes) noexcept {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    switch (format) {
        case AUDIO_FORMAT_PCM_16_BIT:
            // The division rounds down, so an odd trailing byte is left out of the sum.
            AddSaturating<int16_t, int32_t>(s, d, bytes / 2);
            return true;
        case AUDIO_FORMAT_PCM_32_BIT:
        case AUDIO_FORMAT_PCM_8_24_BIT:
            AddSaturating<int32_t, int64_t>(s, d, bytes / 4);
            return true;
        case AUDIO_FORMAT_PCM_FLOAT:
            AddFloat(s, d, bytes / 4);
            return true;
        default:
            return false;
    }
}

bool PcmCopyAccumulate(uint32_t format, const void* in, size_t inBytes, void* out,
                       size_t outBytes) noexcept {
    if (!IsAdded(format))
        return false;
    const size_t sample = PcmSampleSize(format);
    const size_t n = std::min(inBytes, outBytes);
    // Rounds down to full samples: 10 bytes of a 4-byte format give 8. The divisor is 2 or 4 here,
    // since IsAdded has turned away the formats of size 0.
    const size_t whole = n / sample * sample;
    PcmAccumulate(format, in, out, whole);
    // The completed sample is written at its full size, so the output must have room for it. With
    // 10 input bytes and 4-byte samples, an output of 12 takes the sample at offset 8; an output
    // of 10 does not, and its last 2 bytes stay as they were.
    if (whole < n && whole + sample <= outBytes) {
        // The last input bytes fill part of a sample; the copy would have
        // completed it with silence.
        uint8_t partial[4] = {};
        memcpy(partial, static_cast<const uint8_t*>(in) + whole, n - whole);
        PcmAccumulate(format, partial, static_cast<uint8_t*>(out) + whole, sample);
    }
    return true;
}

}  // namespace OrvexFX
