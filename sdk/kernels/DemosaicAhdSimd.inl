// AHD row steps in vectors of 32-bit lanes, written once with GCC vector
// types; VB (16 or 32 bytes), the instruction set, sqrtChunk (the square root
// of one native vector of doubles) and widen8 / widen16 (N raw samples to
// 32-bit lanes, which the compiler would otherwise widen one by one), vf and
// sqrtFloats (single precision), and for 16-bit lanes widen8w, packw,
// sumSquares and packMasks come from the including file. Lane j
// is pixel x + j; raw samples are widened on load, so bytes and words share
// every body but the two that read raw rows.
#pragma GCC diagnostic ignored "-Wpsabi"

constexpr int N = int(VB / 4);
typedef double vd __attribute__((vector_size(VB * 2)));

inline vi splat(int32_t v) { return vi{} + v; }
inline vi ld(const int32_t* p) {
    vi v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void st(int32_t* p, vi v) { __builtin_memcpy(p, &v, sizeof v); }
inline vi ld(const uint8_t* p) { return widen8(p); }
inline vi ld(const uint16_t* p) { return widen16(p); }
inline vi vmin(vi a, vi b) { return a < b ? a : b; }
inline vi vmax(vi a, vi b) { return a > b ? a : b; }
inline vi vabs(vi a) { return a < 0 ? -a : a; }
inline vi clampv(vi v, vi max) { return vmin(vmax(v, splat(0)), max); }
// Quotients truncated toward zero.
inline vi half(vi v) { return (v - (v >> 31)) >> 1; }
inline vi quarter(vi v) { return (v + ((v >> 31) & 3)) >> 2; }
// Lanes whose pixel is a green site.
inline vi greenLanes(int32_t x, int32_t greenOdd) {
    vi lane;
    for (int j = 0; j < N; ++j) lane[j] = j;
    return ((lane + x) & 1) == greenOdd;
}

// 16-bit lanes (NW of them) for the planes of 8-bit frames, whose values
// and differences fit; widen8w (NW bytes to 16-bit lanes) comes from the
// including file.
constexpr int NW = int(VB / 2);
inline vw ld(const int16_t* p) {
    vw v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void st(int16_t* p, vw v) { __builtin_memcpy(p, &v, sizeof v); }
inline vw ldw(const uint8_t* p) { return widen8w(p); }
inline vw splatw(int32_t v) { return vw{} + int16_t(v); }
inline vw vmin(vw a, vw b) { return a < b ? a : b; }
inline vw vmax(vw a, vw b) { return a > b ? a : b; }
inline vw vabs(vw a) { return a < 0 ? -a : a; }
inline vw clampv(vw v, vw max) { return vmin(vmax(v, vw{}), max); }
inline vw half(vw v) { return (v - (v >> 15)) >> 1; }
inline vw quarter(vw v) { return (v + ((v >> 15) & 3)) >> 2; }
inline vw greenLanesW(int32_t x, int32_t greenOdd) {
    vw lane;
    for (int j = 0; j < NW; ++j) lane[j] = int16_t(j);
    return ((lane + int16_t(x & 1)) & 1) == int16_t(greenOdd);
}

template <class T>
int32_t greenBody(const T* const raw[5], int32_t x0, int32_t n, int32_t greenOdd, int32_t max, int32_t* hg,
                  int32_t* vg) {
    const T *r = raw[2], *n1 = raw[1], *s1 = raw[3], *n2 = raw[0], *s2 = raw[4];
    const vi mx = splat(max);
    int32_t x = x0;
    for (; x + N <= x0 + n; x += N) {
        const vi pc = ld(r + x), g = greenLanes(x, greenOdd);
        const vi h =
            (ld(r + x - 1) >> 1) + (ld(r + x + 1) >> 1) + (pc >> 1) - (ld(r + x + 2) >> 2) - (ld(r + x - 2) >> 2);
        const vi v = (ld(n1 + x) >> 1) + (ld(s1 + x) >> 1) + (pc >> 1) - (ld(n2 + x) >> 2) - (ld(s2 + x) >> 2);
        st(hg + x, g ? pc : clampv(h, mx));
        st(vg + x, g ? pc : clampv(v, mx));
    }
    return x - x0;
}

template <class T>
int32_t colourBody(const T* const raw[3], const int32_t* const g[3], int32_t x0, int32_t n, int32_t greenOdd,
                   int32_t max, int32_t* mine, int32_t* other) {
    const T *u = raw[0], *r = raw[1], *d = raw[2];
    const int32_t *gu = g[0], *gc = g[1], *gd = g[2];
    const vi mx = splat(max);
    int32_t x = x0;
    for (; x + N <= x0 + n; x += N) {
        const vi gx = ld(gc + x), isG = greenLanes(x, greenOdd);
        const vi lr = gx + half(ld(r + x - 1) - ld(gc + x - 1)) + half(ld(r + x + 1) - ld(gc + x + 1));
        const vi ud = gx + half(ld(u + x) - ld(gu + x)) + half(ld(d + x) - ld(gd + x));
        const vi diag = gx + quarter(ld(u + x - 1) - ld(gu + x - 1)) + quarter(ld(u + x + 1) - ld(gu + x + 1)) +
                        quarter(ld(d + x - 1) - ld(gd + x - 1)) + quarter(ld(d + x + 1) - ld(gd + x + 1));
        st(mine + x, isG ? clampv(lr, mx) : ld(r + x));
        st(other + x, clampv(isG ? ud : diag, mx));
    }
    return x - x0;
}

// In double precision and in the scalar form's order; truncating first and
// clamping after gives the scalar's clamp-then-truncate result.
int32_t ycbcrBody(const int32_t* r, const int32_t* g, const int32_t* b, int32_t x0, int32_t n, int32_t k,
                  int32_t max, int32_t* y, int32_t* cb, int32_t* cr) {
    const vi mx = splat(max);
    const vd k16 = vd{} + 16 * double(k), k128 = vd{} + 128 * double(k);
    int32_t x = x0;
    for (; x + N <= x0 + n; x += N) {
        const vd R = __builtin_convertvector(ld(r + x), vd), G = __builtin_convertvector(ld(g + x), vd),
                 B = __builtin_convertvector(ld(b + x), vd);
        const vd vy = 0.5041294117647058 * G + 0.2567882352941176 * R + 0.09790588235294118 * B + k16;
        const vd vb = -0.1482235294117647 * R - 0.2909921568627451 * G + 0.4392156862745098 * B + k128;
        const vd vr = 0.4392156862745098 * R - 0.36778823529411764 * G - 0.07142745098039215 * B + k128;
        st(y + x, clampv(__builtin_convertvector(vy, vi), mx));
        st(cb + x, clampv(__builtin_convertvector(vb, vi), mx));
        st(cr + x, clampv(__builtin_convertvector(vr, vi), mx));
    }
    return x - x0;
}

// floor(sqrt(m)) of non-negative lanes, in double precision, or in single
// precision where that floors alike (m <= 2 * kAhdFloatRootMax^2).
template <bool Single>
inline vi rootOf(vi m) {
    if constexpr (Single) {
        return __builtin_convertvector(sqrtFloats(__builtin_convertvector(m, vf)), vi);
    } else {
        vd v = __builtin_convertvector(m, vd);
        double d[N];
        __builtin_memcpy(d, &v, sizeof d);
        for (int i = 0; i < N; i += int(VB / 8)) sqrtChunk(d + i);
        __builtin_memcpy(&v, d, sizeof d);
        return __builtin_convertvector(v, vi);
    }
}

// Squared chroma distances stay below 2^31 for samples up to 32767.
template <bool Single>
int32_t homogeneityRows(const int32_t* const h[3][3], const int32_t* const v[3][3], int32_t x0, int32_t n,
                        int32_t* diff) {
    int32_t x = x0;
    for (; x + N <= x0 + n; x += N) {
        auto at = [x](const int32_t* const I[3][3], int c, int dx, int dy) { return ld(I[c][dy + 1] + x + dx); };
        const vi hy = at(h, 0, 0, 0), hb = at(h, 1, 0, 0), hr = at(h, 2, 0, 0);
        const vi vy = at(v, 0, 0, 0), vb = at(v, 1, 0, 0), vr = at(v, 2, 0, 0);
        auto lumH = [&](int dx, int dy) { return vabs(at(h, 0, dx, dy) - hy); };
        auto lumV = [&](int dx, int dy) { return vabs(at(v, 0, dx, dy) - vy); };
        auto chrH = [&](int dx, int dy) {
            const vi b = at(h, 1, dx, dy) - hb, r = at(h, 2, dx, dy) - hr;
            return b * b + r * r;
        };
        auto chrV = [&](int dx, int dy) {
            const vi b = at(v, 1, dx, dy) - vb, r = at(v, 2, dx, dy) - vr;
            return b * b + r * r;
        };
        const vi lHe = lumH(1, 0), lHw = lumH(-1, 0), lVn = lumV(0, -1), lVs = lumV(0, 1);
        const vi cHe = chrH(1, 0), cHw = chrH(-1, 0), cVn = chrV(0, -1), cVs = chrV(0, 1);
        const vi lt = vmin(vmax(lVn, lVs), vmax(lHe, lHw));
        const vi m = vmin(vmax(cVn, cVs), vmax(cHe, cHw));
        const vi root = rootOf<Single>(m);
        const vi ct = root * root;
        // Comparisons give -1 for a homogeneous neighbour.
        auto same = [&](vi l, vi c) { return (l <= lt) & (c <= ct); };
        const vi hw = same(lHw, cHw), hn = same(lumH(0, -1), chrH(0, -1));
        const vi vs = same(lVs, cVs), ve = same(lumV(1, 0), chrV(1, 0));
        const vi vw = same(lumV(-1, 0), chrV(-1, 0)), vn = same(lVn, cVn);
        st(diff + x, (hw + hn) - (vs + ve + vw + vn));
    }
    return x - x0;
}

int32_t homogeneityBody(const int32_t* const h[3][3], const int32_t* const v[3][3], int32_t x0, int32_t n,
                        int32_t max, int32_t* diff) {
    return max <= zedra::kbody::kAhdFloatRootMax ? homogeneityRows<true>(h, v, x0, n, diff)
                                                 : homogeneityRows<false>(h, v, x0, n, diff);
}

int32_t chooseBody(const int32_t* const diff[3], const int32_t* const hImg[3], const int32_t* const vImg[3],
                   int32_t x0, int32_t n, int32_t* const out[3]) {
    int32_t x = x0;
    for (; x + N <= x0 + n; x += N) {
        vi s = {};
        for (int k = 0; k < 3; ++k) s += ld(diff[k] + x - 1) + ld(diff[k] + x) + ld(diff[k] + x + 1);
        const vi useH = s > 0;
        for (int c = 0; c < 3; ++c) st(out[c] + x, useH ? ld(hImg[c] + x) : ld(vImg[c] + x));
    }
    return x - x0;
}

template <class V>
inline void cs(V& a, V& b) {
    const V lo = vmin(a, b);
    b = vmax(a, b);
    a = lo;
}

// E: the rows' and entries' type, 32- or 16-bit lanes.
template <class E>
int32_t medianPrepBody(const E* const up[3], const E* const cur[3], const E* const down[3], int32_t x0, int32_t n,
                       E* out, int32_t origin) {
    constexpr int32_t B = zedra::kbody::kAhdBlock;
    constexpr int L = int(VB / sizeof(E));
    int32_t x = x0;
    for (; x + L <= x0 + n; x += L) {
        for (int c = 0; c <= 2; c += 2) {
            auto d = [c, x](const E* const row[3], int32_t dx) {
                return ld(row[c] + x + dx) - ld(row[1] + x + dx);
            };
            decltype(d(up, 0)) s[7] = {d(up, -1), d(up, 0), d(up, 1), d(cur, 1), d(down, -1), d(down, 0), d(down, 1)};
            cs(s[0], s[6]); cs(s[2], s[3]); cs(s[4], s[5]);
            cs(s[0], s[2]); cs(s[1], s[4]); cs(s[3], s[6]);
            cs(s[0], s[1]); cs(s[2], s[5]); cs(s[3], s[4]);
            cs(s[1], s[2]); cs(s[4], s[6]);
            cs(s[2], s[3]); cs(s[4], s[5]);
            cs(s[1], s[2]); cs(s[3], s[4]); cs(s[5], s[6]);
            E* p = out + (c ? 3 : 0) * B + x - origin;
            st(p, s[2]);
            st(p + B, s[3]);
            st(p + 2 * B, s[4]);
            auto a = -d(up, 0), b = -d(cur, 1), e = -d(down, 0);
            cs(a, b);
            cs(b, e);
            cs(a, b);
            E* q = out + (c ? 9 : 6) * B + x - origin;
            st(q, a);
            st(q + B, b);
            st(q + 2 * B, e);
        }
    }
    return x - x0;
}

// The chains of kAhdChainRows rows in vector lanes, one or two vectors side
// by side: the blocks are transposed (four rows by four pixels at a time) so
// that each step loads one vector per entry.
constexpr int kChainRows = zedra::kbody::kAhdChainRows;

inline void transpose4(const int32_t* const src[4], int32_t* dst, int32_t dstStep) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[0]));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[1]));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[2]));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[3]));
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi64(ab0, cd0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + dstStep), _mm_unpackhi_epi64(ab0, cd0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * dstStep), _mm_unpacklo_epi64(ab1, cd1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * dstStep), _mm_unpackhi_epi64(ab1, cd1));
}

