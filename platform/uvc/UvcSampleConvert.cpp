// The colour conversion a capture graph puts between a YUY2 camera and a host
// that takes 24-bit frames: BT.601 video range, integer arithmetic, written
// bottom-up as blue, green, red with rows padded to 4 bytes.
#include "platform/uvc/UvcBus.h"
#include <algorithm>

namespace zedra::plat::uvc {

namespace {

inline uint8_t clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// One pixel from its luma and the pair's chroma (scaled by 256).
inline void put(uint8_t* out, int y, int d, int e)
{
    const int c = 298 * (y - 16);
    out[0] = clamp8((c + 516 * d + 128) >> 8);
    out[1] = clamp8((c - 100 * d - 208 * e + 128) >> 8);
    out[2] = clamp8((c + 409 * e + 128) >> 8);
}

} // namespace

void yuy2ToRgb24(const uint8_t* yuy2, int32_t width, int32_t height, uint8_t* rgb)
{
    const uint32_t stride = rgb24Stride(width);
    const size_t srcStride = size_t(width) * 2;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = yuy2 + size_t(y) * srcStride;
        uint8_t* d = rgb + size_t(height - 1 - y) * stride; // top row last: bottom-up
        for (int32_t x = 0; x + 1 < width; x += 2, s += 4, d += 6) {
            const int u = s[1] - 128, v = s[3] - 128;
            put(d, s[0], u, v);
            put(d + 3, s[2], u, v);
        }
        // YUY2 widths are even; an odd last pixel has no pair and stays black.
        std::fill(rgb + size_t(height - 1 - y) * stride + size_t(width / 2) * 6, rgb + size_t(height - y) * stride, 0);
    }
}

} // namespace zedra::plat::uvc
