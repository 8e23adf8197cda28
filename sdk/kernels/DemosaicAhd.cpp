// AHD demosaic (kind 3): a horizontally and a vertically interpolated image,
// both in YCbCr, per-pixel luminance and chroma thresholds, homogeneity
// counts, a per-pixel choice over 3 x 3 blocks and a colour-difference median.
// The steps run row by row, a few rows behind one another, on 32-bit planes
// of four rows each (the engine's AhdWork), so the working set stays in cache.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sdk/kernels/DemosaicAhdBodies.h"
#include "sdk/kernels/DemosaicFrame.h"
#include "sdk/kernels/DemosaicKinds.h"

namespace zedra {

namespace {

using demosaic::clampTo;
using demosaic::Frame;

template <class T>
void ycbcr(T r, T g, T b, uint32_t max, T* y, T* cb, T* cr) {
    const double k = double(max / 255);
    const double R = r, G = g, B = b, M = max;
    auto cut = [M](double v) { return T(v > M ? M : v < 0 ? 0 : v); };
    *y = cut(0.5041294117647058 * G + 0.2567882352941176 * R + 0.09790588235294118 * B + 16 * k);
    *cb = cut(-0.1482235294117647 * R - 0.2909921568627451 * G + 0.4392156862745098 * B + 128 * k);
    *cr = cut(0.4392156862745098 * R - 0.36778823529411764 * G - 0.07142745098039215 * B + 128 * k);
}

// Signed quotients truncated toward zero, as the steps define them.
inline int32_t half(int32_t v) { return v / 2; }
inline int32_t quarter(int32_t v) { return v / 4; }

// ---- Scalar row steps: they define every byte; the vector bodies match them.

// P: the planes' type, 16 bits where the vector bodies run an 8-bit frame,
// else 32 (the values are the same).
template <class T, class P>
int32_t greenRow(const T* const raw[5], int32_t x0, int32_t n, int32_t greenOdd, int32_t max, P* hg, P* vg) {
    const T *r = raw[2], *n1 = raw[1], *s1 = raw[3], *n2 = raw[0], *s2 = raw[4];
    for (int32_t x = x0; x < x0 + n; ++x) {
        const int32_t pc = r[x];
        if ((x & 1) == greenOdd) {
            hg[x] = vg[x] = P(pc);
            continue;
        }
        hg[x] = P(clampTo(r[x - 1] / 2 + r[x + 1] / 2 + pc / 2 - r[x + 2] / 4 - r[x - 2] / 4, max));
        vg[x] = P(clampTo(n1[x] / 2 + s1[x] / 2 + pc / 2 - n2[x] / 4 - s2[x] / 4, max));
    }
    return n;
}

template <class T, class P>
int32_t colourRow(const T* const raw[3], const P* const g[3], int32_t x0, int32_t n, int32_t greenOdd, int32_t max,
                  P* mine, P* other) {
    const T *u = raw[0], *r = raw[1], *d = raw[2];
    const P *gu = g[0], *gc = g[1], *gd = g[2];
    for (int32_t x = x0; x < x0 + n; ++x) {
        if ((x & 1) == greenOdd) {
            // The left and right neighbours are of this row's colour.
            mine[x] = P(clampTo(gc[x] + half(r[x - 1] - gc[x - 1]) + half(r[x + 1] - gc[x + 1]), max));
            other[x] = P(clampTo(gc[x] + half(u[x] - gu[x]) + half(d[x] - gd[x]), max));
        } else {
            mine[x] = P(r[x]);
            other[x] = P(clampTo(gc[x] + quarter(u[x - 1] - gu[x - 1]) + quarter(u[x + 1] - gu[x + 1]) +
                                     quarter(d[x - 1] - gd[x - 1]) + quarter(d[x + 1] - gd[x + 1]),
                                 max));
        }
    }
    return n;
}

template <class P>
int32_t ycbcrRow(const P* r, const P* g, const P* b, int32_t x0, int32_t n, int32_t, int32_t max, P* y, P* cb,
                 P* cr) {
    for (int32_t x = x0; x < x0 + n; ++x) {
        uint32_t yy, bb, rr;
        ycbcr<uint32_t>(uint32_t(r[x]), uint32_t(g[x]), uint32_t(b[x]), uint32_t(max), &yy, &bb, &rr);
        y[x] = P(yy);
        cb[x] = P(bb);
        cr[x] = P(rr);
    }
    return n;
}

inline int64_t sq(int64_t a) { return a * a; }

// The homogeneity counts enter the choice only as the vertical image's
// count less the horizontal one's, so a row keeps that difference alone; the
// neighbours below and to the right count in both and cancel.
template <class P>
int32_t homogeneityRow(const P* const h[3][3], const P* const v[3][3], int32_t x0, int32_t n, P* diff) {
    for (int32_t x = x0; x < x0 + n; ++x) {
        // Component c of image I at (x + dx, y + dy).
        auto at = [x](const P* const I[3][3], int c, int dx, int dy) { return int64_t(I[c][dy + 1][x + dx]); };
        auto lum = [&](const P* const I[3][3], int dx, int dy) { return std::abs(at(I, 0, dx, dy) - at(I, 0, 0, 0)); };
        auto chroma = [&](const P* const I[3][3], int dx, int dy) {
            return sq(at(I, 1, dx, dy) - at(I, 1, 0, 0)) + sq(at(I, 2, dx, dy) - at(I, 2, 0, 0));
        };
        // Each image measured along its own direction of interpolation.
        const int64_t lt = std::min(std::max(lum(v, 0, -1), lum(v, 0, 1)), std::max(lum(h, 1, 0), lum(h, -1, 0)));
        const int64_t m =
            std::min(std::max(chroma(v, 0, -1), chroma(v, 0, 1)), std::max(chroma(h, 1, 0), chroma(h, -1, 0)));
        const int64_t ct = sq(int64_t(std::floor(std::sqrt(double(m)))));
        auto same = [&](const P* const I[3][3], int dx, int dy) {
            return int32_t(lum(I, dx, dy) <= lt && chroma(I, dx, dy) <= ct);
        };
        diff[x] = P(same(v, 0, 1) + same(v, 1, 0) + same(v, -1, 0) + same(v, 0, -1) - same(h, -1, 0) - same(h, 0, -1));
    }
    return n;
}

// The horizontal image where its 3 x 3 homogeneity sum is the smaller, that
// is where the sum of the differences is above 0.
template <class P>
int32_t chooseRow(const P* const diff[3], const P* const hImg[3], const P* const vImg[3], int32_t x0, int32_t n,
                  P* const out[3]) {
    for (int32_t x = x0; x < x0 + n; ++x) {
        int32_t s = 0;
        for (int k = 0; k < 3; ++k)
            for (int dx = -1; dx <= 1; ++dx) s += diff[k][x + dx];
        const P* const* src = s > 0 ? hImg : vImg;
        for (int c = 0; c < 3; ++c) out[c][x] = src[c][x];
    }
    return n;
}

// Sorts seven values (16 exchanges).
inline void sort7(int32_t* a) {
    auto cs = [a](int i, int j) {
        const int32_t lo = std::min(a[i], a[j]), hi = std::max(a[i], a[j]);
        a[i] = lo;
        a[j] = hi;
    };
    cs(0, 6); cs(2, 3); cs(4, 5);
    cs(0, 2); cs(1, 4); cs(3, 6);
    cs(0, 1); cs(2, 5); cs(3, 4);
    cs(1, 2); cs(4, 6);
    cs(2, 3); cs(4, 5);
    cs(1, 2); cs(3, 4); cs(5, 6);
}

// The median of a pixel reads eight neighbours, and only the left one is
// finished in the same pass: the other seven are sorted beforehand, and
// inserting the eighth into them gives the middle two values directly. The
// rows and entries are 16-bit where the vector bodies run an 8-bit frame
// (differences of +-255), else 32-bit.
template <class E>
int32_t medianPrepRow(const E* const up[3], const E* const cur[3], const E* const down[3], int32_t x0, int32_t n,
                      E* out, int32_t origin) {
    constexpr int32_t B = kbody::kAhdBlock;
    for (int32_t x = x0; x < x0 + n; ++x)
        for (int c : {0, 2}) {
            auto d = [c](const E* const row[3], int32_t i) { return int32_t(row[c][i]) - row[1][i]; };
            int32_t s[7] = {d(up, x - 1),   d(up, x),   d(up, x + 1),  d(cur, x + 1),
                            d(down, x - 1), d(down, x), d(down, x + 1)};
            sort7(s);
            E* p = out + (c ? 3 : 0) * B + x - origin;
            p[0] = E(s[2]);
            p[B] = E(s[3]);
            p[2 * B] = E(s[4]);
            // Green takes G - colour of the upper, right and lower neighbours.
            int32_t g[3] = {-d(up, x), -d(cur, x + 1), -d(down, x)};
            auto cs = [&g](int i, int j) {
                const int32_t lo = std::min(g[i], g[j]);
                g[j] = std::max(g[i], g[j]);
                g[i] = lo;
            };
            cs(0, 1), cs(1, 2), cs(0, 1);
            E* q = out + (c ? 9 : 6) * B + x - origin;
            q[0] = E(g[0]);
            q[B] = E(g[1]);
            q[2 * B] = E(g[2]);
        }
    return n;
}

// The raster-order pass of the median along one block of a row: each pixel
// takes its finished left neighbour, whose colour differences complete the
// sorted neighbours prepared above. A block's entries sit at fixed distances
// (prepared values 0..11, the greens before the step 12, the results 13..15,
// kAhdBlock apart), so several rows' chains fit the registers side by side;
// each row runs two blocks behind the one above, and the processor overlaps
// their latencies.
struct MedianChain {
    static constexpr int32_t B = kbody::kAhdBlock;
    int32_t* e;            // the block's entries
    int32_t max, lr, lb;   // the left neighbour's red and blue differences

