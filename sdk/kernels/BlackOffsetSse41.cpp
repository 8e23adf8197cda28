// 16-byte bodies of the black-offset subtraction (SSE2 saturating subtracts;
// built with the SSE4.1 bodies' target so one level serves every kernel).
#include <immintrin.h>

#include "sdk/kernels/BlackOffsetBodies.h"
#include "sdk/kernels/SimdTarget.h"

ZEDRA_SIMD_TARGET_BEGIN("ssse3,sse4.1")

namespace {

struct Vx {
    using V = __m128i;
    static constexpr size_t kBytes = 16;
    static V load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
    static void store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
};

#include "sdk/kernels/BlackOffsetSimd.inl"

} // namespace

namespace zedra::kbody {

size_t subPatternByteSse41(uint8_t* run, size_t n, const uint8_t* offsets, uint32_t period) {
    return subPattern(run, n, offsets, period, [](__m128i a, __m128i b) { return _mm_subs_epu8(a, b); });
}
size_t subPatternUshortSse41(uint16_t* run, size_t n, const uint16_t* offsets, uint32_t period) {
    return subPattern(run, n, offsets, period, [](__m128i a, __m128i b) { return _mm_subs_epu16(a, b); });
}

} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
