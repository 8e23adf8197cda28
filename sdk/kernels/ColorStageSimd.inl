// Vector bodies of the colour stage and the byte table look-ups (see
// ColorStageBodies.h for what each computes). The including file defines the
// traits struct Vx and a target pragma, inside an anonymous namespace:
//   Vx::V           the wide vector type (__m128i or __m256i)
//   Vx::kParts      vectors of 16-bit lanes that hold 16 pixels (2 or 1)
//   Vx::widen8/16   16 bytes -> 16-bit lanes / 8 words -> 32-bit lanes, part p
//   Vx::narrow8/16  the parts back to 16 bytes / 8 words, unsigned saturation
//   Vx::grayQuad    four int32 samples per colour -> four truncated gray values
// plus the element-wise operations used below. Pixels move in and out through
// 16-byte shuffles; the arithmetic is exact integer or double arithmetic, so
// every result equals the scalar form's.

// Every helper here has internal linkage and is inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

using zedra::kbody::ByteLut;
using zedra::kbody::GrayCoeffs;
using zedra::kbody::MatrixCoeffs;

// Masks that gather one plane of 4-sample pixels from one 16-byte chunk
// (4 pixels of bytes, or 2 of words): [words?][plane][chunk].
struct GatherMasks {
    alignas(16) uint8_t m[2][3][4][16];
    constexpr GatherMasks() : m{} {
        for (int s = 0; s < 3; ++s)
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 16; ++i) {
                    m[0][s][j][i] = uint8_t(i / 4 == j ? 4 * (i % 4) + s : 0x80);
                    const int w = i / 2, half = i % 2;
                    m[1][s][j][i] = uint8_t(w / 2 == j ? 2 * (4 * (w % 2) + s) + half : 0x80);
                }
    }
};
constexpr GatherMasks kGather{};

inline __m128i load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i mask128(const uint8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }

// Three planes of one group of pixels with Bpp samples (16 bytes or 8 words).
template <int Bpp, int Words>
inline void loadPlanes(const void* p, __m128i planes[3]) {
    __m128i in[Bpp];
    for (int j = 0; j < Bpp; ++j) in[j] = load128(static_cast<const uint8_t*>(p) + 16 * j);
    if constexpr (Bpp == 3) {
        deinterleave3(in, planes, Words);
    } else {
        for (int s = 0; s < 3; ++s) {
            __m128i acc = _mm_shuffle_epi8(in[0], mask128(kGather.m[Words][s][0]));
            for (int j = 1; j < 4; ++j) acc = _mm_or_si128(acc, _mm_shuffle_epi8(in[j], mask128(kGather.m[Words][s][j])));
            planes[s] = acc;
        }
    }
}

template <int Bpp>
inline void loadPixelsByte(const uint8_t* p, __m128i planes[3]) {
    loadPlanes<Bpp, 0>(p, planes);
}

template <int Bpp>
inline void loadPixelsUshort(const uint16_t* p, __m128i planes[3]) {
    loadPlanes<Bpp, 1>(p, planes);
}

// Keeps the fourth sample of each pixel as it was.
inline void storeKeepFourth(void* p, __m128i v, __m128i keep) {
    store128(p, _mm_or_si128(v, _mm_and_si128(load128(p), keep)));
}

template <int Bpp>
inline void storePixelsByte(uint8_t* p, const __m128i c[3]) {
    if constexpr (Bpp == 3) {
        __m128i chunks[3];
        interleave3(c, chunks, 0);
        for (int j = 0; j < 3; ++j) store128(p + 16 * j, chunks[j]);
        return;
    }
    const __m128i zero = _mm_setzero_si128(), keep = _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i lo01 = _mm_unpacklo_epi8(c[0], c[1]), lo2 = _mm_unpacklo_epi8(c[2], zero);
    const __m128i hi01 = _mm_unpackhi_epi8(c[0], c[1]), hi2 = _mm_unpackhi_epi8(c[2], zero);
    storeKeepFourth(p, _mm_unpacklo_epi16(lo01, lo2), keep);
    storeKeepFourth(p + 16, _mm_unpackhi_epi16(lo01, lo2), keep);
    storeKeepFourth(p + 32, _mm_unpacklo_epi16(hi01, hi2), keep);
    storeKeepFourth(p + 48, _mm_unpackhi_epi16(hi01, hi2), keep);
}

