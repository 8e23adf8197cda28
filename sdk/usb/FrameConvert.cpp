// Packed 4:2:2 to 24-bit BGR with BT.601 studio-range integer tables, built
// once per process. Every output byte is clamped to 0..255.
#include "sdk/usb/FrameConvert.h"

#include <cstddef>

namespace zedra {

namespace {

// Keeps each colour term per input byte, so a pixel costs only lookups, sums and clamps. Entries
// may lie outside 0..255: luma[0] is -18 and luma[255] is 278.
struct YuvTables {
    int32_t luma[256], cbBlue[256], cbGreen[256], crRed[256], crGreen[256];
    YuvTables() {
        for (int i = 0; i < 256; ++i) {
            luma[i] = int32_t((i - 16) * 1.164);  // int conversion truncates toward zero
            cbGreen[i] = int32_t((i - 128) * 0.391);
            crGreen[i] = int32_t((i - 128) * 0.813);
            crRed[i] = int32_t((i - 128) * 1.596);
            cbBlue[i] = int32_t((i - 128) * 2.018);
        }
    }
};

const YuvTables& tables() {
    // A function-local static is built on the first call; concurrent first callers wait until it
    // is complete.
    static const YuvTables t;
    return t;
}

uint8_t clampByte(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Writes blue, green, red. Chroma 128 zeroes all four chroma terms, so luma 235 gives 219 x 1.164,
// cut to 254, in each channel.
void pixel(const YuvTables& t, uint8_t y, uint8_t cb, uint8_t cr, uint8_t* o) {
    const int32_t l = t.luma[y];
    o[0] = clampByte(l + t.cbBlue[cb]);
    o[1] = clampByte(l - t.cbGreen[cb] - t.crGreen[cr]);
    o[2] = clampByte(l + t.crRed[cr]);
}

size_t groups(int32_t width, int32_t height) {
    // The product is halved, not the width: 3 x 3 gives 4 groups, and the ninth pixel is not
    // converted. A zero or negative side gives no groups.
    return width > 0 && height > 0 ? size_t(width) * size_t(height) / 2 : 0;
}

} // namespace

void UyvyToBgr24(const void* input, void* output, int32_t width, int32_t height) {
    const YuvTables& t = tables();
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (size_t n = groups(width, height); n; --n, in += 4, out += 6) {
        pixel(t, in[1], in[0], in[2], out);
        pixel(t, in[3], in[0], in[2], out + 3);
    }
}

void Yuy2ToBgr24(const void* input, void* output, int32_t width, int32_t height) {
    const YuvTables& t = tables();
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (size_t n = groups(width, height); n; --n, in += 4, out += 6) {
        pixel(t, in[0], in[1], in[3], out);
        pixel(t, in[2], in[1], in[3], out + 3);
    }
}

// The output comes first here, unlike in the two functions above; a swapped pair of non-const
// pointers would still compile.
void VuyyToBgr24(void* output, const void* input, int32_t width, int32_t height) {
    const YuvTables& t = tables();
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    for (size_t n = groups(width, height); n; --n, in += 4, out += 6) {
        pixel(t, in[3], in[1], in[0], out);
        pixel(t, in[2], in[1], in[0], out + 3);
    }
}

} // namespace zedra
