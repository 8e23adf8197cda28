// 32-byte bodies of the colour stage and the byte look-ups (avx2).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sdk/kernels/ColorStageBodies.h"
#include "sdk/kernels/SimdTarget.h"

ZEDRA_SIMD_TARGET_BEGIN("avx2")

namespace {

struct Vx {
    using V = __m256i;
    static constexpr int kParts = 1;
    static V zero() { return _mm256_setzero_si256(); }
    static V set1_32(int32_t v) { return _mm256_set1_epi32(v); }
    static V widen8(__m128i b, int) { return _mm256_cvtepu8_epi16(b); }
    static V widen16(__m128i w, int) { return _mm256_cvtepu16_epi32(w); }
    // In-lane packs leave the two halves in 64-bit parts 0 and 2.
    static __m128i narrow8(const V* p) {
        return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(p[0], p[0]), 0x08));
    }
    static __m128i narrow16(const V* p) {
        return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(p[0], p[0]), 0x08));
    }
    static V unpacklo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static V unpackhi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    static V madd(V a, V b) { return _mm256_madd_epi16(a, b); }
    static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    static V mullo32(V a, V b) { return _mm256_mullo_epi32(a, b); }
    static V max32(V a, V b) { return _mm256_max_epi32(a, b); }
    static V min32(V a, V b) { return _mm256_min_epi32(a, b); }
    static V packs32(V a, V b) { return _mm256_packs_epi32(a, b); }
    template <int N> static V slli32(V a) { return _mm256_slli_epi32(a, N); }
    template <int N> static V srai32(V a) { return _mm256_srai_epi32(a, N); }

    static __m128i splat8(__m128i, char v) { return _mm_set1_epi8(v); }
    static __m256i splat8(__m256i, char v) { return _mm256_set1_epi8(v); }
    static __m128i xor_(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
    static __m128i or_(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
    static __m128i shuffle8(__m128i t, __m128i i) { return _mm_shuffle_epi8(t, i); }
    static __m128i subs8(__m128i a, __m128i b) { return _mm_subs_epi8(a, b); }
    static __m256i xor_(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
    static __m256i or_(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
    static __m256i shuffle8(__m256i t, __m256i i) { return _mm256_shuffle_epi8(t, i); }
    static __m256i subs8(__m256i a, __m256i b) { return _mm256_subs_epi8(a, b); }

    static __m128i grayQuad(__m128i r, __m128i g, __m128i b, const zedra::kbody::GrayCoeffs& c) {
        const __m256d s = _mm256_add_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(r), _mm256_set1_pd(c.wRed)),
                                        _mm256_mul_pd(_mm256_cvtepi32_pd(g), _mm256_set1_pd(c.wGreen)));
        return _mm256_cvttpd_epi32(_mm256_add_pd(s, _mm256_mul_pd(_mm256_cvtepi32_pd(b), _mm256_set1_pd(c.wBlue))));
    }
    // Vignetting of four pixels (int32 lanes of red, green, blue).
    template <class Out>
    static Out vignetQuadT(__m128i r, __m128i g, __m128i b, const double* gains, double max) {
        using zedra::kbody::kVignetLuma;
        const __m256d gain = _mm256_loadu_pd(gains);
        const __m256d kr = _mm256_mul_pd(_mm256_set1_pd(kVignetLuma[0]), gain);
        const __m256d kg = _mm256_mul_pd(_mm256_set1_pd(kVignetLuma[1]), gain);
        const __m256d kb = _mm256_mul_pd(_mm256_set1_pd(kVignetLuma[2]), gain);
        const __m256d k0 = _mm256_mul_pd(_mm256_set1_pd(kVignetLuma[3]), gain);
        const __m256d R = _mm256_cvtepi32_pd(r), G = _mm256_cvtepi32_pd(g), B = _mm256_cvtepi32_pd(b);
        const __m256d top = _mm256_set1_pd(max), zero = _mm256_setzero_pd();
        auto colour = [&](const zedra::kbody::VignetColour& c) {
            __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(kr, _mm256_set1_pd(c.r)), R),
                                      _mm256_mul_pd(_mm256_add_pd(kg, _mm256_set1_pd(c.g)), G));
            v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_add_pd(kb, _mm256_set1_pd(c.b)), B));
            v = _mm256_add_pd(v, _mm256_add_pd(k0, _mm256_set1_pd(c.c)));
            return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, zero), top));
        };
        return Out{colour(zedra::kbody::kVignetRed), colour(zedra::kbody::kVignetGreen),
                   colour(zedra::kbody::kVignetBlue)};
    }
    static __m128i lumaQuad(__m128i v, const double* gains, double max) {
        const __m256d x = _mm256_mul_pd(_mm256_cvtepi32_pd(v), _mm256_loadu_pd(gains));
        return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(x, _mm256_setzero_pd()), _mm256_set1_pd(max)));
    }
    static __m128i tintQuad(__m128i gray, double rowSum, double max) {
        const __m256d x = _mm256_mul_pd(_mm256_cvtepi32_pd(gray), _mm256_set1_pd(rowSum));
        return _mm256_cvttpd_epi32(_mm256_max_pd(_mm256_min_pd(x, _mm256_set1_pd(max)), _mm256_setzero_pd()));
    }
};