template <int Bpp>
inline void storePixelsUshort(uint16_t* p, const __m128i c[3]) {
    if constexpr (Bpp == 3) {
        __m128i chunks[3];
        interleave3(c, chunks, 1);
        for (int j = 0; j < 3; ++j) store128(p + 8 * j, chunks[j]);
        return;
    }
    const __m128i zero = _mm_setzero_si128(), keep = _mm_set1_epi64x(int64_t(0xFFFF000000000000ull));
    const __m128i lo01 = _mm_unpacklo_epi16(c[0], c[1]), lo2 = _mm_unpacklo_epi16(c[2], zero);
    const __m128i hi01 = _mm_unpackhi_epi16(c[0], c[1]), hi2 = _mm_unpackhi_epi16(c[2], zero);
    storeKeepFourth(p, _mm_unpacklo_epi32(lo01, lo2), keep);
    storeKeepFourth(p + 8, _mm_unpackhi_epi32(lo01, lo2), keep);
    storeKeepFourth(p + 16, _mm_unpacklo_epi32(hi01, hi2), keep);
    storeKeepFourth(p + 24, _mm_unpackhi_epi32(hi01, hi2), keep);
}

// ---- Colour matrix --------------------------------------------------------

// 8-bit samples: each output is two pair-multiplies (pmaddwd) of 16-bit
// samples by 16-bit coefficients. A coefficient beyond 16 bits is split into
// k = 256 * high + low (low 0..255) and the two sums are combined exactly.
struct MatrixByteV {
    Vx::V pair[3], single[3];          // (k0, k1) per 32-bit lane; (k2, 0)
    Vx::V pairLow[3], singleLow[3];    // the low parts when split
    bool split;
};

inline int32_t pairOf(int32_t a, int32_t b) { return int32_t((uint32_t(uint16_t(b)) << 16) | uint16_t(a)); }

inline MatrixByteV matrixByteV(const MatrixCoeffs& m) {
    MatrixByteV v{};
    v.split = false;
    for (const auto& row : m.k)
        for (int32_t k : row) v.split |= k > 32767 || k < -32768;
    for (int o = 0; o < 3; ++o) {
        const int32_t* k = m.k[o];
        if (!v.split) {
            v.pair[o] = Vx::set1_32(pairOf(k[0], k[1]));
            v.single[o] = Vx::set1_32(pairOf(k[2], 0));
            continue;
        }
        v.pair[o] = Vx::set1_32(pairOf(k[0] >> 8, k[1] >> 8));
        v.single[o] = Vx::set1_32(pairOf(k[2] >> 8, 0));
        v.pairLow[o] = Vx::set1_32(pairOf(k[0] & 255, k[1] & 255));
        v.singleLow[o] = Vx::set1_32(pairOf(k[2] & 255, 0));
    }
    return v;
}

template <bool Split>
inline void matrixGroupByte(const __m128i in[3], __m128i out[3], const MatrixByteV& k, __m128i maxv) {
    using V = Vx::V;
    const V zero = Vx::zero();
    V res[3][Vx::kParts];
    for (int part = 0; part < Vx::kParts; ++part) {
        const V a = Vx::widen8(in[0], part), b = Vx::widen8(in[1], part), c = Vx::widen8(in[2], part);
        const V abLo = Vx::unpacklo16(a, b), abHi = Vx::unpackhi16(a, b);
        const V cLo = Vx::unpacklo16(c, zero), cHi = Vx::unpackhi16(c, zero);
        for (int o = 0; o < 3; ++o) {
            V lo = Vx::add32(Vx::madd(abLo, k.pair[o]), Vx::madd(cLo, k.single[o]));
            V hi = Vx::add32(Vx::madd(abHi, k.pair[o]), Vx::madd(cHi, k.single[o]));
            if constexpr (Split) {
                lo = Vx::add32(Vx::slli32<8>(lo), Vx::add32(Vx::madd(abLo, k.pairLow[o]), Vx::madd(cLo, k.singleLow[o])));
                hi = Vx::add32(Vx::slli32<8>(hi), Vx::add32(Vx::madd(abHi, k.pairLow[o]), Vx::madd(cHi, k.singleLow[o])));
            }
            res[o][part] = Vx::packs32(Vx::srai32<14>(lo), Vx::srai32<14>(hi));
        }
    }
    for (int o = 0; o < 3; ++o) out[o] = _mm_min_epu8(Vx::narrow8(res[o]), maxv);
}

template <int Bpp, bool Split>
inline size_t matrixRowByteImpl(uint8_t* row, size_t width, const MatrixByteV& k, uint32_t max) {
    const __m128i maxv = _mm_set1_epi8(char(max));
    size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        uint8_t* p = row + x * Bpp;
        __m128i in[3], out[3];
        loadPixelsByte<Bpp>(p, in);
        matrixGroupByte<Split>(in, out, k, maxv);
        storePixelsByte<Bpp>(p, out);
    }
    return x;
}

