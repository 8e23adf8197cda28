// AHD demosaic (kind 3): a horizontally and a vertically interpolated image,
// both in YCbCr, per-pixel luminance and chroma thresholds, homogeneity
// counts, a per-pixel choice over 3 x 3 blocks and a colour-difference median.
// Working images live in the engine's AhdWork, in raw row order, 3 samples
// per pixel in the output's channel order.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sdk/kernels/DemosaicFrame.h"
#include "sdk/kernels/DemosaicKinds.h"

namespace zedra {

namespace {

using demosaic::clampTo;
using demosaic::Frame;

template <class T>
void ycbcr(T r, T g, T b, uint8_t bits, uint32_t max, T* y, T* cb, T* cr) {
    const double k = double(max / 255);
    const double R = r, G = g, B = b, M = max;
    auto cut = [M](double v) { return T(v > M ? M : v < 0 ? 0 : v); };
    *y = cut(0.5041294117647058 * G + 0.2567882352941176 * R + 0.09790588235294118 * B + 16 * k);
    *cb = cut(-0.1482235294117647 * R - 0.2909921568627451 * G + 0.4392156862745098 * B + 128 * k);
    *cr = cut(0.4392156862745098 * R - 0.36778823529411764 * G - 0.07142745098039215 * B + 128 * k);
    (void)bits;
}

// The eight working planes carved out of one allocation that only grows.
template <class T>
struct Planes {
    T *h, *v;        // horizontally / vertically interpolated image
    T *hy, *vy;      // their Y, Cb, Cr
    T* lum;          // luminance threshold
    uint32_t* chr;   // chroma threshold
    uint8_t *hm, *vm;  // homogeneity maps

