// Addressing shared by the table-driven demosaics (gradient, AHD, VNG): raw
// rows in memory order, output rows placed by the row-order flag, and the
// channel of each Bayer site from the engine's colour table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sdk/kernels/DemosaicBilinear.h"
#include "sdk/kernels/KernelConventions.h"

namespace zedra::demosaic {

inline size_t strideOf(const uint8_t*, int32_t w, uint32_t bpp) { return strideByte(uint32_t(w), bpp); }
inline size_t strideOf(const uint16_t*, int32_t w, uint32_t bpp) { return strideUshort(uint32_t(w), bpp); }
inline uint32_t maxOf(const uint8_t*, uint8_t bitDepth) { return maxByte(bitDepth); }
inline uint32_t maxOf(const uint16_t*, uint8_t bitDepth) { return maxUshort(bitDepth); }

template <class T>
struct Frame {
    const T* raw;
    T* top;             // output row of raw row 0
    ptrdiff_t rowStep;  // samples from one raw row's output row to the next one's
    int32_t w, h;
    uint32_t bpp, max;
    uint8_t channel[2][2];  // [y & 1][x & 1]: output channel of the site's colour

    Frame(uint32_t pattern, const uint8_t* table, int32_t width, int32_t height, const T* r, T* out, uint8_t bitDepth,
          uint32_t bytesPerPixel, bool upsideDown)
        : raw(r), w(width), h(height), bpp(bytesPerPixel), max(maxOf(r, bitDepth)) {
        const ptrdiff_t stride = ptrdiff_t(strideOf(r, width, bytesPerPixel));
        top = upsideDown ? out : out + (height - 1) * stride;
        rowStep = upsideDown ? stride : -stride;
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 2; ++x) channel[y][x] = bayerChannel(table, pattern, x, y);
    }
    const T* rawRow(int32_t y) const { return raw + ptrdiff_t(y) * w; }
    T* outRow(int32_t y) const { return top + ptrdiff_t(y) * rowStep; }
    T* px(int32_t x, int32_t y) const { return outRow(y) + ptrdiff_t(x) * bpp; }
    uint32_t colour(int32_t x, int32_t y) const { return channel[y & 1][x & 1]; }
};

inline void border(uint32_t pattern, const uint8_t* table, const uint8_t* raw, uint8_t* out, int32_t w, int32_t h,
                   uint8_t bits, uint8_t bpp, bool up) {
    DemosaicBorderByte(pattern, table, raw, out, w, h, bits, bpp, up);
}
inline void border(uint32_t pattern, const uint8_t* table, const uint16_t* raw, uint16_t* out, int32_t w, int32_t h,
                   uint8_t bits, uint8_t bpp, bool up) {
    DemosaicBorderUshort(pattern, table, raw, out, w, h, bits, bpp, up);
}

// Border pixels of raw rows [y0, y1) only.
inline void borderRows(uint32_t pattern, const uint8_t* table, const uint8_t* raw, uint8_t* out, int32_t w, int32_t h,
                       uint8_t bits, uint8_t bpp, bool up, int32_t y0, int32_t y1) {
    DemosaicBorderRowsByte(pattern, table, raw, out, w, h, bits, bpp, up, y0, y1);
}
inline void borderRows(uint32_t pattern, const uint8_t* table, const uint16_t* raw, uint16_t* out, int32_t w,
                       int32_t h, uint8_t bits, uint8_t bpp, bool up, int32_t y0, int32_t y1) {
    DemosaicBorderRowsUshort(pattern, table, raw, out, w, h, bits, bpp, up, y0, y1);
}

// The start of a demosaic of raw rows [y0, y1): the range clamped to the
// frame, the border pixels of its rows filled, and the interior rows among
// them returned as [first, last) (empty without an interior).
struct RowSpan {
    int32_t first = 0, last = 0;
};
template <class T>
RowSpan borderThenInterior(uint32_t pattern, const uint8_t* table, const T* raw, T* out, int32_t w, int32_t h,
                           uint8_t bits, uint8_t bpp, bool up, int32_t y0, int32_t y1) {
    y0 = y0 < 0 ? 0 : y0;
    y1 = y1 > h ? h : y1;
    if (y0 >= y1) return {};
    borderRows(pattern, table, raw, out, w, h, bits, bpp, up, y0, y1);
    if (w < 5 || h < 5) return {};
    return {y0 > 2 ? y0 : 2, y1 < h - 2 ? y1 : h - 2};
}

template <class I>
inline I clampTo(I v, I max) {
    return v < 0 ? 0 : v > max ? max : v;
}

} // namespace zedra::demosaic