void medianChainsBody(int32_t* const e[kChainRows], int32_t max, int32_t lr[kChainRows], int32_t lb[kChainRows]) {
    constexpr int32_t B = zedra::kbody::kAhdBlock;
    constexpr int C = kChainRows / N;  // vectors side by side
    static_assert((C == 1 || C == 2) && C * N == kChainRows && kChainRows % 4 == 0);
    alignas(32) int32_t in[13][B][kChainRows];
    alignas(32) int32_t res[3][B][kChainRows];
    for (int i = 0; i < 13; ++i)
        for (int32_t j = 0; j < B; j += 4)
            for (int k = 0; k < kChainRows; k += 4) {
                const int32_t* const src[4] = {e[k] + i * B + j, e[k + 1] + i * B + j, e[k + 2] + i * B + j,
                                               e[k + 3] + i * B + j};
                transpose4(src, &in[i][j][k], kChainRows);
            }
    // The chains' carried differences stay in registers (an array of them
    // would go through memory on every step, in the carried chain).
    vi r0, b0, r1 = {}, b1 = {};
    __builtin_memcpy(&r0, lr, sizeof r0);
    __builtin_memcpy(&b0, lb, sizeof b0);
    if constexpr (C == 2) {
        __builtin_memcpy(&r1, lr + N, sizeof r1);
        __builtin_memcpy(&b1, lb + N, sizeof b1);
    }
    const vi mx = splat(max), zero = {};
    auto clamp = [&](vi v) { return vmin(vmax(v, zero), mx); };
    auto step = [&](int32_t j, int c, vi& r, vi& b) __attribute__((always_inline)) {
        auto at = [j, c, &in](int i) {
            vi v;
            __builtin_memcpy(&v, &in[i][j][c * N], sizeof v);
            return v;
        };
        auto mid = [&](int i, vi v) {
            const vi t0 = at(i), t1 = at(i + 1), t2 = at(i + 2);
            return half(vmax(t0, vmin(v, t1)) + vmax(t1, vmin(v, t2)));
        };
        const vi g0 = at(12);
        const vi nr = clamp(g0 + mid(0, r)), nb = clamp(g0 + mid(3, b));
        const vi ng = clamp(half((nr + nb) + (mid(6, -r) + mid(9, -b))));  // nr, nb last: a shorter chain
        __builtin_memcpy(&res[0][j][c * N], &nr, sizeof nr);
        __builtin_memcpy(&res[1][j][c * N], &ng, sizeof ng);
        __builtin_memcpy(&res[2][j][c * N], &nb, sizeof nb);
        r = nr - ng;
        b = nb - ng;
    };
    for (int32_t j = 0; j < B; ++j) {
        step(j, 0, r0, b0);
        if constexpr (C == 2) step(j, 1, r1, b1);
    }
    __builtin_memcpy(lr, &r0, sizeof r0);
    __builtin_memcpy(lb, &b0, sizeof b0);
    if constexpr (C == 2) {
        __builtin_memcpy(lr + N, &r1, sizeof r1);
        __builtin_memcpy(lb + N, &b1, sizeof b1);
    }
    // Back to one row per block: four pixels of four lanes at a time.
    for (int ch = 0; ch < 3; ++ch)
        for (int32_t j = 0; j < B; j += 4)
            for (int k = 0; k < kChainRows; k += 4) {
                const int32_t* const src[4] = {&res[ch][j][k], &res[ch][j + 1][k], &res[ch][j + 2][k],
                                               &res[ch][j + 3][k]};
                alignas(16) int32_t t[4][4];
                transpose4(src, &t[0][0], 4);
                for (int q = 0; q < 4; ++q) __builtin_memcpy(e[k + q] + (13 + ch) * B + j, t[q], 16);
            }
}

