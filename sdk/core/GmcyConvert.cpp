/*
 * Rebuilds each output sample from a three-column neighbourhood in rows i and i + 2, then fills
 * the borders from computed samples. Results collect in scratch and are copied back at the end,
 * because later samples still need the unmodified input.
 */
#include "sdk/core/GmcyConvert.h"

#include <algorithm>
#include <cstring>

namespace zedra {

namespace {
template <typename T>
void convert(T* s, uint32_t width, uint32_t height, T* d, int32_t maxValue)
{
    const int32_t W = int32_t(width), H = int32_t(height);
    auto at = [&](int32_t r, int32_t c) { return int32_t(s[size_t(r) * width + size_t(c)]); };
    auto clamp = [maxValue](int32_t v) { return T(std::clamp(v, 0, maxValue)); };
    for (int32_t i = 0; i <= H - 3; ++i) {
        T* out = d + size_t(i) * width;
        // The two rows swap roles in a cycle of four rows, and the signs flip on odd columns.
        const bool rowA = (i % 4 == 1) || (i % 4 == 2);
        for (int32_t j = 1; j <= W - 2; ++j) {
            const int32_t a = at(i, j - 1), b = at(i, j), c = at(i, j + 1);
            const int32_t dd = at(i + 2, j - 1), e = at(i + 2, j), f = at(i + 2, j + 1);
            const int32_t h1 = int32_t(uint32_t(a + c) >> 1) - b, h2 = int32_t(uint32_t(dd + f) >> 1) - e;
            const int32_t y = (b + c + e + f) >> 2;
            int32_t p = rowA ? h1 : h2, q = rowA ? h2 : h1;
            if (j & 1) {
                p = -p;
                q = -q;
            }
            const int32_t v1 = y + (q >> 1) + 2 * p, v2 = 2 * y - p + q, v3 = y - 2 * q - (p >> 1);
            // Even rows alternate v1, v2 and odd rows v2, v3, which makes the R G / G B cell.
            out[j] = clamp((i & 1) ? ((j & 1) ? v3 : v2) : ((j & 1) ? v2 : v1));
        }
        // Edges copy from two columns or two rows away, so each sample keeps its colour in the
        // mosaic.
        out[0] = out[2];
        out[W - 1] = out[W - 3];
    }
    const size_t row = size_t(width) * sizeof(T);
    std::memcpy(d, d + 2 * size_t(width), 2 * row);
    std::memcpy(d + size_t(H - 2) * width, d + size_t(H - 4) * width, 2 * row);
    std::memcpy(s, d, row * size_t(H));
}
} // namespace

void convertGmcy(void* data, uint32_t width, uint32_t height, bool wide, std::vector<uint8_t>& scratch)
{
    if (!data || width < 4 || height < 6) return;
    const size_t bytes = size_t(width) * height * (wide ? 2 : 1);
    // Never shrinks, so a larger buffer from an earlier frame is reused.
    if (scratch.size() < bytes) scratch.resize(bytes);
    if (wide)
        convert(static_cast<uint16_t*>(data), width, height, reinterpret_cast<uint16_t*>(scratch.data()), 4095);
    else convert(static_cast<uint8_t*>(data), width, height, scratch.data(), 255);
}

} // namespace zedra
