// Black levels and white-balance gains from measured channel sums.
#include "sdk/kernels/BalanceResults.h"

#include <cmath>

namespace zedra {

namespace {

constexpr double kDark = 1.0 / 8388608.0; // 2^-23: a mean at or below it counts as black

// trunc(v) when it fits a signed 32-bit integer.
bool fitInt32(double v, int32_t& out) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return false; // NaN fails too
    out = int32_t(v);
    return true;
}

} // namespace

void BlackBalanceLevels(const double sums[3], const uint32_t counts[3], uint16_t levels[3]) {
    for (int c = 0; c < 3; ++c) {
        int32_t v = 0;
        if (counts[c] == 0 || !fitInt32(sums[c] / counts[c], v)) v = 0;
        levels[c] = uint16_t(uint32_t(v) & 0xFFFFu);
    }
}

void WhiteBalanceGains(const double sums[3], const uint32_t counts[3], const int32_t initial[3], int32_t gains[3]) {
    gains[0] = gains[1] = gains[2] = 256;
    // Division by a zero count gives NaN or infinity, which every test below refuses.
    const double mR = sums[0] / counts[0], mG = sums[1] / counts[1], mB = sums[2] / counts[2];
    if (!(mR > kDark) || !(mB > kDark) || !std::isfinite(mG)) return;
    const double top = 256.0 * mG * initial[1];
    int32_t r, b;
    if (!fitInt32(top / (double(initial[0]) * mR), r) || !fitInt32(top / (double(initial[2]) * mB), b)) return;
    if (r <= 0 || b <= 0) return;
    gains[0] = r;
    gains[2] = b;
}

} // namespace zedra