    static int32_t mid(const int32_t* t, int32_t v) {
        // The middle two of the sorted three with v inserted, halved.
        const int32_t lo = std::max(t[0], std::min(v, t[B])), hi = std::max(t[B], std::min(v, t[2 * B]));
        return (lo + hi) / 2;
    }
    __attribute__((always_inline)) void step(int32_t j) {
        int32_t* p = e + j;
        const int32_t g0 = p[12 * B];
        const int32_t nr = clampTo(g0 + mid(p, lr), max);
        const int32_t nb = clampTo(g0 + mid(p + 3 * B, lb), max);
        const int32_t ng = clampTo((nr + mid(p + 6 * B, -lr) + nb + mid(p + 9 * B, -lb)) / 2, max);
        p[13 * B] = nr;
        p[14 * B] = ng;
        p[15 * B] = nb;
        lr = nr - ng;
        lb = nb - ng;
    }
};

// The vector bodies this processor runs, or none.
const kbody::AhdBodies* bodies(bool simd) {
    if (!simd) return nullptr;
    switch (simdLevel()) {
    case SimdLevel::Avx2: return &kbody::ahdBodiesAvx2();
    case SimdLevel::Sse41: return &kbody::ahdBodiesSse();
    default: return nullptr;
    }
}

int32_t green(const kbody::AhdBodies* v, const uint8_t* const raw[5], int32_t x0, int32_t n, int32_t go,
              int32_t max, int32_t* hg, int32_t* vg) {
    return v ? v->green8(raw, x0, n, go, max, hg, vg) : 0;
}
int32_t green(const kbody::AhdBodies* v, const uint16_t* const raw[5], int32_t x0, int32_t n, int32_t go,
              int32_t max, int32_t* hg, int32_t* vg) {
    return v ? v->green16(raw, x0, n, go, max, hg, vg) : 0;
}
int32_t green(const kbody::AhdBodies* v, const uint8_t* const raw[5], int32_t x0, int32_t n, int32_t go,
              int32_t max, int16_t* hg, int16_t* vg) {
    return v->greenNarrow(raw, x0, n, go, max, hg, vg);
}
int32_t colour(const kbody::AhdBodies* v, const uint8_t* const raw[3], const int16_t* const g[3], int32_t x0,
               int32_t n, int32_t go, int32_t max, int16_t* mine, int16_t* other) {
    return v->colourNarrow(raw, g, x0, n, go, max, mine, other);
}
int32_t colour(const kbody::AhdBodies* v, const uint8_t* const raw[3], const int32_t* const g[3], int32_t x0,
               int32_t n, int32_t go, int32_t max, int32_t* mine, int32_t* other) {
    return v ? v->colour8(raw, g, x0, n, go, max, mine, other) : 0;
}
int32_t colour(const kbody::AhdBodies* v, const uint16_t* const raw[3], const int32_t* const g[3], int32_t x0,
               int32_t n, int32_t go, int32_t max, int32_t* mine, int32_t* other) {
    return v ? v->colour16(raw, g, x0, n, go, max, mine, other) : 0;
}

// Runs a row step over x0 .. x1 - 1: the vector body first (when it does
// any), the scalar form for the rest.
template <class V, class S>
void span(int32_t x0, int32_t x1, V vec, S scalar) {
    const int32_t done = x1 > x0 ? vec(x0, x1 - x0) : 0;
    if (x0 + done < x1) scalar(x0 + done, x1 - x0 - done);
}

// A lane's working planes: rows of W (+ margin) 32-bit entries, row y of a
// plane in slot y & 3; the chosen image keeps sixteen (y & 15), for the
// median reads a group's rows and one on either side.
enum Plane : int {
    HR, HG, HB, VR, VG, VB,             // horizontal / vertical image, red green blue
    HY, HCb, HCr, VY, VCb, VCr,         // their YCbCr
    HD,                                 // homogeneity, vertical count less horizontal
    CR, CG, CB,                         // chosen image, then the median's result
    kRowPlanes
};
constexpr size_t kPlaneRows = CR * 4 + (kRowPlanes - CR) * 16;
constexpr int kRows = kbody::kAhdChainRows;  // rows of one median group
constexpr int kPrep = 16 * kRows * kbody::kAhdBlock;  // entries of the median's blocks

struct Planes {
    int32_t* base;
    size_t pitch;
    int32_t* row(int plane, int32_t y) const {
        const size_t slot = plane < CR ? size_t(plane) * 4 + size_t(y & 3) : CR * 4 + (plane - CR) * 16 + size_t(y & 15);
        return base + slot * pitch;
    }
    int32_t* prep(int k) const { return base + kPlaneRows * pitch + size_t(k) * kbody::kAhdBlock; }
    int16_t* prep16(int k) const {
        return reinterpret_cast<int16_t*>(base + kPlaneRows * pitch + kPrep) + size_t(k) * kbody::kAhdBlock;
    }
    // The median's rows of colour c in 16 bits, sixteen of them as above.
    int16_t* median16(int c, int32_t y) const {
        return prep16(16 * kRows) + (size_t(c) * 16 + size_t(y & 15)) * pitch;
    }
    // The steps before the median in 16 bits, as row() lays them out.
    int16_t* row16(int plane, int32_t y) const {
        const size_t slot = plane < CR ? size_t(plane) * 4 + size_t(y & 3) : CR * 4 + (plane - CR) * 16 + size_t(y & 15);
        return median16(3, 0) + slot * pitch;
    }
};

template <class E>
E* aligned64(std::vector<uint8_t>& memory) {
    uint8_t* m = memory.data();
    return reinterpret_cast<E*>(m + (64 - reinterpret_cast<uintptr_t>(m) % 64) % 64);
}

Planes planesFor(std::vector<uint8_t>& memory, int32_t w) {
    const size_t pitch = (size_t(w) + 16 + 15) & ~size_t(15);  // vector loads may reach a little past w
    const size_t bytes = (kPlaneRows * pitch + kPrep) * sizeof(int32_t) +
                         (kPrep + (3 * 16 + kPlaneRows) * pitch) * sizeof(int16_t) + 64;
    if (memory.size() < bytes) memory.resize(bytes);
    return {aligned64<int32_t>(memory), pitch};
}

// The frame's chosen image between the passes: red, green and blue rows of
// samples for each raw row. The median only reads it, so the seams' mending
// finds the rows as the median started from them.
template <class T>
struct Chosen {
    T* base;
    size_t pitch;
    T* row(int c, int32_t y) const { return base + (size_t(y) * 3 + size_t(c)) * pitch; }
};
size_t chosenPitch(int32_t w) { return (size_t(w) + 63) & ~size_t(63); }

template <class T>
Chosen<T> chosenOf(AhdWork& work, int32_t w) {
    return {aligned64<T>(work.chosen), chosenPitch(w)};
}

// Entries [x0, x1) of a row between the planes and the chosen image.
template <class P, class T>
void narrow(const P* __restrict src, T* __restrict dst, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x < x1; ++x) dst[x] = T(src[x]);
}
template <class T, class P>
void widen(const T* __restrict src, P* __restrict dst, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x < x1; ++x) dst[x] = src[x];
}

