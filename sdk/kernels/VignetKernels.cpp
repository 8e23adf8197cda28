// Vignetting: the scalar loop defines every sample; the vector bodies
// (ColorStageBodies.h) take the leading pixels of each row.
#include "sdk/kernels/VignetKernels.h"

#include <vector>

#include "sdk/kernels/ColorStageBodies.h"
#include "sdk/kernels/KernelConventions.h"

namespace zedra {

namespace {

using kbody::kVignetLuma;
using kbody::VignetColour;

// The returned size_t is the number of leading pixels the body has finished; apply carries on from
// that pixel.
template <class T>
using Body = size_t (*)(T*, size_t, uint32_t, bool, const double*, uint32_t);

// Gives null when SIMD is switched off or the level has no body here; apply then runs the scalar
// loop from pixel 0.
template <class T>
Body<T> body() {
    if (!simdAllowed()) return nullptr;
    switch (simdLevel()) {
    case SimdLevel::Avx2:
        if constexpr (sizeof(T) == 1) return kbody::vignetRowByteAvx2;
        else return kbody::vignetRowUshortAvx2;
    case SimdLevel::Sse41:
        if constexpr (sizeof(T) == 1) return kbody::vignetRowByteSse41;
        else return kbody::vignetRowUshortSse41;
    default: return nullptr;
    }
}

// Clamps while still a double, because converting an out-of-range double to uint32_t is undefined.
// With max 255, 255.7 gives 255 and -0.4 gives 0.
inline uint32_t clampTrunc(double v, uint32_t max) { return v > max ? max : v < 0 ? 0u : uint32_t(v); }

// The brackets fix the order of the additions. Floating-point sums depend on it, so regrouping
// could change a sample and break the match with the vector bodies.
inline double colour(const VignetColour& c, double kr, double kg, double kb, double k0, double r, double g, double b) {
    return (((kr + c.r) * r + (kg + c.g) * g) + (kb + c.b) * b) + (k0 + c.c);
}

template <class T>
void pixel(T* p, uint32_t bpp, int red, int blue, double gain, uint32_t max) {
    if (bpp == 1) {
        p[0] = T(clampTrunc(p[0] * gain, max));
        return;
    }
    const double kr = kVignetLuma[0] * gain, kg = kVignetLuma[1] * gain, kb = kVignetLuma[2] * gain,
                 k0 = kVignetLuma[3] * gain;
    // All three samples are read before the first write, since each output mixes all of them.
    const double r = p[red], g = p[1], b = p[blue];
    p[red] = T(clampTrunc(colour(kbody::kVignetRed, kr, kg, kb, k0, r, g, b), max));
    p[1] = T(clampTrunc(colour(kbody::kVignetGreen, kr, kg, kb, k0, r, g, b), max));
    p[blue] = T(clampTrunc(colour(kbody::kVignetBlue, kr, kg, kb, k0, r, g, b), max));
}

template <class T>
void apply(T* band, int32_t width, int32_t rows, uint8_t bpp, bool bgr, uint32_t max, size_t stride,
           const VignetMap& map) {
    // An empty gain table has to stop here, as gainEntries - 1 in the lookup would wrap.
    if (width <= 0 || rows <= 0 || (bpp != 1 && bpp != 3 && bpp != 4) || !map.gainEntries) return;
    const Body<T> vec = body<T>();
    const int red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
    // One row of gains, refilled for each row, so the vector body and pixel() both index by x
    // whatever the column step is.
    std::vector<double> gains(static_cast<size_t>(width));
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t* d = map.distance + size_t(y) * map.rowPitch;
        for (int32_t x = 0; x < width; ++x) {
            // Through uint32_t a negative distance turns huge and takes the last entry: -1 reads
            // as 4294967295.
            const size_t r = size_t(uint32_t(d[size_t(x) * map.columnStep]));
            gains[size_t(x)] = map.gain[r < map.gainEntries ? r : map.gainEntries - 1];
        }
        T* row = band + size_t(y) * stride;
        size_t x = vec ? vec(row, size_t(width), bpp, bgr, gains.data(), max) : 0;
        for (T* p = row + x * bpp; x < size_t(width); ++x, p += bpp) pixel(p, bpp, red, blue, gains[x], max);
    }
}

} // namespace

void VignetApplyByte(uint8_t* band, int32_t width, int32_t rows, uint8_t bpp, bool bgr, const VignetMap& map) {
    apply(band, width, rows, bpp, bgr, 255, strideByte(uint32_t(width), bpp), map);
}

void VignetApplyUshort(uint16_t* band, int32_t width, int32_t rows, uint8_t bpp, bool bgr, uint8_t bitDepth,
                       const VignetMap& map) {
    apply(band, width, rows, bpp, bgr, maxUshort(bitDepth), strideUshort(uint32_t(width), bpp), map);
}

} // namespace zedra