#include "sdk/kernels/PixelInterleave.inl"
#include "sdk/kernels/PixelInterleave256.inl"
#include "sdk/kernels/ColorStageSimd.inl"

// The 8-bit matrix on 32 pixels of three bytes a step: two groups of 16 side
// by side, every step inside its 16-byte half (no lane crossing). Each output
// is the sum of pair multiplies of (s0, s1) and (s2, 0) as in matrixGroupByte;
// the packs clamp to 0..255.
template <bool Split>
size_t matrixRowByte3x32(uint8_t* row, size_t width, const MatrixByteV& k, uint32_t max) {
    const __m256i zero = _mm256_setzero_si256(), maxv = _mm256_set1_epi8(char(max));
    size_t x = 0;
    for (; x + 32 <= width; x += 32) {
        uint8_t* p = row + 3 * x;
        __m256i in[3], c[3];
        loadPixelPairs3(p, p + 48, in);
        deinterleave3x2(in, c, 0);
        // Quarters of four pixels (in each half): 16-bit pairs (s0, s1) and (s2, 0).
        __m256i ab[4], cz[4];
        for (int h = 0; h < 2; ++h) {
            const __m256i pairs = h ? _mm256_unpackhi_epi8(c[0], c[1]) : _mm256_unpacklo_epi8(c[0], c[1]);
            const __m256i third = h ? _mm256_unpackhi_epi8(c[2], zero) : _mm256_unpacklo_epi8(c[2], zero);
            ab[2 * h] = _mm256_unpacklo_epi8(pairs, zero);
            ab[2 * h + 1] = _mm256_unpackhi_epi8(pairs, zero);
            cz[2 * h] = _mm256_unpacklo_epi16(third, zero);
            cz[2 * h + 1] = _mm256_unpackhi_epi16(third, zero);
        }
        __m256i out[3];
        for (int o = 0; o < 3; ++o) {
            __m256i sum[4];
            for (int q = 0; q < 4; ++q) {
                sum[q] = _mm256_add_epi32(_mm256_madd_epi16(ab[q], k.pair[o]), _mm256_madd_epi16(cz[q], k.single[o]));
                if constexpr (Split)
                    sum[q] = _mm256_add_epi32(_mm256_slli_epi32(sum[q], 8),
                                              _mm256_add_epi32(_mm256_madd_epi16(ab[q], k.pairLow[o]),
                                                               _mm256_madd_epi16(cz[q], k.singleLow[o])));
                sum[q] = _mm256_srai_epi32(sum[q], 14);
            }
            const __m256i words0 = _mm256_packs_epi32(sum[0], sum[1]), words1 = _mm256_packs_epi32(sum[2], sum[3]);
            out[o] = _mm256_min_epu8(_mm256_packus_epi16(words0, words1), maxv);
        }
        __m256i chunks[3];
        interleave3x2(out, chunks, 0);
        storePixelPairs3(p, p + 48, chunks);
    }
    return x;
}