// What every pass derives from the frame.
template <class T>
struct Setup {
    Frame<T> f;
    int32_t W, H, max, k;
    uint32_t redCh, blueCh;
    const kbody::AhdBodies* vec;
    const kbody::AhdBodies* vecHomog;  // homogeneity in 32-bit lanes only while squares fit
    explicit Setup(const BilinearFrame<T>& b)
        : f(b.pattern, b.colorTable, b.width, b.height, b.raw, b.out, b.bitDepth, b.bytesPerPixel, b.upsideDown),
          W(b.width), H(b.height), max(int32_t(f.max)), k(max / 255), redCh(b.bgr ? 2 : 0), blueCh(2 - redCh),
          vec(bodies(b.simd)), vecHomog(max <= 32767 ? vec : nullptr) {}
};

template <class T>
void begin(AhdWork& work, const BilinearFrame<T>& b, uint32_t lanes) {
    demosaic::border(b.pattern, b.colorTable, b.raw, b.out, b.width, b.height, b.bitDepth, b.bytesPerPixel,
                     b.upsideDown);
    if (b.width < 5 || b.height < 5) return;
    const size_t bytes = chosenPitch(b.width) * 3 * size_t(b.height) * sizeof(T) + 64;
    if (work.chosen.size() < bytes) work.chosen.resize(bytes);
    if (work.lanes.size() < lanes) work.lanes.resize(lanes);
    for (uint32_t i = 0; i < lanes; ++i) planesFor(work.lanes[i], b.width);
    if (work.seams.size() < lanes) work.seams.resize(lanes);
    for (AhdWork::LaneSeams& seams : work.seams) seams.count = 0;
}

