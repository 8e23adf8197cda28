/*
 * Turns a one-sample-per-pixel Bayer image into interleaved red, green and blue. Both entry
 * points, for 8 and 16 bits, run one template that checks its arguments, then keeps each pixel's
 * own sample and averages neighbours for the other two colours. Neighbours are read from the
 * source throughout, so the two images must not overlap.
 */
#include "platform/ipp/IppCfa.h"

#include <cstddef>
#include <cstdlib>

namespace zedra::plat::ipp {

namespace {

// Colour at (x, y) of a grid: 0 red, 1 green, 2 blue.
int colourAt(BayerGrid grid, int32_t x, int32_t y) {
    // GBRG, for example, takes {1, 2, 0, 1}: green, blue, then red, green. Only the parity of x
    // and y counts, so x + 1 past the edge is valid.
    static const int cells[4][4] = {{2, 1, 1, 0}, {0, 1, 1, 2}, {1, 2, 0, 1}, {1, 0, 2, 1}};  // row-major 2 x 2
    return cells[int(grid)][2 * (y & 1) + (x & 1)];
}

template <class T>
Status cfa(const T* src, int32_t srcStep, Size size, T* dst, int32_t dstStep, BayerGrid grid) {
    if (!src || !dst) return kNullPtrErr;
    if (size.width < 2 || size.height < 2) return kSizeErr;
    if (int32_t(grid) < 0 || int32_t(grid) > 3) return kBadArg;
    const int64_t rowIn = int64_t(size.width) * sizeof(T), rowOut = rowIn * 3;
    if (srcStep < rowIn || std::llabs(dstStep) < rowOut) return kStepErr;
    const int32_t w = size.width, h = size.height;
    auto at = [&](int32_t x, int32_t y) -> uint32_t {
        // With w = 4, x = -1 reads column 1 and x = 4 reads column 2, both of the same parity as
        // the column asked for. This needs at least two columns.
        x = x < 0 ? -x : x >= w ? 2 * w - 2 - x : x;  // mirror at the edges keeps the colour
        y = y < 0 ? -y : y >= h ? 2 * h - 2 - y : y;
        return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(src) + ptrdiff_t(y) * srcStep)[x];
    };
    for (int32_t y = 0; y < h; ++y) {
        T* o = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(dst) + ptrdiff_t(y) * dstStep);
        for (int32_t x = 0; x < w; ++x, o += 3) {
            const int c = colourAt(grid, x, y);
            uint32_t v[3];
            v[c] = at(x, y);
            if (c == 1) {
                const int horiz = colourAt(grid, x + 1, y);
                v[horiz] = (at(x - 1, y) + at(x + 1, y)) / 2;
                // horiz is 0 or 2, so 2 - horiz is the other of red and blue.
                v[2 - horiz] = (at(x, y - 1) + at(x, y + 1)) / 2;
            } else {
                // Four 16-bit samples fit in uint32_t; the division rounds down.
                v[1] = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) / 4;
                v[2 - c] = (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) / 4;
            }
            o[0] = T(v[0]);
            o[1] = T(v[1]);
            o[2] = T(v[2]);
        }
    }
    return kOk;
}

} // namespace

Status cfaToRgb8u(const uint8_t* src, int32_t srcStep, Size size, uint8_t* dst, int32_t dstStep, BayerGrid grid) {
    return cfa(src, srcStep, size, dst, dstStep, grid);
}

Status cfaToRgb16u(const uint16_t* src, int32_t srcStep, Size size, uint16_t* dst, int32_t dstStep, BayerGrid grid) {
    return cfa(src, srcStep, size, dst, dstStep, grid);
}

} // namespace zedra::plat::ipp