inline size_t matrixRowByte(uint8_t* row, size_t width, uint32_t bpp, const MatrixCoeffs& m, uint32_t max) {
    const MatrixByteV k = matrixByteV(m);
    if (bpp == 3)
        return k.split ? matrixRowByteImpl<3, true>(row, width, k, max) : matrixRowByteImpl<3, false>(row, width, k, max);
    return k.split ? matrixRowByteImpl<4, true>(row, width, k, max) : matrixRowByteImpl<4, false>(row, width, k, max);
}

// 16-bit samples: 32-bit products; the caller has checked that no product or
// sum leaves the signed 32-bit range.
template <int Bpp>
inline size_t matrixRowUshortImpl(uint16_t* row, size_t width, const MatrixCoeffs& m, uint32_t max) {
    using V = Vx::V;
    V k[3][3];
    for (int o = 0; o < 3; ++o)
        for (int i = 0; i < 3; ++i) k[o][i] = Vx::set1_32(m.k[o][i]);
    const V zero = Vx::zero(), maxv = Vx::set1_32(int32_t(max));
    constexpr int parts = Vx::kParts;
    size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        uint16_t* p = row + x * Bpp;
        __m128i in[3], out[3];
        loadPixelsUshort<Bpp>(p, in);
        V res[3][parts];
        for (int part = 0; part < parts; ++part) {
            const V a = Vx::widen16(in[0], part), b = Vx::widen16(in[1], part), c = Vx::widen16(in[2], part);
            for (int o = 0; o < 3; ++o) {
                const V s = Vx::add32(Vx::add32(Vx::mullo32(a, k[o][0]), Vx::mullo32(b, k[o][1])), Vx::mullo32(c, k[o][2]));
                res[o][part] = Vx::min32(Vx::max32(Vx::srai32<14>(s), zero), maxv);
            }
        }
        for (int o = 0; o < 3; ++o) out[o] = Vx::narrow16(res[o]);
        storePixelsUshort<Bpp>(p, out);
    }
    return x;
}

inline size_t matrixRowUshort(uint16_t* row, size_t width, uint32_t bpp, const MatrixCoeffs& m, uint32_t max) {
    return bpp == 3 ? matrixRowUshortImpl<3>(row, width, m, max) : matrixRowUshortImpl<4>(row, width, m, max);
}

// ---- Gray ----------------------------------------------------------------

// Four gray indices from four samples of each colour (int32 lanes).
inline __m128i grayIndexQuad(__m128i r, __m128i g, __m128i b, const GrayCoeffs& c, uint32_t max) {
    const __m128i gray = Vx::grayQuad(r, g, b, c);
    if (!c.tinted) return _mm_min_epi32(gray, _mm_set1_epi32(int32_t(max)));
    return Vx::tintQuad(gray, c.rowSum, double(max));
}

inline __m128i samplesQuad8(__m128i plane, int q) {
    switch (q) {
    case 0: return _mm_cvtepu8_epi32(plane);
    case 1: return _mm_cvtepu8_epi32(_mm_srli_si128(plane, 4));
    case 2: return _mm_cvtepu8_epi32(_mm_srli_si128(plane, 8));
    default: return _mm_cvtepu8_epi32(_mm_srli_si128(plane, 12));
    }
}

template <int Bpp>
inline size_t grayRowByteImpl(uint8_t* row, size_t width, const GrayCoeffs& c, uint32_t max) {
    size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        uint8_t* p = row + x * Bpp;
        __m128i in[3];
        loadPixelsByte<Bpp>(p, in);
        __m128i idx[4];
        for (int q = 0; q < 4; ++q)
            idx[q] = grayIndexQuad(samplesQuad8(in[c.red], q), samplesQuad8(in[1], q), samplesQuad8(in[c.blue], q), c, max);
        const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(idx[0], idx[1]), _mm_packus_epi32(idx[2], idx[3]));
        const __m128i out[3] = {bytes, bytes, bytes};
        storePixelsByte<Bpp>(p, out);
    }
    return x;
}

inline size_t grayRowByte(uint8_t* row, size_t width, uint32_t bpp, const GrayCoeffs& c, uint32_t max) {
    return bpp == 3 ? grayRowByteImpl<3>(row, width, c, max) : grayRowByteImpl<4>(row, width, c, max);
}

