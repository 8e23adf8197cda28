// Pseudo-colour tables: the built-in maps as control points, their expansion
// to full tables and the HSL gradient between two colours.
#pragma once
#include <cstdint>

namespace zedra {

struct PseudoMap {
    const float* red;
    const float* green;
    const float* blue;
    uint32_t count; // control points, evenly spaced over the map, each in 0..1
    const char* name;
};

inline constexpr uint32_t kPseudoMapCount = 26;
// Entry k - 1 is the map of choice k (1..26).
const PseudoMap* PseudoMapTable();

// 768 bytes out: red, green, blue tables of 256 entries (count >= 2).
void ExpandPseudoMap(const float* red, const float* green, const float* blue, uint32_t count, uint8_t* out);
// 3 × n values out (n >= 2, nMinus1 = n - 1).
void ExpandPseudoMapUshort(const float* red, const float* green, const float* blue, uint32_t count, uint32_t n,
                           uint32_t nMinus1, uint16_t* out);

// Colours in 0..1; hue in degrees.
void RgbToHsl(double red, double green, double blue, double* hue, double* saturation, double* lightness);
double HueToRgb(double m1, double m2, double hue);

// HSL gradient from start to end ({red, green, blue} in 0..1): 768 bytes, or 3 × n values.
void PseudoGradient(const double* start, const double* end, uint8_t* out);
void PseudoGradientUshort(const double* start, const double* end, uint32_t n, uint32_t nMinus1, uint16_t* out);

} // namespace zedra
