// 32-byte bodies of the unsharp mask (avx2).
#include <immintrin.h>

#include <cstring>

#include "sdk/kernels/UsmBodies.h"
#include "sdk/kernels/SimdTarget.h"

// The vector type below and the loops of UsmSimd.inl written on top of it stay inside this region
// and an unnamed namespace, so this 32-byte build of the loops is private to the file.
ZEDRA_SIMD_TARGET_BEGIN("avx2")

namespace {

struct Vx {
    using D = __m256d;
    static constexpr int kD = 4;
    static D dload(const double* p) { return _mm256_loadu_pd(p); }
    static D dset(double v) { return _mm256_set1_pd(v); }
    static D dadd(D a, D b) { return _mm256_add_pd(a, b); }
    static D dmul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D ddiv(D a, D b) { return _mm256_div_pd(a, b); }
    static D dfrom8(const uint8_t* p) {
        int32_t v;
        // Copies exactly 4 bytes, so nothing past the fourth sample is read and p needs no
        // alignment.
        std::memcpy(&v, p, sizeof v);
        return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
    }
    static D dfrom16(const uint16_t* p) {
        // The low-half load reads 8 bytes, just the four samples that are converted.
        return _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    // Rounds toward zero like the scalar cast to an integer, so the 0.5 added before it gives the
    // same rounding.
    static __m128i dtrunc(D v) { return _mm256_cvttpd_epi32(v); }

    using I = __m256i;
    static constexpr size_t kI = 8;
    static I iload8(const uint8_t* p) { return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    static I iload16(const uint16_t* p) { return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    // In-lane packs leave the two halves in 64-bit parts 0 and 2.
    static __m128i words(I v) { return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08)); }
    // Two saturating packs: 300 is stored as 255 and -5 as 0. The second pack reads its words as
    // signed, so a lane of 40000 would end as 0; lanes should be in byte range, or at least below
    // 32768.
    static void istore8(uint8_t* p, I v) {
        const __m128i w = words(v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(w, w));
    }
    static void istore16(uint16_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), words(v)); }
    static I iset(int32_t v) { return _mm256_set1_epi32(v); }
    static I iadd(I a, I b) { return _mm256_add_epi32(a, b); }
    static I isub(I a, I b) { return _mm256_sub_epi32(a, b); }
    static I imul(I a, I b) { return _mm256_mullo_epi32(a, b); }
    // An arithmetic shift rounds down, so -320 gives -3, the same as >> 7 in the scalar blend.
    static I isra7(I a) { return _mm256_srai_epi32(a, 7); }
    static I iabs(I a) { return _mm256_abs_epi32(a); }
    static I igt(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    // Gives x where m is set and y elsewhere; the intrinsic takes the second operand for set bits,
    // hence the swapped order. It selects byte by byte, so m must be all ones or all zeros in each
    // lane, as igt makes it.
    static I isel(I m, I x, I y) { return _mm256_blendv_epi8(y, x, m); }
    static I imin(I a, I b) { return _mm256_min_epi32(a, b); }
    static I imax(I a, I b) { return _mm256_max_epi32(a, b); }
    // Marks lanes 3 and 7, the fourth samples of two whole pixels. This holds only if the vector
    // starts on a pixel boundary.
    static I ilaneMask(bool fourth) {
        return fourth ? _mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1) : _mm256_setzero_si256();
    }
    // The count comes from a register, so n may be a run-time value.
    static I isrl(I a, int n) { return _mm256_srl_epi32(a, _mm_cvtsi32_si128(n)); }