template <int Bpp>
inline size_t grayRowUshortImpl(uint16_t* row, size_t width, const GrayCoeffs& c, uint32_t max) {
    size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        uint16_t* p = row + x * Bpp;
        __m128i in[3];
        loadPixelsUshort<Bpp>(p, in);
        auto quad = [&](int s, int q) { return _mm_cvtepu16_epi32(q ? _mm_srli_si128(in[s], 8) : in[s]); };
        const __m128i lo = grayIndexQuad(quad(int(c.red), 0), quad(1, 0), quad(int(c.blue), 0), c, max);
        const __m128i hi = grayIndexQuad(quad(int(c.red), 1), quad(1, 1), quad(int(c.blue), 1), c, max);
        const __m128i words = _mm_packus_epi32(lo, hi);
        const __m128i out[3] = {words, words, words};
        storePixelsUshort<Bpp>(p, out);
    }
    return x;
}

inline size_t grayRowUshort(uint16_t* row, size_t width, uint32_t bpp, const GrayCoeffs& c, uint32_t max) {
    return bpp == 3 ? grayRowUshortImpl<3>(row, width, c, max) : grayRowUshortImpl<4>(row, width, c, max);
}

// ---- Byte tables ---------------------------------------------------------

// A 256-entry look-up on every byte of a vector (see ByteLut). The low rows
// see the index as a signed byte: after subtracting 16 per row it turns
// negative (zero result) once past its row, and indices of 128 and above
// saturate at -128 throughout. The high rows do the same with the top bit flipped.
struct Lut128 {
    using V = __m128i;
    V low[8], high[8];
};

// L: Lut128, or Lut256 in the AVX2 body.
template <class L>
inline typename L::V lookup(const L& t, typename L::V x) {
    using V = typename L::V;
    const V step = Vx::splat8(x, 16);
    V y = Vx::xor_(x, Vx::splat8(x, char(0x80)));
    V r = Vx::shuffle8(t.low[0], x), q = Vx::shuffle8(t.high[0], y);
    for (int j = 1; j < 8; ++j) {
        x = Vx::subs8(x, step);
        y = Vx::subs8(y, step);
        r = Vx::xor_(r, Vx::shuffle8(t.low[j], x));
        q = Vx::xor_(q, Vx::shuffle8(t.high[j], y));
    }
    return Vx::or_(r, q);
}

inline Lut128 lut128(const ByteLut& t) {
    Lut128 v;
    for (int j = 0; j < 8; ++j) {
        v.low[j] = mask128(t.low[j]);
        v.high[j] = mask128(t.high[j]);
    }
    return v;
}

// 16 pixels at a time with 16-byte vectors (the AVX2 body's last step too).
inline size_t lutRowByte128(uint8_t* row, size_t x, size_t width, uint32_t bpp, const Lut128& t) {
    if (bpp == 1) {
        for (; x + 16 <= width; x += 16) store128(row + x, lookup(t, load128(row + x)));
        return x;
    }
    if (bpp == 3) {
        for (; x + 16 <= width; x += 16) {
            uint8_t* p = row + 3 * x;
            for (int j = 0; j < 3; ++j) store128(p + 16 * j, lookup(t, load128(p + 16 * j)));
        }
        return x;
    }
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    for (; x + 4 <= width; x += 4) {
        uint8_t* p = row + 4 * x;
        const __m128i v = load128(p);
        store128(p, _mm_blendv_epi8(v, lookup(t, v), colour));
    }
    return x;
}

// First sample of each pixel through the table, written to the first three
// (16 pixels at a time; the AVX2 body's last step too).
inline size_t lutSpreadRowByte128(uint8_t* row, size_t x, size_t width, uint32_t bpp, const Lut128& t) {
    if (bpp == 1) return lutRowByte128(row, x, width, 1, t);
    __m128i planes[3];
    if (bpp == 3) {
        for (; x + 16 <= width; x += 16) {
            uint8_t* p = row + 3 * x;
            loadPixelsByte<3>(p, planes);
            planes[0] = planes[1] = planes[2] = lookup(t, planes[0]);
            storePixelsByte<3>(p, planes);
        }
        return x;
    }
    for (; x + 16 <= width; x += 16) {
        uint8_t* p = row + 4 * x;
        loadPixelsByte<4>(p, planes);
        planes[0] = planes[1] = planes[2] = lookup(t, planes[0]);
        storePixelsByte<4>(p, planes);
    }
    return x;
}

// Sample j of each pixel through table j, 16 pixels at a time.
template <int Bpp>
inline size_t lut3RowByte128Impl(uint8_t* row, size_t x, size_t width, const Lut128* const t[3]) {
    __m128i planes[3];
    for (; x + 16 <= width; x += 16) {
        uint8_t* p = row + Bpp * x;
        loadPixelsByte<Bpp>(p, planes);
        for (int j = 0; j < 3; ++j) planes[j] = lookup(*t[j], planes[j]);
        storePixelsByte<Bpp>(p, planes);
    }
    return x;
}

