// The arithmetic every exposure routine shares: lines of integration from a
// time, rounded to the nearest line, and conversions that clamp instead of
// wrapping (a count too long for its register gets the register's largest
// value, never its low bits).
#pragma once
#include <cmath>
#include <cstdint>

namespace zedra {

// (t x clock + L / 2) / L in 64 bits; 0 for a line length of 0.
inline uint64_t roundedLines(uint32_t us, uint32_t clock, uint32_t lineLength) {
    if (!lineLength) return 0;
    return (uint64_t(us) * clock + lineLength / 2) / lineLength;
}

inline uint16_t clampToU16(uint64_t v) { return v > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(v); }
inline uint16_t clampToU16(double v) {
    if (!(v > 0)) return 0; // NaN and negatives
    return v >= 65535.0 ? uint16_t(0xFFFF) : uint16_t(v);
}

inline uint16_t lineCount16(uint32_t us, uint32_t clock, uint32_t lineLength) {
    return clampToU16(roundedLines(us, clock, lineLength));
}

} // namespace zedra
