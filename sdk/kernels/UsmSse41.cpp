// 16-byte bodies of the unsharp mask (SSE4.1: 32-bit multiplies, blends).
#include <immintrin.h>

#include <cstring>

#include "sdk/kernels/UsmBodies.h"
#include "sdk/kernels/SimdTarget.h"

// Both feature names are needed: the absolute values are SSSE3, while the zero-extending loads,
// mullo_epi32, packus_epi32, blendv and the 32-bit min and max are SSE4.1.
ZEDRA_SIMD_TARGET_BEGIN("ssse3,sse4.1")

namespace {

struct Vx {
    using D = __m128d;
    static constexpr int kD = 2;
    static D dload(const double* p) { return _mm_loadu_pd(p); }
    static D dset(double v) { return _mm_set1_pd(v); }
    static D dadd(D a, D b) { return _mm_add_pd(a, b); }
    static D dmul(D a, D b) { return _mm_mul_pd(a, b); }
    static D ddiv(D a, D b) { return _mm_div_pd(a, b); }
    // Reads exactly two bytes through memcpy, so p needs no alignment and nothing past the second
    // sample is touched.
    static D dfrom8(const uint8_t* p) {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return _mm_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
    }
    // Zero extension keeps large samples positive: 65535 becomes 65535.0, not -1.0.
    static D dfrom16(const uint16_t* p) {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return _mm_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_cvtsi32_si128(v)));
    }
    // Truncates toward zero whatever the rounding mode; the two results sit in the low lanes and
    // the high two are zero.
    static __m128i dtrunc(D v) { return _mm_cvttpd_epi32(v); }

    using I = __m128i;
    static constexpr size_t kI = 4;
    static I iload8(const uint8_t* p) {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(v));
    }
    static I iload16(const uint16_t* p) { return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    // The second pack reads its words as signed, so the clamp to 0..255 holds for lanes up to
    // 32767: 300 gives 255, but 40000 would read as negative and give 0.
    static void istore8(uint8_t* p, I v) {
        const __m128i w = _mm_packus_epi32(v, v);
        const int32_t b = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
        std::memcpy(p, &b, sizeof b);
    }
    static void istore16(uint16_t* p, I v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(v, v)); }
    static I iset(int32_t v) { return _mm_set1_epi32(v); }
    static I iadd(I a, I b) { return _mm_add_epi32(a, b); }
    static I isub(I a, I b) { return _mm_sub_epi32(a, b); }
    static I imul(I a, I b) { return _mm_mullo_epi32(a, b); }
    // The shift keeps the sign and rounds down, as the blend formula asks: -1 gives -1 and -129
    // gives -2.
    static I isra7(I a) { return _mm_srai_epi32(a, 7); }
    static I iabs(I a) { return _mm_abs_epi32(a); }
    static I igt(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    // blendv takes its second operand where the mask is set, hence the swapped order: x where m is
    // all ones, y where it is zero.
    static I isel(I m, I x, I y) { return _mm_blendv_epi8(y, x, m); }
    static I imin(I a, I b) { return _mm_min_epi32(a, b); }
    static I imax(I a, I b) { return _mm_max_epi32(a, b); }
    // Lane 3 is the fourth sample only if the vector starts on a pixel boundary.
    static I ilaneMask(bool fourth) { return fourth ? _mm_setr_epi32(0, 0, 0, -1) : _mm_setzero_si128(); }
    // The count travels in a register, so n may be a run-time value; counts above 31 give zero.
    static I isrl(I a, int n) { return _mm_srl_epi32(a, _mm_cvtsi32_si128(n)); }

    using W = __m128i;
    static constexpr size_t kW = 8;
    static W wload8(const uint8_t* p) { return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    static void wstore8(uint8_t* p, W v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v)); }
    static W wset(int16_t v) { return _mm_set1_epi16(v); }
    static W wadd(W a, W b) { return _mm_add_epi16(a, b); }
    static W wsub(W a, W b) { return _mm_sub_epi16(a, b); }
    static W wmullo(W a, W b) { return _mm_mullo_epi16(a, b); }
    // High half of the signed product whose low half wmullo gives: 300 * 300 = 90000 is 1 here and
    // 24464 there.
    static W wmulhi(W a, W b) { return _mm_mulhi_epi16(a, b); }
    static W wsrl(W a, int n) { return _mm_srl_epi16(a, _mm_cvtsi32_si128(n)); }
    static W wsll(W a, int n) { return _mm_sll_epi16(a, _mm_cvtsi32_si128(n)); }
    static W wsra(W a, int n) { return _mm_sra_epi16(a, _mm_cvtsi32_si128(n)); }
    static W wor(W a, W b) { return _mm_or_si128(a, b); }
    // -32768 has no positive counterpart in 16 bits and stays -32768.
    static W wabs(W a) { return _mm_abs_epi16(a); }
    static W wgt(W a, W b) { return _mm_cmpgt_epi16(a, b); }
    static W wsel(W m, W x, W y) { return _mm_blendv_epi8(y, x, m); }
    static W wmin(W a, W b) { return _mm_min_epi16(a, b); }
    static W wmax(W a, W b) { return _mm_max_epi16(a, b); }
    static W wlaneMask(bool fourth) {
        return fourth ? _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1) : _mm_setzero_si128();
    }
};

#include "sdk/kernels/UsmSimd.inl"

} // namespace

namespace zedra::kbody {

// The functions from here on give the run functions of the unnamed namespace external names; the
// sample type of the pointers picks the 8-bit or 16-bit form.
size_t usmHRunByteSse41(const double* s, uint8_t* dst, size_t begin, size_t end, size_t step, const UsmTaps& t) {
    return hRun(s, dst, begin, end, step, t);
}
size_t usmHRunUshortSse41(const double* s, uint16_t* dst, size_t begin, size_t end, size_t step, const UsmTaps& t) {
    return hRun(s, dst, begin, end, step, t);
}
size_t usmVRunByteSse41(const uint8_t* const* rows, const UsmTaps& t, uint8_t* dst, size_t n) {
    return vRun(rows, t, dst, n);
}
size_t usmVRunUshortSse41(const uint16_t* const* rows, const UsmTaps& t, uint16_t* dst, size_t n) {
    return vRun(rows, t, dst, n);
}
size_t usmHIntRunByteSse41(const uint8_t* src, uint8_t* dst, size_t begin, size_t end, size_t step,
                           const UsmTapsInt& t) {
    return hIntRun(src, dst, begin, end, step, t);
}
size_t usmHIntRunUshortSse41(const uint16_t* src, uint16_t* dst, size_t begin, size_t end, size_t step,
                             const UsmTapsInt& t) {
    return hIntRun(src, dst, begin, end, step, t);
}
size_t usmVIntRunByteSse41(const uint8_t* const* rows, const UsmTapsInt& t, uint8_t* dst, size_t n) {
    return vIntRun(rows, t, dst, n);
}
size_t usmVIntRunUshortSse41(const uint16_t* const* rows, const UsmTapsInt& t, uint16_t* dst, size_t n) {
    return vIntRun(rows, t, dst, n);
}
size_t usmBlendRunByteSse41(const uint8_t* src, const uint8_t* blurred, uint8_t* dst, size_t n, const UsmBlendArgs& a) {
    return blendRun(src, blurred, dst, n, a);
}
size_t usmBlendRunUshortSse41(const uint16_t* src, const uint16_t* blurred, uint16_t* dst, size_t n,
                              const UsmBlendArgs& a) {
    return blendRun(src, blurred, dst, n, a);
}

} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