// The chains of 8-bit frames: entries in 16 bits, the eight rows in the
// lanes of one 16-byte vector (at every instruction-set level), the blocks
// transposed eight rows by eight pixels at a time.
typedef int16_t vh __attribute__((vector_size(16)));

inline vh hmin(vh a, vh b) { return a < b ? a : b; }
inline vh hmax(vh a, vh b) { return a > b ? a : b; }
inline vh hhalf(vh v) { return (v - (v >> 15)) >> 1; }

// dst[q][p] = src[p][q] for eight rows of eight 16-bit values.
inline void transpose8(const int16_t* const src[8], int16_t* const dst[8]) {
    __m128i r[8];
    for (int k = 0; k < 8; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k]));
    __m128i t[8], u[8];
    for (int k = 0; k < 4; ++k) {
        t[2 * k] = _mm_unpacklo_epi16(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm_unpackhi_epi16(r[2 * k], r[2 * k + 1]);
    }
    // u[0..3]: columns 0-1, 2-3, 4-5, 6-7 of rows 0-3; u[4..7] of rows 4-7.
    for (int h = 0; h < 2; ++h) {
        u[4 * h] = _mm_unpacklo_epi32(t[4 * h], t[4 * h + 2]);
        u[4 * h + 1] = _mm_unpackhi_epi32(t[4 * h], t[4 * h + 2]);
        u[4 * h + 2] = _mm_unpacklo_epi32(t[4 * h + 1], t[4 * h + 3]);
        u[4 * h + 3] = _mm_unpackhi_epi32(t[4 * h + 1], t[4 * h + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[2 * k]), _mm_unpacklo_epi64(u[k], u[k + 4]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[2 * k + 1]), _mm_unpackhi_epi64(u[k], u[k + 4]));
    }
}

