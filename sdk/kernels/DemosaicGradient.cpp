// Directional-gradient demosaic (kind 2): a green plane taken along the
// direction of least change, then red and blue by green-guided interpolation.
// Three passes over the interior after the border fill; the later passes read
// back the output frame, so no plane of its own is needed.
#include <cstdlib>

#include "sdk/kernels/DemosaicBilinear.h"
#include "sdk/kernels/DemosaicFrame.h"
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

template <class T>
void gradient(uint32_t pattern, const uint8_t* table, int32_t W, int32_t H, const T* raw, T* out, uint8_t bits,
              uint8_t bpp, bool up) {
    const Frame<T> f(pattern, table, W, H, raw, out, bits, bpp, up);
    demosaic::border(pattern, table, raw, out, W, H, bits, bpp, up);
    if (W < 5 || H < 5) return;
    const int64_t max = f.max;
    const ptrdiff_t rs = f.rowStep, b = bpp;

    // Pass 1: green everywhere; red and blue sites keep their own sample.
    for (int32_t y = 2; y <= H - 3; ++y) {
        const T* r = f.rawRow(y);
        const ptrdiff_t w = W;
        for (int32_t x = 2; x <= W - 3; ++x) {
            T* o = f.px(x, y);
            const uint32_t c = f.colour(x, y);
            const int32_t pc = r[x];
            if (c == 1) {
                o[1] = T(pc);
                continue;
            }
            const int32_t n = r[x - w], s = r[x + w], wt = r[x - 1], e = r[x + 1];
            const int32_t nn = r[x - 2 * w], ss = r[x + 2 * w], ww = r[x - 2], ee = r[x + 2];
            const int32_t vert = std::abs(s - n), horz = std::abs(e - wt);
            int32_t best = 2 * std::abs(nn - pc) + vert, est = 3 * n + pc + s - nn;
            const int32_t east = horz + 2 * std::abs(pc - ee), west = horz + 2 * std::abs(pc - ww);
            const int32_t south = 2 * std::abs(pc - ss) + vert;
            if (east < best) best = east, est = 3 * e + pc + wt - ee;
            if (west < best) best = west, est = 3 * wt + pc + e - ww;
            if (south < best) est = 3 * s + pc + n - ss;
            o[1] = T(clampTo<int64_t>(est / 4, max));
            o[c] = T(pc);
        }
    }
    // Pass 2: at green sites, the colours of the horizontal and vertical neighbours.
    for (int32_t y = 2; y <= H - 3; ++y) {
        const uint32_t cx = f.colour(0, y) == 1 ? f.colour(1, y) : f.colour(0, y);  // the row's red or blue
        const uint32_t cy = 2 - cx;
        for (int32_t x = 2; x <= W - 3; ++x) {
            if (f.colour(x, y) != 1) continue;
            T* o = f.px(x, y);
            const int64_t g = o[1];
            const T *l = o - b, *rt = o + b, *u = o - rs, *d = o + rs;
            o[cx] = T(clampTo<int64_t>(guided(g, l[1], rt[1], l[cx], rt[cx]), max));
            o[cy] = T(clampTo<int64_t>(guided(g, u[1], d[1], u[cy], d[cy]), max));
        }
    }
    // Pass 3: at red and blue sites, the opposite colour along the calmer diagonal.
    for (int32_t y = 2; y <= H - 3; ++y) {
        for (int32_t x = 2; x <= W - 3; ++x) {
            const uint32_t c = f.colour(x, y);
            if (c == 1) continue;
            const uint32_t oc = 2 - c;
            T* o = f.px(x, y);
            const T *nw = o - rs - b, *ne = o - rs + b, *sw = o + rs - b, *se = o + rs + b;
            const T *nw2 = o - 2 * rs - 2 * b, *ne2 = o - 2 * rs + 2 * b, *sw2 = o + 2 * rs - 2 * b,
                    *se2 = o + 2 * rs + 2 * b;
            const int32_t g = o[1], yc = o[c];
            const int32_t nwse = std::abs(yc - se2[c]) + std::abs(nw2[c] - yc) + std::abs(nw[oc] - se[oc]) +
                                 std::abs(se[1] - g) + std::abs(nw[1] - g);
            const int32_t nesw = std::abs(yc - sw2[c]) + std::abs(ne2[c] - yc) + std::abs(sw[oc] - ne[oc]) +
                                 std::abs(ne[1] - g) + std::abs(sw[1] - g);
            const int64_t v = nwse < nesw ? guided(g, nw[1], se[1], nw[oc], se[oc])
                                          : guided(g, ne[1], sw[1], ne[oc], sw[oc]);
            o[oc] = T(clampTo<int64_t>(v, max));
        }
    }
}

} // namespace

void DemosaicGradientBgrByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                             const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                             bool upsideDown) {
    gradient(pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown);
}
void DemosaicGradientRgbByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                             const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                             bool upsideDown) {
    gradient(pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown);
}
void DemosaicGradientBgrUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                               const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                               bool upsideDown) {
    gradient(pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown);
}
void DemosaicGradientRgbUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                               const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                               bool upsideDown) {
    gradient(pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown);
}

} // namespace zedra