// The 8-bit matrix on 8 pixels of three bytes a step, straight from the
// interleaved bytes: pixels 0-3 in the low half, 4-7 in the high half (loads
// at p and p + 12), one byte shuffle each makes the 16-bit pairs (s0, s1) and
// (s2, 0) of matrixGroupByte; the three outputs pack to [o0 o1 o2 o2] per half
// and one shuffle puts them back in pixel order. No blends or unpacks: here
// they cost more than the multiplies. Each half writes 16 bytes, the last 4 of
// the high half being the next step's first bytes put back as they were, so a
// step reads and writes 28 bytes. The next step is loaded before this one is
// stored: a load over part of a just-stored vector stalls until the store has
// left. Coefficients within 16 bits only.
inline __m256i loadPixels3x8(const uint8_t* p) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
}

size_t matrixRowByte3x8(uint8_t* row, size_t width, const MatrixByteV& k, uint32_t max) {
    if (width < 10) return 0;
    const __m256i pairs = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1));
    const __m256i thirds = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1));
    const __m256i order = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1));
    const __m256i maxv = _mm256_set1_epi8(char(max));
    size_t x = 0;
    __m256i in = loadPixels3x8(row);
    for (;;) {
        uint8_t* p = row + 3 * x;
        const bool more = x + 18 <= width;
        const __m256i next = more ? loadPixels3x8(p + 24) : in;
        const __m256i ab = _mm256_shuffle_epi8(in, pairs), cz = _mm256_shuffle_epi8(in, thirds);
        __m256i o[3];
        for (int c = 0; c < 3; ++c)
            o[c] = _mm256_srai_epi32(
                _mm256_add_epi32(_mm256_madd_epi16(ab, k.pair[c]), _mm256_madd_epi16(cz, k.single[c])), 14);
        const __m256i bytes = _mm256_min_epu8(
            _mm256_packus_epi16(_mm256_packs_epi32(o[0], o[1]), _mm256_packs_epi32(o[2], o[2])), maxv);
        const __m256i out = _mm256_blend_epi32(_mm256_shuffle_epi8(bytes, order), in, 0x88);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 12), _mm256_extracti128_si256(out, 1));
        x += 8;
        if (!more) return x;
        in = next;
    }
}

using zedra::kbody::ByteLut;

inline __m256i load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void store256(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

struct Lut256 {
    using V = __m256i;
    V low[8], high[8];
};

// Rows of table a in the low half and of b in the high half.
Lut256 lut256(const ByteLut& a, const ByteLut& b) {
    Lut256 v;
    for (int j = 0; j < 8; ++j) {
        v.low[j] = _mm256_inserti128_si256(_mm256_castsi128_si256(mask128(a.low[j])), mask128(b.low[j]), 1);
        v.high[j] = _mm256_inserti128_si256(_mm256_castsi128_si256(mask128(a.high[j])), mask128(b.high[j]), 1);
    }
    return v;
}

size_t lutRow(uint8_t* row, size_t width, uint32_t bpp, const ByteLut& lut) {
    const Lut256 t = lut256(lut, lut);
    size_t x = 0;
    if (bpp == 1) {
        for (; x + 32 <= width; x += 32) store256(row + x, lookup(t, load256(row + x)));
    } else if (bpp == 3) {
        for (; x + 32 <= width; x += 32) {
            uint8_t* p = row + 3 * x;
            for (int j = 0; j < 3; ++j) store256(p + 32 * j, lookup(t, load256(p + 32 * j)));
        }
    } else {
        const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
        for (; x + 8 <= width; x += 8) {
            uint8_t* p = row + 4 * x;
            const __m256i v = load256(p);
            store256(p, _mm256_blendv_epi8(v, lookup(t, v), colour));
        }
    }
    return lutRowByte128(row, x, width, bpp, lut128(lut));
}

// Two groups of 16 pixels: their planes side by side in one 256-bit look-up.
inline __m256i pair256(__m128i a, __m128i b) { return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1); }

