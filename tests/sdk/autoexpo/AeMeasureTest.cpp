// Brightness measures on small bottom-up frames.
#include "sdk/pipeline/PlAutoExposure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zedra {
namespace {

constexpr int W = 8, H = 6;

// A frame whose image row y (from the top) holds value(y, x); stored bottom-up.
template <typename S, typename F>
std::vector<S> frame(F value) {
    std::vector<S> v(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) v[size_t(H - 1 - y) * W + x] = S(value(y, x));
    return v;
}

TEST(AeMeasure, MeanOverTheRectangleCountsRowsFromTheTop) {
    // Top three image rows 200, the rest 20.
    const auto f8 = frame<uint8_t>([](int y, int) { return y < 3 ? 200 : 20; });
    const auto f16 = frame<uint16_t>([](int y, int) { return y < 3 ? 200 * 16 : 20 * 16; });
    const struct {
        PlRect rect;
        int expected;
    } cases[] = {
        {{0, 0, W, 3}, 200},       // top rows
        {{0, 3, W, H}, 20},        // bottom rows
        {{0, 0, W, H}, 110},       // everything
        {{-5, -5, 2, 1}, 200},     // clipped to the frame
        {{2, 2, 4, 4}, 110},       // one bright row, one dark
        {{4, 4, 4, 6}, -1},        // empty
        {{10, 0, 12, 3}, -1},      // outside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom);
        EXPECT_EQ(AvgIntensityByte(W, H, c.rect, f8.data()), c.expected);
        EXPECT_EQ(AvgIntensityUshort(W, H, c.rect, 12, f16.data()), c.expected);
    }
    // Full-scale 16-bit samples are capped at 255.
    const auto hot = frame<uint16_t>([](int, int) { return 65535; });
    EXPECT_EQ(AvgIntensityUshort(W, H, {0, 0, W, H}, 16, hot.data()), 255);
    EXPECT_EQ(AvgIntensityUshort(W, H, {0, 0, W, H}, 8, hot.data()), 255);
}

TEST(AeMeasure, PeakAverageTakesTheBrightestShare) {
    // Column x holds 10 × (x + 1): 10..80, six samples each.
    const auto f8 = frame<uint8_t>([](int, int x) { return 10 * (x + 1); });
    const auto f16 = frame<uint16_t>([](int, int x) { return 10 * (x + 1) * 4; }); // 10-bit
    std::vector<uint32_t> hist(65536, 7);
    const PlRect all{0, 0, W, H};
    const struct {
        int percent, expected;
    } cases[] = {
        {25, 75},  // 12 of 48: the two top columns
        {10, 80},  // 4 samples: all 80
        {50, 65},  // 24: columns 50..80
        {1, 80},   // e = 0 counts as 1
        {99, 45},  // 47 samples: sum 2160 - 10 = 2150 / 47
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(PeakAverageIntensityByte(c.percent, W, H, all, f8.data(), hist.data()), c.expected);
        EXPECT_EQ(PeakAverageIntensityUshort(c.percent, W, H, all, 10, f16.data(), hist.data()), c.expected);
    }
    EXPECT_EQ(PeakAverageIntensityByte(25, W, H, {3, 3, 3, 4}, f8.data(), hist.data()), -1);
    // Corrupt samples above the bit depth stay inside the histogram.
    const auto wild = frame<uint16_t>([](int, int) { return 60000; });
    std::vector<uint32_t> small(1024 + 16, 0xABCD);
    EXPECT_EQ(PeakAverageIntensityUshort(10, W, H, all, 10, wild.data(), small.data()), 255);
    for (size_t i = 1024; i < small.size(); ++i) EXPECT_EQ(small[i], 0xABCDu);
}

TEST(AeMeasure, YuvLumaThroughTheTable) {
    int32_t luma[256];
    for (int i = 0; i < 256; ++i) luma[i] = int32_t((i - 16) * 1.164);
    // Two bytes a pixel; luma 116 everywhere, chroma 0 (which the table would make negative).
    std::vector<uint8_t> uyvy(size_t(W) * 2 * H), vuyy(size_t(W) * 2 * H);
    for (size_t i = 0; i < uyvy.size(); ++i) uyvy[i] = (i % 2) ? 116 : 0;
    for (size_t i = 0; i < vuyy.size(); ++i) vuyy[i] = (i % 4) >= 2 ? 116 : 0;
    const PlRect all{0, 0, W, H};
    EXPECT_EQ(AvgIntensityYuv(W, H, all, uyvy.data(), luma, 11), 116);
    EXPECT_EQ(AvgIntensityYuv(W, H, all, vuyy.data(), luma, 6), 116);
    // An odd start would read past the row; the reads stop at its end.
    std::vector<uint8_t> exact(vuyy.begin(), vuyy.end());
    EXPECT_GE(AvgIntensityYuv(W, H, {1, 0, W, 1}, exact.data(), luma, 6), 0);
    // All black luma maps below zero: the result is 0, not negative.
    std::vector<uint8_t> black(size_t(W) * 2 * H, 0);
    EXPECT_EQ(AvgIntensityYuv(W, H, all, black.data(), luma, 11), 0);
    EXPECT_EQ(AvgIntensityYuv(W, H, {2, 2, 2, 4}, uyvy.data(), luma, 11), -1);
}

TEST(AeMeasure, GmcyAndCameraSums) {
    std::vector<uint8_t> g8(size_t(W) * H, 80);
    EXPECT_EQ(AvgIntensityGmcy(W, H, {0, 0, W, H}, g8.data()), 120);
    std::vector<uint16_t> g12(size_t(W) * H, 80 * 16);
    EXPECT_EQ(AvgIntensityGmcy(W, H, {0, 0, W, H}, 12, g12.data()), 120);
    EXPECT_EQ(AvgIntensityGmcy(W, H, {0, 0, 0, H}, g8.data()), -1);

    // Sums over a 4 × 2 rectangle behind the pixels: r = g = b = 100 per pixel.
    const PlRect rect{0, 0, 4, 2};
    const int64_t sums[3] = {800, 800, 800};
    const struct {
        int format;
        bool sixteen;
        int bits;
        size_t front;
        int expected;
    } cases[] = {
        {0, false, 8, size_t(W) * H, 100},          // RAW8
        {8, false, 8, size_t(W) * H * 3, 100},      // RGB888
        {11, false, 8, size_t(W) * H * 2, 100},     // UYVY
        {2, true, 10, size_t(W) * H * 2, 25},       // RAW12 in the 16-bit engine, 10-bit model
        {12, true, 12, 80, 6},                      // RAW12PACK: 72 bytes rounded up to 80
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> buf(c.front + 72, 0xEE);
        std::memcpy(buf.data() + c.front, sums, sizeof sums);
        EXPECT_EQ(GetAverageIntensityIsp(W, H, rect, c.bits, buf.data(), c.format, c.sixteen), c.expected);
    }
}

TEST(AeMeasure, PermilleOf) {
    EXPECT_EQ(PermilleOf(1000, 500), 500u);
    EXPECT_EQ(PermilleOf(3, 500), 2u); // 1.5 rounds up
    EXPECT_EQ(PermilleOf(65535, 4294967295u), 0u); // does not fit
    EXPECT_EQ(PermilleOf(0, 123), 0u);
}

} // namespace
} // namespace zedra
