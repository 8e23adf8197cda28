// 16-byte bodies of the colour stage and the byte look-ups (SSSE3 shuffles,
// SSE4.1 packs, blends and 32-bit multiplies).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sdk/kernels/ColorStageBodies.h"
#include "sdk/kernels/SimdTarget.h"

// Vx, the two .inl files and the exported functions all lie between this line and the closing
// macro, so the included row bodies are built for the same instruction sets as the intrinsics they
// use.
ZEDRA_SIMD_TARGET_BEGIN("ssse3,sse4.1")

namespace {

// The 16-byte vector operations behind the row bodies; it is defined ahead of the two .inl files
// because code included there can use it only once it is declared.
struct Vx {
    using V = __m128i;
    // Widening one 16-byte register to lanes of twice the size fills two registers, so `part` is 0
    // or 1 and the narrowing functions read p[0] and p[1].
    static constexpr int kParts = 2;
    static V zero() { return _mm_setzero_si128(); }
    static V set1_32(int32_t v) { return _mm_set1_epi32(v); }
    // Both halves are zero-extended, so a sample of 200 stays 200 instead of turning negative.
    static V widen8(__m128i b, int part) { return part ? _mm_unpackhi_epi8(b, zero()) : _mm_cvtepu8_epi16(b); }
    static V widen16(__m128i w, int part) { return part ? _mm_unpackhi_epi16(w, zero()) : _mm_cvtepu16_epi32(w); }
    // The pack reads signed words and saturates to 0..255: 300 becomes 255 and -5 becomes 0. A
    // word above 32767 would count as negative and also give 0.
    static __m128i narrow8(const V* p) { return _mm_packus_epi16(p[0], p[1]); }
    // Saturates signed 32-bit lanes to 0..65535, so 70000 becomes 65535 and -1 becomes 0.
    static __m128i narrow16(const V* p) { return _mm_packus_epi32(p[0], p[1]); }
    static V unpacklo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static V unpackhi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    // Multiplies signed 16-bit lanes and adds neighbouring products into one 32-bit lane. After
    // unpacklo16(a, b) each lane therefore holds a sum over one a and one b; a sample above 32767
    // would be taken as negative here.
    static V madd(V a, V b) { return _mm_madd_epi16(a, b); }
    static V add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V mullo32(V a, V b) { return _mm_mullo_epi32(a, b); }
    static V max32(V a, V b) { return _mm_max_epi32(a, b); }
    static V min32(V a, V b) { return _mm_min_epi32(a, b); }
    static V packs32(V a, V b) { return _mm_packs_epi32(a, b); }
    template <int N> static V slli32(V a) { return _mm_slli_epi32(a, N); }
    template <int N> static V srai32(V a) { return _mm_srai_epi32(a, N); }