void medianChainsNarrowBody(int16_t* const e[kChainRows], int32_t max, int16_t lr[kChainRows],
                            int16_t lb[kChainRows]) {
    constexpr int32_t B = zedra::kbody::kAhdBlock;
    static_assert(kChainRows == 8);
    alignas(16) int16_t in[13][B][kChainRows];
    alignas(16) int16_t res[3][B][kChainRows];
    for (int i = 0; i < 13; ++i)
        for (int32_t j = 0; j < B; j += 8) {
            const int16_t* src[8];
            int16_t* dst[8];
            for (int k = 0; k < 8; ++k) src[k] = e[k] + i * B + j, dst[k] = in[i][j + k];
            transpose8(src, dst);
        }
    vh r, b;
    __builtin_memcpy(&r, lr, sizeof r);
    __builtin_memcpy(&b, lb, sizeof b);
    const vh mx = vh{} + int16_t(max), zero = {};
    auto clamp = [&](vh v) { return hmin(hmax(v, zero), mx); };
    for (int32_t j = 0; j < B; ++j) {
        auto at = [j, &in](int i) {
            vh v;
            __builtin_memcpy(&v, in[i][j], sizeof v);
            return v;
        };
        auto mid = [&](int i, vh v) {
            const vh t0 = at(i), t1 = at(i + 1), t2 = at(i + 2);
            return hhalf(hmax(t0, hmin(v, t1)) + hmax(t1, hmin(v, t2)));
        };
        const vh g0 = at(12);
        const vh nr = clamp(g0 + mid(0, r)), nb = clamp(g0 + mid(3, b));
        const vh ng = clamp(hhalf((nr + nb) + (mid(6, -r) + mid(9, -b))));  // nr, nb last: a shorter chain
        __builtin_memcpy(res[0][j], &nr, sizeof nr);
        __builtin_memcpy(res[1][j], &ng, sizeof ng);
        __builtin_memcpy(res[2][j], &nb, sizeof nb);
        r = nr - ng;
        b = nb - ng;
    }
    __builtin_memcpy(lr, &r, sizeof r);
    __builtin_memcpy(lb, &b, sizeof b);
    for (int ch = 0; ch < 3; ++ch)
        for (int32_t j = 0; j < B; j += 8) {
            const int16_t* src[8];
            int16_t* dst[8];
            for (int k = 0; k < 8; ++k) src[k] = res[ch][j + k], dst[k] = e[k] + (13 + ch) * B + j;
            transpose8(src, dst);
        }
}

