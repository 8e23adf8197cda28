// Software binning of raw and RGB888 frames in place: N x N samples of one
// colour become one (N = 2..8), by saturating sum, plain sum (low bits kept)
// or truncated average. The result is W' x H' packed pixels at the start of
// the buffer, W' = floor(W / N) and H' = floor(H / N) each rounded down to
// even; the rest of the buffer keeps its contents.
#pragma once
#include <cstdint>

namespace zedra {

#define ZEDRA_BIN_DECLARE(N)                                                                          \
    void Bin##N##SumSatByte(void* frame, int width, int height, int bitDepth, bool bayer);   \
    void Bin##N##SumByte(void* frame, int width, int height, int bitDepth, bool bayer);      \
    void Bin##N##AvgByte(void* frame, int width, int height, int bitDepth, bool bayer);      \
    void Bin##N##SumSatUshort(void* frame, int width, int height, int bitDepth, bool bayer); \
    void Bin##N##SumUshort(void* frame, int width, int height, int bitDepth, bool bayer);    \
    void Bin##N##AvgUshort(void* frame, int width, int height, int bitDepth, bool bayer);    \
    void Bin##N##SumSatRgb24(void* frame, int width, int height);                                \
    void Bin##N##SumRgb24(void* frame, int width, int height);                                   \
    void Bin##N##AvgRgb24(void* frame, int width, int height);

ZEDRA_BIN_DECLARE(2)
ZEDRA_BIN_DECLARE(3)
ZEDRA_BIN_DECLARE(4)
ZEDRA_BIN_DECLARE(5)
ZEDRA_BIN_DECLARE(6)
ZEDRA_BIN_DECLARE(7)
ZEDRA_BIN_DECLARE(8)
#undef ZEDRA_BIN_DECLARE

// Binning methods (high nibble of the binning setting); any other nibble averages.
inline constexpr uint8_t kBinSumSat = 0x00;
inline constexpr uint8_t kBinSum = 0x40;
inline constexpr uint8_t kBinAvg = 0x80;

// Output size of a bin by factor (0 when the frame is too small).
constexpr uint32_t binnedSize(uint32_t size, uint32_t factor) {
    const uint32_t n = factor ? size / factor : 0;
    return n - (n % 2);
}

// The device core's entry: picks the member by pixel-format code (RAW8 bytes,
// 16-bit raw formats by their bit depth, RGB888) and leaves other formats and
// factors outside 2..8 unchanged. Returns whether the frame was binned.
bool BinFrame(void* frame, uint32_t width, uint32_t height, uint32_t factor, uint8_t method, uint32_t pixelFormat,
              bool bayer);

} // namespace zedra
