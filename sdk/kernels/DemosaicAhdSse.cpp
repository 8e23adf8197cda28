// 16-byte vector bodies of the AHD demosaic's row steps (sse4.1).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sdk/kernels/DemosaicAhdBodies.h"
#include "sdk/kernels/SimdTarget.h"

ZEDRA_SIMD_TARGET_BEGIN("sse4.1")

namespace {
constexpr size_t VB = 16;
inline void sqrtChunk(double* d) { _mm_storeu_pd(d, _mm_sqrt_pd(_mm_loadu_pd(d))); }
typedef int32_t vi __attribute__((vector_size(VB)));
typedef float vf __attribute__((vector_size(VB)));
typedef int16_t vw __attribute__((vector_size(VB)));
inline vf sqrtFloats(vf v) { return _mm_sqrt_ps(v); }
inline vi widen8(const uint8_t* p) {
    int32_t four;
    __builtin_memcpy(&four, p, 4);
    return vi(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
}
inline vi widen16(const uint16_t* p) {
    return vi(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline vw widen8w(const uint8_t* p) {
    return vw(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
// Two vectors of 32-bit lanes into one of 16-bit lanes in order (in range:
// saturation never acts).
inline vw packw(vi a, vi b) { return vw(_mm_packs_epi32(__m128i(a), __m128i(b))); }
// a^2 + b^2 per lane in 32 bits: lo holds lanes 0-3, hi 4-7.
inline void sumSquares(vw a, vw b, vi& lo, vi& hi) {
    const __m128i l = _mm_unpacklo_epi16(__m128i(a), __m128i(b)), h = _mm_unpackhi_epi16(__m128i(a), __m128i(b));
    lo = vi(_mm_madd_epi16(l, l));
    hi = vi(_mm_madd_epi16(h, h));
}
inline vw packMasks(vi lo, vi hi) { return vw(_mm_packs_epi32(__m128i(lo), __m128i(hi))); }
#include "sdk/kernels/DemosaicAhdSimd.inl"
} // namespace

namespace zedra::kbody {
const AhdBodies& ahdBodiesSse() { return kAhdBodies; }
} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
