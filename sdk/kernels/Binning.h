// Software binning of raw and RGB888 frames in place: N x N samples of one
// colour become one (N = 2..8), by saturating sum, plain sum (low bits kept)
// or truncated average. The result is W' x H' packed pixels at the start of
// the buffer, W' = floor(W / N) and H' = floor(H / N) each rounded down to
// even; the rest of the buffer keeps its contents.
#pragma once
#include <cstdint>

#include "sdk/kernels/KernelServices.h"

namespace zedra {

// The 63 members Bin<N><SumSat|Sum|Avg><Byte|Ushort|Rgb24> are declared with
// the device core's other kernel calls.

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
