// The clarity (focus) factor of an image window: the variance of its gray
// values, larger for a sharper image. Computed exactly from integer sums of
// the gray values and of their squares, so the result does not depend on the
// order in which the kernels add them up.
#include "sdk/kernels/Statistics.h"
#include "sdk/pipeline/PipelineServices.h"

namespace zedra {

namespace {

using Wide = unsigned __int128;

struct Totals {
    Wide sum = 0, squares = 0;
    void add(const GraySums& s) {
        sum += s.sum;
        squares += s.squares;
    }
};

double variance(const Totals& t, uint64_t n) {
    // (n S2 - S1^2) / n^2: never negative, and exactly 0 for a uniform window.
    const Wide num = Wide(n) * t.squares - t.sum * t.sum;
    return double(num) / (double(n) * double(n));
}

} // namespace

double ClarityFactor(const void* image, int bits, unsigned width, unsigned height, unsigned x, unsigned y,
                     unsigned w, unsigned h) {
    // 64-bit sums: an offset given as a negative number is a huge one here and is refused.
    if (!image || w < 2 || h < 2 || uint64_t(x) + w > width || uint64_t(y) + h > height) return -1.0;
    Totals t;
    switch (bits) {
    case 8:
    case 24:
    case 32: {
        const uint32_t bpp = uint32_t(bits) / 8;
        // 32-bit rows are never padded; the others are to 4 bytes.
        const size_t pitch = bpp == 4 ? size_t(width) * 4 : (size_t(width) * bpp + 3) & ~size_t(3);
        const auto* base = static_cast<const uint8_t*>(image) + size_t(x) * bpp;
        // Whole unpadded rows are one run: no per-row start and finish.
        // 64-bit sums hold far more than any frame's n * 255^2.
        if (w == width && pitch == size_t(width) * bpp) {
            t.add(ClarityRowByte(base + size_t(y) * pitch, size_t(w) * h, bpp));
            break;
        }
        for (unsigned j = 0; j < h; ++j) t.add(ClarityRowByte(base + (size_t(y) + j) * pitch, w, bpp));
        break;
    }
    case 16:
    case 30:
    case 33:
    case 36:
    case 42:
    case 48:
    case 64: {
        const uint32_t samples = bits == 16 ? 1 : 3;
        const size_t pitch = (size_t(width) * samples + 1) & ~size_t(1); // an even number of samples
        const auto* base = static_cast<const uint16_t*>(image) + size_t(x) * samples;
        for (unsigned j = 0; j < h; ++j) t.add(ClarityRowUshort(base + (size_t(y) + j) * pitch, w, samples));
        break;
    }
    default: return -1.0;
    }
    return variance(t, uint64_t(w) * h);
}

} // namespace zedra