template <int Bpp>
size_t spreadRowImpl(uint8_t* row, size_t width, const ByteLut& lut) {
    const Lut256 t = lut256(lut, lut);
    size_t x = 0;
    __m128i a[3], b[3];
    for (; x + 32 <= width; x += 32) {
        uint8_t* p = row + Bpp * x;
        loadPixelsByte<Bpp>(p, a);
        loadPixelsByte<Bpp>(p + 16 * Bpp, b);
        const __m256i g = lookup(t, pair256(a[0], b[0]));
        a[0] = a[1] = a[2] = _mm256_castsi256_si128(g);
        b[0] = b[1] = b[2] = _mm256_extracti128_si256(g, 1);
        storePixelsByte<Bpp>(p, a);
        storePixelsByte<Bpp>(p + 16 * Bpp, b);
    }
    return lutSpreadRowByte128(row, x, width, Bpp, lut128(lut));
}

size_t spreadRow(uint8_t* row, size_t width, uint32_t bpp, const ByteLut& lut) {
    if (bpp == 1) return lutRow(row, width, 1, lut);
    return bpp == 3 ? spreadRowImpl<3>(row, width, lut) : spreadRowImpl<4>(row, width, lut);
}

template <int Bpp>
size_t lut3RowImpl(uint8_t* row, size_t width, const ByteLut* const luts[3]) {
    const Lut256 t[3] = {lut256(*luts[0], *luts[0]), lut256(*luts[1], *luts[1]), lut256(*luts[2], *luts[2])};
    size_t x = 0;
    __m128i a[3], b[3];
    for (; x + 32 <= width; x += 32) {
        uint8_t* p = row + Bpp * x;
        loadPixelsByte<Bpp>(p, a);
        loadPixelsByte<Bpp>(p + 16 * Bpp, b);
        for (int j = 0; j < 3; ++j) {
            const __m256i v = lookup(t[j], pair256(a[j], b[j]));
            a[j] = _mm256_castsi256_si128(v);
            b[j] = _mm256_extracti128_si256(v, 1);
        }
        storePixelsByte<Bpp>(p, a);
        storePixelsByte<Bpp>(p + 16 * Bpp, b);
    }
    const Lut128 s[3] = {lut128(*luts[0]), lut128(*luts[1]), lut128(*luts[2])};
    const Lut128* const sp[3] = {&s[0], &s[1], &s[2]};
    return lut3RowByte128(row, x, width, Bpp, sp);
}

// 64 samples a step: each 16-byte half sorted into its 8 even and 8 odd
// samples, the evens of both vectors gathered into one vector and the odds
// into another (64-bit unpacks, inside the halves), each through its table,
// and back the same way.
size_t lutPairRow(uint8_t* row, size_t width, const ByteLut& even, const ByteLut& odd) {
    const Lut256 te = lut256(even, even), to = lut256(odd, odd);
    const __m256i apart = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15,
                                           0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const __m256i together = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,
                                              0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    size_t x = 0;
    for (; x + 64 <= width; x += 64) {
        uint8_t* p = row + x;
        const __m256i a = _mm256_shuffle_epi8(load256(p), apart), b = _mm256_shuffle_epi8(load256(p + 32), apart);
        const __m256i e = lookup(te, _mm256_unpacklo_epi64(a, b)), o = lookup(to, _mm256_unpackhi_epi64(a, b));
        store256(p, _mm256_shuffle_epi8(_mm256_unpacklo_epi64(e, o), together));
        store256(p + 32, _mm256_shuffle_epi8(_mm256_unpackhi_epi64(e, o), together));
    }
    if (x + 32 <= width) {
        // One more 32: the evens of both halves through the even table in the low half.
        const Lut256 t = lut256(even, odd);
        uint8_t* p = row + x;
        const __m256i v = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(load256(p), apart), 0xD8);
        const __m256i r = _mm256_permute4x64_epi64(lookup(t, v), 0xD8);
        store256(p, _mm256_shuffle_epi8(r, together));
        x += 32;
    }
    return x;
}

} // namespace

