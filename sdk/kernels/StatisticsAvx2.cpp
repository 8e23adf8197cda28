// 32-byte bodies of the statistics kernels (AVX2): four doubles a step for
// the luma, 32 gray bytes a step for the sums.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sdk/kernels/SimdTarget.h"
#include "sdk/kernels/StatisticsBodies.h"

ZEDRA_SIMD_TARGET_BEGIN("avx2")

namespace {

using zedra::GraySums;

struct Dx {
    static __m128i luma4(__m128i a, __m128i b, __m128i c, double wa, double wb, double wc) {
        const __m256d s = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(a), _mm256_set1_pd(wa)),
                                        _mm256_mul_pd(_mm256_cvtepi32_pd(b), _mm256_set1_pd(wb)));
        return _mm256_cvttpd_epi32(_mm256_add_pd(s, _mm256_mul_pd(_mm256_cvtepi32_pd(c), _mm256_set1_pd(wc))));
    }
};

struct Wx {
    using V = __m256i;
    static constexpr size_t kBytes = 32;
    static V zero() { return _mm256_setzero_si256(); }
    static V load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static V sad(V v) { return _mm256_sad_epu8(v, zero()); }
    // Even and odd bytes as words by a mask and a shift: no shuffle, which
    // would share a port with the sum's sad.
    static V squares(V v) {
        const V even = _mm256_and_si256(v, _mm256_set1_epi16(0xff)), odd = _mm256_srli_epi16(v, 8);
        return _mm256_add_epi32(_mm256_madd_epi16(even, even), _mm256_madd_epi16(odd, odd));
    }
    static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    static V add64(V a, V b) { return _mm256_add_epi64(a, b); }
    static uint64_t total64(V v) {
        alignas(32) uint64_t l[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(l), v);
        return l[0] + l[1] + l[2] + l[3];
    }
    static uint64_t total32(V v) {
        alignas(32) uint32_t l[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(l), v);
        uint64_t t = 0;
        for (uint32_t x : l) t += x;
        return t;
    }
};

#include "sdk/kernels/PixelInterleave.inl"
#include "sdk/kernels/PixelInterleave256.inl"
#include "sdk/kernels/StatisticsSimd.inl"

// Gray sums of 3-byte pixels, 32 a step: two groups of 16 side by side, each
// step inside its 16-byte half (the gray bytes' order is no matter to a sum).
size_t clarityByte3x32(const uint8_t* row, size_t n, GraySums& s) {
    ByteSums acc;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i kr = _mm256_set1_epi16(int16_t(zedra::kbody::kGrayMulRed));
    const __m256i kg = _mm256_set1_epi16(int16_t(zedra::kbody::kGrayMulGreen));
    const __m256i kb = _mm256_set1_epi16(int16_t(zedra::kbody::kGrayMulBlue));
    size_t x = 0;
    for (; x + 32 <= n; x += 32) {
        __m256i in[3], pl[3]; // blue, green, red
        loadPixelPairs3(row + 3 * x, row + 3 * x + 48, in);
        deinterleave3x2(in, pl, 0);
        auto half = [&](bool high) {
            auto widen = [&](__m256i v) { return high ? _mm256_unpackhi_epi8(v, zero) : _mm256_unpacklo_epi8(v, zero); };
            return _mm256_add_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(widen(pl[2]), kr), _mm256_mulhi_epu16(widen(pl[1]), kg)),
                                    _mm256_mulhi_epu16(widen(pl[0]), kb));
        };
        acc.add(_mm256_packus_epi16(half(false), half(true)));
    }
    acc.finish(s);
    return x;
}

} // namespace

namespace zedra::kbody {

size_t lumaRowByteAvx2(const uint8_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma) {
    return bpp == 3 ? lumaByte<3>(row, n, red, luma) : lumaByte<4>(row, n, red, luma);
}
size_t lumaRowUshortAvx2(const uint16_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma) {
    return bpp == 3 ? lumaUshort<3>(row, n, red, luma) : lumaUshort<4>(row, n, red, luma);
}
size_t clarityRowByteAvx2(const uint8_t* row, size_t n, uint32_t bpp, GraySums& sums) {
    if (bpp != 3) return clarityByte(row, n, bpp, sums);
    const size_t x = clarityByte3x32(row, n, sums);
    return x + clarityByte(row + 3 * x, n - x, bpp, sums);
}
size_t clarityRowUshortAvx2(const uint16_t* row, size_t n, uint32_t samples, GraySums& sums) {
    return clarityUshort(row, n, samples, sums);
}

} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