// Every step before the median, for the chosen rows [y0, y1) (ring rows
// included) on one lane's planes of P.
template <class T, class P>
void chooseRowsOf(AhdWork& work, const BilinearFrame<T>& b, uint32_t lane, int32_t y0, int32_t y1) {
    constexpr bool narrowPlanes = sizeof(P) == 2;
    const Setup<T> s(b);
    const Frame<T>& f = s.f;
    const int32_t W = s.W, H = s.H, max = s.max, k = s.k;
    if (W < 5 || H < 5) return;
    const uint32_t redCh = s.redCh, blueCh = s.blueCh;
    const kbody::AhdBodies *vec = s.vec, *vecHomog = s.vecHomog;
    const Planes p = planesFor(work.lanes[lane], W);
    const Chosen<T> img = chosenOf<T>(work, W);
    const int32_t xa = 2, xb = W - 2;  // interior columns xa .. xb - 1
    auto row = [&p](int plane, int32_t y) -> P* {
        if constexpr (narrowPlanes) return p.row16(plane, y);
        else return p.row(plane, y);
    };

    // The ring between border and interior takes the border fill's colours in
    // both images, so every later step reads defined values there.
    auto ringPixel = [&](int32_t x, int32_t y) {
        const T* o = f.px(x, y);
        const P r = P(o[redCh]), g = P(o[1]), b = P(o[blueCh]);
        row(HR, y)[x] = row(VR, y)[x] = r;
        row(HG, y)[x] = row(VG, y)[x] = g;
        row(HB, y)[x] = row(VB, y)[x] = b;
    };
    // Sweep A, and the ring pixels of the row.
    auto interpolate = [&](int32_t y) {
        if (y == 1 || y == H - 2) {
            for (int32_t x = 1; x <= W - 2; ++x) ringPixel(x, y);
            return;
        }
        ringPixel(1, y);
        ringPixel(W - 2, y);
        const T* rows[5] = {f.rawRow(y - 2), f.rawRow(y - 1), f.rawRow(y), f.rawRow(y + 1), f.rawRow(y + 2)};
        const int32_t go = f.colour(0, y) == 1 ? 0 : 1;
        P *hg = row(HG, y), *vg = row(VG, y);
        span(xa, xb, [&](int32_t x0, int32_t n) { return green(vec, rows, x0, n, go, max, hg, vg); },
             [&](int32_t x0, int32_t n) { greenRow(rows, x0, n, go, max, hg, vg); });
    };
    // Sweep B: red and blue of each image from its own green.
    auto colours = [&](int32_t y) {
        const T* rows[3] = {f.rawRow(y - 1), f.rawRow(y), f.rawRow(y + 1)};
        const int32_t go = f.colour(0, y) == 1 ? 0 : 1;
        const bool redRow = f.colour(go ^ 1, y) == redCh;
        for (int im = 0; im < 2; ++im) {
            const int gp = im ? VG : HG;
            const P* g[3] = {row(gp, y - 1), row(gp, y), row(gp, y + 1)};
            P* r = row(im ? VR : HR, y);
            P* bl = row(im ? VB : HB, y);
            P *mine = redRow ? r : bl, *other = redRow ? bl : r;
            span(xa, xb, [&](int32_t x0, int32_t n) { return colour(vec, rows, g, x0, n, go, max, mine, other); },
                 [&](int32_t x0, int32_t n) { colourRow<T, P>(rows, g, x0, n, go, max, mine, other); });
        }
    };
    // YCbCr of both images, ring included.
    auto toYCbCr = [&](int32_t y) {
        for (int im = 0; im < 2; ++im) {
            const int o = im ? 3 : 0;
            const P *r = row(HR + o, y), *g = row(HG + o, y), *bl = row(HB + o, y);
            P *py = row(HY + o, y), *pb = row(HCb + o, y), *pr = row(HCr + o, y);
            span(1, W - 1,
                 [&](int32_t x0, int32_t n) {
                     if constexpr (narrowPlanes) return vec->ycbcrNarrow(r, g, bl, x0, n, k, max, py, pb, pr);
                     else return vec ? vec->ycbcr(r, g, bl, x0, n, k, max, py, pb, pr) : 0;
                 },
                 [&](int32_t x0, int32_t n) { ycbcrRow<P>(r, g, bl, x0, n, k, max, py, pb, pr); });
        }
    };
    // Thresholds and homogeneity counts; entries outside the interior are 0.
    auto homogeneity = [&](int32_t y) {
        P* d = row(HD, y);
        if (y == 1 || y == H - 2) {
            std::fill(d, d + W, 0);
            return;
        }
        d[1] = d[W - 2] = 0;
        const P* h[3][3];
        const P* v[3][3];
        for (int c = 0; c < 3; ++c)
            for (int e = 0; e < 3; ++e) {
                h[c][e] = row(HY + c, y + e - 1);
                v[c][e] = row(VY + c, y + e - 1);
            }
        span(xa, xb,
             [&](int32_t x0, int32_t n) {
                 if constexpr (narrowPlanes) return vec->homogeneityNarrow(h, v, x0, n, d);
                 else return vecHomog ? vecHomog->homogeneity(h, v, x0, n, max, d) : 0;
             },
             [&](int32_t x0, int32_t n) { homogeneityRow<P>(h, v, x0, n, d); });
    };
    // The image whose 3 x 3 sum is smaller (the vertical one on ties); the
    // ring keeps the border fill's colours. The row goes to the chosen image.
    auto choose = [&](int32_t y) {
        P* const c[3] = {row(CR, y), row(CG, y), row(CB, y)};
        const P* const hImg[3] = {row(HR, y), row(HG, y), row(HB, y)};
        const P* const vImg[3] = {row(VR, y), row(VG, y), row(VB, y)};
        auto copy = [&](int32_t x) {
            for (int i = 0; i < 3; ++i) c[i][x] = hImg[i][x];
        };
        if (y == 1 || y == H - 2) {
            for (int32_t x = 1; x <= W - 2; ++x) copy(x);
        } else {
            copy(1);
            copy(W - 2);
            const P* const d[3] = {row(HD, y - 1), row(HD, y), row(HD, y + 1)};
            span(xa, xb,
                 [&](int32_t x0, int32_t n) {
                     if constexpr (narrowPlanes) return vec->chooseNarrow(d, hImg, vImg, x0, n, c);
                     else return vec ? vec->choose(d, hImg, vImg, x0, n, c) : 0;
                 },
                 [&](int32_t x0, int32_t n) { chooseRow<P>(d, hImg, vImg, x0, n, c); });
        }
        for (int i = 0; i < 3; ++i) narrow(c[i], img.row(i, y), 1, W - 1);
    };

    // Each step runs a fixed number of rows behind the one before it, far
    // enough for every row it reads to be complete; a range starts early
    // enough to have the rows above its first one.
    const int32_t c0 = std::max(y0, 1), c1 = std::min(y1, H - 1);
    for (int32_t i = c0 - 3; i <= c1 + 2; ++i) {
        if (i >= 1 && i <= H - 2) interpolate(i);
        if (i - 1 >= std::max(2, c0 - 2) && i - 1 <= H - 3) colours(i - 1);
        if (i - 1 >= std::max(1, c0 - 2) && i - 1 <= H - 2) toYCbCr(i - 1);
        if (i - 2 >= std::max(1, c0 - 1) && i - 2 <= H - 2) homogeneity(i - 2);
        if (i - 3 >= c0 && i - 3 < c1) choose(i - 3);
    }
}

