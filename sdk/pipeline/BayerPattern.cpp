#include "sdk/pipeline/BayerPattern.h"

namespace zedra {

uint32_t bayerFourCC(uint32_t pattern) {
    static const uint32_t labels[4] = {kFourCCGrbg, kFourCCRggb, kFourCCBggr, kFourCCGbrg};
    return labels[pattern & 3];
}

uint32_t bayerPatternOf(uint32_t code) {
    switch (code) {
    case kFourCCRggb: return 1;
    case kFourCCBggr: return 2;
    case kFourCCGbrg: return 3;
    default: return 0;
    }
}

int BayerShift(int pattern, int x, int y) {
    const bool xOdd = x & 1, yOdd = y & 1;
    if (!xOdd && !yOdd) return pattern;
    // Columns: x odd & y even, x even & y odd, both odd. An odd column offset
    // swaps the columns of the cell, an odd row offset its rows.
    static const int table[4][3] = {{1, 2, 3}, {0, 3, 2}, {3, 0, 1}, {2, 1, 0}};
    const int row = pattern >= 0 && pattern <= 3 ? pattern : 3;
    return table[row][xOdd && yOdd ? 2 : xOdd ? 0 : 1];
}

} // namespace zedra
