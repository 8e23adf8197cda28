// 32-byte vector bodies of the AHD demosaic's row steps (avx2).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sdk/kernels/DemosaicAhdBodies.h"
#include "sdk/kernels/SimdTarget.h"

ZEDRA_SIMD_TARGET_BEGIN("avx2")

namespace {
constexpr size_t VB = 32;
inline void sqrtChunk(double* d) { _mm256_storeu_pd(d, _mm256_sqrt_pd(_mm256_loadu_pd(d))); }
typedef int32_t vi __attribute__((vector_size(VB)));
typedef float vf __attribute__((vector_size(VB)));
typedef int16_t vw __attribute__((vector_size(VB)));
inline vf sqrtFloats(vf v) { return _mm256_sqrt_ps(v); }
inline vi widen8(const uint8_t* p) {
    return vi(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline vi widen16(const uint16_t* p) {
    return vi(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}
inline vw widen8w(const uint8_t* p) {
    return vw(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}
// Two vectors of 32-bit lanes into one of 16-bit lanes in order (in range:
// saturation never acts).
inline vw packw(vi a, vi b) { return vw(_mm256_permute4x64_epi64(_mm256_packs_epi32(__m256i(a), __m256i(b)), 0xD8)); }
// a^2 + b^2 per lane in 32 bits: lo holds lanes 0-3 and 8-11, hi 4-7 and
// 12-15 (each 128-bit half interleaves on its own); packMasks undoes that.
inline void sumSquares(vw a, vw b, vi& lo, vi& hi) {
    const __m256i l = _mm256_unpacklo_epi16(__m256i(a), __m256i(b)), h = _mm256_unpackhi_epi16(__m256i(a), __m256i(b));
    lo = vi(_mm256_madd_epi16(l, l));
    hi = vi(_mm256_madd_epi16(h, h));
}
inline vw packMasks(vi lo, vi hi) { return vw(_mm256_packs_epi32(__m256i(lo), __m256i(hi))); }
#include "sdk/kernels/DemosaicAhdSimd.inl"
} // namespace

namespace zedra::kbody {
const AhdBodies& ahdBodiesAvx2() { return kAhdBodies; }
} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
