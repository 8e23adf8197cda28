/*
 * Mirrors, turns and recolours images of 8- or 16-bit samples. Templates over the sample type hold
 * the loops, and the exported functions fix that type, the turn direction, the channel order and,
 * for bytes, the top table index of 255. The templates share one row pitch rule, so an image can
 * pass from one operation to the next, and they return without writing on a null image or an empty
 * size. Only the quarter turns need a second buffer; the others work in place.
 */
#include "sdk/kernels/OutputKernels.h"

#include <algorithm>
#include <cstddef>

namespace zedra {

namespace {

// Row pitch in samples: width × channels rounded up to 4 bytes.
template <typename T> size_t pitchOf(int32_t width, uint8_t channels) {
    // Rounds in bytes, then converts back to samples: 5 one-channel ushort pixels take 10 bytes,
    // padded to 12, so the pitch is 6 samples.
    return ((size_t(width) * channels * sizeof(T) + 3) & ~size_t(3)) / sizeof(T);
}

template <typename T> void swapPixels(T* a, T* b, uint8_t channels) {
    for (uint8_t c = 0; c < channels; ++c) std::swap(a[c], b[c]);
}

// The two direction bits are independent, and with both set the rows are reversed first and then
// reordered.
template <typename T> void flip(T* data, int32_t width, int32_t height, uint8_t channels, uint8_t direction) {
    if (!data || width <= 0 || height <= 0 || !channels) return;
    const size_t pitch = pitchOf<T>(width, channels);
    if (direction & 1) {
        for (int32_t y = 0; y < height; ++y) {
            T* row = data + pitch * size_t(y);
            // The indices meet in the middle, so an odd width leaves its centre pixel alone. Whole
            // pixels are swapped, which keeps the channel order.
            for (int32_t l = 0, r = width - 1; l < r; ++l, --r)
                swapPixels(row + size_t(l) * channels, row + size_t(r) * channels, channels);
        }
    }
    if (direction & 2) {
        // Counts the pixel samples only; padding at the row ends does not move.
        const size_t n = size_t(width) * channels;
        for (int32_t t = 0, b = height - 1; t < b; ++t, --b)
            std::swap_ranges(data + pitch * size_t(t), data + pitch * size_t(t) + n, data + pitch * size_t(b));
    }
}

// Walks the source in memory order and scatters pixels to the target. For a 3 x 2 image, pixel (0,
// 0) lands at column 1, row 0 clockwise and at column 0, row 2 counter-clockwise.
template <typename T, bool Cw>
void rotate90(const T* src, T* dst, int32_t width, int32_t height, uint8_t channels) {
    if (!src || !dst || width <= 0 || height <= 0 || !channels) return;
    // The target is height pixels wide, so its pitch is computed from height; using the source
    // pitch would skew the rows.
    const size_t sp = pitchOf<T>(width, channels), dp = pitchOf<T>(height, channels);
    for (int32_t y = 0; y < height; ++y) {
        const T* row = src + sp * size_t(y);
        for (int32_t x = 0; x < width; ++x) {
            const size_t dy = Cw ? size_t(x) : size_t(width - 1 - x);
            const size_t dx = Cw ? size_t(height - 1 - y) : size_t(y);
            std::copy_n(row + size_t(x) * channels, channels, dst + dp * dy + dx * channels);
        }
    }
}

// Direction 3 mirrors both axes, which equals a half turn and needs no second buffer.
template <typename T> void rotate180(T* data, int32_t width, int32_t height, uint8_t channels) {
    flip(data, width, height, channels, 3);
}

// Treats the first channel as the grey value of the pixel; the other two are overwritten without
// being read. Images of fewer than 3 channels are left unchanged.
template <typename T, bool Bgr>
void pseudoGray(T* data, int32_t width, int32_t height, uint8_t channels, const T* r, const T* g, const T* b,
                uint32_t maxIndex) {
    if (!data || width <= 0 || height <= 0 || channels < 3) return;
    const size_t pitch = pitchOf<T>(width, channels);
    for (int32_t y = 0; y < height; ++y) {
        T* p = data + pitch * size_t(y);
        for (int32_t x = 0; x < width; ++x, p += channels) {
            // The index is taken before the writes below, which replace p[0]. The cap keeps it
            // inside tables of maxIndex + 1 entries: with maxIndex 4095, a sample of 5000 uses
            // entry 4095.
            const uint32_t v = std::min<uint32_t>(p[0], maxIndex);
            p[Bgr ? 2 : 0] = r[v];
            p[1] = g[v];
            p[Bgr ? 0 : 2] = b[v];
        }
    }
}

// The weight tables are indexed by the sample itself, ahead of any cap, so they need an entry for
// every value the image can hold. The colour tables need only maxIndex + 1 entries.
template <typename T, bool Bgr>
void pseudoColour(T* data, int32_t width, int32_t height, uint8_t channels, const T* r, const T* g, const T* b,
                  const double* wR, const double* wG, const double* wB, uint32_t maxIndex) {
    if (!data || width <= 0 || height <= 0 || channels < 3) return;
    const size_t pitch = pitchOf<T>(width, channels);
    for (int32_t y = 0; y < height; ++y) {
        T* p = data + pitch * size_t(y);
        for (int32_t x = 0; x < width; ++x, p += channels) {
            // All three samples are read before any is replaced, since the results go to the same
            // places.
            const T R = p[Bgr ? 2 : 0], G = p[1], B = p[Bgr ? 0 : 2];
            const double luma = wR[R] + wG[G] + wB[B];
            // Limits are tested before the conversion because turning an out-of-range double into
            // an unsigned integer is undefined. A luma of 54.9 becomes index 54, and a negative
            // one becomes 0.
            const uint32_t v = luma >= double(maxIndex) ? maxIndex : luma <= 0 ? 0u : uint32_t(luma);
            p[Bgr ? 2 : 0] = r[v];
            p[1] = g[v];
            p[Bgr ? 0 : 2] = b[v];
        }
    }
}

} // namespace

void FlipByte(uint8_t* d, int32_t w, int32_t h, uint8_t c, uint8_t dir) { flip(d, w, h, c, dir); }
void FlipUshort(uint16_t* d, int32_t w, int32_t h, uint8_t c, uint8_t dir) { flip(d, w, h, c, dir); }

void Rotate90CcwByte(const uint8_t* s, uint8_t* d, int32_t w, int32_t h, uint8_t c) { rotate90<uint8_t, false>(s, d, w, h, c); }
void Rotate90CcwUshort(const uint16_t* s, uint16_t* d, int32_t w, int32_t h, uint8_t c) { rotate90<uint16_t, false>(s, d, w, h, c); }
void Rotate90CwByte(const uint8_t* s, uint8_t* d, int32_t w, int32_t h, uint8_t c) { rotate90<uint8_t, true>(s, d, w, h, c); }
void Rotate90CwUshort(const uint16_t* s, uint16_t* d, int32_t w, int32_t h, uint8_t c) { rotate90<uint16_t, true>(s, d, w, h, c); }
void Rotate180Byte(uint8_t* d, int32_t w, int32_t h, uint8_t c) { rotate180(d, w, h, c); }
void Rotate180Ushort(uint16_t* d, int32_t w, int32_t h, uint8_t c) { rotate180(d, w, h, c); }

void PseudoColorGrayBgrByte(uint8_t* d, int32_t w, int32_t h, uint8_t c, const uint8_t* r, const uint8_t* g,
                            const uint8_t* b) {
    pseudoGray<uint8_t, true>(d, w, h, c, r, g, b, 255);
}
void PseudoColorGrayRgbByte(uint8_t* d, int32_t w, int32_t h, uint8_t c, const uint8_t* r, const uint8_t* g,
                            const uint8_t* b) {
    pseudoGray<uint8_t, false>(d, w, h, c, r, g, b, 255);
}
// maxIndex follows the table length, for example 4095 for tables of 4096 entries.
void PseudoColorGrayBgrUshort(uint16_t* d, int32_t w, int32_t h, uint8_t c, const uint16_t* r, const uint16_t* g,
                              const uint16_t* b, uint32_t maxIndex) {
    pseudoGray<uint16_t, true>(d, w, h, c, r, g, b, maxIndex);
}
void PseudoColorGrayRgbUshort(uint16_t* d, int32_t w, int32_t h, uint8_t c, const uint16_t* r, const uint16_t* g,
                              const uint16_t* b, uint32_t maxIndex) {
    pseudoGray<uint16_t, false>(d, w, h, c, r, g, b, maxIndex);
}
void PseudoColorRgbBgrByte(uint8_t* d, int32_t w, int32_t h, uint8_t c, const uint8_t* r, const uint8_t* g,
                           const uint8_t* b, const double* wR, const double* wG, const double* wB) {
    pseudoColour<uint8_t, true>(d, w, h, c, r, g, b, wR, wG, wB, 255);
}
void PseudoColorRgbRgbByte(uint8_t* d, int32_t w, int32_t h, uint8_t c, const uint8_t* r, const uint8_t* g,
                           const uint8_t* b, const double* wR, const double* wG, const double* wB) {
    pseudoColour<uint8_t, false>(d, w, h, c, r, g, b, wR, wG, wB, 255);
}
void PseudoColorRgbBgrUshort(uint16_t* d, int32_t w, int32_t h, uint8_t c, const uint16_t* r, const uint16_t* g,
                             const uint16_t* b, const double* wR, const double* wG, const double* wB,
                             uint32_t maxIndex) {
    pseudoColour<uint16_t, true>(d, w, h, c, r, g, b, wR, wG, wB, maxIndex);
}
void PseudoColorRgbRgbUshort(uint16_t* d, int32_t w, int32_t h, uint8_t c, const uint16_t* r, const uint16_t* g,
                             const uint16_t* b, const double* wR, const double* wG, const double* wB,
                             uint32_t maxIndex) {
    pseudoColour<uint16_t, false>(d, w, h, c, r, g, b, wR, wG, wB, maxIndex);
}

} // namespace zedra
