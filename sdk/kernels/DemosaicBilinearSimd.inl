// Vector form of the bilinear interior rows (see DemosaicBilinearRow.inl for
// the rules). The including file defines the traits struct Vx (vector type,
// element-wise operations, halves as 128-bit parts) and a target pragma, and
// includes PixelInterleave.inl; the 128-bit interleaving needs SSSE3 and SSE4.1.
// Averages are floors computed without widening, from the rounding-up
// average avg(a, b) = (a + b + 1) >> 1:
//   (a + b) >> 1     = avg(a, b) - ((a ^ b) & 1)
//   (a+b+c+d) >> 2   = avg(h1, h2) - ((h1 ^ h2) & ~((a ^ b) & (c ^ d)) & 1), h1, h2 the pair floors:
//   the sum is 2 h1 + 2 h2 + r1 + r2 (r = the pairs' low bits), so the floor
//   of its quarter rounds the mean of h1 and h2 up exactly when r1 = r2 = 1.

inline void storeu128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i loadu128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Keeps the fourth sample of each pixel as it was.
inline __m128i keepFourth(void* p, __m128i v, __m128i keepMask) {
    return _mm_or_si128(v, _mm_and_si128(loadu128(p), keepMask));
}

// 16 pixels of 8-bit channels.
inline void storePixelsByte(uint8_t* o, uint32_t bpp, __m128i c0, __m128i c1, __m128i c2) {
    if (bpp == 3) {
        const __m128i planes[3] = {c0, c1, c2};
        __m128i chunks[3];
        interleave3(planes, chunks, 0);
        for (int j = 0; j < 3; ++j) storeu128(o + 16 * j, chunks[j]);
        return;
    }
    const __m128i zero = _mm_setzero_si128(), keep = _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i lo01 = _mm_unpacklo_epi8(c0, c1), lo2 = _mm_unpacklo_epi8(c2, zero);
    const __m128i hi01 = _mm_unpackhi_epi8(c0, c1), hi2 = _mm_unpackhi_epi8(c2, zero);
    const __m128i p[4] = {_mm_unpacklo_epi16(lo01, lo2), _mm_unpackhi_epi16(lo01, lo2),
                          _mm_unpacklo_epi16(hi01, hi2), _mm_unpackhi_epi16(hi01, hi2)};
    for (int i = 0; i < 4; ++i) storeu128(o + 16 * i, keepFourth(o + 16 * i, p[i], keep));
}

// 8 pixels of 16-bit channels.
inline void storePixelsUshort(uint16_t* o, uint32_t bpp, __m128i c0, __m128i c1, __m128i c2) {
    if (bpp == 3) {
        const __m128i planes[3] = {c0, c1, c2};
        __m128i chunks[3];
        interleave3(planes, chunks, 1);
        for (int j = 0; j < 3; ++j) storeu128(o + 8 * j, chunks[j]);
        return;
    }
    const __m128i zero = _mm_setzero_si128(), keep = _mm_set1_epi64x(int64_t(0xFFFF000000000000ull));
    const __m128i lo01 = _mm_unpacklo_epi16(c0, c1), lo2 = _mm_unpacklo_epi16(c2, zero);
    const __m128i hi01 = _mm_unpackhi_epi16(c0, c1), hi2 = _mm_unpackhi_epi16(c2, zero);
    const __m128i p[4] = {_mm_unpacklo_epi32(lo01, lo2), _mm_unpackhi_epi32(lo01, lo2),
                          _mm_unpacklo_epi32(hi01, hi2), _mm_unpackhi_epi32(hi01, hi2)};
    for (int i = 0; i < 4; ++i) storeu128(o + 8 * i, keepFourth(o + 8 * i, p[i], keep));
}

// T = uint8_t or uint16_t; Vx::avg<T>, Vx::sub<T> work per element of that width.
template <class T>
inline typename Vx::V floorMean(typename Vx::V a, typename Vx::V b, typename Vx::V one) {
    return Vx::template sub<T>(Vx::template avg<T>(a, b), Vx::andv(Vx::xorv(a, b), one));
}

template <class T>
inline typename Vx::V floorMean4(typename Vx::V a, typename Vx::V b, typename Vx::V c, typename Vx::V d,
                                 typename Vx::V one) {
    const auto ab = Vx::xorv(a, b), cd = Vx::xorv(c, d);
    const auto h1 = Vx::template sub<T>(Vx::template avg<T>(a, b), Vx::andv(ab, one));
    const auto h2 = Vx::template sub<T>(Vx::template avg<T>(c, d), Vx::andv(cd, one));
    const auto down = Vx::andnot(Vx::andv(ab, cd), Vx::andv(Vx::xorv(h1, h2), one));
    return Vx::template sub<T>(Vx::template avg<T>(h1, h2), down);
}

