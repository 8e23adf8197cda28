// VNG demosaic (kind 1): at every interior site, eight directional gradients
// of the raw samples; the directions whose gradient stays within
// min + max / 2 are averaged as colour differences to the site's own sample.
// Each site reads only raw samples, so red/blue and green sites go in one
// sweep (the result equals a red/blue pass followed by a green pass), and a
// range of rows can be done apart from the others.
#include <cstdlib>

#include "sdk/kernels/DemosaicFrame.h"
#include "sdk/kernels/DemosaicKinds.h"
#include "sdk/kernels/DemosaicVngBodies.h"

namespace zedra {

namespace {

using demosaic::clampTo;
using demosaic::Frame;

// Eight directions (N, E, W, S, NE, SE, NW, SW) of one site: gradient and
// three estimates (the two missing colours, then the site's own colour).
struct Directions {
    int32_t g[8];
    int32_t est[8][3];
};

// Own sample plus the mean difference of the selected directions; the own
// channel keeps the raw sample unclamped.
template <class T>
inline void finish(const Directions& d, int32_t r0, int32_t max, T* o, uint32_t chA, uint32_t chB, uint32_t own) {
    int32_t gmin = d.g[0], gmax = d.g[0];
    for (int i = 1; i < 8; ++i) {
        gmin = d.g[i] < gmin ? d.g[i] : gmin;
        gmax = d.g[i] > gmax ? d.g[i] : gmax;
    }
    const int32_t t = gmin + gmax / 2;
    int32_t sa = 0, sb = 0, so = 0, n = 0;
    for (int i = 0; i < 8; ++i) {
        if (d.g[i] > t) continue;
        sa += d.est[i][0];
        sb += d.est[i][1];
        so += d.est[i][2];
        ++n;
    }
    o[chA] = T(clampTo(r0 + (sa - so) / n, max));
    o[chB] = T(clampTo(r0 + (sb - so) / n, max));
    o[own] = T(r0);
}

#define R(dx, dy) int32_t(rows[(dy) + 2][x + (dx)])

inline int32_t ad(int32_t a, int32_t b) { return std::abs(a - b); }
inline int32_t half(int32_t a, int32_t b) { return std::abs(a - b) >> 1; }

// Red or blue site: estimates are green, the opposite colour, the own colour.
template <class T>
inline void redBlueSite(const T* const rows[5], int32_t x, Directions& d) {
    const int32_t r0 = R(0, 0);
    d.g[0] = ad(R(0, -1), R(0, 1)) + ad(R(0, -2), r0) + half(R(-1, -1), R(-1, 1)) + half(R(-1, -2), R(-1, 0)) +
             half(R(1, -1), R(1, 1)) + half(R(1, -2), R(1, 0));
    d.g[1] = ad(R(-1, 0), R(1, 0)) + ad(R(2, 0), r0) + half(R(-1, -1), R(1, -1)) + half(R(-1, 1), R(1, 1)) +
             half(R(2, -1), R(0, -1)) + half(R(2, 1), R(0, 1));
    d.g[2] = ad(R(-1, 0), R(1, 0)) + ad(R(-2, 0), r0) + half(R(-1, -1), R(1, -1)) + half(R(-1, 1), R(1, 1)) +
             half(R(-2, -1), R(0, -1)) + half(R(-2, 1), R(0, 1));
    d.g[3] = ad(R(0, -1), R(0, 1)) + ad(R(0, 2), r0) + half(R(-1, -1), R(-1, 1)) + half(R(-1, 2), R(-1, 0)) +
             half(R(1, -1), R(1, 1)) + half(R(1, 2), R(1, 0));
    d.g[4] = ad(R(-1, 1), R(1, -1)) + ad(R(2, -2), r0) + half(R(-1, 0), R(0, -1)) + half(R(1, -2), R(0, -1)) +
             half(R(1, 0), R(0, 1)) + half(R(1, 0), R(2, -1));
    d.g[5] = ad(R(-1, -1), R(1, 1)) + ad(R(2, 2), r0) + half(R(-1, 0), R(0, 1)) + half(R(1, 2), R(0, 1)) +
             half(R(1, 0), R(0, -1)) + half(R(1, 0), R(2, 1));
    d.g[6] = ad(R(-1, -1), R(1, 1)) + ad(R(-2, -2), r0) + half(R(-1, -2), R(0, -1)) + half(R(-1, 0), R(0, 1)) +
             half(R(-1, 0), R(-2, -1)) + half(R(1, 0), R(0, -1));
    d.g[7] = ad(R(-1, 1), R(1, -1)) + ad(R(-2, 2), r0) + half(R(-1, 2), R(0, 1)) + half(R(-1, 0), R(0, -1)) +
             half(R(-1, 0), R(-2, 1)) + half(R(1, 0), R(0, 1));
    const int32_t e[8][3] = {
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
        for (int k = 0; k < 3; ++k) d.est[i][k] = e[i][k];
}

// Green site: estimates are the colour of the west/east neighbours (h), that
// of the north/south neighbours (v), and green.
template <class T>
inline void greenSite(const T* const rows[5], int32_t x, Directions& d) {
    const int32_t r0 = R(0, 0);
    d.g[0] = ad(R(0, -1), R(0, 1)) + ad(R(0, -2), r0) + half(R(-1, -1), R(-1, 1)) + half(R(1, -1), R(1, 1)) +
             half(R(-1, -2), R(-1, 0)) + half(R(1, -2), R(1, 0));
    d.g[1] = ad(R(2, 0), r0) + ad(R(-1, 0), R(1, 0)) + half(R(2, -1), R(0, -1)) + half(R(2, 1), R(0, 1)) +
             half(R(-1, -1), R(1, -1)) + half(R(-1, 1), R(1, 1));
    d.g[2] = ad(R(-2, 0), r0) + ad(R(-1, 0), R(1, 0)) + half(R(-2, -1), R(0, -1)) + half(R(-2, 1), R(0, 1)) +
             half(R(-1, -1), R(1, -1)) + half(R(-1, 1), R(1, 1));
    d.g[3] = ad(R(0, -1), R(0, 1)) + ad(R(0, 2), r0) + half(R(-1, -1), R(-1, 1)) + half(R(1, -1), R(1, 1)) +
             half(R(-1, 2), R(-1, 0)) + half(R(1, 2), R(1, 0));
    d.g[4] = ad(R(2, -1), R(0, 1)) + ad(R(-1, 1), R(1, -1)) + ad(R(2, -2), r0) + ad(R(-1, 0), R(1, -2));
    d.g[5] = ad(R(2, 1), R(0, -1)) + ad(R(-1, -1), R(1, 1)) + ad(R(2, 2), r0) + ad(R(-1, 0), R(1, 2));
    d.g[6] = ad(R(-2, -1), R(0, 1)) + ad(R(-1, -1), R(1, 1)) + ad(R(-2, -2), r0) + ad(R(-1, -2), R(1, 0));
    d.g[7] = ad(R(-2, 1), R(0, -1)) + ad(R(-1, 1), R(1, -1)) + ad(R(-2, 2), r0) + ad(R(-1, 2), R(1, 0));
    const int32_t e[8][3] = {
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
        for (int k = 0; k < 3; ++k) d.est[i][k] = e[i][k];
}

#undef R

using SitesBody8 = int32_t (*)(const uint8_t* const*, int32_t, int32_t, bool, uint8_t*, uint32_t, uint32_t, uint32_t,
                               uint32_t, int32_t);
using SitesBody16 = int32_t (*)(const uint16_t* const*, int32_t, int32_t, bool, uint16_t*, uint32_t, uint32_t,
                                uint32_t, uint32_t, int32_t);
template <class F>
F widest(F sse, F avx2) {
    switch (simdLevel()) {
    case SimdLevel::Avx2: return avx2;
    case SimdLevel::Sse41: return sse;
    default: return nullptr;
    }
}
SitesBody8 sitesBody(const uint8_t*) { return widest(kbody::vngSitesByteSse, kbody::vngSitesByteAvx2); }
SitesBody16 sitesBody(const uint16_t*) { return widest(kbody::vngSitesUshortSse, kbody::vngSitesUshortAvx2); }
using PairsBody8 = int32_t (*)(const uint8_t* const*, int32_t, int32_t, const kbody::VngKinds&, uint8_t*, int32_t);
using PairsBody16 = int32_t (*)(const uint16_t* const*, int32_t, int32_t, const kbody::VngKinds&, uint16_t*, int32_t);
PairsBody8 pairsBody(const uint8_t*) { return widest(kbody::vngPairsByteSse, kbody::vngPairsByteAvx2); }
PairsBody16 pairsBody(const uint16_t*) { return widest(kbody::vngPairsUshortSse, kbody::vngPairsUshortAvx2); }

// Raw rows [y0, y1): their border pixels, then their interior pixels.
template <class T>
void vng(uint32_t pattern, const uint8_t* table, int32_t W, int32_t H, const T* raw, T* out, uint8_t bits,
         uint8_t bpp, bool up, bool simd, int32_t y0, int32_t y1) {
    const auto [a, b] = demosaic::borderThenInterior(pattern, table, raw, out, W, H, bits, bpp, up, y0, y1);
    if (a >= b) return;
    const Frame<T> f(pattern, table, W, H, raw, out, bits, bpp, up);
    const int32_t max = int32_t(f.max);
    const auto sites = simd ? sitesBody(raw) : nullptr;
    const auto pairs = simd && bpp == 3 ? pairsBody(raw) : nullptr;
    Directions d;
    for (int32_t y = a; y < b; ++y) {
        const T* const rows[5] = {f.rawRow(y - 2), f.rawRow(y - 1), f.rawRow(y), f.rawRow(y + 1), f.rawRow(y + 2)};
        T* o = f.px(0, y);
        // The row's two kinds of site, at even and at odd columns: whether green,
        // and the channels of the two missing colours and of the own sample.
        kbody::VngKinds k;
        for (int j = 0; j < 2; ++j) {
            const uint32_t c = f.colour(j, y), west = f.colour(j + 1, y);
            k.green[j] = c == 1;
            k.a[j] = c == 1 ? west : 1;
            k.b[j] = c == 1 ? 2 - west : 2 - c;
            k.own[j] = c;
        }
        // Whole pixels first (both kinds at once), then each kind in runs; the
        // bodies read one sample past x + 2, so they stop short of W - 3.
        int32_t next = 2;
        if (pairs) next += 2 * pairs(rows, 2, (W - 5) / 2, k, o, max);
        for (int32_t start = next; start <= next + 1; ++start) {
            const int j = start & 1;
            int32_t x = start;
            if (sites && W - 4 >= start)
                x += 2 * sites(rows, start, (W - 4 - start) / 2 + 1, k.green[j], o, bpp, k.a[j], k.b[j], k.own[j], max);
            for (; x <= W - 3; x += 2) {
                if (k.green[j]) greenSite(rows, x, d);
                else redBlueSite(rows, x, d);
                finish(d, rows[2][x], max, o + ptrdiff_t(x) * bpp, k.a[j], k.b[j], k.own[j]);
            }
        }
    }
}

} // namespace

void DemosaicVngBgrByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height, const uint8_t* raw,
                        uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown, bool simd) {
    vng(pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, simd, 0, height);
}
void DemosaicVngRgbByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height, const uint8_t* raw,
                        uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown, bool simd) {
    vng(pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, simd, 0, height);
}
void DemosaicVngBgrUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                          const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                          bool upsideDown, bool simd) {
    vng(pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, simd, 0, height);
}
void DemosaicVngRgbUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                          const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                          bool upsideDown, bool simd) {
    vng(pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, simd, 0, height);
}

void DemosaicVngRowsByte(const BilinearFrame<uint8_t>& f, int32_t y0, int32_t y1) {
    vng(f.pattern, f.colorTable, f.width, f.height, f.raw, f.out, f.bitDepth, f.bytesPerPixel, f.upsideDown, f.simd,
        y0, y1);
}
void DemosaicVngRowsUshort(const BilinearFrame<uint16_t>& f, int32_t y0, int32_t y1) {
    vng(f.pattern, f.colorTable, f.width, f.height, f.raw, f.out, f.bitDepth, f.bytesPerPixel, f.upsideDown, f.simd,
        y0, y1);
}

} // namespace zedra
