// The packed 4:2:2 converters of the frame paths and of deBayerV2.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "sdk/usb/FrameConvert.h"

using namespace zedra;

namespace {

// Studio-range BT.601 encoding of an RGB colour (independent of the decoder's tables).
std::array<uint8_t, 3> encode(double r, double g, double b) {
    const double y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
    const double cb = 128 + (-37.797 * r - 74.203 * g + 112 * b) / 255;
    const double cr = 128 + (112 * r - 93.786 * g - 18.214 * b) / 255;
    return {uint8_t(std::lround(y)), uint8_t(std::lround(cb)), uint8_t(std::lround(cr))};
}

} // namespace

TEST(FrameConvert, UyvyDecodesStudioRangeColoursToBgr) {
    // Colours away from grey tell the blue and red terms apart.
    const std::array<std::array<int, 3>, 4> rgbs = {{{40, 80, 200}, {220, 60, 30}, {30, 180, 90}, {128, 128, 128}}};
    for (const auto& c : rgbs) {
        const auto [y, cb, cr] = encode(c[0], c[1], c[2]);
        const std::vector<uint8_t> uyvy = {cb, y, cr, y};
        std::vector<uint8_t> bgr(6, 0);
        UyvyToBgr24(uyvy.data(), bgr.data(), 2, 1);
        for (int px = 0; px < 2; ++px) {
            EXPECT_NEAR(bgr[3 * px + 0], c[2], 3) << c[0] << "," << c[1] << "," << c[2];
            EXPECT_NEAR(bgr[3 * px + 1], c[1], 3) << c[0] << "," << c[1] << "," << c[2];
            EXPECT_NEAR(bgr[3 * px + 2], c[0], 3) << c[0] << "," << c[1] << "," << c[2];
        }
    }
}

TEST(FrameConvert, ByteOrderOfBothLayoutsWithTruncatedTableTerms) {
    // Cb 186, Cr 102; luma 86 and 16. Tables: luma 81 and 0, blue +117,
    // green -22 and +21, red -41 (each term truncated toward zero).
    const std::vector<uint8_t> uyvy = {186, 86, 102, 16, 186, 16, 102, 86};
    const std::vector<uint8_t> vuyy = {102, 186, 16, 86, 102, 186, 86, 16};
    const std::vector<uint8_t> want = {198, 80, 40, 117, 0, 0, 117, 0, 0, 198, 80, 40};
    std::vector<uint8_t> a(12, 0xAB), b(12, 0xAB);
    UyvyToBgr24(uyvy.data(), a.data(), 2, 2);
    VuyyToBgr24(b.data(), vuyy.data(), 2, 2);
    EXPECT_EQ(a, want);
    EXPECT_EQ(b, want);
}

TEST(FrameConvert, WritesExactlyTheGroupsOfTheFrame) {
    const std::vector<uint8_t> in(4 * 3, 128);
    std::vector<uint8_t> out(6 * 3 + 4, 0xAB);
    UyvyToBgr24(in.data(), out.data(), 3, 2);  // 3 groups
    EXPECT_EQ(out[17], 130);                    // luma 128: (128 - 16) * 1.164 = 130.4
    EXPECT_EQ(out[18], 0xAB);
    VuyyToBgr24(out.data(), in.data(), 0, 5);
    EXPECT_EQ(out[0], 130);
}
