// 32-byte body of the bilinear interior.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sdk/kernels/DemosaicBilinear.h"
#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/SimdTarget.h"

// Runs the interior of the bilinear demosaic on 32-byte vectors, one raw row or two at a time, for
// 8-bit and 16-bit samples. Vx wraps the AVX2 intrinsics for the row code in the .inl files, which
// is included within the unnamed namespace so that this Vx and its 16-byte namesake stay separate
// types. The exported functions check the CPU, then pass their arguments on unchanged.
ZEDRA_SIMD_TARGET_BEGIN("avx2")

namespace {

#include "sdk/kernels/DemosaicBilinearRow.inl"

struct Vx {
    using V = __m256i;
    // How many 16-byte pieces half() can hand out, so valid indices are 0 and 1.
    static constexpr uint32_t halves = 2;
    static V load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static V andv(V a, V b) { return _mm256_and_si256(a, b); }
    static V xorv(V a, V b) { return _mm256_xor_si256(a, b); }
    // Takes b in each byte whose mask byte has its top bit set, else a; 16-bit samples therefore
    // need both mask bytes alike.
    static V blend(V a, V b, V mask) { return _mm256_blendv_epi8(a, b, mask); }
    static V set1_16(uint32_t v) { return _mm256_set1_epi16(int16_t(v)); }
    static V set1_32(uint32_t v) { return _mm256_set1_epi32(int32_t(v)); }
    template <class T> static V set1(int v) {
        return sizeof(T) == 1 ? _mm256_set1_epi8(char(v)) : _mm256_set1_epi16(short(v));
    }
    static V andnot(V a, V b) { return _mm256_andnot_si256(a, b); }  // ~a & b
    // Rounds up: 1 and 2 average to 2. Subtracting (a ^ b) & 1, here 1, gives the truncated mean
    // without widening the samples.
    template <class T> static V avg(V a, V b) { return sizeof(T) == 1 ? _mm256_avg_epu8(a, b) : _mm256_avg_epu16(a, b); }
    template <class T> static V sub(V a, V b) { return sizeof(T) == 1 ? _mm256_sub_epi8(a, b) : _mm256_sub_epi16(a, b); }
    static __m128i half(V v, uint32_t h) { return h ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v); }
};

#include "sdk/kernels/PixelInterleave.inl"
#include "sdk/kernels/DemosaicBilinearSimd.inl"

} // namespace

namespace zedra::kbody {

bool bilinearRowByteAvx2(const uint8_t* up, const uint8_t* row, const uint8_t* dn, uint32_t x0, uint32_t x1,
                         uint8_t* out, uint32_t bpp, uint32_t greenParity, bool xIsChannel0) {
    // Tested before any vector work, so this false leaves out untouched and the row still to be
    // done.
    if (!CpuAvx2) return false;
    return bilinearRowSimd(up, row, dn, x0, x1, out, bpp, greenParity, xIsChannel0);
}

bool bilinearRowUshortAvx2(const uint16_t* up, const uint16_t* row, const uint16_t* dn, uint32_t x0, uint32_t x1,
                           uint16_t* out, uint32_t bpp, uint32_t greenParity, bool xIsChannel0) {
    if (!CpuAvx2) return false;
    return bilinearRowSimd(up, row, dn, x0, x1, out, bpp, greenParity, xIsChannel0);
}

bool bilinearRowPairByteAvx2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, uint32_t x0, uint32_t x1,
                          uint8_t* outA, uint8_t* outB, uint32_t bpp, uint32_t greenParityA, bool xIsChannel0A) {
    // The parity and channel flag describe r1 only, since both are reversed on the next row of a
    // Bayer mosaic.
    if (!CpuAvx2) return false;
    return bilinearRowPairSimd(r0, r1, r2, r3, x0, x1, outA, outB, bpp, greenParityA, xIsChannel0A);
}

bool bilinearRowPairUshortAvx2(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3, uint32_t x0, uint32_t x1,
                          uint16_t* outA, uint16_t* outB, uint32_t bpp, uint32_t greenParityA, bool xIsChannel0A) {
    if (!CpuAvx2) return false;
    return bilinearRowPairSimd(r0, r1, r2, r3, x0, x1, outA, outB, bpp, greenParityA, xIsChannel0A);
}

} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
