// One-shot white balance of a caller's bitmap (grey world): the means of a
// rectangle decide per-channel factors of at least 1.0, which a table per
// channel applies to every pixel of the image.
#include "sdk/pipeline/PipelineServices.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zedra {

namespace {

constexpr double kDark = 1.0 / 8388608.0; // 2^-23

template <typename S>
int balance(S* image, size_t pitch, int width, int height, int left, int top, int right, int bottom, uint32_t max) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    if (left >= right || top >= bottom) return 1;
    // Rows are stored bottom-up: image row y is stored row height - 1 - y.
    double sum[3] = {0, 0, 0}; // blue, green, red
    for (int y = top; y < bottom; ++y) {
        const S* p = image + size_t(height - 1 - y) * pitch + size_t(left) * 3;
        uint64_t s[3] = {0, 0, 0};
        for (int x = left; x < right; ++x, p += 3)
            for (int c = 0; c < 3; ++c) s[c] += p[c];
        for (int c = 0; c < 3; ++c) sum[c] += double(s[c]);
    }
    const double n = double(right - left) * double(bottom - top);
    double mR = sum[2] / n;
    const double mG = sum[1] / n, mB = sum[0] / n;
    if (mR <= kDark || mB <= kDark) mR = 1e-10;
    // A channel that is (nearly) black needs a factor no table can hold: leave the image.
    const double qu = 256.0 * mG / mR, qv = 256.0 * mG / mB;
    if (!(qu < 2147483648.0) || !(qv < 2147483648.0)) return 1;
    const int u = int(qu), v = int(qv);
    if (u <= 0 || v <= 0 || (u == 256 && v == 256)) return 1;
    const double least = std::min({u, 256, v});
    const double factor[3] = {v / least, 256 / least, u / least}; // blue, green, red
    std::vector<S> table[3];
    for (int c = 0; c < 3; ++c) {
        table[c].resize(size_t(max) + 1);
        for (uint32_t i = 0; i <= max; ++i) table[c][i] = S(std::min<double>(max, double(uint64_t(i * factor[c]))));
    }
    for (int y = 0; y < height; ++y) {
        S* p = image + size_t(y) * pitch;
        for (int x = 0; x < width; ++x, p += 3)
            for (int c = 0; c < 3; ++c) p[c] = table[c][std::min<uint32_t>(p[c], max)]; // above the depth: as the top
    }
    return 0;
}

} // namespace

int DllAwbOnce(unsigned char* image, int width, int height, int left, int top, int right, int bottom, int bits) {
    if (!image || width <= 0 || height <= 0 || bits > 16) return 1;
    if (bits < 9) {
        const size_t pitch = ((24 * size_t(width) + 31) / 8) & ~size_t(3);
        return balance(image, pitch, width, height, left, top, right, bottom, 255);
    }
    const size_t pitch = ((48 * size_t(width) + 31) / 16) & ~size_t(1); // in 16-bit units
    return balance(reinterpret_cast<uint16_t*>(image), pitch, width, height, left, top, right, bottom,
                   (1u << bits) - 1);
}

} // namespace zedra
