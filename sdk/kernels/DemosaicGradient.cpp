// Directional-gradient demosaic (kind 2): a green plane taken along the
// direction of least change, then red and blue by green-guided interpolation.
// The red/blue steps read only the first pass's greens and the sites' own raw
// samples, so each output row is finished at once from the greens of its row
// and the two beside it, kept in a ring of three rows per strip of columns:
// a range of rows reads nothing but raw rows and writes only its own rows.
#include <cstdlib>

#include "sdk/kernels/DemosaicBilinear.h"
#include "sdk/kernels/DemosaicFrame.h"
#include "sdk/kernels/DemosaicGradientBodies.h"
#include "sdk/kernels/DemosaicKinds.h"

namespace zedra {

namespace {

using demosaic::clampTo;
using demosaic::Frame;

// Colour of the wanted channel at the centre from two opposite neighbours:
// along the green slope when the centre green lies strictly between theirs,
// else as the mean plus half the centre's green excess.
// Both forms are computed and one is picked, since which applies is as good
// as random on real images. The slope divides in double precision: the
// product (below 2^32) is exact and the truncated quotient equals the integer
// one (an inexact quotient's fraction is at least 1 / 65535, far above its
// rounding), at a fraction of the cost of an integer division.
inline int64_t guided(int64_t g, int64_t g1, int64_t g2, int64_t x1, int64_t x2) {
    const bool between = (g1 < g && g < g2) || (g2 < g && g < g1);
    const int64_t den = g2 != g1 ? g2 - g1 : 1;
    const int64_t slope = x1 + int64_t(double((g - g1) * (x2 - x1)) / double(den));
    const int64_t mean = (2 * g - g1 - g2) / 4 + ((x1 + x2) >> 1);
    return between ? slope : mean;
}

#define R(dx, dy) int32_t(rows[(dy) + 2][x + (dx)])

// First pass at an interior red or blue site: the estimate of the calmest of
// north, east, west, south (ties to the earlier), clamped.
template <class T>
inline int32_t calmestGreen(const T* const rows[5], int32_t x, int32_t max) {
    const int32_t pc = R(0, 0), n = R(0, -1), s = R(0, 1), wt = R(-1, 0), e = R(1, 0);
    const int32_t vert = std::abs(s - n), horz = std::abs(e - wt);
    int32_t best = 2 * std::abs(R(0, -2) - pc) + vert, est = 3 * n + pc + s - R(0, -2);
    const int32_t east = horz + 2 * std::abs(pc - R(2, 0)), west = horz + 2 * std::abs(pc - R(-2, 0));
    const int32_t south = 2 * std::abs(pc - R(0, 2)) + vert;
    if (east < best) best = east, est = 3 * e + pc + wt - R(2, 0);
    if (west < best) best = west, est = 3 * wt + pc + e - R(-2, 0);
    if (south < best) est = 3 * s + pc + n - R(0, 2);
    return clampTo<int32_t>(est / 4, max);
}

// The green the border fill gives a red or blue site of the ring around the
// interior: the mean of its four green neighbours, capped.
template <class T>
inline int32_t borderGreen(const T* const rows[5], int32_t x, int32_t max) {
    const int32_t m = (R(0, -1) + R(0, 1) + R(-1, 0) + R(1, 0)) >> 2;
    return m > max ? max : m;
}

// Finished pixel of an interior site: at a green site the horizontal and the
// vertical neighbours' colours; at a red or blue site the opposite colour
// along the calmer diagonal (ties to NE-SW). G(dx, dy) reads the greens.
template <class T>
inline void pixel(const T* const rows[5], int32_t x, const kbody::GradientRow& row, T* o) {
#define G(dx, dy) int64_t(row.greens[(dy) + 1][x + (dx) - row.xBase])
    const int64_t p = R(0, 0), g = G(0, 0);
    int64_t cx, cy;
    if (uint32_t(x & 1) == row.greenParity) {
        cx = clampTo<int64_t>(guided(g, G(-1, 0), G(1, 0), R(-1, 0), R(1, 0)), row.max);
        cy = clampTo<int64_t>(guided(g, G(0, -1), G(0, 1), R(0, -1), R(0, 1)), row.max);
    } else {
        const int64_t nwse = std::abs(p - R(2, 2)) + std::abs(R(-2, -2) - p) + std::abs(R(-1, -1) - R(1, 1)) +
                             std::abs(G(1, 1) - g) + std::abs(G(-1, -1) - g);
        const int64_t nesw = std::abs(p - R(-2, 2)) + std::abs(R(2, -2) - p) + std::abs(R(-1, 1) - R(1, -1)) +
                             std::abs(G(1, -1) - g) + std::abs(G(-1, 1) - g);
        cx = p;
        cy = clampTo<int64_t>(nwse < nesw ? guided(g, G(-1, -1), G(1, 1), R(-1, -1), R(1, 1))
                                          : guided(g, G(1, -1), G(-1, 1), R(1, -1), R(-1, 1)),
                              row.max);
    }
#undef G
    o[1] = T(g);
    o[row.chX] = T(cx);
    o[row.chY] = T(cy);
}

#undef R

template <class T>
struct Bodies {
    using Greens = int32_t (*)(const T* const*, int32_t, int32_t, uint32_t, int32_t, int32_t*);
    using Pixels = int32_t (*)(const T* const*, int32_t, int32_t, const kbody::GradientRow&, T*, uint32_t);
    Greens greens = nullptr;
    Pixels pixels = nullptr;
};
Bodies<uint8_t> bodies(const uint8_t*) {
    switch (simdLevel()) {
    case SimdLevel::Avx2: return {kbody::gradientGreensByteAvx2, kbody::gradientPixelsByteAvx2};
    case SimdLevel::Sse41: return {kbody::gradientGreensByteSse, kbody::gradientPixelsByteSse};
    default: return {};
    }
}
Bodies<uint16_t> bodies(const uint16_t*) {
    switch (simdLevel()) {
    case SimdLevel::Avx2: return {kbody::gradientGreensUshortAvx2, kbody::gradientPixelsUshortAvx2};
    case SimdLevel::Sse41: return {kbody::gradientGreensUshortSse, kbody::gradientPixelsUshortSse};
    default: return {};
    }
}

// Columns per strip: three rows of greens stay on the stack and in the cache.
constexpr int32_t kStrip = 1024;

// Interior rows [y0, y1) (within 2 .. H - 3), strip by strip.
template <class T>
void interiorRows(const Frame<T>& f, int32_t y0, int32_t y1, bool simd) {
    const int32_t W = f.w, H = f.h, max = int32_t(f.max);
    const Bodies<T> body = simd ? bodies(f.raw) : Bodies<T>{};
    int32_t ring[3][kStrip + 2];
    for (int32_t xa = 2; xa <= W - 3; xa += kStrip) {
        const int32_t xb = xa + kStrip < W - 2 ? xa + kStrip : W - 2;  // pixels [xa, xb), greens [xa - 1, xb]
        // Greens of raw row y over the strip and its margin, into ring slot y % 3.
        auto greens = [&](int32_t y) {
            const T* const rows[5] = {f.rawRow(y - 1), f.rawRow(y - 1), f.rawRow(y), f.rawRow(y + 1),
                                      f.rawRow(y + 1)};  // rows 1 and H - 2 read no further
            int32_t* g = ring[y % 3];
            const int32_t off = xa - 1;  // g[x - off] is column x
            const uint32_t greenParity = f.colour(0, y) == 1 ? 0 : 1;
            const bool inner = y >= 2 && y <= H - 3;
            int32_t x = xa - 1;
            if (inner) {
                const T* const full[5] = {f.rawRow(y - 2), rows[1], rows[2], rows[3], f.rawRow(y + 2)};
                // The border column left of the interior, then the interior columns.
                for (; x < 2; ++x) g[x - off] = uint32_t(x & 1) == greenParity ? full[2][x] : borderGreen(full, x, max);
                const int32_t end = xb < W - 2 ? xb + 1 : W - 2;
                if (body.greens) x += body.greens(full, x, end - x, greenParity, max, g + (x - off));
                for (; x < end; ++x)
                    g[x - off] = uint32_t(x & 1) == greenParity ? full[2][x] : calmestGreen(full, x, max);
            }
            for (; x <= xb; ++x) g[x - off] = uint32_t(x & 1) == greenParity ? rows[2][x] : borderGreen(rows, x, max);
        };
        greens(y0 - 1);
        greens(y0);
        for (int32_t y = y0; y < y1; ++y) {
            greens(y + 1);
            const T* const rows[5] = {f.rawRow(y - 2), f.rawRow(y - 1), f.rawRow(y), f.rawRow(y + 1), f.rawRow(y + 2)};
            const uint32_t even = f.colour(0, y), odd = f.colour(1, y);
            const uint32_t chX = even == 1 ? odd : even;
            const kbody::GradientRow row{{ring[(y - 1) % 3], ring[y % 3], ring[(y + 1) % 3]},
                                         xa - 1,
                                         even == 1 ? 0u : 1u,
                                         chX,
                                         2 - chX,
                                         max};
            T* out = f.outRow(y);
            int32_t x = xa;
            if (body.pixels) x += body.pixels(rows, x, xb - x, row, out, f.bpp);
            for (; x < xb; ++x) pixel(rows, x, row, out + ptrdiff_t(x) * f.bpp);
        }
    }
}

// Raw rows [y0, y1): their border pixels, then their interior pixels.
template <class T>
void gradient(uint32_t pattern, const uint8_t* table, int32_t W, int32_t H, const T* raw, T* out, uint8_t bits,
              uint8_t bpp, bool up, bool simd, int32_t y0, int32_t y1) {
    const auto [a, b] = demosaic::borderThenInterior(pattern, table, raw, out, W, H, bits, bpp, up, y0, y1);
    if (a >= b) return;
    const Frame<T> f(pattern, table, W, H, raw, out, bits, bpp, up);
    interiorRows(f, a, b, simd);
}

} // namespace

void DemosaicGradientBgrByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                             const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                             bool upsideDown, bool simd) {
    gradient(pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, simd, 0, height);
}
void DemosaicGradientRgbByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                             const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                             bool upsideDown, bool simd) {
    gradient(pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, simd, 0, height);
}
void DemosaicGradientBgrUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                               const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                               bool upsideDown, bool simd) {
    gradient(pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, simd, 0, height);
}
void DemosaicGradientRgbUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                               const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                               bool upsideDown, bool simd) {
    gradient(pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, simd, 0, height);
}

void DemosaicGradientRowsByte(const BilinearFrame<uint8_t>& f, int32_t y0, int32_t y1) {
    gradient(f.pattern, f.colorTable, f.width, f.height, f.raw, f.out, f.bitDepth, f.bytesPerPixel, f.upsideDown,
             f.simd, y0, y1);
}
void DemosaicGradientRowsUshort(const BilinearFrame<uint16_t>& f, int32_t y0, int32_t y1) {
    gradient(f.pattern, f.colorTable, f.width, f.height, f.raw, f.out, f.bitDepth, f.bytesPerPixel, f.upsideDown,
             f.simd, y0, y1);
}

} // namespace zedra
