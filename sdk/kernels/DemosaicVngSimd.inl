// VNG sites in vectors, written once with GCC vector types; VB (16 or 32
// bytes) and the instruction set come from the including file. Lanes are the
// sites x0, x0 + 2, ...: a sample R(dx, dy) of every lane is one unaligned
// load at x0 + dx of its row, read as lanes twice the sample width and masked
// to the low sample (the even one). Bytes use 16-bit lanes, words 32-bit.
// The mean colour difference divides exactly without a division instruction
// (see divTrunc); words divide in single precision: |d| < 2^20 and n <= 8 keep
// the truncated float quotient equal to the integer one.
#pragma GCC diagnostic ignored "-Wpsabi"

struct VngSiteKind {
    bool green;
    uint32_t a, b, own;  // channels of the two missing colours and of the own sample
};

template <class T> struct VngLane;
template <> struct VngLane<uint8_t> { using L = int16_t; static constexpr L mask = 0xFF; };
template <> struct VngLane<uint16_t> { using L = int32_t; static constexpr L mask = L(0xFFFF); };

template <class T>
struct VngVec {
    using L = typename VngLane<T>::L;
    static constexpr int N = VB / sizeof(L);
    typedef L V __attribute__((vector_size(VB)));
    typedef float F __attribute__((vector_size(N * 4)));

    static V splat(L x) { return V{} + x; }
    static V at(const T* p) {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v & VngLane<T>::mask;
    }
    static V ad(V a, V b) {
        const V d = a - b;  // samples are far below the lane's range
        return d < 0 ? -d : d;
    }
    static V half(V a, V b) { return ad(a, b) >> 1; }
    static V min(V a, V b) { return a < b ? a : b; }
    static V max(V a, V b) { return a > b ? a : b; }
    // Truncated d / n for n in 1..8. Words: in single precision. Bytes
    // (|d| <= 8 * 255): floor(|d| * m / 2^15) with m = ceil(2^15 / n) is exact,
    // since its error |d| (m - 2^15 / n) / 2^15 stays below 1/16 while a
    // quotient that is not whole lies at least 1/n below the next integer;
    // m is looked up by n with a byte shuffle and the product's high half is
    // taken of 2|d|, then the sign is put back.
    static V divTrunc(V d, V n) {
        if constexpr (sizeof(L) == 4) {
            return __builtin_convertvector(__builtin_convertvector(d, F) / __builtin_convertvector(n, F), V);
        } else {
            alignas(32) static constexpr uint16_t recip[16] = {32768, 16384, 10923, 8192, 6554, 5462, 4682, 4096,
                                                               32768, 16384, 10923, 8192, 6554, 5462, 4682, 4096};
            const V pick = n * L(0x0202) - L(0x0102);  // bytes 2 (n - 1) and 2 (n - 1) + 1 of the table
            const V twice = (d < 0 ? -d : d) << 1;
            if constexpr (VB == 16) {
                const __m128i m = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(recip)), (__m128i)pick);
                return (V)_mm_sign_epi16(_mm_mulhi_epu16((__m128i)twice, m), (__m128i)d);
            } else {
                const __m256i m =
                    _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(recip)), (__m256i)pick);
                return (V)_mm256_sign_epi16(_mm256_mulhi_epu16((__m256i)twice, m), (__m256i)d);
            }
        }
    }
};