// ---- The steps before the median on 16-bit planes (8-bit frames).

int32_t greenNarrowBody(const uint8_t* const raw[5], int32_t x0, int32_t n, int32_t greenOdd, int32_t max,
                        int16_t* hg, int16_t* vg) {
    const uint8_t *r = raw[2], *n1 = raw[1], *s1 = raw[3], *n2 = raw[0], *s2 = raw[4];
    const vw mx = splatw(max);
    int32_t x = x0;
    for (; x + NW <= x0 + n; x += NW) {
        const vw pc = ldw(r + x), g = greenLanesW(x, greenOdd);
        const vw h = (ldw(r + x - 1) >> 1) + (ldw(r + x + 1) >> 1) + (pc >> 1) - (ldw(r + x + 2) >> 2) -
                     (ldw(r + x - 2) >> 2);
        const vw v = (ldw(n1 + x) >> 1) + (ldw(s1 + x) >> 1) + (pc >> 1) - (ldw(n2 + x) >> 2) - (ldw(s2 + x) >> 2);
        st(hg + x, g ? pc : clampv(h, mx));
        st(vg + x, g ? pc : clampv(v, mx));
    }
    return x - x0;
}

int32_t colourNarrowBody(const uint8_t* const raw[3], const int16_t* const g[3], int32_t x0, int32_t n,
                         int32_t greenOdd, int32_t max, int16_t* mine, int16_t* other) {
    const uint8_t *u = raw[0], *r = raw[1], *d = raw[2];
    const int16_t *gu = g[0], *gc = g[1], *gd = g[2];
    const vw mx = splatw(max);
    int32_t x = x0;
    for (; x + NW <= x0 + n; x += NW) {
        const vw gx = ld(gc + x), isG = greenLanesW(x, greenOdd);
        const vw lr = gx + half(ldw(r + x - 1) - ld(gc + x - 1)) + half(ldw(r + x + 1) - ld(gc + x + 1));
        const vw ud = gx + half(ldw(u + x) - ld(gu + x)) + half(ldw(d + x) - ld(gd + x));
        const vw diag = gx + quarter(ldw(u + x - 1) - ld(gu + x - 1)) + quarter(ldw(u + x + 1) - ld(gu + x + 1)) +
                        quarter(ldw(d + x - 1) - ld(gd + x - 1)) + quarter(ldw(d + x + 1) - ld(gd + x + 1));
        st(mine + x, isG ? clampv(lr, mx) : ldw(r + x));
        st(other + x, clampv(isG ? ud : diag, mx));
    }
    return x - x0;
}

