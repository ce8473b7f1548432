#include "Shared/Utils/Crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define ZELM_CRC_PCLMUL 1
#elif defined(__arm__) && !defined(__aarch64__) && defined(__GNUC__) && !defined(__clang__)
#include <sys/auxv.h>
#define ZELM_CRC_ARMV8 1
#endif

namespace OrvexFX {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected 0x04C11DB7

using Table = std::array<uint32_t, 256>;

// kTables[0] is the byte table; kTables[k][b] is the CRC of byte b followed
// by k zero bytes, which lets eight bytes be folded in one step.
constexpr std::array<Table, 8> MakeTables() {
    std::array<Table, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (kPolynomial ^ (c >> 1)) : (c >> 1);
        t[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k) {
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    }
    return t;
}

constexpr std::array<Table, 8> kTables = MakeTables();

inline uint32_t Bytewise(uint32_t c, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        c = kTables[0][(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    return c;
}

inline uint32_t LoadLE32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap32(w);
#endif
    return w;
}

// The register before the final inversion (c is the inverted CRC).
uint32_t Sliced(uint32_t c, const uint8_t* p, size_t n) {
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t a = LoadLE32(p) ^ c;
        const uint32_t b = LoadLE32(p + 4);
        c = kTables[7][a & 0xFFu] ^ kTables[6][(a >> 8) & 0xFFu] ^ kTables[5][(a >> 16) & 0xFFu] ^
            kTables[4][a >> 24] ^ kTables[3][b & 0xFFu] ^ kTables[2][(b >> 8) & 0xFFu] ^
            kTables[1][(b >> 16) & 0xFFu] ^ kTables[0][b >> 24];
    }
    return Bytewise(c, p, n);
}

#if defined(ZELM_CRC_PCLMUL)

// x^n mod P as a 64-bit reflected value (bit i is the coefficient of
// x^(63 - i)). A reflected carry-less product of such values is x * a * b
// in 128-bit reflected form, so folding a 64-bit half that stands d bits
// before the end takes the constant x^(d - 1) mod P.
constexpr uint64_t XPowModReflected(unsigned n) {
    uint64_t r = 1;  // normal order: bit d is x^d
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (uint64_t{1} << 32))
            r ^= 0x104C11DB7ull;
    }
    uint64_t reflected = 0;
    for (unsigned d = 0; d < 32; ++d) {
        if (r & (uint64_t{1} << d))
            reflected |= uint64_t{1} << (63 - d);
    }
    return reflected;
}

// A 128-bit block's high-degree half (the low quadword) stands 64 bits
// further from the end than its low-degree half.
constexpr uint64_t kFold512High = XPowModReflected(512 + 64 - 1);
constexpr uint64_t kFold512Low = XPowModReflected(512 - 1);
constexpr uint64_t kFold128High = XPowModReflected(128 + 64 - 1);
constexpr uint64_t kFold128Low = XPowModReflected(128 - 1);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// Folds whole 16-byte blocks (n >= 64); the rest goes through the tables.
// The folded 128 bits are congruent to the data so far, so their own CRC
// from a zero register is the register the data would have left.
__attribute__((target("pclmul,sse2"))) uint32_t Pclmul(uint32_t c, const uint8_t* p, size_t n) {
    const __m128i* in = reinterpret_cast<const __m128i*>(p);
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128(in), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x1 = _mm_loadu_si128(in + 1);
    __m128i x2 = _mm_loadu_si128(in + 2);
    __m128i x3 = _mm_loadu_si128(in + 3);
    in += 4;
    n -= 64;
    const __m128i k512 =
        _mm_set_epi64x(static_cast<long long>(kFold512Low), static_cast<long long>(kFold512High));
    for (; n >= 64; n -= 64, in += 4) {
        x0 = Fold(x0, k512, _mm_loadu_si128(in));
        x1 = Fold(x1, k512, _mm_loadu_si128(in + 1));
        x2 = Fold(x2, k512, _mm_loadu_si128(in + 2));
        x3 = Fold(x3, k512, _mm_loadu_si128(in + 3));
    }
    const __m128i k128 =
        _mm_set_epi64x(static_cast<long long>(kFold128Low), static_cast<long long>(kFold128High));
    __m128i x = Fold(Fold(Fold(x0, k128, x1), k128, x2), k128, x3);
    for (; n >= 16; n -= 16, ++in)
        x = Fold(x, k128, _mm_loadu_si128(in));
    uint8_t folded[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), x);
    return Sliced(Sliced(0, folded, sizeof folded), reinterpret_cast<const uint8_t*>(in), n);
}

bool HasHardware() {
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_PCLMUL) != 0;
    }();
    return has;
}

constexpr size_t kHardwareMin = 64;

uint32_t Hardware(uint32_t c, const uint8_t* p, size_t n) {
    return Pclmul(c, p, n);
}

#elif defined(ZELM_CRC_ARMV8)

// The CRC32 instructions use the same polynomial, reflected, without the
// inversions.
__attribute__((target("arch=armv8-a+crc+simd"))) uint32_t Hardware(uint32_t c, const uint8_t* p,
                                                                   size_t n) {
    for (; n >= 16; p += 16, n -= 16) {
        uint32_t w[4];
        std::memcpy(w, p, sizeof w);
        c = __builtin_arm_crc32w(c, w[0]);
        c = __builtin_arm_crc32w(c, w[1]);
        c = __builtin_arm_crc32w(c, w[2]);
        c = __builtin_arm_crc32w(c, w[3]);
    }
    for (; n > 0; ++p, --n)
        c = __builtin_arm_crc32b(c, *p);
    return c;
}

bool HasHardware() {
    constexpr unsigned long kHwcap2Crc32 = 1ul << 4;
    static const bool has = (getauxval(AT_HWCAP2) & kHwcap2Crc32) != 0;
    return has;
}

constexpr size_t kHardwareMin = 16;

#endif

}  // namespace

uint32_t Crc32UpdateBytewise(uint32_t crc, const uint8_t* data, size_t length) {
    if (data == nullptr || length == 0)
        return crc;
    return ~Bytewise(~crc, data, length);
}

uint32_t Crc32UpdateSliced(uint32_t crc, const uint8_t* data, size_t length) {
    if (data == nullptr || length == 0)
        return crc;
    return ~Sliced(~crc, data, length);
}

bool Crc32UpdateHardware(uint32_t& crc, const uint8_t* data, size_t length) {
#if defined(ZELM_CRC_PCLMUL) || defined(ZELM_CRC_ARMV8)
    if (!HasHardware())
        return false;
    if (data == nullptr || length == 0)
        return true;
    crc = length >= kHardwareMin ? ~Hardware(~crc, data, length) : ~Sliced(~crc, data, length);
    return true;
#else
    (void)crc;
    (void)data;
    (void)length;
    return false;
#endif
}

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length) {
    if (data == nullptr || length == 0)
        return crc;
#if defined(ZELM_CRC_PCLMUL) || defined(ZELM_CRC_ARMV8)
    if (length >= kHardwareMin && HasHardware())
        return ~Hardware(~crc, data, length);
#endif
    return ~Sliced(~crc, data, length);
}

uint32_t Crc32(const uint8_t* data, size_t length) {
    return Crc32Update(0, data, length);
}

const char* Crc32PathName() {
#if defined(ZELM_CRC_PCLMUL)
    if (HasHardware())
        return "pclmul";
#elif defined(ZELM_CRC_ARMV8)
    if (HasHardware())
        return "armv8-crc";
#endif
    return "slicing-by-8";
}

}  // namespace OrvexFX