// The two missing colours (clamped) and the own sample of the N sites of one
// kind at x, x + 2, ...
// Inlined, so that a caller doing both kinds of site shares their loads and
// differences (the sites one column apart read many of the same samples).
template <class T, bool green>
__attribute__((always_inline)) inline void vngCompute(const T* const rows[5], int32_t x, typename VngVec<T>::V top,
                       typename VngVec<T>::V& va, typename VngVec<T>::V& vb, typename VngVec<T>::V& r0Out) {
    using W = VngVec<T>;
    using V = typename W::V;
    const V zero = W::splat(0);
#define R(dx, dy) W::at(rows[(dy) + 2] + x + (dx))
    const V r0 = R(0, 0);
    V g[8], e[8][3];
    if constexpr (!green) {
        g[0] = W::ad(R(0, -1), R(0, 1)) + W::ad(R(0, -2), r0) + W::half(R(-1, -1), R(-1, 1)) +
               W::half(R(-1, -2), R(-1, 0)) + W::half(R(1, -1), R(1, 1)) + W::half(R(1, -2), R(1, 0));
        g[1] = W::ad(R(-1, 0), R(1, 0)) + W::ad(R(2, 0), r0) + W::half(R(-1, -1), R(1, -1)) +
               W::half(R(-1, 1), R(1, 1)) + W::half(R(2, -1), R(0, -1)) + W::half(R(2, 1), R(0, 1));
        g[2] = W::ad(R(-1, 0), R(1, 0)) + W::ad(R(-2, 0), r0) + W::half(R(-1, -1), R(1, -1)) +
               W::half(R(-1, 1), R(1, 1)) + W::half(R(-2, -1), R(0, -1)) + W::half(R(-2, 1), R(0, 1));
        g[3] = W::ad(R(0, -1), R(0, 1)) + W::ad(R(0, 2), r0) + W::half(R(-1, -1), R(-1, 1)) +
               W::half(R(-1, 2), R(-1, 0)) + W::half(R(1, -1), R(1, 1)) + W::half(R(1, 2), R(1, 0));
        g[4] = W::ad(R(-1, 1), R(1, -1)) + W::ad(R(2, -2), r0) + W::half(R(-1, 0), R(0, -1)) +
               W::half(R(1, -2), R(0, -1)) + W::half(R(1, 0), R(0, 1)) + W::half(R(1, 0), R(2, -1));
        g[5] = W::ad(R(-1, -1), R(1, 1)) + W::ad(R(2, 2), r0) + W::half(R(-1, 0), R(0, 1)) +
               W::half(R(1, 2), R(0, 1)) + W::half(R(1, 0), R(0, -1)) + W::half(R(1, 0), R(2, 1));
        g[6] = W::ad(R(-1, -1), R(1, 1)) + W::ad(R(-2, -2), r0) + W::half(R(-1, -2), R(0, -1)) +
               W::half(R(-1, 0), R(0, 1)) + W::half(R(-1, 0), R(-2, -1)) + W::half(R(1, 0), R(0, -1));
        g[7] = W::ad(R(-1, 1), R(1, -1)) + W::ad(R(-2, 2), r0) + W::half(R(-1, 2), R(0, 1)) +
               W::half(R(-1, 0), R(0, -1)) + W::half(R(-1, 0), R(-2, 1)) + W::half(R(1, 0), R(0, 1));
        const V E[8][3] = {
            {R(0, -1), (R(-1, -1) + R(1, -1)) >> 1, (R(0, -2) + r0) >> 1},
            {R(1, 0), (R(1, -1) + R(1, 1)) >> 1, (R(2, 0) + r0) >> 1},
            {R(-1, 0), (R(-1, -1) + R(-1, 1)) >> 1, (R(-2, 0) + r0) >> 1},
            {R(0, 1), (R(-1, 1) + R(1, 1)) >> 1, (R(0, 2) + r0) >> 1},
            {(R(1, -2) + R(1, 0) + R(2, -1) + R(0, -1)) >> 2, R(1, -1), (R(2, -2) + r0) >> 1},
            {(R(1, 2) + R(1, 0) + R(2, 1) + R(0, 1)) >> 2, R(1, 1), (R(2, 2) + r0) >> 1},
            {(R(-1, -2) + R(-1, 0) + R(-2, -1) + R(0, -1)) >> 2, R(-1, -1), (R(-2, -2) + r0) >> 1},
            {(R(-1, 2) + R(-1, 0) + R(-2, 1) + R(0, 1)) >> 2, R(-1, 1), (R(-2, 2) + r0) >> 1},
        };
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 3; ++k) e[i][k] = E[i][k];
    } else {
        g[0] = W::ad(R(0, -1), R(0, 1)) + W::ad(R(0, -2), r0) + W::half(R(-1, -1), R(-1, 1)) +
               W::half(R(1, -1), R(1, 1)) + W::half(R(-1, -2), R(-1, 0)) + W::half(R(1, -2), R(1, 0));
        g[1] = W::ad(R(2, 0), r0) + W::ad(R(-1, 0), R(1, 0)) + W::half(R(2, -1), R(0, -1)) +
               W::half(R(2, 1), R(0, 1)) + W::half(R(-1, -1), R(1, -1)) + W::half(R(-1, 1), R(1, 1));
        g[2] = W::ad(R(-2, 0), r0) + W::ad(R(-1, 0), R(1, 0)) + W::half(R(-2, -1), R(0, -1)) +
               W::half(R(-2, 1), R(0, 1)) + W::half(R(-1, -1), R(1, -1)) + W::half(R(-1, 1), R(1, 1));
        g[3] = W::ad(R(0, -1), R(0, 1)) + W::ad(R(0, 2), r0) + W::half(R(-1, -1), R(-1, 1)) +
               W::half(R(1, -1), R(1, 1)) + W::half(R(-1, 2), R(-1, 0)) + W::half(R(1, 2), R(1, 0));
        g[4] = W::ad(R(2, -1), R(0, 1)) + W::ad(R(-1, 1), R(1, -1)) + W::ad(R(2, -2), r0) + W::ad(R(-1, 0), R(1, -2));
        g[5] = W::ad(R(2, 1), R(0, -1)) + W::ad(R(-1, -1), R(1, 1)) + W::ad(R(2, 2), r0) + W::ad(R(-1, 0), R(1, 2));
        g[6] = W::ad(R(-2, -1), R(0, 1)) + W::ad(R(-1, -1), R(1, 1)) + W::ad(R(-2, -2), r0) +
               W::ad(R(-1, -2), R(1, 0));
        g[7] = W::ad(R(-2, 1), R(0, -1)) + W::ad(R(-1, 1), R(1, -1)) + W::ad(R(-2, 2), r0) + W::ad(R(-1, 2), R(1, 0));
        const V E[8][3] = {
            {(R(-1, -2) + R(-1, 0) + R(1, -2) + R(1, 0)) >> 2, R(0, -1), (R(0, -2) + r0) >> 1},
            {R(1, 0), (R(2, -1) + R(2, 1) + R(0, -1) + R(0, 1)) >> 2, (R(2, 0) + r0) >> 1},
            {R(-1, 0), (R(-2, -1) + R(-2, 1) + R(0, -1) + R(0, 1)) >> 2, (R(-2, 0) + r0) >> 1},
            {(R(-1, 2) + R(-1, 0) + R(1, 2) + R(1, 0)) >> 2, R(0, 1), (R(0, 2) + r0) >> 1},
            {(R(1, -2) + R(1, 0)) >> 1, (R(2, -1) + R(0, -1)) >> 1, R(1, -1)},
            {(R(1, 2) + R(1, 0)) >> 1, (R(2, 1) + R(0, 1)) >> 1, R(1, 1)},
            {(R(-1, -2) + R(-1, 0)) >> 1, (R(-2, -1) + R(0, -1)) >> 1, R(-1, -1)},
            {(R(-1, 2) + R(-1, 0)) >> 1, (R(-2, 1) + R(0, 1)) >> 1, R(-1, 1)},
        };
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 3; ++k) e[i][k] = E[i][k];
    }
