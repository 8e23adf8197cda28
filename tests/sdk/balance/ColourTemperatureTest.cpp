// Colour temperature and tint against white-balance gains, checked with
// values worked out by hand from the conversion rules, and through the exports.
#include "sdk/pipeline/ColourTemperature.h"
#include "sdk/pipeline/PipelineServices.h"

#include <gtest/gtest.h>
#include <zedracam.h>

#include <array>
#include <cmath>

namespace zedra::test {
namespace {

using Gains = std::array<int, 3>;

Gains gainsOf(int temperature, int tint, int* green = nullptr) {
    Gains g{};
    const int r = TempTint2Gain(temperature, tint, g.data());
    if (green) *green = r;
    return g;
}

TEST(ColourTemperature, TemperatureAndTintGiveGains) {
    const struct {
        int temperature, tint;
        Gains gains;
    } cases[] = {
        {6503, 1000, {256, 256, 256}}, // the neutral pair, without conversion
        {5000, 1000, {256, 308, 417}}, // warm light: blue raised most
        {9000, 1000, {392, 332, 256}}, // cool light: red raised
        {5000, 1200, {256, 370, 417}}, // more tint raises green
    };
    for (const auto& c : cases) {
        int green = 0;
        EXPECT_EQ(gainsOf(c.temperature, c.tint, &green), c.gains) << c.temperature << " K, tint " << c.tint;
        EXPECT_EQ(green, c.gains[1]);
    }
    // Outside the ranges: clamped to 2000 K and tint 200 first.
    EXPECT_EQ(gainsOf(1000, 100), gainsOf(2000, 200));
    EXPECT_EQ(gainsOf(90000, 9000), gainsOf(15000, 2500));
}

TEST(ColourTemperature, LightOfATemperatureHasItsLargestComponentOne) {
    for (double k : {2000.0, 4000.0, 4000.5, 6503.0, 7000.0, 7000.5, 15000.0}) {
        double r, g, b;
        Cct2Rgb(k, r, g, b);
        EXPECT_DOUBLE_EQ(std::max({r, g, b}), 1.0) << k;
        EXPECT_GT(std::min({r, g, b}), 0.0) << k;
    }
    double r, g, b;
    Cct2Rgb(3000, r, g, b);
    EXPECT_GT(r, b); // warm light is red
    Cct2Rgb(12000, r, g, b);
    EXPECT_GT(b, r);
}

TEST(ColourTemperature, GainsGiveTemperatureAndTint) {
    int t = 0, n = 0;
    const int equal[3] = {300, 300, 300};
    EXPECT_TRUE(Gain2TempTint(equal, &t, &n));
    EXPECT_EQ(t, 6503);
    EXPECT_EQ(n, 1000);
    // The bisection stops at an interval of 10 K and answers its midpoint.
    const int warm[3] = {256, 308, 417};
    EXPECT_TRUE(Gain2TempTint(warm, &t, &n));
    EXPECT_EQ(t, 5005);
    EXPECT_EQ(n, 999);
    // Far outside the locus: written, and reported as outside the ranges.
    const int green[3] = {256, 4000, 256};
    EXPECT_FALSE(Gain2TempTint(green, &t, &n));
    EXPECT_GT(n, 2500);
    // A gain of zero or below names no light: refused, never a division by zero.
    for (const auto& g : {Gains{0, 256, 256}, Gains{256, 0, 300}, Gains{256, 256, -5}}) {
        t = n = -1;
        EXPECT_FALSE(Gain2TempTint(g.data(), &t, &n));
        EXPECT_EQ(t, 6503);
        EXPECT_EQ(n, 1000);
    }
}

// Gains are whole 1/256 steps and the inverse bisects to 10 K, so a round trip
// comes back within that resolution: at 15000 K one step of the red gain spans
// about 40 K. The error stays below 0.35 % and the tint within 7 of neutral.
TEST(ColourTemperature, RoundTripStaysWithinTheConversionsResolution) {
    int worst = 0;
    for (int k = 2000; k <= 15000; k += 7) {
        const Gains g = gainsOf(k, 1000);
        int t = 0, n = 0;
        ASSERT_TRUE(Gain2TempTint(g.data(), &t, &n)) << k;
        EXPECT_LE(std::abs(t - k), k * 35 / 10000 + 1) << k;
        EXPECT_LE(std::abs(n - 1000), 7) << k;
        if (k < 4000) worst = std::max(worst, std::abs(t - k));
    }
    EXPECT_LE(worst, 5); // warm light, where the gains change fastest
}

TEST(ColourTemperature, Exports) {
    int32_t g[3] = {};
    EXPECT_EQ(Zedracam_TempTint2Gain(5000, 1000, g), 308);
    EXPECT_EQ((Gains{g[0], g[1], g[2]}), (Gains{256, 308, 417}));
    EXPECT_EQ(Zedracam_TempTint2Gain(5000, 1000, nullptr), ZC_E_POINTER);
    int32_t t = 0, n = 0;
    EXPECT_EQ(Zedracam_Gain2TempTint(g, &t, &n), ZC_S_OK);
    EXPECT_EQ(t, 5005);
    const int32_t bad[3] = {0, 0, 9};
    EXPECT_EQ(Zedracam_Gain2TempTint(bad, &t, &n), ZC_E_INVALIDARG);
    EXPECT_EQ(Zedracam_Gain2TempTint(nullptr, &t, &n), ZC_E_POINTER);
}

} // namespace
} // namespace zedra::test