template <class T>
void chooseRows(AhdWork& work, const BilinearFrame<T>& b, uint32_t lane, int32_t y0, int32_t y1) {
    if constexpr (sizeof(T) == 1)
        if (bodies(b.simd)) return chooseRowsOf<T, int16_t>(work, b, lane, y0, y1);
    chooseRowsOf<T, int32_t>(work, b, lane, y0, y1);
}

// Colour-difference median in raster order on one lane's planes, and the
// finished rows to the output. Each pixel reads the finished row above, so a
// run of rows goes top down in groups of kRows, each row two blocks behind
// the one above it (far enough for the finished pixels it reads there); the
// row above a run is in the planes before it starts. P is the type of the
// median's rows and entries: 16 bits where the vector bodies run an 8-bit
// frame (samples, and differences of +-255, fit), else 32.
template <class T, class P>
struct MedianLane {
    static constexpr int32_t kBlock = kbody::kAhdBlock;
    static constexpr bool kNarrow = sizeof(P) == 2;
    const Setup<T> s;
    const Frame<T>& f;
    const int32_t W, H, xa, xb, blocks;
    const Planes p;
    const Chosen<T> img;
    P* entries[kRows];

    MedianLane(AhdWork& work, const BilinearFrame<T>& b, uint32_t lane)
        : s(b), f(s.f), W(s.W), H(s.H), xa(2), xb(s.W - 2), blocks((xb - xa + kBlock - 1) / kBlock),
          p(planesFor(work.lanes[lane], s.W)), img(chosenOf<T>(work, s.W)) {
        for (int r = 0; r < kRows; ++r) {
            if constexpr (kNarrow) entries[r] = p.prep16(16 * r);
            else entries[r] = p.prep(16 * r);
        }
    }

