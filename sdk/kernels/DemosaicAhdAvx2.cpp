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
inline vf sqrtFloats(vf v) { return _mm256_sqrt_ps(v); }
inline vi widen8(const uint8_t* p) {
    return vi(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline vi widen16(const uint16_t* p) {
    return vi(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}
#include "sdk/kernels/DemosaicAhdSimd.inl"
} // namespace

namespace zedra::kbody {
const AhdBodies& ahdBodiesAvx2() { return kAhdBodies; }
} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
