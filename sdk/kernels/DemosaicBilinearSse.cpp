// 16-byte body of the bilinear interior (SSSE3 shuffles, SSE4.1 blends).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sdk/kernels/DemosaicBilinear.h"
#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/SimdTarget.h"

// Runs the interior of the bilinear demosaic on 16-byte vectors, for machines with SSSE3 and
// SSE4.1. Vx offers the same operations under the same names as the 32-byte variant, so the
// included row code is written once and takes its vector width from the type. Each exported
// function tests the CPU first, and the sample type of its pointers selects the template instance.
ZEDRA_SIMD_TARGET_BEGIN("ssse3,sse4.1")

namespace {

#include "sdk/kernels/DemosaicBilinearRow.inl"

struct Vx {
    using V = __m128i;
    static constexpr uint32_t halves = 1;
    // Unaligned load, because neighbouring columns start at arbitrary sample addresses.
    static V load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static V andv(V a, V b) { return _mm_and_si128(a, b); }
    static V xorv(V a, V b) { return _mm_xor_si128(a, b); }
    // The one operation here that needs SSE4.1; it looks only at the top bit of each mask byte.
    static V blend(V a, V b, V mask) { return _mm_blendv_epi8(a, b, mask); }
    // The cast keeps the low 16 bits, so 0xFF00 arrives as the same bit pattern although it is
    // negative as int16_t.
    static V set1_16(uint32_t v) { return _mm_set1_epi16(int16_t(v)); }
    static V set1_32(uint32_t v) { return _mm_set1_epi32(int32_t(v)); }
    template <class T> static V set1(int v) { return sizeof(T) == 1 ? _mm_set1_epi8(char(v)) : _mm_set1_epi16(short(v)); }
    static V andnot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
    template <class T> static V avg(V a, V b) { return sizeof(T) == 1 ? _mm_avg_epu8(a, b) : _mm_avg_epu16(a, b); }
    // Wraps instead of saturating: with bytes, 3 - 5 gives 254.
    template <class T> static V sub(V a, V b) { return sizeof(T) == 1 ? _mm_sub_epi8(a, b) : _mm_sub_epi16(a, b); }
    // The vector is its own single piece, so the index is ignored.
    static __m128i half(V v, uint32_t) { return v; }
};

#include "sdk/kernels/PixelInterleave.inl"
#include "sdk/kernels/DemosaicBilinearSimd.inl"

} // namespace

namespace zedra::kbody {

bool bilinearRowByteSse(const uint8_t* up, const uint8_t* row, const uint8_t* dn, uint32_t x0, uint32_t x1,
                        uint8_t* out, uint32_t bpp, uint32_t greenParity, bool xIsChannel0) {
    // Both features are required, as the whole region is built for the two together.
    if (!CpuSsse3 || !CpuSse41) return false;
    return bilinearRowSimd(up, row, dn, x0, x1, out, bpp, greenParity, xIsChannel0);
}

bool bilinearRowUshortSse(const uint16_t* up, const uint16_t* row, const uint16_t* dn, uint32_t x0, uint32_t x1,
                          uint16_t* out, uint32_t bpp, uint32_t greenParity, bool xIsChannel0) {
    if (!CpuSsse3 || !CpuSse41) return false;
    return bilinearRowSimd(up, row, dn, x0, x1, out, bpp, greenParity, xIsChannel0);
}

bool bilinearRowPairByteSse(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, uint32_t x0, uint32_t x1,
                          uint8_t* outA, uint8_t* outB, uint32_t bpp, uint32_t greenParityA, bool xIsChannel0A) {
    if (!CpuSsse3 || !CpuSse41) return false;
    return bilinearRowPairSimd(r0, r1, r2, r3, x0, x1, outA, outB, bpp, greenParityA, xIsChannel0A);
}

bool bilinearRowPairUshortSse(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3, uint32_t x0, uint32_t x1,
                          uint16_t* outA, uint16_t* outB, uint32_t bpp, uint32_t greenParityA, bool xIsChannel0A) {
    // A false here means neither outA nor outB has been written.
    if (!CpuSsse3 || !CpuSse41) return false;
    return bilinearRowPairSimd(r0, r1, r2, r3, x0, x1, outA, outB, bpp, greenParityA, xIsChannel0A);
}

} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