namespace zedra::kbody {

size_t matrixRowByteAvx2(uint8_t* row, size_t width, uint32_t bpp, const MatrixCoeffs& k, uint32_t max) {
    if (bpp != 3) return matrixRowByte(row, width, bpp, k, max);
    const MatrixByteV v = matrixByteV(k);
    const size_t x = v.split ? matrixRowByte3x32<true>(row, width, v, max) : matrixRowByte3x8(row, width, v, max);
    return x + matrixRowByte(row + 3 * x, width - x, bpp, k, max);
}
size_t matrixRowUshortAvx2(uint16_t* row, size_t width, uint32_t bpp, const MatrixCoeffs& k, uint32_t max) {
    return matrixRowUshort(row, width, bpp, k, max);
}
size_t grayRowByteAvx2(uint8_t* row, size_t width, uint32_t bpp, const GrayCoeffs& g, uint32_t max) {
    return grayRowByte(row, width, bpp, g, max);
}
size_t grayRowUshortAvx2(uint16_t* row, size_t width, uint32_t bpp, const GrayCoeffs& g, uint32_t max) {
    return grayRowUshort(row, width, bpp, g, max);
}
size_t lutRowByteAvx2(uint8_t* row, size_t width, uint32_t bpp, const ByteLut& lut) { return lutRow(row, width, bpp, lut); }
size_t lutSpreadRowByteAvx2(uint8_t* row, size_t width, uint32_t bpp, const ByteLut& lut) {
    return spreadRow(row, width, bpp, lut);
}
size_t lut3RowByteAvx2(uint8_t* row, size_t width, uint32_t bpp, const ByteLut* const luts[3]) {
    return bpp == 3 ? lut3RowImpl<3>(row, width, luts) : lut3RowImpl<4>(row, width, luts);
}
size_t vignetRowByteAvx2(uint8_t* row, size_t width, uint32_t bpp, bool bgr, const double* gains, uint32_t max) {
    return vignetRowByte(row, width, bpp, bgr, gains, max);
}
size_t vignetRowUshortAvx2(uint16_t* row, size_t width, uint32_t bpp, bool bgr, const double* gains, uint32_t max) {
    return vignetRowUshort(row, width, bpp, bgr, gains, max);
}
size_t lutPairRowByteAvx2(uint8_t* row, size_t width, const ByteLut& even, const ByteLut& odd) {
    return lutPairRow(row, width, even, odd);
}
// (v m) >> 16 = v (m >> 16) + ((v (m & 0xFFFF)) >> 16), below 32768 for m below
// 128 << 16, so the signed pack clamps at 255; the 16-bit lanes alternate even
// and odd columns (each half of the vector starts on an even one).
size_t scalePairRowByteAvx2(uint8_t* row, size_t width, uint32_t even, uint32_t odd) {
    const __m256i whole = _mm256_set1_epi32(int32_t((even >> 16) | (odd >> 16) << 16));
    const __m256i part = _mm256_set1_epi32(int32_t((even & 0xFFFF) | (odd & 0xFFFF) << 16));
    const __m256i zero = _mm256_setzero_si256();
    auto scale = [&](__m256i v) { return _mm256_add_epi16(_mm256_mullo_epi16(v, whole), _mm256_mulhi_epu16(v, part)); };
    size_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i v = load256(row + x);
        store256(row + x, _mm256_packus_epi16(scale(_mm256_unpacklo_epi8(v, zero)), scale(_mm256_unpackhi_epi8(v, zero))));
    }
    return x;
}

} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
