#include "sdk/kernels/ColorStage.h"

#include "sdk/kernels/KernelConventions.h"

namespace zedra {

namespace {

template <class T> size_t strideOf(int32_t w, uint32_t bpp);
template <> size_t strideOf<uint8_t>(int32_t w, uint32_t bpp) { return strideByte(uint32_t(w), bpp); }
template <> size_t strideOf<uint16_t>(int32_t w, uint32_t bpp) { return strideUshort(uint32_t(w), bpp); }
template <class T> uint32_t maxOf(uint8_t bits) { return sizeof(T) == 1 ? maxByte(bits) : maxUshort(bits); }

// Visits every pixel of the band; red is sample 2 in BGR order, 0 in RGB order.
template <bool Bgr, class T, class F>
void eachPixel(int32_t w, int32_t rows, T* band, uint32_t bpp, F f) {
    if (w <= 0 || rows <= 0) return;
    const size_t stride = strideOf<T>(w, bpp);
    constexpr int r = Bgr ? 2 : 0, b = Bgr ? 0 : 2;
    for (int32_t y = 0; y < rows; ++y) {
        T* p = band + size_t(y) * stride;
        for (int32_t x = 0; x < w; ++x, p += bpp) f(p[r], p[1], p[b]);
    }
}

inline uint32_t gray(const double* wR, const double* wG, const double* wB, uint32_t r, uint32_t g, uint32_t b) {
    return uint32_t((wR[r] + wG[g]) + wB[b]);
}

// Sums widened to 64 bits: a large coefficient at 16 bits could leave the
// 32-bit range; every result inside it is the same as 32-bit arithmetic.
template <class T>
inline void matrix(const int32_t* const* t, uint32_t max, T& r, T& g, T& b, uint32_t out[3]) {
    for (int row = 0; row < 3; ++row) {
        const int64_t s = int64_t(t[3 * row][r]) + t[3 * row + 1][g] + t[3 * row + 2][b];
        const int64_t v = s >> 14;
        out[row] = v < 0 ? 0 : v > int64_t(max) ? max : uint32_t(v);
    }
}

template <bool Bgr, class T>
void isp(bool mono, bool softLut, int32_t w, int32_t rows, T* band, uint8_t bits, uint8_t bpp, const double* wR,
         const double* wG, const double* wB, const T* lut) {
    const uint32_t max = maxOf<T>(bits);
    if (mono) {
        eachPixel<Bgr>(w, rows, band, bpp, [&](T& r, T& g, T& b) {
            uint32_t v = gray(wR, wG, wB, r, g, b);
            v = v > max ? max : v;
            r = g = b = softLut ? lut[v] : T(v);
        });
    } else if (softLut) {
        eachPixel<Bgr>(w, rows, band, bpp, [&](T& r, T& g, T& b) {
            r = lut[r];
            g = lut[g];
            b = lut[b];
        });
    }
}

template <bool Bgr, class T>
void monoStage(int32_t hue, int32_t sat, int32_t w, int32_t rows, T* band, uint8_t bits, uint8_t bpp, const double* wR,
               const double* wG, const double* wB, const double* hsb, const T* lut) {
    const uint32_t max = maxOf<T>(bits);
    const bool tinted = hue != 0 || sat != 128;
    const double rowSum = (hsb[0] + hsb[1]) + hsb[2];
    eachPixel<Bgr>(w, rows, band, bpp, [&](T& r, T& g, T& b) {
        const uint32_t v = gray(wR, wG, wB, r, g, b);
        uint32_t idx;
        if (tinted) {
            const double x = v * rowSum;
            idx = x > max ? max : x < 0 ? 0 : uint32_t(x);
        } else {
            idx = v > max ? max : v;
        }
        r = g = b = lut[idx];
    });
}

template <bool Bgr, class T>
void matrixLut(const T* lut, const int32_t* const* t, int32_t w, int32_t rows, T* band, uint8_t bits, uint8_t bpp) {
    const uint32_t max = maxOf<T>(bits);
    eachPixel<Bgr>(w, rows, band, bpp, [&](T& r, T& g, T& b) {
        uint32_t o[3];
        matrix(t, max, r, g, b, o);
        r = lut[o[0]];
        g = lut[o[1]];
        b = lut[o[2]];
    });
}

template <bool Bgr, class T>
void matrixOnly(const int32_t* const* t, int32_t w, int32_t rows, T* band, uint8_t bits, uint8_t bpp) {
    const uint32_t max = maxOf<T>(bits);
    eachPixel<Bgr>(w, rows, band, bpp, [&](T& r, T& g, T& b) {
        uint32_t o[3];
        matrix(t, max, r, g, b, o);
        r = T(o[0]);
        g = T(o[1]);
        b = T(o[2]);
    });
}

template <bool Bgr>
void colorByte(bool notIdentity, const uint8_t* lut, const int32_t* const* t, int32_t w, int32_t rows, uint8_t* band,
               uint8_t bits, uint8_t bpp, int32_t contrast, int32_t gamma, int32_t hue, int32_t sat, int32_t brightness) {
    const bool table = contrast != 0 || gamma != 100 || brightness != 0;
    const bool mat = notIdentity || hue != 0 || sat != 128;
    if (table && mat) {
        matrixLut<Bgr>(lut, t, w, rows, band, bits, bpp);
    } else if (table) {
        eachPixel<Bgr>(w, rows, band, bpp, [&](uint8_t& r, uint8_t& g, uint8_t& b) {
            r = lut[r];
            g = lut[g];
            b = lut[b];
        });
    } else if (mat) {
        matrixOnly<Bgr>(t, w, rows, band, bits, bpp);
    }
}

} // namespace

#define ZEDRA_COLOR_STAGE_DEFINE(Order, IsBgr)                                                                    \
    void ColorStageIsp##Order##Byte(bool mono, bool soft, int32_t w, int32_t rows, uint8_t* band, uint8_t bits,   \
                                    uint8_t bpp, const double* wR, const double* wG, const double* wB,           \
                                    const uint8_t* lut) {                                                         \
        isp<IsBgr>(mono, soft, w, rows, band, bits, bpp, wR, wG, wB, lut);                                        \
    }                                                                                                             \
    void ColorStageIsp##Order##Ushort(bool mono, bool soft, int32_t w, int32_t rows, uint16_t* band,              \
                                      uint8_t bits, uint8_t bpp, const double* wR, const double* wG,              \
                                      const double* wB, const uint16_t* lut) {                                    \
        isp<IsBgr>(mono, soft, w, rows, band, bits, bpp, wR, wG, wB, lut);                                        \
    }                                                                                                             \
    void ColorStageMono##Order##Byte(int32_t hue, int32_t sat, int32_t w, int32_t rows, uint8_t* band,            \
                                     uint8_t bits, uint8_t bpp, const double* wR, const double* wG,               \
                                     const double* wB, const double* hsb, const uint8_t* lut) {                   \
        monoStage<IsBgr>(hue, sat, w, rows, band, bits, bpp, wR, wG, wB, hsb, lut);                               \
    }                                                                                                             \
    void ColorStageMono##Order##Ushort(int32_t hue, int32_t sat, int32_t w, int32_t rows, uint16_t* band,         \
                                       uint8_t bits, uint8_t bpp, const double* wR, const double* wG,             \
                                       const double* wB, const double* hsb, const uint16_t* lut) {                \
        monoStage<IsBgr>(hue, sat, w, rows, band, bits, bpp, wR, wG, wB, hsb, lut);                               \
    }                                                                                                             \
    void ColorStageColor##Order##Byte(bool notIdentity, const uint8_t* lut, const int32_t* const* t, int32_t w,   \
                                      int32_t rows, uint8_t* band, uint8_t bits, uint8_t bpp, int32_t contrast,   \
                                      int32_t gamma, int32_t hue, int32_t sat, int32_t brightness) {              \
        colorByte<IsBgr>(notIdentity, lut, t, w, rows, band, bits, bpp, contrast, gamma, hue, sat, brightness);   \
    }                                                                                                             \
    void ColorMatrixLut##Order##Byte(const uint8_t* lut, const int32_t* const* t, int32_t w, int32_t rows,        \
                                     uint8_t* band, uint8_t bits, uint8_t bpp) {                                  \
        matrixLut<IsBgr>(lut, t, w, rows, band, bits, bpp);                                                       \
    }                                                                                                             \
    void ColorStageColor##Order##Ushort(const uint16_t* lut, const int32_t* const* t, int32_t w, int32_t rows,    \
                                        uint16_t* band, uint8_t bits, uint8_t bpp) {                              \
        matrixLut<IsBgr>(lut, t, w, rows, band, bits, bpp);                                                       \
    }                                                                                                             \
    void ColorStageMatrix##Order##Ushort(const int32_t* const* t, int32_t w, int32_t rows, uint16_t* band,        \
                                         uint8_t bits, uint8_t bpp) {                                             \
        matrixOnly<IsBgr>(t, w, rows, band, bits, bpp);                                                           \
    }

ZEDRA_COLOR_STAGE_DEFINE(Bgr, true)
ZEDRA_COLOR_STAGE_DEFINE(Rgb, false)
#undef ZEDRA_COLOR_STAGE_DEFINE

} // namespace zedra