    static __m128i splat8(__m128i, char v) { return _mm_set1_epi8(v); }
    static __m128i xor_(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
    static __m128i or_(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
    // An index byte with its top bit set yields 0; otherwise only its low four bits select an
    // entry of the 16.
    static __m128i shuffle8(__m128i t, __m128i i) { return _mm_shuffle_epi8(t, i); }
    // Signed saturation keeps an index that has gone negative negative: 20 less 16 gives 4, then
    // -12, and further steps stop at -128 without wrapping. shuffle8 returns 0 for such an index,
    // so later rows add nothing to an XOR.
    static __m128i subs8(__m128i a, __m128i b) { return _mm_subs_epi8(a, b); }

    // Two lanes of doubles at a time: low pair, then high pair.
    static __m128i grayQuad(__m128i r, __m128i g, __m128i b, const zedra::kbody::GrayCoeffs& c) {
        const __m128d wr = _mm_set1_pd(c.wRed), wg = _mm_set1_pd(c.wGreen), wb = _mm_set1_pd(c.wBlue);
        auto pair = [&](__m128i r2, __m128i g2, __m128i b2) {
            // Red and green are added first and blue last, as GrayCoeffs prescribes. Another
            // grouping can round differently and move a result across a whole number before the
            // truncation.
            const __m128d s = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(r2), wr), _mm_mul_pd(_mm_cvtepi32_pd(g2), wg));
            return _mm_cvttpd_epi32(_mm_add_pd(s, _mm_mul_pd(_mm_cvtepi32_pd(b2), wb)));
        };
        const __m128i lo = pair(r, g, b);
        // The conversion to double reads only the two low lanes, so 0xEE first copies lanes 2 and
        // 3 down to 0 and 1.
        const __m128i hi = pair(_mm_shuffle_epi32(r, 0xEE), _mm_shuffle_epi32(g, 0xEE), _mm_shuffle_epi32(b, 0xEE));
        // Each conversion leaves its two integers in the low half of the register; joining the
        // halves restores the pixel order 0..3.
        return _mm_unpacklo_epi64(lo, hi);
    }
    // Vignetting of four pixels (int32 lanes of red, green, blue), two at a time.
    template <class Out>
    static Out vignetQuadT(__m128i r, __m128i g, __m128i b, const double* gains, double max) {
        using zedra::kbody::kVignetLuma;
        const __m128d top = _mm_set1_pd(max), zero = _mm_setzero_pd();
        auto pair = [&](__m128i r2, __m128i g2, __m128i b2, const double* g2p, const zedra::kbody::VignetColour& c) {
            // Unaligned load of two gains; one call reads gains[0] to gains[3].
            const __m128d gain = _mm_loadu_pd(g2p);
            // At gain 1 the luma and colour terms nearly cancel to the identity: for red the
            // factors are 0.29901792 + 0.70096 = 0.99997792, then -0.00003596 and 0.00004476, with
            // a constant of -0.0036. A gray pixel of 100 gives about 99.995 and truncates to 99.
            const __m128d kr = _mm_mul_pd(_mm_set1_pd(kVignetLuma[0]), gain);
            const __m128d kg = _mm_mul_pd(_mm_set1_pd(kVignetLuma[1]), gain);
            const __m128d kb = _mm_mul_pd(_mm_set1_pd(kVignetLuma[2]), gain);
            const __m128d k0 = _mm_mul_pd(_mm_set1_pd(kVignetLuma[3]), gain);
            // Products and sums stay separate operations; a fused multiply-add would round once
            // instead of twice and could differ from the scalar result.
            __m128d v = _mm_add_pd(_mm_mul_pd(_mm_add_pd(kr, _mm_set1_pd(c.r)), _mm_cvtepi32_pd(r2)),
                                   _mm_mul_pd(_mm_add_pd(kg, _mm_set1_pd(c.g)), _mm_cvtepi32_pd(g2)));
            v = _mm_add_pd(v, _mm_mul_pd(_mm_add_pd(kb, _mm_set1_pd(c.b)), _mm_cvtepi32_pd(b2)));
            v = _mm_add_pd(v, _mm_add_pd(k0, _mm_set1_pd(c.c)));
            // Clamping happens in double, before the conversion, because a value outside the int32
            // range would convert to 0x80000000. A NaN in v becomes 0, as the maximum returns its
            // second operand then.
            return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, zero), top));
        };
        auto colour = [&](const zedra::kbody::VignetColour& c) {
            const __m128i lo = pair(r, g, b, gains, c);
            const __m128i hi = pair(_mm_shuffle_epi32(r, 0xEE), _mm_shuffle_epi32(g, 0xEE), _mm_shuffle_epi32(b, 0xEE),
                                    gains + 2, c);
            return _mm_unpacklo_epi64(lo, hi);
        };
        // The order is red, green, blue whatever the layout in memory, so Out must take its three
        // vectors in that order.
        return Out{colour(zedra::kbody::kVignetRed), colour(zedra::kbody::kVignetGreen),
                   colour(zedra::kbody::kVignetBlue)};
    }
    // Pixels of one sample are multiplied by their gain, clamped and truncated: 200 at gain 1.5
    // gives 300, which becomes 255 when max is 255.
    static __m128i lumaQuad(__m128i v, const double* gains, double max) {
        const __m128d top = _mm_set1_pd(max), zero = _mm_setzero_pd();
        auto pair = [&](__m128i v2, const double* g) {
            const __m128d x = _mm_mul_pd(_mm_cvtepi32_pd(v2), _mm_loadu_pd(g));
            return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(x, zero), top));
        };
        return _mm_unpacklo_epi64(pair(v, gains), pair(_mm_shuffle_epi32(v, 0xEE), gains + 2));
    }
    // Scales already truncated gray values: with rowSum 1.25 and max 255, gray 101 gives 126.25
    // and becomes 126, while 250 gives 312.5 and becomes 255.
    static __m128i tintQuad(__m128i gray, double rowSum, double max) {
        const __m128d k = _mm_set1_pd(rowSum), top = _mm_set1_pd(max), bottom = _mm_setzero_pd();
        auto pair = [&](__m128i g2) {
            const __m128d x = _mm_mul_pd(_mm_cvtepi32_pd(g2), k);
            return _mm_cvttpd_epi32(_mm_max_pd(_mm_min_pd(x, top), bottom));
        };
        return _mm_unpacklo_epi64(pair(gray), pair(_mm_shuffle_epi32(gray, 0xEE)));
    }
};

#include "sdk/kernels/PixelInterleave.inl"
#include "sdk/kernels/ColorStageSimd.inl"

