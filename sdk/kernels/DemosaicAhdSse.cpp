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
inline vf sqrtFloats(vf v) { return _mm_sqrt_ps(v); }
inline vi widen8(const uint8_t* p) {
    int32_t four;
    __builtin_memcpy(&four, p, 4);
    return vi(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
}
inline vi widen16(const uint16_t* p) {
    return vi(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
#include "sdk/kernels/DemosaicAhdSimd.inl"
} // namespace

namespace zedra::kbody {
const AhdBodies& ahdBodiesSse() { return kAhdBodies; }
} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
