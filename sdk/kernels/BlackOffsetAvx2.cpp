// 32-byte bodies of the black-offset subtraction (avx2).
#include <immintrin.h>

#include "sdk/kernels/BlackOffsetBodies.h"
#include "sdk/kernels/SimdTarget.h"

// Wraps the shared subPattern loop for AVX2: Vx supplies the vector width, load and store, and
// each lambda supplies the saturating subtract for its sample size.
ZEDRA_SIMD_TARGET_BEGIN("avx2")

namespace {

struct Vx {
    using V = __m256i;
    static constexpr size_t kBytes = 32;
    // Unaligned access, so a run may start at any sample.
    static V load(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
    static void store(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
};

#include "sdk/kernels/BlackOffsetSimd.inl"

} // namespace

namespace zedra::kbody {

// A sample below its offset ends at 0: 5 minus 9 gives 0, not 252.
size_t subPatternByteAvx2(uint8_t* run, size_t n, const uint8_t* offsets, uint32_t period) {
    return subPattern(run, n, offsets, period, [](__m256i a, __m256i b) { return _mm256_subs_epu8(a, b); });
}
size_t subPatternUshortAvx2(uint16_t* run, size_t n, const uint16_t* offsets, uint32_t period) {
    return subPattern(run, n, offsets, period, [](__m256i a, __m256i b) { return _mm256_subs_epu16(a, b); });
}

} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
