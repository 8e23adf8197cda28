#include "sdk/pipeline/PlStages.h"

#include <gtest/gtest.h>

namespace zedra::test {
namespace {

TEST(PlToneLut, ContrastBrightnessGammaCompose) {
    const struct {
        int32_t contrast, brightness, gamma;
        int index, expected;
    } cases[] = {
        {0, 0, 100, 77, 77},     // neutral: identity
        {0, 0, 200, 128, 64},    // 255 × (128/255)^2 = 64.25
        {0, -255, 100, 200, 0},  // i + i × -255 / 255
        {0, -100, 100, 200, 122}, // 200 - 78 (quotient truncated)
        {0, 128, 100, 100, 200}, // factor 255 / 127 = 2.0079
        {255, 0, 100, 200, 255}, // 2i - 128, capped
        {255, 0, 100, 50, 0},    // below zero
        {255, 0, 100, 100, 72},
        {0, 255, 100, 1, 255},   // infinite factor
        {0, 255, 100, 0, 0},
    };
    for (auto c : cases) {
        uint8_t t[256];
        CalcLut(t, 8, false, c.contrast, c.brightness, c.gamma, nullptr);
        EXPECT_EQ(t[c.index], c.expected) << c.contrast << "/" << c.brightness << "/" << c.gamma;
    }
    uint16_t t16[4096];
    CalcLut(t16, 12, false, 0, 0, 50, nullptr);
    EXPECT_EQ(t16[1024], 2047); // 4095 × 0.25^0.5 = 2047.5
    EXPECT_EQ(t16[4095], 4095);
    uint8_t curve[256];
    for (int i = 0; i < 256; ++i) curve[i] = uint8_t(255 - i);
    uint8_t t[256];
    CalcLut(t, 8, false, 0, 0, 100, curve);
    EXPECT_EQ(t[10], 245);
}

} // namespace
} // namespace zedra::test
