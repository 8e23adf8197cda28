/*
 * Turns a Bayer frame of 8- or 16-bit samples into pixels of three colour channels. The exported
 * functions turn the bit depth into a sample maximum and pass into one of two templates: one
 * computes the pixels near the frame's edge, the other runs that and then hands each interior row
 * to a row body. A two-row vector body is tried first, then a one-row body, then the scalar loop.
 * A call on a band of rows reads raw rows just outside the band but addresses output rows only
 * inside it.
 */
#include "sdk/kernels/DemosaicBilinear.h"

#include <cstddef>

#include "sdk/kernels/KernelConventions.h"

namespace zedra {

namespace {

#include "sdk/kernels/DemosaicBilinearRow.inl"

// The pointer only selects the overload by sample type. The result counts samples, not bytes,
// since callers add it to a pointer to samples.
size_t strideOf(const uint8_t*, int32_t w, uint32_t bpp) { return strideByte(uint32_t(w), bpp); }
size_t strideOf(const uint16_t*, int32_t w, uint32_t bpp) { return strideUshort(uint32_t(w), bpp); }

// Border pixels of raw rows [y0, y1): the own sample, and for each other
// channel the mean of the neighbours of that channel (8-neighbourhood inside
// the frame), truncated and capped at max. A neighbour's channel depends only
// on its parities, so the neighbours come in three groups of one channel
// each: left and right, above and below, the diagonals.
template <class T>
void border(uint32_t pattern, const uint8_t* table, const T* raw, T* out, int32_t W, int32_t H, uint32_t max,
            uint32_t bpp, bool upsideDown, int32_t y0, int32_t y1) {
    // With a side under 4 nothing is written. From 4 up, columns 0, 1, W - 2 and W - 1 are four
    // different ones, so a frame 4 wide is filled completely by this function.
    if (W < 4 || H < 4) return;
    const size_t stride = strideOf(out, W, bpp);
    uint32_t channel[2][2];  // [y & 1][x & 1]
    for (uint32_t py = 0; py < 2; ++py)
        for (uint32_t px = 0; px < 2; ++px) channel[py][px] = bayerChannel(table, pattern, px, py);
    // floor(s / n) = (s * ceil(2^32 / n)) >> 32 for n <= 8 and s < 2^20.
    static constexpr uint64_t kReciprocal[9] = {0, 0x100000000, 0x80000000, 0x55555556, 0x40000000,
                                                0x33333334, 0x2AAAAAAB, 0x24924925, 0x20000000};
    // Raw rows are W samples apart with no padding. Missing neighbours are left out of both sum
    // and count, so a mean at the frame's edge divides by what is really there.
    auto fill = [&](int32_t x, int32_t y) {
        const T* row = raw + size_t(y) * size_t(W);
        const T* up = y > 0 ? row - W : nullptr;
        const T* down = y + 1 < H ? row + W : nullptr;
        const bool left = x > 0, right = x + 1 < W;
        const uint32_t own = channel[y & 1][x & 1];
        uint32_t sum[4] = {0, 0, 0, 0}, count[4] = {0, 0, 0, 0};
        auto add = [&](uint32_t c, uint32_t s, uint32_t n) {
            // At a green site the diagonals are green too; they go to slot 3 because the pixel
            // keeps its own sample. Slot 3 also keeps a channel number above 2 from indexing past
            // the arrays.
            c = c == own || c > 2 ? 3 : c;  // slot 3 collects what is not used
            sum[c] += s;
            count[c] += n;
        };
        // The bools add up to the number of neighbours present: 1 in the first and last column, 2
        // elsewhere.
        add(channel[y & 1][(x + 1) & 1], (left ? row[x - 1] : 0u) + (right ? row[x + 1] : 0u), left + right);
        uint32_t vertical = 0, diagonal = 0;
        for (const T* r : {up, down}) {
            if (!r) continue;
            vertical += r[x];
            diagonal += (left ? r[x - 1] : 0u) + (right ? r[x + 1] : 0u);
        }
        // For a red site, green gets 2 samples in a corner, 3 along an edge and 4 inside; blue
        // gets 1, 2 and 4 from the diagonals.
        const uint32_t rows = (up != nullptr) + (down != nullptr);
        add(channel[(y + 1) & 1][x & 1], vertical, rows);
        add(channel[(y + 1) & 1][(x + 1) & 1], diagonal, rows * (left + right));
        // Without upsideDown the rows are mirrored: raw row 0 lands in the last output row.
        T* o = out + size_t(upsideDown ? y : H - 1 - y) * stride + size_t(x) * bpp;
        for (uint32_t c = 0; c < 3; ++c) {
            if (c == own) {
                // The own sample is copied uncapped; only means are held to max.
                o[c] = row[x];
            } else if (count[c]) {
                // The rounded-up reciprocal keeps exact quotients exact: 9 * 0x55555556 >> 32 is
                // 3, where 0x55555555 would give 2. The table is 64-bit, so the product does not
                // wrap.
                const uint32_t mean = uint32_t((sum[c] * kReciprocal[count[c]]) >> 32);
                o[c] = T(mean > max ? max : mean);
            }
        }
    };
    for (int32_t y = y0; y < y1; ++y) {
        // The first and last two rows are filled over their whole width, the others only in their
        // two outer columns on each side.
        if (y < 2 || y >= H - 2) {
            for (int32_t x = 0; x < W; ++x) fill(x, y);
        } else {
            fill(0, y);
            fill(1, y);
            if (W - 2 > 1) fill(W - 2, y);
            fill(W - 1, y);
        }
    }
}

using RowBodyByte = bool (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t, uint32_t, uint8_t*, uint32_t,
                             uint32_t, bool);
using RowBodyUshort = bool (*)(const uint16_t*, const uint16_t*, const uint16_t*, uint32_t, uint32_t, uint16_t*,
                               uint32_t, uint32_t, bool);

// Yields null when the level is neither of the two, which callers take as having no vector body.
template <class F>
F widest(F sse, F avx2) {
    switch (simdLevel()) {
    case SimdLevel::Avx2: return avx2;
    case SimdLevel::Sse41: return sse;
    default: return nullptr;
    }
}
RowBodyByte rowBody(const uint8_t*) { return widest(kbody::bilinearRowByteSse, kbody::bilinearRowByteAvx2); }
RowBodyUshort rowBody(const uint16_t*) { return widest(kbody::bilinearRowUshortSse, kbody::bilinearRowUshortAvx2); }

template <class T>
using PairBody = bool (*)(const T*, const T*, const T*, const T*, uint32_t, uint32_t, T*, T*, uint32_t, uint32_t, bool);
PairBody<uint8_t> pairBody(const uint8_t*) {
    return widest(kbody::bilinearRowPairByteSse, kbody::bilinearRowPairByteAvx2);
}
PairBody<uint16_t> pairBody(const uint16_t*) {
    return widest(kbody::bilinearRowPairUshortSse, kbody::bilinearRowPairUshortAvx2);
}

// Raw rows [y0, y1): each row's border pixels, then its interior (which
// overwrites the border fill where the two meet, as for the whole frame).
template <class T>
void bilinear(uint32_t pattern, const uint8_t* table, int32_t W, int32_t H, const T* raw, T* out, uint32_t max,
              uint32_t bpp, bool upsideDown, bool simd, bool bgr, int32_t y0, int32_t y1) {
    // Clamped here because the border code uses its row bounds unchecked.
    y0 = y0 < 0 ? 0 : y0;
    y1 = y1 > H ? H : y1;
    if (W < 5 || H < 5) return border(pattern, table, raw, out, W, H, max, bpp, upsideDown, y0, y1);
    // Both ends advance in steps of two from 2: widths 5 and 6 give 4, widths 7 and 8 give 6. With
    // an odd size the interior therefore takes in column W - 2 or row H - 2, which the border also
    // fills, so the border must be written first.
    const uint32_t x1 = 2 + 2 * uint32_t((W - 5) / 2 + 1);
    const int32_t interiorEnd = 2 + 2 * ((H - 5) / 2 + 1);
    const size_t stride = strideOf(out, W, bpp);
    const auto body = simd ? rowBody(raw) : nullptr;
    const auto pair = simd ? pairBody(raw) : nullptr;
    auto outRow = [&](int32_t y) { return out + size_t(upsideDown ? y : H - 1 - y) * stride; };
    // Row by row (two interior rows at a time when a vector body can), so the
    // border pixels find the rows' samples in the cache.
    for (int32_t y = y0; y < y1; ++y) {
        border(pattern, table, raw, out, W, H, max, bpp, upsideDown, y, y + 1);
        if (y < 2 || y >= interiorEnd) continue;
        // Physical colours (0 blue, 1 green, 2 red) of the two sites of this row.
        const uint32_t evenColour = bayerChannel(kBayerColorTableBgr, pattern, 0, uint32_t(y));
        // Parity of the columns holding green in this row; the row's other colour sits at the
        // opposite parity.
        const uint32_t greenParity = evenColour == 1 ? 0 : 1;
        const uint32_t xColour = evenColour == 1 ? bayerChannel(kBayerColorTableBgr, pattern, 1, uint32_t(y)) : evenColour;
        // True for blue in BGR order and for red in RGB order. The border takes its channels from
        // the caller's table instead, so table and flag must describe the same order or red and
        // blue swap at the frame's edge.
        const bool xIsChannel0 = (xColour == 0) == bgr;
        const T* row = raw + size_t(y) * W;
        // The second row must belong to this band as well as to the interior. Since interiorEnd is
        // at most H - 1, row y + 2, which the pair reads, still lies in the frame.
        if (pair && y + 1 < y1 && y + 1 < interiorEnd) {
            border(pattern, table, raw, out, W, H, max, bpp, upsideDown, y + 1, y + 2);
            if (pair(row - W, row, row + W, row + 2 * W, 2, x1, outRow(y), outRow(y + 1), bpp, greenParity,
                     xIsChannel0)) {
                // Skips the second row, already done. If the pair body declines, row y goes on
                // alone below and the next pass fills the border of y + 1 again with the same
                // values.
                ++y;
                continue;
            }
        }
        if (body && body(row - W, row, row + W, 2, x1, outRow(y), bpp, greenParity, xIsChannel0)) continue;
        bilinearRowScalar(row - W, row, row + W, 2, x1, outRow(y), bpp, greenParity, xIsChannel0);
    }
}

} // namespace

void DemosaicBorderByte(uint32_t pattern, const uint8_t* colorTable, const uint8_t* raw, uint8_t* out, int32_t width,
                        int32_t height, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown) {
    border(pattern, colorTable, raw, out, width, height, maxByte(bitDepth), bytesPerPixel, upsideDown, 0, height);
}

void DemosaicBorderUshort(uint32_t pattern, const uint8_t* colorTable, const uint16_t* raw, uint16_t* out,
                          int32_t width, int32_t height, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown) {
    border(pattern, colorTable, raw, out, width, height, maxUshort(bitDepth), bytesPerPixel, upsideDown, 0, height);
}

void DemosaicBorderRowsByte(uint32_t pattern, const uint8_t* colorTable, const uint8_t* raw, uint8_t* out,
                            int32_t width, int32_t height, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown,
                            int32_t y0, int32_t y1) {
    // The bounds are clamped before the call; an empty or reversed range writes nothing.
    border(pattern, colorTable, raw, out, width, height, maxByte(bitDepth), bytesPerPixel, upsideDown,
           y0 < 0 ? 0 : y0, y1 > height ? height : y1);
}

void DemosaicBorderRowsUshort(uint32_t pattern, const uint8_t* colorTable, const uint16_t* raw, uint16_t* out,
                              int32_t width, int32_t height, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown,
                              int32_t y0, int32_t y1) {
    border(pattern, colorTable, raw, out, width, height, maxUshort(bitDepth), bytesPerPixel, upsideDown,
           y0 < 0 ? 0 : y0, y1 > height ? height : y1);
}

void DemosaicBilinearBgrByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                             const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                             bool upsideDown, bool simd) {
    bilinear(pattern, colorTable, width, height, raw, out, maxByte(bitDepth), bytesPerPixel, upsideDown, simd, true, 0,
             height);
}

void DemosaicBilinearRgbByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                             const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                             bool upsideDown, bool simd) {
    bilinear(pattern, colorTable, width, height, raw, out, maxByte(bitDepth), bytesPerPixel, upsideDown, simd, false, 0,
             height);
}

void DemosaicBilinearBgrUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                               const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                               bool upsideDown, bool simd) {
    bilinear(pattern, colorTable, width, height, raw, out, maxUshort(bitDepth), bytesPerPixel, upsideDown, simd, true, 0,
             height);
}

void DemosaicBilinearRgbUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                               const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                               bool upsideDown, bool simd) {
    bilinear(pattern, colorTable, width, height, raw, out, maxUshort(bitDepth), bytesPerPixel, upsideDown, simd, false, 0,
             height);
}

// Takes the frame's settings as one struct, so separate bands can share it. No clamping is needed
// here, as the template does it.
void DemosaicBilinearRowsByte(const BilinearFrame<uint8_t>& f, int32_t y0, int32_t y1) {
    bilinear(f.pattern, f.colorTable, f.width, f.height, f.raw, f.out, maxByte(f.bitDepth), f.bytesPerPixel,
             f.upsideDown, f.simd, f.bgr, y0, y1);
}

void DemosaicBilinearRowsUshort(const BilinearFrame<uint16_t>& f, int32_t y0, int32_t y1) {
    bilinear(f.pattern, f.colorTable, f.width, f.height, f.raw, f.out, maxUshort(f.bitDepth), f.bytesPerPixel,
             f.upsideDown, f.simd, f.bgr, y0, y1);
}

} // namespace zedra
