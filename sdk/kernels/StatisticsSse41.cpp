// 16-byte bodies of the statistics kernels (SSSE3 shuffles, SSE4.1 widening
// and blends).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sdk/kernels/SimdTarget.h"
#include "sdk/kernels/StatisticsBodies.h"

// Dx, Wx and the two .inl files they feed sit between this line and ZEDRA_SIMD_TARGET_END, in an
// unnamed namespace. The AVX2 file defines the same names for wider vectors, so the two sets must
// stay private to their files.
ZEDRA_SIMD_TARGET_BEGIN("ssse3,sse4.1")

namespace {

using zedra::GraySums;

struct Dx {
    // Two lanes of doubles at a time.
    static __m128i luma4(__m128i a, __m128i b, __m128i c, double wa, double wb, double wc) {
        const __m128d ka = _mm_set1_pd(wa), kb = _mm_set1_pd(wb), kc = _mm_set1_pd(wc);
        auto pair = [&](__m128i a2, __m128i b2, __m128i c2) {
            // The sum is grouped (a + b) + c as in the scalar luma; another grouping could round
            // differently and change the truncated result.
            const __m128d s = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(a2), ka), _mm_mul_pd(_mm_cvtepi32_pd(b2), kb));
            return _mm_cvttpd_epi32(_mm_add_pd(s, _mm_mul_pd(_mm_cvtepi32_pd(c2), kc)));
        };
        const __m128i lo = pair(a, b, c);
        // The int-to-double conversion reads only the two low lanes, so 0xEE moves lanes 2 and 3
        // down for the second pair.
        const __m128i hi = pair(_mm_shuffle_epi32(a, 0xEE), _mm_shuffle_epi32(b, 0xEE), _mm_shuffle_epi32(c, 0xEE));
        return _mm_unpacklo_epi64(lo, hi);
    }
};

struct Wx {
    using V = __m128i;
    static constexpr size_t kBytes = 16;
    static V zero() { return _mm_setzero_si128(); }
    static V load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    // Each 64-bit lane gets the sum of its 8 bytes, at most 8 * 255 = 2040.
    static V sad(V v) { return _mm_sad_epu8(v, zero()); }
    // Even and odd bytes as words by a mask and a shift (no shuffle).
    static V squares(V v) {
        const V even = _mm_and_si128(v, _mm_set1_epi16(0xff)), odd = _mm_srli_epi16(v, 8);
        // A 32-bit lane gains four squares a call, at most 4 * 65025 = 260100, so an unsigned lane
        // holds 16512 such additions before it could wrap.
        return _mm_add_epi32(_mm_madd_epi16(even, even), _mm_madd_epi16(odd, odd));
    }
    static V add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V add64(V a, V b) { return _mm_add_epi64(a, b); }
    static uint64_t total64(V v) { return uint64_t(_mm_extract_epi64(v, 0)) + uint64_t(_mm_extract_epi64(v, 1)); }
    static uint64_t total32(V v) {
        // Going through uint32_t keeps a lane with its top bit set from being sign-extended; the
        // first operand makes the whole sum 64-bit.
        return uint64_t(uint32_t(_mm_extract_epi32(v, 0))) + uint32_t(_mm_extract_epi32(v, 1)) +
               uint32_t(_mm_extract_epi32(v, 2)) + uint32_t(_mm_extract_epi32(v, 3));
    }
};

#include "sdk/kernels/PixelInterleave.inl"
#include "sdk/kernels/StatisticsSimd.inl"

} // namespace

namespace zedra::kbody {

size_t lumaRowByteSse41(const uint8_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma) {
    return bpp == 3 ? lumaByte<3>(row, n, red, luma) : lumaByte<4>(row, n, red, luma);
}
size_t lumaRowUshortSse41(const uint16_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma) {
    return bpp == 3 ? lumaUshort<3>(row, n, red, luma) : lumaUshort<4>(row, n, red, luma);
}
size_t clarityRowByteSse41(const uint8_t* row, size_t n, uint32_t bpp, GraySums& sums) {
    return clarityByte(row, n, bpp, sums);
}
size_t clarityRowUshortSse41(const uint16_t* row, size_t n, uint32_t samples, GraySums& sums) {
    return clarityUshort(row, n, samples, sums);
}

} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