// NW pixels a step, two halves of N in double precision as the 32-bit body
// computes them; the truncated values (-1 .. 300) fit 16 bits, so the clamp
// follows the narrowing (packw).
int32_t ycbcrNarrowBody(const int16_t* r, const int16_t* g, const int16_t* b, int32_t x0, int32_t n, int32_t k,
                        int32_t max, int16_t* y, int16_t* cb, int16_t* cr) {
    const vw mx = splatw(max);
    const vd k16 = vd{} + 16 * double(k), k128 = vd{} + 128 * double(k);
    auto wide = [](const int16_t* p) { return widen16(reinterpret_cast<const uint16_t*>(p)); };
    int32_t x = x0;
    for (; x + NW <= x0 + n; x += NW) {
        vi c[2][3];
        for (int h = 0; h < 2; ++h) {
            const int32_t i = x + h * N;
            const vd R = __builtin_convertvector(wide(r + i), vd), G = __builtin_convertvector(wide(g + i), vd),
                     B = __builtin_convertvector(wide(b + i), vd);
            const vd vy = 0.5041294117647058 * G + 0.2567882352941176 * R + 0.09790588235294118 * B + k16;
            const vd vb = -0.1482235294117647 * R - 0.2909921568627451 * G + 0.4392156862745098 * B + k128;
            const vd vr = 0.4392156862745098 * R - 0.36778823529411764 * G - 0.07142745098039215 * B + k128;
            c[h][0] = __builtin_convertvector(vy, vi);
            c[h][1] = __builtin_convertvector(vb, vi);
            c[h][2] = __builtin_convertvector(vr, vi);
        }
        st(y + x, clampv(packw(c[0][0], c[1][0]), mx));
        st(cb + x, clampv(packw(c[0][1], c[1][1]), mx));
        st(cr + x, clampv(packw(c[0][2], c[1][2]), mx));
    }
    return x - x0;
}