    P* row(int c, int32_t y) const {
        if constexpr (kNarrow) return p.median16(c, y);
        else return p.row(CR + c, y);
    }
    void rowOf(int32_t y, P* out[3]) const { out[0] = row(0, y), out[1] = row(1, y), out[2] = row(2, y); }
    // A row of the chosen image (never changed by the median) into the planes.
    void load(int32_t y) const {
        for (int c = 0; c < 3; ++c) widen(img.row(c, y), row(c, y), 1, W - 1);
    }
    // A finished row from the output, the ring from the chosen image.
    void loadFinished(int32_t y) const {
        load(y);
        const ptrdiff_t step = ptrdiff_t(f.bpp), ch[3] = {ptrdiff_t(s.redCh), 1, ptrdiff_t(s.blueCh)};
        for (int c = 0; c < 3; ++c) {
            P* r = row(c, y);
            const T* px = f.px(xa, y) + ch[c];
            for (int32_t x = xa; x < xb; ++x, px += step) r[x] = P(*px);
        }
    }
    // Whether a finished row (red, green, blue of columns xa .. xb - 1) is
    // what the output holds.
    template <class R>
    bool sameAsOutput(const R* const rows[3], int32_t y) const {
        const ptrdiff_t step = ptrdiff_t(f.bpp), ch[3] = {ptrdiff_t(s.redCh), 1, ptrdiff_t(s.blueCh)};
        for (int c = 0; c < 3; ++c) {
            const T* px = f.px(xa, y) + ch[c];
            for (int32_t i = 0; i < xb - xa; ++i, px += step)
                if (int32_t(rows[c][i]) != int32_t(*px)) return false;
        }
        return true;
    }
    bool sameAsOutput(int32_t y) const {
        const P* r[3] = {row(0, y) + xa, row(1, y) + xa, row(2, y) + xa};
        return sameAsOutput(r, y);
    }
    void store(int32_t y) const {
        // Locals only: stores of bytes may alias anything the loop would read.
        const P *r = row(0, y), *g = row(1, y), *bl = row(2, y);
        const ptrdiff_t step = ptrdiff_t(f.bpp), ri = ptrdiff_t(s.redCh), bi = ptrdiff_t(s.blueCh);
        T* px = f.px(xa, y);
        int32_t x = xa;
        if constexpr (kNarrow)
            if (step == 3) {
                const P* const first = ri == 0 ? r : bl;
                const P* const last = ri == 0 ? bl : r;
                x += s.vec->interleave3(first + xa, g + xa, last + xa, xb - xa, px);
                px += 3 * (x - xa);
            }
        for (; x < xb; ++x, px += step) {
            px[ri] = T(r[x]);
            px[1] = T(g[x]);
            px[bi] = T(bl[x]);
        }
    }

