/*
 * Copies each grey sample into three colour channels, with a zero fourth channel for 32- and
 * 64-bit pixels. The entry point picks sample types, row length and a converter from the two
 * depths, and one template does the loop. Input rows are read back to back, while 24- and 48-bit
 * output rows are padded.
 */
#include "sdk/kernels/GreyToColour.h"
#include <cstddef>

namespace zedra {
namespace {

// Bytes per row, rounded up to 4: 5 pixels of 24 bits give (120 + 31) / 8 = 18, masked to 16.
size_t paddedRow(size_t width, size_t bitsPerPixel) { return ((width * bitsPerPixel + 31) / 8) & ~size_t(3); }

// rowElems counts elements of Out, not bytes, because it is added to an Out pointer.
template <class In, class Out, class Convert>
void expand(const In* in, Out* out, size_t width, size_t height, size_t rowElems, bool alpha, Convert conv) {
    for (size_t y = 0; y < height; ++y) {
        Out* row = out + y * rowElems;
        for (size_t x = 0; x < width; ++x) {
            Out v = conv(in[y * width + x]);
            Out* px = row + x * (alpha ? 4 : 3);
            px[0] = px[1] = px[2] = v;
            if (alpha) px[3] = 0;
        }
    }
}

} // namespace

void greyToColour(const void* input, void* output, int32_t width, int32_t height, uint8_t bits, uint8_t outputBits) {
    if (!input || !output || width <= 0 || height <= 0) return;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    if (bits <= 8) {
        const auto* in = static_cast<const uint8_t*>(input);
        auto* out = static_cast<uint8_t*>(output);
        auto same = [](uint8_t v) { return v; };
        if (outputBits == 24) expand(in, out, w, h, paddedRow(w, 24), false, same);
        else if (outputBits == 32) expand(in, out, w, h, w * 4, true, same);
        return;
    }
    if (bits >= 16) return;
    const auto* in = static_cast<const uint16_t*>(input);
    // Reached only for 9 to 15 bits, so the shift is 1 to 7; at 12 bits 4095 >> 4 = 255.
    const int shift = bits - 8;
    auto toByte = [shift](uint16_t v) { return static_cast<uint8_t>(v >> shift); };
    auto same = [](uint16_t v) { return v; };
    if (outputBits == 24) expand(in, static_cast<uint8_t*>(output), w, h, paddedRow(w, 24), false, toByte);
    else if (outputBits == 32) expand(in, static_cast<uint8_t*>(output), w, h, w * 4, true, toByte);
    else if (outputBits == 48) expand(in, static_cast<uint16_t*>(output), w, h, paddedRow(w, 48) / 2, false, same);
    else if (outputBits == 64) expand(in, static_cast<uint16_t*>(output), w, h, w * 4, true, same);
}

} // namespace zedra