    using W = __m256i;
    static constexpr size_t kW = 16;
    static W wload8(const uint8_t* p) { return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    static void wstore8(uint8_t* p, W v) {
        // The pack works in each 16-byte half and leaves its results in 64-bit parts 0 and 2; the
        // permute brings them together in pixel order.
        const __m128i b = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b);
    }
    static W wset(int16_t v) { return _mm256_set1_epi16(v); }
    // Word sums and differences wrap at 16 bits without saturation, so the loops must keep their
    // values in range.
    static W wadd(W a, W b) { return _mm256_add_epi16(a, b); }
    static W wsub(W a, W b) { return _mm256_sub_epi16(a, b); }
    static W wmullo(W a, W b) { return _mm256_mullo_epi16(a, b); }
    // The high half of the signed 32-bit product; wmullo gives the low half of the same product.
    static W wmulhi(W a, W b) { return _mm256_mulhi_epi16(a, b); }
    static W wsrl(W a, int n) { return _mm256_srl_epi16(a, _mm_cvtsi32_si128(n)); }
    static W wsll(W a, int n) { return _mm256_sll_epi16(a, _mm_cvtsi32_si128(n)); }
    // Keeps the sign, unlike wsrl, which shifts in zeros.
    static W wsra(W a, int n) { return _mm256_sra_epi16(a, _mm_cvtsi32_si128(n)); }
    static W wor(W a, W b) { return _mm256_or_si256(a, b); }
    static W wabs(W a) { return _mm256_abs_epi16(a); }
    static W wgt(W a, W b) { return _mm256_cmpgt_epi16(a, b); }
    static W wsel(W m, W x, W y) { return _mm256_blendv_epi8(y, x, m); }
    static W wmin(W a, W b) { return _mm256_min_epi16(a, b); }
    static W wmax(W a, W b) { return _mm256_max_epi16(a, b); }
    // The word form of ilaneMask: every fourth lane over four whole pixels.
    static W wlaneMask(bool fourth) {
        return fourth ? _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1) : _mm256_setzero_si256();
    }
};

#include "sdk/kernels/UsmSimd.inl"

} // namespace

namespace zedra::kbody {

// These wrappers give the private loops the names that UsmKernels.cpp puts in its function tables;
// the pointer types choose between byte and word samples.
size_t usmHRunByteAvx2(const double* s, uint8_t* dst, size_t begin, size_t end, size_t step, const UsmTaps& t) {
    return hRun(s, dst, begin, end, step, t);
}
size_t usmHRunUshortAvx2(const double* s, uint16_t* dst, size_t begin, size_t end, size_t step, const UsmTaps& t) {
    return hRun(s, dst, begin, end, step, t);
}
size_t usmVRunByteAvx2(const uint8_t* const* rows, const UsmTaps& t, uint8_t* dst, size_t n) {
    return vRun(rows, t, dst, n);
}
size_t usmVRunUshortAvx2(const uint16_t* const* rows, const UsmTaps& t, uint16_t* dst, size_t n) {
    return vRun(rows, t, dst, n);
}
size_t usmHIntRunByteAvx2(const uint8_t* src, uint8_t* dst, size_t begin, size_t end, size_t step,
                          const UsmTapsInt& t) {
    return hIntRun(src, dst, begin, end, step, t);
}
size_t usmHIntRunUshortAvx2(const uint16_t* src, uint16_t* dst, size_t begin, size_t end, size_t step,
                            const UsmTapsInt& t) {
    return hIntRun(src, dst, begin, end, step, t);
}
size_t usmVIntRunByteAvx2(const uint8_t* const* rows, const UsmTapsInt& t, uint8_t* dst, size_t n) {
    return vIntRun(rows, t, dst, n);
}
size_t usmVIntRunUshortAvx2(const uint16_t* const* rows, const UsmTapsInt& t, uint16_t* dst, size_t n) {
    return vIntRun(rows, t, dst, n);
}
// The blend arguments are passed through unchanged, and the answer is the index of the first
// sample left to the scalar loop.
size_t usmBlendRunByteAvx2(const uint8_t* src, const uint8_t* blurred, uint8_t* dst, size_t n, const UsmBlendArgs& a) {
    return blendRun(src, blurred, dst, n, a);
}
size_t usmBlendRunUshortAvx2(const uint16_t* src, const uint16_t* blurred, uint16_t* dst, size_t n,
                             const UsmBlendArgs& a) {
    return blendRun(src, blurred, dst, n, a);
}

} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