// Bpp samples a pixel; XFirst: X goes to output channel 0 (else Y does).
template <class T, uint32_t Bpp, bool XFirst>
inline uint32_t bilinearRowVector(const T* up, const T* row, const T* dn, uint32_t x0, uint32_t x1, T* out,
                                  uint32_t greenParity) {
    using V = typename Vx::V;
    constexpr uint32_t lanes = sizeof(V) / sizeof(T);
    const V one = Vx::template set1<T>(1);
    // All ones in the lanes of green sites (lane parity = x parity, x0 even).
    const V gm = sizeof(T) == 1 ? Vx::set1_16(greenParity ? 0xFF00 : 0x00FF)
                                : Vx::set1_32(greenParity ? 0xFFFF0000u : 0x0000FFFFu);
    uint32_t x = x0;
    for (; x + lanes <= x1; x += lanes) {
        const V c = Vx::load(row + x), l = Vx::load(row + x - 1), r = Vx::load(row + x + 1);
        const V u = Vx::load(up + x), ul = Vx::load(up + x - 1), ur = Vx::load(up + x + 1);
        const V d = Vx::load(dn + x), dl = Vx::load(dn + x - 1), dr = Vx::load(dn + x + 1);
        const V g = Vx::blend(floorMean4<T>(u, d, l, r, one), floorMean<T>(c, ul, one), gm);
        const V cx = Vx::blend(c, floorMean<T>(l, r, one), gm);
        const V cy = Vx::blend(floorMean4<T>(ul, ur, dl, dr, one), floorMean<T>(u, d, one), gm);
        const V c0 = XFirst ? cx : cy, c2 = XFirst ? cy : cx;
        for (uint32_t h = 0; h < Vx::halves; ++h) {
            T* o = out + size_t(x + h * (16 / sizeof(T))) * Bpp;
            if constexpr (sizeof(T) == 1)
                storePixelsByte(o, Bpp, Vx::half(c0, h), Vx::half(g, h), Vx::half(c2, h));
            else
                storePixelsUshort(o, Bpp, Vx::half(c0, h), Vx::half(g, h), Vx::half(c2, h));
        }
    }
    return x;
}

template <class T>
inline bool bilinearRowSimd(const T* up, const T* row, const T* dn, uint32_t x0, uint32_t x1, T* out, uint32_t bpp,
                            uint32_t greenParity, bool xIsChannel0) {
    uint32_t x;
    if (bpp == 3)
        x = xIsChannel0 ? bilinearRowVector<T, 3, true>(up, row, dn, x0, x1, out, greenParity)
                        : bilinearRowVector<T, 3, false>(up, row, dn, x0, x1, out, greenParity);
    else if (bpp == 4)
        x = xIsChannel0 ? bilinearRowVector<T, 4, true>(up, row, dn, x0, x1, out, greenParity)
                        : bilinearRowVector<T, 4, false>(up, row, dn, x0, x1, out, greenParity);
    else
        return false;
    bilinearRowScalar(up, row, dn, x, x1, out, bpp, greenParity, xIsChannel0);
    return true;
}

