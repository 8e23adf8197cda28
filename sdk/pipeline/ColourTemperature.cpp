// Colour temperature and tint <-> white-balance gains. A temperature gives a
// light's colour through its chromaticity on the black-body locus (a cubic fit
// per range) converted to linear sRGB; the inverse finds the temperature by
// bisection on the blue/red ratio and reads the tint from green.
#include "sdk/pipeline/ColourTemperature.h"

#include "sdk/pipeline/PipelineServices.h"

#include <algorithm>
#include <cmath>

namespace zedra {

namespace {

constexpr int kNeutralTemp = 6503, kNeutralTint = 1000;
constexpr int kMinTemp = 2000, kMaxTemp = 15000, kMinTint = 200, kMaxTint = 2500;

int truncToInt(double v) {
    if (std::isnan(v)) return 0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

void Cct2Rgb(double x, double& red, double& green, double& blue) {
    double xc;
    if (x <= 4000) xc = 2.7475e8 / (x * x * x) - 985980 / (x * x) + 1174.44 / x + 0.145986;
    else if (x <= 7000) xc = -4.607e9 / (x * x * x) + 2967800 / (x * x) + 99.11 / x + 0.244063;
    else xc = -2.0064e9 / (x * x * x) + 1901800 / (x * x) + 247.48 / x + 0.23704;
    const double yc = 2.87 * xc - 3 * xc * xc - 0.275;
    const double X = xc / yc, Z = (1 - xc - yc) / yc;
    const double r = 3.24071 * X - 1.53726 - 0.498571 * Z;
    const double g = -0.969258 * X + 1.87599 + 0.0415557 * Z;
    const double b = 0.0556352 * X - 0.203996 + 1.05707 * Z;
    const double m = std::max({r, g, b, 0.0});
    red = r / m;
    green = g / m;
    blue = b / m;
}

void Rgb2Cct(double& red, double& green, double& blue, double& kelvin, double& tint) {
    const double least = std::min({red, green, blue});
    red /= least;
    green /= least;
    blue /= least;
    double lo = kMinTemp, hi = kMaxTemp, t = (lo + hi) / 2;
    double rt, gt, bt;
    do {
        Cct2Rgb(t, rt, gt, bt);
        if (bt * red > rt * blue) hi = t; // the candidate is bluer than the input
        else lo = t;
        t = (lo + hi) / 2;
    } while (hi - lo > 10);
    kelvin = t;
    // From the last candidate evaluated, not from the final midpoint.
    tint = gt * red / (rt * green);
}

int TempTint2Gain(int temperature, int tint, int gain[3]) {
    if (temperature == kNeutralTemp && tint == kNeutralTint) {
        gain[0] = gain[1] = gain[2] = 256;
        return 256;
    }
    temperature = std::clamp(temperature, kMinTemp, kMaxTemp);
    tint = std::clamp(tint, kMinTint, kMaxTint);
    double r, g, b;
    Cct2Rgb(temperature, r, g, b);
    gain[0] = int(256 / r);
    gain[1] = int(256 / (g / (tint * 0.001)));
    gain[2] = int(256 / b);
    return gain[1];
}

bool Gain2TempTint(const int gain[3], int* temperature, int* tint) {
    if (gain[0] == gain[1] && gain[1] == gain[2]) {
        *temperature = kNeutralTemp;
        *tint = kNeutralTint;
        return true;
    }
    // A gain of zero or below names no light at all (and would divide by zero).
    if (gain[0] <= 0 || gain[1] <= 0 || gain[2] <= 0) {
        *temperature = kNeutralTemp;
        *tint = kNeutralTint;
        return false;
    }
    double r = 256.0 / gain[0], g = 256.0 / gain[1], b = 256.0 / gain[2];
    double kelvin, t;
    Rgb2Cct(r, g, b, kelvin, t);
    *temperature = truncToInt(kelvin);
    *tint = truncToInt(t * 1000);
    return *temperature >= kMinTemp && *temperature <= kMaxTemp && *tint >= kMinTint && *tint <= kMaxTint;
}

} // namespace zedra