    // Rows y0 .. y0 + count - 1 (count <= kRows), the row above finished in
    // the planes; the group's rows and the one below come from the chosen image.
    void group(int32_t y0, int32_t count) {
        const int32_t max = s.max;
        const kbody::AhdBodies* vec = s.vec;
        for (int32_t y = y0; y <= y0 + count; ++y) load(y);
        auto prepare = [&](int32_t y, P* e, int32_t x0, int32_t x1) {
            P *u[3], *c[3], *d[3];
            rowOf(y - 1, u), rowOf(y, c), rowOf(y + 1, d);
            span(x0, x1,
                 [&](int32_t a, int32_t n) {
                     if constexpr (kNarrow) return vec->medianPrepNarrow(u, c, d, a, n, e, x0);
                     else return vec ? vec->medianPrep(u, c, d, a, n, e, x0) : 0;
                 },
                 [&](int32_t a, int32_t n) { medianPrepRow<P>(u, c, d, a, n, e, x0); });
            std::memcpy(e + 12 * kBlock, c[1] + x0, size_t(x1 - x0) * sizeof(P));
        };
        auto finish = [&](int32_t y, const P* e, int32_t x0, int32_t x1) {
            P* c[3];
            rowOf(y, c);
            for (int i = 0; i < 3; ++i) std::memcpy(c[i] + x0, e + (13 + i) * kBlock, size_t(x1 - x0) * sizeof(P));
        };
        MedianChain chain[kRows] = {};
        P lr[kRows] = {}, lb[kRows] = {};
        for (int32_t k = 0; k < count; ++k) {
            P* c[3];
            rowOf(y0 + k, c);
            lr[k] = P(c[0][xa - 1] - c[1][xa - 1]);
            lb[k] = P(c[2][xa - 1] - c[1][xa - 1]);
            if constexpr (!kNarrow) chain[k] = {entries[k], max, lr[k], lb[k]};
        }
        for (int32_t st = 0; st < blocks + 2 * (count - 1); ++st) {
            int32_t x[kRows] = {}, n[kRows] = {};
            bool full = count == kRows;
            for (int32_t k = 0; k < count; ++k) {
                const int32_t bk = st - 2 * k;
                if (bk < 0 || bk >= blocks) {
                    full = false;
                    continue;
                }
                x[k] = xa + bk * kBlock;
                n[k] = std::min(kBlock, xb - x[k]);
                full = full && n[k] == kBlock;
                prepare(y0 + k, entries[k], x[k], x[k] + n[k]);
            }
            if (vec) {
                // Rows without a block here, and the tail of a short last block,
                // run on whatever their entries hold; those results are not
                // used, and the chains of rows without a block keep their state.
                P r[kRows], b[kRows];
                std::copy(lr, lr + kRows, r);
                std::copy(lb, lb + kRows, b);
                if constexpr (kNarrow) vec->medianChainsNarrow(entries, max, r, b);
                else vec->medianChains(entries, max, r, b);
                for (int k = 0; k < count; ++k)
                    if (n[k]) lr[k] = r[k], lb[k] = b[k];
            } else if constexpr (!kNarrow) {
                if (full) {
                    for (int32_t j = 0; j < kBlock; ++j)
                        for (int k = 0; k < kRows; ++k) chain[k].step(j);
                } else {
                    for (int32_t k = 0; k < count; ++k)
                        for (int32_t j = 0; j < n[k]; ++j) chain[k].step(j);
                }
            }
            for (int32_t k = 0; k < count; ++k)
                if (n[k]) finish(y0 + k, entries[k], x[k], x[k] + n[k]);
        }
    }
};

// Runs f with the median lane the frame takes: 16-bit rows where the vector
// bodies run an 8-bit frame.
template <class T, class F>
void withMedianLane(AhdWork& work, const BilinearFrame<T>& b, uint32_t lane, F f) {
    if constexpr (sizeof(T) == 1)
        if (bodies(b.simd)) {
            MedianLane<T, int16_t> m(work, b, lane);
            return f(m);
        }
    MedianLane<T, int32_t> m(work, b, lane);
    f(m);
}

// Median rows [2, H - 2) are the ones with finished neighbours all round.
template <class T>
void medianRows(AhdWork& work, const BilinearFrame<T>& b, uint32_t lane, int32_t y0, int32_t y1) {
    if (b.width < 5 || b.height < 5) return;
    withMedianLane(work, b, lane, [&](auto& m) {
        const int32_t ya = std::max(y0, 2), yb = std::min(y1, m.H - 2);
        if (ya >= yb) return;
        // From the top the chain is exact; below it, it starts guessRows early
        // on the unfinished row above as if it were finished.
        const int32_t guess = std::max(work.guessRows, 1);
        const int32_t start = ya - guess <= 2 ? 2 : ya - guess;
        AhdWork::LaneSeams& seams = work.seams[lane];
        AhdWork::Seam* seam = nullptr;
        if (start < ya) {
            if (seams.count == seams.list.size()) seams.list.emplace_back();
            seam = &seams.list[seams.count++];
            seam->y = ya, seam->end = yb;
        }
        m.load(start - 1);
        for (int32_t y = start; y < yb; y += kRows) {
            const int32_t count = std::min(kRows, yb - y);
            m.group(y, count);
            for (int32_t r = std::max(y, ya); r < y + count; ++r) m.store(r);
            if (seam && ya - 1 >= y && ya - 1 < y + count) {
                const size_t n = size_t(m.xb - m.xa);
                seam->row.resize(3 * n);
                for (int c = 0; c < 3; ++c) std::copy_n(m.row(c, ya - 1) + m.xa, n, seam->row.data() + c * n);
            }
        }
    });
}