#undef R
    V gmin = g[0], gmax = g[0];
    for (int i = 1; i < 8; ++i) {
        gmin = W::min(gmin, g[i]);
        gmax = W::max(gmax, g[i]);
    }
    const V t = gmin + (gmax >> 1);
    V sa = zero, sb = zero, so = zero, n = zero;
    for (int i = 0; i < 8; ++i) {
        const V m = (V)(g[i] <= t);
        sa += e[i][0] & m;
        sb += e[i][1] & m;
        so += e[i][2] & m;
        n -= m;
    }
    va = W::min(W::max(r0 + W::divTrunc(sa - so, n), zero), top);
    vb = W::min(W::max(r0 + W::divTrunc(sb - so, n), zero), top);
    r0Out = r0;
}

template <class T>
int32_t vngSites(const T* const rows[5], int32_t x0, int32_t count, bool green, T* out, uint32_t bpp, uint32_t ca,
                 uint32_t cb, uint32_t own, int32_t maxValue) {
    using W = VngVec<T>;
    using V = typename W::V;
    using L = typename W::L;
    constexpr int N = W::N;
    const V top = W::splat(L(maxValue));
    int32_t done = 0;
    for (; done + N <= count; done += N) {
        const int32_t x = x0 + 2 * done;
        V va, vb, r0;
        if (green) vngCompute<T, true>(rows, x, top, va, vb, r0);
        else vngCompute<T, false>(rows, x, top, va, vb, r0);
        T* o = out + ptrdiff_t(x) * bpp;
        for (int i = 0; i < N; ++i, o += 2 * bpp) {
            o[ca] = T(va[i]);
            o[cb] = T(vb[i]);
            o[own] = T(r0[i]);
        }
    }
    return done;
}