// Luminance in 16-bit lanes; the squared chroma distances (up to 2 * 255^2)
// in 32-bit halves by multiply-adds of interleaved Cb and Cr differences
// (sumSquares), whose comparisons packMasks returns to lane order.
int32_t homogeneityNarrowBody(const int16_t* const h[3][3], const int16_t* const v[3][3], int32_t x0, int32_t n,
                              int16_t* diff) {
    struct Dist {
        vi lo, hi;
    };
    int32_t x = x0;
    for (; x + NW <= x0 + n; x += NW) {
        auto at = [x](const int16_t* const I[3][3], int c, int dx, int dy) { return ld(I[c][dy + 1] + x + dx); };
        const vw hy = at(h, 0, 0, 0), hb = at(h, 1, 0, 0), hr = at(h, 2, 0, 0);
        const vw vy = at(v, 0, 0, 0), vb = at(v, 1, 0, 0), vr = at(v, 2, 0, 0);
        auto lumH = [&](int dx, int dy) { return vabs(at(h, 0, dx, dy) - hy); };
        auto lumV = [&](int dx, int dy) { return vabs(at(v, 0, dx, dy) - vy); };
        auto chrH = [&](int dx, int dy) {
            Dist d;
            sumSquares(at(h, 1, dx, dy) - hb, at(h, 2, dx, dy) - hr, d.lo, d.hi);
            return d;
        };
        auto chrV = [&](int dx, int dy) {
            Dist d;
            sumSquares(at(v, 1, dx, dy) - vb, at(v, 2, dx, dy) - vr, d.lo, d.hi);
            return d;
        };
        const vw lHe = lumH(1, 0), lHw = lumH(-1, 0), lVn = lumV(0, -1), lVs = lumV(0, 1);
        const Dist cHe = chrH(1, 0), cHw = chrH(-1, 0), cVn = chrV(0, -1), cVs = chrV(0, 1);
        const vw lt = vmin(vmax(lVn, lVs), vmax(lHe, lHw));
        const vi mlo = vmin(vmax(cVn.lo, cVs.lo), vmax(cHe.lo, cHw.lo));
        const vi mhi = vmin(vmax(cVn.hi, cVs.hi), vmax(cHe.hi, cHw.hi));
        const vi rlo = rootOf<true>(mlo), rhi = rootOf<true>(mhi);
        const Dist ct = {rlo * rlo, rhi * rhi};
        // Comparisons give -1 for a homogeneous neighbour.
        auto same = [&](vw l, const Dist& c) { return (l <= lt) & packMasks(c.lo <= ct.lo, c.hi <= ct.hi); };
        const vw hw = same(lHw, cHw), hn = same(lumH(0, -1), chrH(0, -1));
        const vw vs = same(lVs, cVs), ve = same(lumV(1, 0), chrV(1, 0));
        const vw vw_ = same(lumV(-1, 0), chrV(-1, 0)), vn = same(lVn, cVn);
        st(diff + x, (hw + hn) - (vs + ve + vw_ + vn));
    }
    return x - x0;
}

