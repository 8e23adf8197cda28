// Packed 4:2:2 images through the stand-alone deBayer exports: "YUY2" and
// "YUYV" are Y0 U Y1 V, the order a UVC or V4L2 YUYV camera sends.
#include <zedracam.h>
#include "platform/uvc/UvcTypes.h"
#include "sim/uvc/SimUvcEncode.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kYuy2 = 'Y' | 'U' << 8 | 'Y' << 16 | '2' << 24;
constexpr uint32_t kYuyv = 'Y' | 'U' << 8 | 'Y' << 16 | 'V' << 24;

// Studio-range BT.601 encoding of an RGB colour, worked out apart from the library's tables.
std::array<uint8_t, 3> encode(int r, int g, int b)
{
    const double y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
    const double cb = 128 + (-37.797 * r - 74.203 * g + 112 * b) / 255;
    const double cr = 128 + (112 * r - 93.786 * g - 18.214 * b) / 255;
    return {uint8_t(std::lround(y)), uint8_t(std::lround(cb)), uint8_t(std::lround(cr))};
}

TEST(Yuy2ToColour, GreyStaysGreyAndColoursKeepTheirHue)
{
    for (uint32_t code : {kYuy2, kYuyv}) {
        // Grey: Y 50 and 200 with neutral chroma; the two pixels of the group keep their own luma.
        const uint8_t grey[4] = {50, 128, 200, 128};
        std::vector<uint8_t> out(6, 0xEE);
        Zedracam_deBayer(code, 2, 1, grey, out.data(), 8);
        EXPECT_EQ(out[0], out[1]);
        EXPECT_EQ(out[1], out[2]);
        EXPECT_EQ(out[3], out[4]);
        EXPECT_EQ(out[4], out[5]);
        EXPECT_NEAR(out[0], (50 - 16) * 255 / 219, 2);
        EXPECT_NEAR(out[3], (200 - 16) * 255 / 219, 2);

        const std::array<std::array<int, 3>, 5> rgbs = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {40, 80, 200}, {220, 160, 30}}};
        for (const auto& c : rgbs) {
            const auto [y, cb, cr] = encode(c[0], c[1], c[2]);
            const uint8_t in[4] = {y, cb, y, cr};
            std::vector<uint8_t> bgr(6, 0);
            Zedracam_deBayerV2(code, 2, 1, in, bgr.data(), 8, 24);
            for (int px = 0; px < 2; ++px) {
                SCOPED_TRACE(::testing::Message() << c[0] << "," << c[1] << "," << c[2] << " pixel " << px);
                EXPECT_NEAR(bgr[3 * px + 0], c[2], 2);
                EXPECT_NEAR(bgr[3 * px + 1], c[1], 2);
                EXPECT_NEAR(bgr[3 * px + 2], c[0], 2);
            }
        }
    }
}

// The simulated UVC camera codes its YUY2 frames in that order too: a frame of
// plain colours comes back in its colours.
TEST(Yuy2ToColour, SimulatedUvcFramesDecodeToTheirColours)
{
    const std::array<std::array<uint8_t, 3>, 4> colours = {{{200, 40, 40}, {30, 190, 60}, {50, 70, 210}, {128, 128, 128}}};
    const int w = 8, h = 1; // two pixels of each colour
    std::vector<uint8_t> rgb;
    for (const auto& c : colours)
        for (int i = 0; i < 2; ++i) rgb.insert(rgb.end(), c.begin(), c.end());
    std::vector<uint8_t> yuy2;
    zedra::sim::encodeUvcFrame(rgb, w, h, zedra::plat::uvc::kFourccYuy2, yuy2);
    std::vector<uint8_t> bgr(size_t(w) * 3, 0);
    Zedracam_deBayer(kYuy2, w, h, yuy2.data(), bgr.data(), 8);
    for (int x = 0; x < w; ++x) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(bgr[3 * x + 0], rgb[3 * x + 2], 3);
        EXPECT_NEAR(bgr[3 * x + 1], rgb[3 * x + 1], 3);
        EXPECT_NEAR(bgr[3 * x + 2], rgb[3 * x + 0], 3);
    }
}

} // namespace
