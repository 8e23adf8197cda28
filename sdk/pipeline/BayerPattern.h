// Bayer pattern codes (0..3, the colours of the first 2 x 2 cell in memory
// order, see sdk/kernels/KernelConventions.h) and their FourCC labels.
#pragma once
#include <cstdint>

namespace zedra {

// FourCC: the four characters in memory order read as a little-endian word.
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

inline constexpr uint32_t kFourCCGrbg = fourCC('G', 'R', 'B', 'G');  // pattern 0: G R / B G
inline constexpr uint32_t kFourCCRggb = fourCC('R', 'G', 'G', 'B');  // pattern 1: R G / G B
inline constexpr uint32_t kFourCCBggr = fourCC('B', 'G', 'G', 'R');  // pattern 2: B G / G R
inline constexpr uint32_t kFourCCGbrg = fourCC('G', 'B', 'R', 'G');  // pattern 3: G B / R G
inline constexpr uint32_t kFourCCMono = fourCC('Y', 'Y', 'Y', 'Y');

// Label of a pattern: the cell's colours row by row, as every Bayer FourCC is read.
uint32_t bayerFourCC(uint32_t pattern);
// Pattern of a label; labels that name no Bayer cell give pattern 0.
uint32_t bayerPatternOf(uint32_t fourCC);

// Pattern of a frame cut out of a larger one at offset (x, y); only the
// parities matter. A pattern above 3 answers odd offsets as pattern 3 does.
int BayerShift(int pattern, int x, int y);

} // namespace zedra