int32_t chooseNarrowBody(const int16_t* const diff[3], const int16_t* const hImg[3], const int16_t* const vImg[3],
                         int32_t x0, int32_t n, int16_t* const out[3]) {
    int32_t x = x0;
    for (; x + NW <= x0 + n; x += NW) {
        vw s = {};
        for (int k = 0; k < 3; ++k) s += ld(diff[k] + x - 1) + ld(diff[k] + x) + ld(diff[k] + x + 1);
        const vw useH = s > 0;
        for (int c = 0; c < 3; ++c) st(out[c] + x, useH ? ld(hImg[c] + x) : ld(vImg[c] + x));
    }
    return x - x0;
}

// Byte i of a run of 16 pixels' 48 bytes is channel i % 3 of pixel i / 3: each
// 16-byte third takes its bytes from the three channels' vectors by shuffles
// (index 0x80 gives 0).
struct InterleaveMasks {
    alignas(16) uint8_t m[3][3][16];  // [output third][channel][byte]
    constexpr InterleaveMasks() : m{} {
        for (int o = 0; o < 3; ++o)
            for (int ch = 0; ch < 3; ++ch)
                for (int t = 0; t < 16; ++t) {
                    const int i = 16 * o + t;
                    m[o][ch][t] = uint8_t(i % 3 == ch ? i / 3 : 0x80);
                }
    }
};
constexpr InterleaveMasks kInterleave;

int32_t interleave3Body(const int16_t* a, const int16_t* b, const int16_t* c, int32_t n, uint8_t* out) {
    auto bytes = [](const int16_t* p) {
        return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
    };
    auto mask = [](int o, int ch) { return _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.m[o][ch])); };
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v[3] = {bytes(a + i), bytes(b + i), bytes(c + i)};
        for (int o = 0; o < 3; ++o) {
            const __m128i t = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], mask(o, 0)), _mm_shuffle_epi8(v[1], mask(o, 1))),
                                           _mm_shuffle_epi8(v[2], mask(o, 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 16 * o), t);
        }
    }
    return i;
}

const zedra::kbody::AhdBodies kAhdBodies = {greenBody<uint8_t>,
                                             greenBody<uint16_t>,
                                             colourBody<uint8_t>,
                                             colourBody<uint16_t>,
                                             ycbcrBody,
                                             homogeneityBody,
                                             chooseBody,
                                             medianPrepBody<int32_t>,
                                             medianChainsBody,
                                             medianPrepBody<int16_t>,
                                             medianChainsNarrowBody,
                                             greenNarrowBody,
                                             colourNarrowBody,
                                             ycbcrNarrowBody,
                                             homogeneityNarrowBody,
                                             chooseNarrowBody,
                                             interleave3Body};