    Planes(AhdWork& work, int32_t w, int32_t h_) {
        const size_t n = size_t(w) * size_t(h_);
        auto round = [](size_t b) { return (b + 63) & ~size_t(63); };
        const size_t img = round(3 * n * sizeof(T)), one = round(n * sizeof(T)), chrBytes = round(4 * n),
                     map = round(n);
        const size_t total = 4 * img + one + chrBytes + 2 * map + 64;
        if (work.memory.size() < total) work.memory.resize(total);
        uint8_t* p = work.memory.data();
        p += (64 - reinterpret_cast<uintptr_t>(p) % 64) % 64;
        auto take = [&p](size_t bytes) {
            uint8_t* q = p;
            p += bytes;
            return q;
        };
        h = reinterpret_cast<T*>(take(img));
        v = reinterpret_cast<T*>(take(img));
        hy = reinterpret_cast<T*>(take(img));
        vy = reinterpret_cast<T*>(take(img));
        lum = reinterpret_cast<T*>(take(one));
        chr = reinterpret_cast<uint32_t*>(take(chrBytes));
        hm = take(map);
        vm = take(map);
    }
};

inline int64_t sq(int64_t a) { return a * a; }

// Sorts eight values (Batcher's network, 19 exchanges).
inline void sort8(int32_t* a) {
    auto cs = [a](int i, int j) {
        const int32_t lo = a[i] < a[j] ? a[i] : a[j], hi = a[i] < a[j] ? a[j] : a[i];
        a[i] = lo;
        a[j] = hi;
    };
    cs(0, 1); cs(2, 3); cs(4, 5); cs(6, 7);
    cs(0, 2); cs(1, 3); cs(4, 6); cs(5, 7);
    cs(1, 2); cs(5, 6); cs(0, 4); cs(3, 7);
    cs(1, 5); cs(2, 6);
    cs(1, 4); cs(3, 6);
    cs(2, 4); cs(3, 5);
    cs(3, 4);
}

// Mean of the middle two of four values, truncated toward zero.
inline int32_t middleMean4(int32_t a, int32_t b, int32_t c, int32_t d) {
    const int32_t lo = std::min(std::min(a, b), std::min(c, d)), hi = std::max(std::max(a, b), std::max(c, d));
    return (a + b + c + d - lo - hi) / 2;
}

template <class T>
void ahd(AhdWork& work, uint32_t pattern, const uint8_t* table, int32_t W, int32_t H, const T* raw, T* out,
         uint8_t bits, uint8_t bpp, bool up, bool bgr) {
    demosaic::border(pattern, table, raw, out, W, H, bits, bpp, up);
    if (W < 5 || H < 5) return;
    const Frame<T> f(pattern, table, W, H, raw, out, bits, bpp, up);
    const Planes<T> p(work, W, H);
    const int32_t max = int32_t(f.max);
    const ptrdiff_t w = W;
    const uint32_t red = bgr ? 2 : 0, blue = 2 - red;
    auto at = [w](int32_t x, int32_t y) { return ptrdiff_t(y) * w + x; };

    // The ring between border and interior takes the border fill's colours,
    // so every later step reads defined values there.
    auto ring = [&](int32_t x, int32_t y) {
        const T* o = f.px(x, y);
        for (uint32_t c = 0; c < 3; ++c) p.h[3 * at(x, y) + c] = p.v[3 * at(x, y) + c] = o[c];
    };
    for (int32_t x = 1; x <= W - 2; ++x) ring(x, 1), ring(x, H - 2);
    for (int32_t y = 2; y <= H - 3; ++y) ring(1, y), ring(W - 2, y);

    // Step 1, sweep A: green of both images.
    for (int32_t y = 2; y <= H - 3; ++y) {
        const T* r = f.rawRow(y);
        for (int32_t x = 2; x <= W - 3; ++x) {
            const ptrdiff_t i = 3 * at(x, y) + 1;
            const int32_t pc = r[x];
            if (f.colour(x, y) == 1) {
                p.h[i] = p.v[i] = T(pc);
                continue;
            }
            const int32_t hg = r[x - 1] / 2 + r[x + 1] / 2 + pc / 2 - r[x + 2] / 4 - r[x - 2] / 4;
            const int32_t vg = r[x - w] / 2 + r[x + w] / 2 + pc / 2 - r[x - 2 * w] / 4 - r[x + 2 * w] / 4;
            p.h[i] = T(clampTo(hg, max));
            p.v[i] = T(clampTo(vg, max));
        }
    }
    // Step 1, sweep B: red and blue of each image from its own green.
    for (T* img : {p.h, p.v}) {
        for (int32_t y = 2; y <= H - 3; ++y) {
            const T* r = f.rawRow(y);
            for (int32_t x = 2; x <= W - 3; ++x) {
                T* c3 = img + 3 * at(x, y);
                const int32_t g = c3[1];
                auto G = [&](ptrdiff_t d) { return int32_t(c3[3 * d + 1]); };
                const uint32_t c = f.colour(x, y);
                if (c == 1) {
                    const uint32_t lr = f.colour(x + 1, y), ud = 2 - lr;
                    c3[lr] = T(clampTo(g + (r[x - 1] - G(-1)) / 2 + (r[x + 1] - G(1)) / 2, max));
                    c3[ud] = T(clampTo(g + (r[x - w] - G(-w)) / 2 + (r[x + w] - G(w)) / 2, max));
                } else {
                    c3[c] = r[x];
                    const int32_t v = g + (r[x - w - 1] - G(-w - 1)) / 4 + (r[x - w + 1] - G(-w + 1)) / 4 +
                                      (r[x + w - 1] - G(w - 1)) / 4 + (r[x + w + 1] - G(w + 1)) / 4;
                    c3[2 - c] = T(clampTo(v, max));
                }
            }
        }
    }
    // Step 2: YCbCr of both images, ring included.
    for (int32_t y = 1; y <= H - 2; ++y)
        for (int32_t x = 1; x <= W - 2; ++x) {
            const ptrdiff_t i = 3 * at(x, y);
            ycbcr(p.h[i + red], p.h[i + 1], p.h[i + blue], bits, f.max, &p.hy[i], &p.hy[i + 1], &p.hy[i + 2]);
            ycbcr(p.v[i + red], p.v[i + 1], p.v[i + blue], bits, f.max, &p.vy[i], &p.vy[i + 1], &p.vy[i + 2]);
        }
    // Step 3: thresholds, each image measured along its own direction.
    auto dist = [](const T* a, const T* b) { return sq(int32_t(a[1]) - b[1]) + sq(int32_t(a[2]) - b[2]); };
    for (int32_t y = 2; y <= H - 3; ++y)
        for (int32_t x = 2; x <= W - 3; ++x) {
            const ptrdiff_t i = at(x, y);
            const T *hc = p.hy + 3 * i, *vc = p.vy + 3 * i;
            const T *vn = vc - 3 * w, *vs = vc + 3 * w, *he = hc + 3, *hw = hc - 3;
            const int32_t lv = std::max(std::abs(vn[0] - vc[0]), std::abs(vs[0] - vc[0]));
            const int32_t lh = std::max(std::abs(he[0] - hc[0]), std::abs(hw[0] - hc[0]));
            p.lum[i] = T(std::min(lv, lh));
            const int64_t cv = std::max(dist(vn, vc), dist(vs, vc)), ch = std::max(dist(he, hc), dist(hw, hc));
            p.chr[i] = uint32_t(std::floor(std::sqrt(double(std::min(cv, ch)))));
        }
    // Step 4: homogeneity. The vertical count also takes the horizontal
    // image's south and east agreements.
    std::memset(p.hm, 0, size_t(W) * size_t(H));
    std::memset(p.vm, 0, size_t(W) * size_t(H));
    for (int32_t y = 2; y <= H - 3; ++y)
        for (int32_t x = 2; x <= W - 3; ++x) {
            const ptrdiff_t i = at(x, y);
            const int32_t lt = p.lum[i];
            const int64_t ct = sq(p.chr[i]);
            auto same = [&](const T* img, ptrdiff_t d) {
                const T *c = img + 3 * i, *n = c + 3 * d;
                return std::abs(int32_t(n[0]) - c[0]) <= lt && dist(n, c) <= ct;
            };
            const int hs = same(p.hy, w), he = same(p.hy, 1);
            p.hm[i] = uint8_t(1 + hs + he + same(p.hy, -1) + same(p.hy, -w));
            p.vm[i] = uint8_t(1 + hs + he + same(p.vy, w) + same(p.vy, 1) + same(p.vy, -1) + same(p.vy, -w));
        }
    // Step 5: the image whose 3 x 3 sum is smaller (the vertical one on ties).
    for (int32_t y = 2; y <= H - 3; ++y) {
        T* o = f.px(0, y);
        for (int32_t x = 2; x <= W - 3; ++x) {
            int32_t sh = 0, sv = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    sh += p.hm[at(x + dx, y + dy)];
                    sv += p.vm[at(x + dx, y + dy)];
                }
            const T* src = (sh < sv ? p.h : p.v) + 3 * at(x, y);
            T* d = o + ptrdiff_t(x) * bpp;
            d[0] = src[0];
            d[1] = src[1];
            d[2] = src[2];
        }
    }
    // Step 6: colour-difference median in raster order on the output, so each
    // pixel sees the finished pixels before it.
    const ptrdiff_t rs = f.rowStep, b = bpp;
    for (int32_t y = 2; y <= H - 3; ++y)
        for (int32_t x = 2; x <= W - 3; ++x) {
            T* o = f.px(x, y);
            const T* n[8] = {o - rs - b, o - rs, o - rs + b, o - b, o + b, o + rs - b, o + rs, o + rs + b};
            const int32_t g0 = o[1];
            int32_t dr[8], db[8];
            for (int k = 0; k < 8; ++k) {
                dr[k] = int32_t(n[k][red]) - n[k][1];
                db[k] = int32_t(n[k][blue]) - n[k][1];
            }
            sort8(dr);
            sort8(db);
            const int32_t nr = clampTo(g0 + (dr[3] + dr[4]) / 2, max);
            const int32_t nb = clampTo(g0 + (db[3] + db[4]) / 2, max);
            const T *u = n[1], *l = n[3], *rt = n[4], *d = n[6];
            auto gm = [&](uint32_t c) {
                return middleMean4(int32_t(u[1]) - u[c], int32_t(l[1]) - l[c], int32_t(rt[1]) - rt[c],
                                   int32_t(d[1]) - d[c]);
            };
            const int32_t ng = clampTo((nr + gm(red) + nb + gm(blue)) / 2, max);
            o[red] = T(nr);
            o[blue] = T(nb);
            o[1] = T(ng);
        }
}

} // namespace

void RgbToYCbCrByte(uint8_t r, uint8_t g, uint8_t b, uint8_t bitDepth, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    ycbcr<uint8_t>(r, g, b, bitDepth, maxByte(bitDepth), y, cb, cr);
}
void RgbToYCbCrUshort(uint16_t r, uint16_t g, uint16_t b, uint8_t bitDepth, uint16_t* y, uint16_t* cb, uint16_t* cr) {
    ycbcr<uint16_t>(r, g, b, bitDepth, maxUshort(bitDepth), y, cb, cr);
}

void DemosaicAhdBgrByte(AhdWork& work, uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                        const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown) {
    ahd(work, pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, true);
}
void DemosaicAhdRgbByte(AhdWork& work, uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                        const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown) {
    ahd(work, pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, false);
}
void DemosaicAhdBgrUshort(AhdWork& work, uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                          const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                          bool upsideDown) {
    ahd(work, pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, true);
}
void DemosaicAhdRgbUshort(AhdWork& work, uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                          const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                          bool upsideDown) {
    ahd(work, pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, false);
}

} // namespace zedra