// Even and odd bytes of 32 samples apart, each through its own table, and back.
size_t lutPairRow(uint8_t* row, size_t width, const zedra::kbody::ByteLut& even, const zedra::kbody::ByteLut& odd) {
    const Lut128 te = lut128(even), to = lut128(odd);
    // Masking leaves words of 0..255, so the following pack cannot saturate and only gathers the
    // even bytes.
    const __m128i low = _mm_set1_epi16(0x00FF);
    size_t x = 0;
    // Groups of 32 keep the column parity, so each group starts on an even column. A width of 70
    // returns 64, and the caller goes on with even column 64.
    for (; x + 32 <= width; x += 32) {
        uint8_t* p = row + x;
        const __m128i a = load128(p), b = load128(p + 16);
        const __m128i e = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
        // The odd sample is the high byte of each little-endian word; the logical shift brings it
        // down with zeros above.
        const __m128i o = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        const __m128i le = lookup(te, e), lo = lookup(to, o);
        store128(p, _mm_unpacklo_epi8(le, lo));
        store128(p + 16, _mm_unpackhi_epi8(le, lo));
    }
    return x;
}

} // namespace

namespace zedra::kbody {

// The row bodies are included inside the unnamed namespace and so are private to this translation
// unit; the suffixed functions from here on are the names other code can link to.
size_t matrixRowByteSse41(uint8_t* row, size_t width, uint32_t bpp, const MatrixCoeffs& k, uint32_t max) {
    return matrixRowByte(row, width, bpp, k, max);
}
size_t matrixRowUshortSse41(uint16_t* row, size_t width, uint32_t bpp, const MatrixCoeffs& k, uint32_t max) {
    return matrixRowUshort(row, width, bpp, k, max);
}
size_t grayRowByteSse41(uint8_t* row, size_t width, uint32_t bpp, const GrayCoeffs& g, uint32_t max) {
    return grayRowByte(row, width, bpp, g, max);
}
size_t grayRowUshortSse41(uint16_t* row, size_t width, uint32_t bpp, const GrayCoeffs& g, uint32_t max) {
    return grayRowUshort(row, width, bpp, g, max);
}
size_t lutRowByteSse41(uint8_t* row, size_t width, uint32_t bpp, const ByteLut& lut) {
    return lutRowByte128(row, 0, width, bpp, lut128(lut));
}
size_t lutSpreadRowByteSse41(uint8_t* row, size_t width, uint32_t bpp, const ByteLut& lut) {
    return lutSpreadRowByte128(row, 0, width, bpp, lut128(lut));
}
size_t lut3RowByteSse41(uint8_t* row, size_t width, uint32_t bpp, const ByteLut* const luts[3]) {
    // The prepared tables are locals that tp points into, so they have to live until the row is
    // done.
    const Lut128 t[3] = {lut128(*luts[0]), lut128(*luts[1]), lut128(*luts[2])};
    const Lut128* const tp[3] = {&t[0], &t[1], &t[2]};
    return lut3RowByte128(row, 0, width, bpp, tp);
}
size_t vignetRowByteSse41(uint8_t* row, size_t width, uint32_t bpp, bool bgr, const double* gains, uint32_t max) {
    return vignetRowByte(row, width, bpp, bgr, gains, max);
}
size_t vignetRowUshortSse41(uint16_t* row, size_t width, uint32_t bpp, bool bgr, const double* gains, uint32_t max) {
    return vignetRowUshort(row, width, bpp, bgr, gains, max);
}
size_t lutPairRowByteSse41(uint8_t* row, size_t width, const ByteLut& even, const ByteLut& odd) {
    return lutPairRow(row, width, even, odd);
}
// As the 32-byte form (ColorStageAvx2.cpp).
size_t scalePairRowByteSse41(uint8_t* row, size_t width, uint32_t even, uint32_t odd) {
    // The scale m is split into whole and fractional 16-bit halves. The even column's half sits in
    // the low word of each 32-bit lane and the odd column's in the high word, matching the order
    // of the widened samples.
    const __m128i whole = _mm_set1_epi32(int32_t((even >> 16) | (odd >> 16) << 16));
    const __m128i part = _mm_set1_epi32(int32_t((even & 0xFFFF) | (odd & 0xFFFF) << 16));
    const __m128i zero = _mm_setzero_si128();
    // v * whole + ((v * part) >> 16) equals (v * m) >> 16 exactly. For m = 98304 (1.5), v = 101
    // gives 101 + 50 = 151. With m below 128 << 16 the sum is at most 255 * 127 + 254 = 32639,
    // which the signed input of the pack still reads as positive.
    auto scale = [&](__m128i v) { return _mm_add_epi16(_mm_mullo_epi16(v, whole), _mm_mulhi_epu16(v, part)); };
    size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                         _mm_packus_epi16(scale(_mm_unpacklo_epi8(v, zero)), scale(_mm_unpackhi_epi8(v, zero))));
    }
    return x;
}

} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