inline size_t lut3RowByte128(uint8_t* row, size_t x, size_t width, uint32_t bpp, const Lut128* const t[3]) {
    return bpp == 3 ? lut3RowByte128Impl<3>(row, x, width, t) : lut3RowByte128Impl<4>(row, x, width, t);
}

// ---- Vignetting -------------------------------------------------------------

// Three quads of outputs (by colour: red, green, blue) of four pixels, packed
// to bytes or words in the planes of the pixels' sample positions.
struct VignetOut {
    __m128i red, green, blue;
};

template <int Bpp>
inline size_t vignetRowByteImpl(uint8_t* row, size_t width, bool bgr, const double* gains, uint32_t max) {
    const int red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
    size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        uint8_t* p = row + x * Bpp;
        __m128i in[3];
        loadPixelsByte<Bpp>(p, in);
        VignetOut q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = Vx::template vignetQuadT<VignetOut>(samplesQuad8(in[red], k), samplesQuad8(in[1], k), samplesQuad8(in[blue], k),
                                  gains + x + 4 * k, double(max));
        auto bytes = [&](__m128i VignetOut::*c) {
            return _mm_packus_epi16(_mm_packus_epi32(q[0].*c, q[1].*c), _mm_packus_epi32(q[2].*c, q[3].*c));
        };
        __m128i out[3];
        out[red] = bytes(&VignetOut::red);
        out[1] = bytes(&VignetOut::green);
        out[blue] = bytes(&VignetOut::blue);
        storePixelsByte<Bpp>(p, out);
    }
    return x;
}

inline size_t vignetRowByte(uint8_t* row, size_t width, uint32_t bpp, bool bgr, const double* gains, uint32_t max) {
    if (bpp == 1) {
        size_t x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i v = load128(row + x);
            __m128i q[4];
            for (int k = 0; k < 4; ++k) q[k] = Vx::lumaQuad(samplesQuad8(v, k), gains + x + 4 * k, double(max));
            store128(row + x, _mm_packus_epi16(_mm_packus_epi32(q[0], q[1]), _mm_packus_epi32(q[2], q[3])));
        }
        return x;
    }
    return bpp == 3 ? vignetRowByteImpl<3>(row, width, bgr, gains, max) : vignetRowByteImpl<4>(row, width, bgr, gains, max);
}

template <int Bpp>
inline size_t vignetRowUshortImpl(uint16_t* row, size_t width, bool bgr, const double* gains, uint32_t max) {
    const int red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
    size_t x = 0;
    for (; x + 8 <= width; x += 8) {
        uint16_t* p = row + x * Bpp;
        __m128i in[3];
        loadPixelsUshort<Bpp>(p, in);
        auto quad = [&](int s, int k) { return _mm_cvtepu16_epi32(k ? _mm_srli_si128(in[s], 8) : in[s]); };
        const VignetOut lo = Vx::template vignetQuadT<VignetOut>(quad(red, 0), quad(1, 0), quad(blue, 0), gains + x, double(max));
        const VignetOut hi = Vx::template vignetQuadT<VignetOut>(quad(red, 1), quad(1, 1), quad(blue, 1), gains + x + 4, double(max));
        __m128i out[3];
        out[red] = _mm_packus_epi32(lo.red, hi.red);
        out[1] = _mm_packus_epi32(lo.green, hi.green);
        out[blue] = _mm_packus_epi32(lo.blue, hi.blue);
        storePixelsUshort<Bpp>(p, out);
    }
    return x;
}

inline size_t vignetRowUshort(uint16_t* row, size_t width, uint32_t bpp, bool bgr, const double* gains, uint32_t max) {
    if (bpp == 1) {
        size_t x = 0;
        for (; x + 8 <= width; x += 8) {
            const __m128i v = load128(row + x);
            const __m128i lo = Vx::lumaQuad(_mm_cvtepu16_epi32(v), gains + x, double(max));
            const __m128i hi = Vx::lumaQuad(_mm_cvtepu16_epi32(_mm_srli_si128(v, 8)), gains + x + 4, double(max));
            store128(row + x, _mm_packus_epi32(lo, hi));
        }
        return x;
    }
    return bpp == 3 ? vignetRowUshortImpl<3>(row, width, bgr, gains, max)
                    : vignetRowUshortImpl<4>(row, width, bgr, gains, max);
}