// Seams top down: where the guess differs from the finished row above, the
// rows below are redone from it until one comes out as it was (the rows
// under it then are too), at the latest to the end of the seam's range (the
// next seam's guess was made from what the range held before).
template <class T>
void mend(AhdWork& work, const BilinearFrame<T>& b) {
    if (b.width < 5 || b.height < 5) return;
    std::vector<const AhdWork::Seam*> order;
    for (const AhdWork::LaneSeams& seams : work.seams)
        for (size_t i = 0; i < seams.count; ++i) order.push_back(&seams.list[i]);
    if (order.empty()) return;
    std::sort(order.begin(), order.end(), [](auto* a, auto* c) { return a->y < c->y; });
    // Every lane is done: lane 0's planes are free.
    withMedianLane(work, b, 0, [&](auto& m) {
        for (const AhdWork::Seam* s : order) {
            const size_t n = size_t(m.xb - m.xa);
            const int32_t* guess[3];
            for (int c = 0; c < 3; ++c) guess[c] = s->row.data() + c * n;
            if (m.sameAsOutput(guess, s->y - 1)) continue;
            m.loadFinished(s->y - 1);
            bool same = false;
            for (int32_t y = s->y; y < s->end && !same; y += kRows) {
                const int32_t count = std::min(kRows, s->end - y);
                m.group(y, count);
                for (int32_t r = y; r < y + count && !same; ++r) {
                    same = m.sameAsOutput(r);
                    if (!same) m.store(r), ++work.mendedRows;
                }
            }
        }
    });
}

template <class T>
void ahd(AhdWork& work, uint32_t pattern, const uint8_t* table, int32_t W, int32_t H, const T* raw, T* out,
         uint8_t bits, uint8_t bpp, bool up, bool bgr, bool simd) {
    const BilinearFrame<T> b{pattern, table, W, H, raw, out, bits, bpp, up, simd, bgr};
    begin(work, b, 1);
    chooseRows(work, b, 0, 0, H);
    medianRows(work, b, 0, 0, H);
}

} // namespace

void RgbToYCbCrByte(uint8_t r, uint8_t g, uint8_t b, uint8_t bitDepth, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    ycbcr<uint8_t>(r, g, b, maxByte(bitDepth), y, cb, cr);
}
void RgbToYCbCrUshort(uint16_t r, uint16_t g, uint16_t b, uint8_t bitDepth, uint16_t* y, uint16_t* cb, uint16_t* cr) {
    ycbcr<uint16_t>(r, g, b, maxUshort(bitDepth), y, cb, cr);
}

void DemosaicAhdBgrByte(AhdWork& work, uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                        const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown,
                        bool simd) {
    ahd(work, pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, true, simd);
}
void DemosaicAhdRgbByte(AhdWork& work, uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                        const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown,
                        bool simd) {
    ahd(work, pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, false, simd);
}
void DemosaicAhdBgrUshort(AhdWork& work, uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                          const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                          bool upsideDown, bool simd) {
    ahd(work, pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, true, simd);
}
void DemosaicAhdRgbUshort(AhdWork& work, uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                          const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                          bool upsideDown, bool simd) {
    ahd(work, pattern, colorTable, width, height, raw, out, bitDepth, bytesPerPixel, upsideDown, false, simd);
}

void DemosaicAhdBeginByte(AhdWork& work, const BilinearFrame<uint8_t>& frame, uint32_t lanes) {
    begin(work, frame, lanes);
}
void DemosaicAhdBeginUshort(AhdWork& work, const BilinearFrame<uint16_t>& frame, uint32_t lanes) {
    begin(work, frame, lanes);
}
void DemosaicAhdChooseRowsByte(AhdWork& work, const BilinearFrame<uint8_t>& frame, uint32_t lane, int32_t y0,
                               int32_t y1) {
    chooseRows(work, frame, lane, y0, y1);
}
void DemosaicAhdChooseRowsUshort(AhdWork& work, const BilinearFrame<uint16_t>& frame, uint32_t lane, int32_t y0,
                                 int32_t y1) {
    chooseRows(work, frame, lane, y0, y1);
}
void DemosaicAhdMedianRowsByte(AhdWork& work, const BilinearFrame<uint8_t>& frame, uint32_t lane, int32_t y0,
                               int32_t y1) {
    medianRows(work, frame, lane, y0, y1);
}
void DemosaicAhdMedianRowsUshort(AhdWork& work, const BilinearFrame<uint16_t>& frame, uint32_t lane, int32_t y0,
                                 int32_t y1) {
    medianRows(work, frame, lane, y0, y1);
}
void DemosaicAhdMendByte(AhdWork& work, const BilinearFrame<uint8_t>& frame) { mend(work, frame); }
void DemosaicAhdMendUshort(AhdWork& work, const BilinearFrame<uint16_t>& frame) { mend(work, frame); }

} // namespace zedra