// Two interior rows at once (rows y and y + 1 read raw rows y - 1 .. y + 2):
// the shared loads and the horizontal means of the two middle rows are done
// once. The second row's green sites and X colour are the first row's others.
template <class T, uint32_t Bpp, bool XFirst>
inline uint32_t bilinearRowPairVector(const T* r0, const T* r1, const T* r2, const T* r3, uint32_t x0, uint32_t x1,
                                      T* outA, T* outB, uint32_t greenParityA) {
    using V = typename Vx::V;
    constexpr uint32_t lanes = sizeof(V) / sizeof(T);
    const V one = Vx::template set1<T>(1);
    const V gmA = sizeof(T) == 1 ? Vx::set1_16(greenParityA ? 0xFF00 : 0x00FF)
                                 : Vx::set1_32(greenParityA ? 0xFFFF0000u : 0x0000FFFFu);
    const V gmB = sizeof(T) == 1 ? Vx::set1_16(greenParityA ? 0x00FF : 0xFF00)
                                 : Vx::set1_32(greenParityA ? 0x0000FFFFu : 0xFFFF0000u);
    // Floor mean of a pair from its rounding-up average and its XOR.
    auto mean = [&](V a, V b, V ab) { return Vx::template sub<T>(Vx::template avg<T>(a, b), Vx::andv(ab, one)); };
    // Floor mean of four from the two pair floors and the pairs' XORs.
    auto mean4 = [&](V h1, V h2, V ab, V cd) {
        return Vx::template sub<T>(Vx::template avg<T>(h1, h2),
                                   Vx::andnot(Vx::andv(ab, cd), Vx::andv(Vx::xorv(h1, h2), one)));
    };
    auto store = [](T* o, V c0, V g, V c2) {
        for (uint32_t h = 0; h < Vx::halves; ++h) {
            if constexpr (sizeof(T) == 1)
                storePixelsByte(o + h * 16 * Bpp, Bpp, Vx::half(c0, h), Vx::half(g, h), Vx::half(c2, h));
            else
                storePixelsUshort(o + h * 8 * Bpp, Bpp, Vx::half(c0, h), Vx::half(g, h), Vx::half(c2, h));
        }
    };
    uint32_t x = x0;
    for (; x + lanes <= x1; x += lanes) {
        const V c0 = Vx::load(r0 + x), c1 = Vx::load(r1 + x), c2 = Vx::load(r2 + x), c3 = Vx::load(r3 + x);
        const V l0 = Vx::load(r0 + x - 1), l1 = Vx::load(r1 + x - 1), l2 = Vx::load(r2 + x - 1), l3 = Vx::load(r3 + x - 1);
        const V hx0 = Vx::xorv(l0, Vx::load(r0 + x + 1)), hx1 = Vx::xorv(l1, Vx::load(r1 + x + 1));
        const V hx2 = Vx::xorv(l2, Vx::load(r2 + x + 1)), hx3 = Vx::xorv(l3, Vx::load(r3 + x + 1));
        const V hm0 = mean(l0, Vx::load(r0 + x + 1), hx0), hm1 = mean(l1, Vx::load(r1 + x + 1), hx1);
        const V hm2 = mean(l2, Vx::load(r2 + x + 1), hx2), hm3 = mean(l3, Vx::load(r3 + x + 1), hx3);
        {
            // Row y: up r0, row r1, down r2.
            const V vx = Vx::xorv(c0, c2), vm = mean(c0, c2, vx);
            const V g = Vx::blend(mean4(vm, hm1, vx, hx1), mean(c1, l0, Vx::xorv(c1, l0)), gmA);
            const V cx = Vx::blend(c1, hm1, gmA);
            const V cy = Vx::blend(mean4(hm0, hm2, hx0, hx2), vm, gmA);
            store(outA + size_t(x) * Bpp, XFirst ? cx : cy, g, XFirst ? cy : cx);
        }
        {
            // Row y + 1: up r1, row r2, down r3; its X colour is row y's Y colour.
            const V vx = Vx::xorv(c1, c3), vm = mean(c1, c3, vx);
            const V g = Vx::blend(mean4(vm, hm2, vx, hx2), mean(c2, l1, Vx::xorv(c2, l1)), gmB);
            const V cx = Vx::blend(c2, hm2, gmB);
            const V cy = Vx::blend(mean4(hm1, hm3, hx1, hx3), vm, gmB);
            store(outB + size_t(x) * Bpp, XFirst ? cy : cx, g, XFirst ? cx : cy);
        }
    }
    return x;
}

template <class T>
inline bool bilinearRowPairSimd(const T* r0, const T* r1, const T* r2, const T* r3, uint32_t x0, uint32_t x1,
                                T* outA, T* outB, uint32_t bpp, uint32_t greenParityA, bool xIsChannel0A) {
    uint32_t x;
    if (bpp == 3)
        x = xIsChannel0A ? bilinearRowPairVector<T, 3, true>(r0, r1, r2, r3, x0, x1, outA, outB, greenParityA)
                         : bilinearRowPairVector<T, 3, false>(r0, r1, r2, r3, x0, x1, outA, outB, greenParityA);
    else if (bpp == 4)
        x = xIsChannel0A ? bilinearRowPairVector<T, 4, true>(r0, r1, r2, r3, x0, x1, outA, outB, greenParityA)
                         : bilinearRowPairVector<T, 4, false>(r0, r1, r2, r3, x0, x1, outA, outB, greenParityA);
    else
        return false;
    bilinearRowScalar(r0, r1, r2, x, x1, outA, bpp, greenParityA, xIsChannel0A);
    bilinearRowScalar(r1, r2, r3, x, x1, outB, bpp, 1 - greenParityA, !xIsChannel0A);
    return true;
}