// N lanes of sites packed to N samples in the low part of a 16-byte vector.
template <class T>
inline __m128i packLanes(typename VngVec<T>::V v) {
    __m128i h[2];
    if constexpr (VB == 16) {
        __builtin_memcpy(&h[0], &v, 16);
        h[1] = h[0];
    } else {
        __builtin_memcpy(h, &v, 32);
    }
    return sizeof(T) == 1 ? _mm_packus_epi16(h[0], h[1]) : _mm_packus_epi32(h[0], h[1]);
}

// Pixels x, x + 1, ... of 3 samples from the sites at even (e) and odd (o)
// offsets from x: each channel's two site vectors are zipped into one plane,
// then the three planes interleaved into pixels.
template <class T>
int32_t vngPairs3(const T* const rows[5], int32_t x0, int32_t pairs, const VngSiteKind kinds[2], T* out,
                  int32_t maxValue) {
    using W = VngVec<T>;
    using V = typename W::V;
    using L = typename W::L;
    constexpr int N = W::N, chunks = VB / 16;
    constexpr int words = sizeof(T) == 2;
    const V top = W::splat(L(maxValue));
    int32_t done = 0;
    for (; done + N <= pairs; done += N) {
        const int32_t x = x0 + 2 * done;
        V ch[2][3], v[2][3];
        if (kinds[0].green) {
            vngCompute<T, true>(rows, x, top, v[0][0], v[0][1], v[0][2]);
            vngCompute<T, false>(rows, x + 1, top, v[1][0], v[1][1], v[1][2]);
        } else {
            vngCompute<T, false>(rows, x, top, v[0][0], v[0][1], v[0][2]);
            vngCompute<T, true>(rows, x + 1, top, v[1][0], v[1][1], v[1][2]);
        }
        for (int k = 0; k < 2; ++k) {
            ch[k][kinds[k].a] = v[k][0];
            ch[k][kinds[k].b] = v[k][1];
            ch[k][kinds[k].own] = v[k][2];
        }
        __m128i planes[2][3];
        for (int c = 0; c < 3; ++c) {
            const __m128i e = packLanes<T>(ch[0][c]), o = packLanes<T>(ch[1][c]);
            planes[0][c] = words ? _mm_unpacklo_epi16(e, o) : _mm_unpacklo_epi8(e, o);
            planes[1][c] = words ? _mm_unpackhi_epi16(e, o) : _mm_unpackhi_epi8(e, o);
        }
        auto* dst = reinterpret_cast<__m128i*>(out + ptrdiff_t(x) * 3);
        for (int h = 0; h < chunks; ++h) {
            __m128i px[3];
            interleave3(planes[h], px, words);
            for (int j = 0; j < 3; ++j) _mm_storeu_si128(dst + 3 * h + j, px[j]);
        }
    }
    return done;
}
