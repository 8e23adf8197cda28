// The finishing and apply kernels of the frame corrections against values
// worked out by hand.
#include "sdk/kernels/CorrectionKernels.h"

#include <gtest/gtest.h>

#include <vector>

namespace zedra {
namespace {

// Pattern code 1 (R G / G B) in blue-green-red order: red is class 2.
const uint8_t kBgrTable[16] = {1, 0, 2, 1, 2, 1, 1, 0, 0, 1, 1, 2, 1, 2, 0, 1};

TEST(CorrectionKernels, FlatFieldGainsPerBayerClass) {
    // 4 x 4 RGGB mosaic: every class even except one red pixel at half its
    // class mean and one blue pixel at 0.
    const SampleClasses cls = BayerClasses(kBgrTable, 1);
    std::vector<uint32_t> sums(16, 100);
    sums[2 * 4 + 2] = 40;  // red (x 2, y 2); red class: three at 100, one at 40
    sums[1 * 4 + 1] = 0;   // blue (x 1, y 1)
    std::vector<uint32_t> gains(16);
    ASSERT_TRUE(FfcGainsPlane(sums.data(), 4, 4, cls, 8, gains.data()));
    const double redMean = (3 * 100 + 40) / 4.0, blueMean = 300 / 4.0;
    EXPECT_EQ(gains[0 * 4 + 1], 4096u) << "green at its class mean";
    EXPECT_EQ(gains[0], uint32_t(redMean * 4096 / 100));
    EXPECT_EQ(gains[2 * 4 + 2], uint32_t(redMean * 4096 / 40));
    EXPECT_EQ(gains[1 * 4 + 1], uint32_t(blueMean * 4096)) << "a sum of 0 counts as 1";

    std::vector<uint32_t> half(16, 200);
    half[0] = 100; // red at half of ... a class mean of 175
    ASSERT_TRUE(FfcGainsPlane(half.data(), 4, 4, cls, 12, gains.data()));
    EXPECT_EQ(gains[0], uint32_t(175.0 * 4096 / 100));
}

TEST(CorrectionKernels, FlatFieldGainCapFollowsTheBitDepth) {
    const SampleClasses mono;
    for (uint8_t depth : {8, 12}) {
        std::vector<uint32_t> sums(4, 0);
        sums[3] = 4'000'000'000u;
        std::vector<uint32_t> gains(4);
        ASSERT_TRUE(FfcGainsPlane(sums.data(), 2, 2, mono, depth, gains.data()));
        EXPECT_EQ(gains[0], 0xFFFFFFFFu >> depth) << int(depth);
    }
}

TEST(CorrectionKernels, BlackClassLeavesTheDataAlone) {
    const SampleClasses cls = BayerClasses(kBgrTable, 1);
    std::vector<uint32_t> sums(16, 50);
    for (int y = 0; y < 4; y += 2)
        for (int x = 0; x < 4; x += 2) sums[y * 4 + x] = 0; // every red sample black
    std::vector<uint32_t> gains(16, 7);
    std::vector<int32_t> offsets(16, 7);
    EXPECT_FALSE(FfcGainsPlane(sums.data(), 4, 4, cls, 8, gains.data()));
    EXPECT_FALSE(FpncOffsetsPlane(sums.data(), 4, 4, cls, 1, offsets.data()));
    EXPECT_EQ(gains, std::vector<uint32_t>(16, 7));
    EXPECT_EQ(offsets, std::vector<int32_t>(16, 7));
}

TEST(CorrectionKernels, FixedPatternOffsetsAroundEachClassMean) {
    // 2 x 2 cells, two frames: class 0 averages 10 and 12, class 1 50, class 2 20 and 22.
    SampleClasses cls;
    cls.of[0] = 0; // (even x, even y)
    cls.of[1] = 1;
    cls.of[2] = 1;
    cls.of[3] = 2;
    cls.count = 3;
    const uint32_t f = 2;
    std::vector<uint32_t> sums = {10 * f, 50 * f, 12 * f, 50 * f,   // row 0: x 0..3
                                  50 * f, 20 * f, 50 * f, 22 * f};  // row 1
    std::vector<int32_t> offsets(8);
    ASSERT_TRUE(FpncOffsetsPlane(sums.data(), 4, 2, cls, f, offsets.data()));
    EXPECT_EQ(offsets, (std::vector<int32_t>{-1, 0, 1, 0, 0, -1, 0, 1}));
}

TEST(CorrectionKernels, DarkFrameTruncates) {
    const std::vector<uint32_t> sums = {10 + 10 + 11, 3};
    uint16_t dark[2];
    DarkPlane(sums.data(), 2, 3, dark);
    EXPECT_EQ(dark[0], 10);
    EXPECT_EQ(dark[1], 1);
}

TEST(CorrectionKernels, HotPixelsOnTheEightBitScale) {
    // 12-bit mono 100 x 100 dark frame of 32 with one interior pixel at 1024:
    // mean about 1.85 on the 8-bit scale, the pixel 64.
    const double ones[4] = {1, 1, 1, 1};
    std::vector<uint16_t> dark(100 * 100, 32);
    dark[50 * 100 + 40] = 1024;
    dark[1 * 100 + 40] = 4000; // second row from the top: never searched
    dark[50 * 100 + 98] = 4000;
    HotPixelList list;
    DarkHotPixels(dark.data(), 100, 100, ones, 12, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (std::pair<uint16_t, uint16_t>{40, 50}));

    // A frame averaging above 64 on that scale is not a dark frame.
    std::vector<uint16_t> bright(100 * 100, 4000); // about 230 on the 8-bit scale
    bright[50 * 100 + 40] = 4095;
    list.clear();
    DarkHotPixels(bright.data(), 100, 100, ones, 12, list);
    EXPECT_TRUE(list.empty());
}

TEST(CorrectionKernels, ColourPlanesDoNotDependOnTheByteOrder) {
    // Two pixels, red 100/50, green 80/80, blue 10/30, in both byte orders.
    const uint8_t bgr[8] = {10, 80, 100, 30, 80, 50, 0, 0};
    const uint8_t rgb[8] = {100, 80, 10, 50, 80, 30, 0, 0};
    auto planes = [](const uint8_t* px, int red) {
        std::vector<uint32_t> sums(6, 0);
        AccumulateColor(sums.data(), px, 2, 1, 8, 3);
        std::vector<uint32_t> p(6);
        uint32_t* out[3] = {p.data(), p.data() + 2, p.data() + 4};
        EXPECT_TRUE(FfcGainsColor(sums.data(), 2, 1, red, out));
        return p;
    };
    const auto a = planes(bgr, 2), b = planes(rgb, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[0], uint32_t(75.0 * 4096 / 100)); // red of the first pixel
    EXPECT_EQ(a[4], uint32_t(20.0 * 4096 / 10));  // blue of the first pixel
}

TEST(CorrectionKernels, ApplyClampsAtTheEnds) {
    uint8_t fpnc[2] = {250, 3};
    const int32_t off[2] = {-10, 5};
    FpncApplyPlane(fpnc, 2, off, 255);
    EXPECT_EQ(fpnc[0], 255);
    EXPECT_EQ(fpnc[1], 0);

    uint16_t wide[1] = {4090};
    const int32_t low[1] = {-100};
    FpncApplyPlane(wide, 1, low, 4095);
    EXPECT_EQ(wide[0], 4095);

    // Colour: gain 6144 on 200 gives 255; dark 9 on 5 gives 0; the fourth byte stays.
    uint8_t px[4] = {200, 5, 250, 77};
    const uint32_t g[3] = {4096, 4096, 6144}; // red, green, blue
    const uint32_t* gp[3] = {&g[0], &g[1], &g[2]};
    FfcApplyColor({px, 1, 1, 4, 4, 2}, gp); // BGR: byte 0 is blue
    EXPECT_EQ(px[0], 255);
    const uint8_t d[3] = {0, 9, 0};
    const uint8_t* dp[3] = {&d[0], &d[1], &d[2]};
    DfcApplyColor({px, 1, 1, 4, 4, 2}, dp);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[3], 77);
}

TEST(CorrectionKernels, HotPixelRepairKeepsTheMosaicColourAndTheFrame) {
    // 6 x 6 Bayer plane: the pixel at (2, 2) becomes the mean of its four
    // neighbours two away; one at (1, 3) has a neighbour outside and stays.
    std::vector<uint8_t> v(36);
    for (int i = 0; i < 36; ++i) v[i] = uint8_t(i);
    v[2 * 6 + 2] = 255;
    v[3 * 6 + 1] = 254;
    RepairHotPixels(v.data(), 6, 6, 2, HotPixelList{{2, 2}, {1, 3}});
    EXPECT_EQ(v[2 * 6 + 2], (2 + 26 + 12 + 16) / 4);
    EXPECT_EQ(v[3 * 6 + 1], 254);
}

} // namespace
} // namespace zedra
