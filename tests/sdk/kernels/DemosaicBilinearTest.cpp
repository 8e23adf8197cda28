#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "sdk/kernels/DemosaicBilinear.h"
#include "sdk/kernels/KernelConventions.h"
#include "tests/sdk/kernels/IsaVariants.h"

using namespace zedra;
using zedra::test::isaLevels;
using zedra::test::IsaGuard;
using zedra::test::randomSamples;

namespace {

template <class T> size_t strideFor(int32_t w, uint8_t bpp) {
    return sizeof(T) == 1 ? strideByte(w, bpp) : strideUshort(w, bpp);
}

template <class T>
void demosaic(bool bgr, uint32_t pattern, int32_t w, int32_t h, const T* raw, T* out, uint8_t bits, uint8_t bpp,
              bool upsideDown, bool simd) {
    const uint8_t* table = bayerColorTable(bgr);
    if constexpr (sizeof(T) == 1)
        (bgr ? DemosaicBilinearBgrByte : DemosaicBilinearRgbByte)(pattern, table, w, h, raw, out, bits, bpp, upsideDown, simd);
    else
        (bgr ? DemosaicBilinearBgrUshort : DemosaicBilinearRgbUshort)(pattern, table, w, h, raw, out, bits, bpp, upsideDown, simd);
}

// Mosaic of a flat scene: every sample carries the value of its colour.
template <class T>
std::vector<T> flatMosaic(uint32_t pattern, int32_t w, int32_t h, std::array<uint32_t, 3> rgb) {
    std::vector<T> raw(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = bayerChannel(kBayerColorTableBgr, pattern, x, y);  // 0 blue, 1 green, 2 red
            raw[size_t(y) * w + x] = T(c == 0 ? rgb[2] : c == 1 ? rgb[1] : rgb[0]);
        }
    return raw;
}

template <class T>
void expectVectorBodiesMatchScalar() {
    const std::array<std::array<int32_t, 2>, 5> sizes = {{{37, 23}, {64, 9}, {101, 14}, {5, 5}, {70, 6}}};
    for (auto [w, h] : sizes) {
        const auto raw = randomSamples<T>(size_t(w) * h, uint32_t(w * h));
        for (uint32_t pattern = 0; pattern < 4; ++pattern)
            for (bool bgr : {true, false})
                for (uint8_t bpp : {uint8_t(3), uint8_t(4)})
                    for (bool upsideDown : {true, false}) {
                        const uint8_t bits = sizeof(T) == 1 ? 8 : 12;
                        const size_t n = strideFor<T>(w, bpp) * h;
                        const auto fill = randomSamples<T>(n, 99);
                        std::vector<T> ref = fill;
                        demosaic<T>(bgr, pattern, w, h, raw.data(), ref.data(), bits, bpp, upsideDown, false);
                        for (const auto& isa : isaLevels()) {
                            IsaGuard guard(isa);
                            std::vector<T> got = fill;
                            demosaic<T>(bgr, pattern, w, h, raw.data(), got.data(), bits, bpp, upsideDown, true);
                            ASSERT_EQ(got, ref) << isa.name << " " << w << "x" << h << " pattern " << pattern
                                                << " bgr " << bgr << " bpp " << int(bpp) << " up " << upsideDown;
                        }
                    }
    }
}

} // namespace

TEST(DemosaicBilinear, VectorBodiesMatchScalar8) { expectVectorBodiesMatchScalar<uint8_t>(); }
TEST(DemosaicBilinear, VectorBodiesMatchScalar16) { expectVectorBodiesMatchScalar<uint16_t>(); }

TEST(DemosaicBilinear, FlatSceneKeepsItsColourEverywhere) {
    const std::array<uint32_t, 3> rgb = {200, 120, 40};
    for (uint32_t pattern = 0; pattern < 4; ++pattern)
        for (bool bgr : {true, false})
            for (bool upsideDown : {true, false}) {
                const int32_t w = 13, h = 10;
                const auto raw = flatMosaic<uint8_t>(pattern, w, h, rgb);
                std::vector<uint8_t> out(strideByte(w, 3) * h);
                demosaic<uint8_t>(bgr, pattern, w, h, raw.data(), out.data(), 8, 3, upsideDown, true);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        const uint8_t* p = out.data() + y * strideByte(w, 3) + x * 3;
                        const uint32_t r = p[bgr ? 2 : 0], g = p[1], b = p[bgr ? 0 : 2];
                        ASSERT_EQ(r, rgb[0]) << "pattern " << pattern << " bgr " << bgr << " at " << x << "," << y;
                        ASSERT_EQ(g, rgb[1]);
                        ASSERT_EQ(b, rgb[2]);
                    }
            }
}

TEST(DemosaicBilinear, CoverageByFrameSize) {
    // Which output pixels get written, for frames small and odd-sized.
    struct Case {
        int32_t w, h;
    };
    for (Case c : {Case{3, 8}, Case{8, 3}, Case{4, 4}, Case{4, 9}, Case{11, 9}, Case{12, 10}}) {
        const auto raw = randomSamples<uint8_t>(size_t(c.w) * c.h, 7);
        const size_t stride = strideByte(c.w, 4);
        std::vector<uint8_t> out(stride * c.h, 0xEE);
        // Every sample 0xEE up front; raw samples never reach 0xEE as the table here maps all to <= 0xED.
        std::vector<uint8_t> rawLow(raw);
        for (auto& v : rawLow) v = uint8_t(v % 0xEE);
        DemosaicBilinearBgrByte(1, kBayerColorTableBgr, c.w, c.h, rawLow.data(), out.data(), 8, 4, true, true);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                const uint8_t* p = out.data() + y * stride + x * 4;
                const bool small = c.w < 4 || c.h < 4;
                EXPECT_EQ(p[0] == 0xEE && p[1] == 0xEE && p[2] == 0xEE, small) << c.w << "x" << c.h << " " << x << "," << y;
                EXPECT_EQ(p[3], 0xEE);  // the fourth sample is never written
            }
    }
}

TEST(DemosaicBilinear, InteriorAndBorderSplit) {
    // Ramp sample = 7x + 31y: interior values follow it; the border mean of a
    // ramp differs from the interior rule at green sites. Column 9/row 7 of an
    // 11 x 9 frame are interior, column 10/row 8 border.
    const int32_t w = 11, h = 9;
    std::vector<uint16_t> raw(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) raw[size_t(y) * w + x] = uint16_t(7 * x + 31 * y);
    std::vector<uint16_t> out(strideUshort(w, 3) * h);
    DemosaicBilinearRgbUshort(1, kBayerColorTableRgb, w, h, raw.data(), out.data(), 12, 3, true, true);
    auto px = [&](int32_t x, int32_t y) { return out.data() + y * strideUshort(w, 3) + x * 3; };
    // Pattern 1 (R G / G B): (3, 2) is green with red left/right; interior green = ramp - 19.
    EXPECT_EQ(px(3, 2)[1], 7 * 3 + 31 * 2 - 19);
    EXPECT_EQ(px(3, 2)[0], 7 * 3 + 31 * 2);  // red from left and right
    EXPECT_EQ(px(3, 2)[2], 7 * 3 + 31 * 2);  // blue from above and below
    EXPECT_EQ(px(9, 4)[1], 7 * 9 + 31 * 4 - 19);  // column 9: interior green site
    EXPECT_EQ(px(4, 7)[1], 7 * 4 + 31 * 7 - 19);  // row 7: interior green site
    EXPECT_EQ(px(9, 8)[1], 7 * 9 + 31 * 8);       // row 8: border keeps the own green
    EXPECT_EQ(px(10, 3)[1], 7 * 10 + 31 * 3);     // column 10: border, own green
}

TEST(DemosaicBilinear, RowOrderFlagReversesRows) {
    const int32_t w = 19, h = 12;
    const auto raw = randomSamples<uint8_t>(size_t(w) * h, 11);
    const size_t stride = strideByte(w, 3);
    std::vector<uint8_t> top(stride * h), bottom(stride * h);
    DemosaicBilinearBgrByte(2, kBayerColorTableBgr, w, h, raw.data(), top.data(), 8, 3, true, true);
    DemosaicBilinearBgrByte(2, kBayerColorTableBgr, w, h, raw.data(), bottom.data(), 8, 3, false, true);
    for (int32_t y = 0; y < h; ++y)
        EXPECT_TRUE(std::equal(top.begin() + y * stride, top.begin() + (y + 1) * stride, bottom.begin() + (h - 1 - y) * stride));
}

TEST(DemosaicBilinear, BorderMeansClampToBitDepthButCopiesDoNot) {
    const int32_t w = 8, h = 8;
    std::vector<uint16_t> raw(size_t(w) * h, 5000);  // above the 12-bit range
    std::vector<uint16_t> out(strideUshort(w, 3) * h);
    DemosaicBilinearBgrUshort(0, kBayerColorTableBgr, w, h, raw.data(), out.data(), 12, 3, true, true);
    const uint16_t* corner = out.data();  // (0, 0): border, green site of pattern 0
    EXPECT_EQ(corner[1], 5000);           // own sample copied unclamped
    EXPECT_EQ(corner[0], 4095);           // means capped
    EXPECT_EQ(corner[2], 4095);
    const uint16_t* inner = out.data() + 3 * strideUshort(w, 3) + 3 * 3;
    EXPECT_EQ(inner[0], 5000);  // interior averages are not clamped
    EXPECT_EQ(inner[1], 5000);
    EXPECT_EQ(inner[2], 5000);
}

// The border rule worked out directly: each border pixel keeps its own sample
// and gets, for each other channel, the mean of its neighbours of that colour
// (truncated, capped at the bit depth's largest value).
TEST(DemosaicBilinear, BorderFollowsTheNeighbourMeanRule) {
    for (auto [w, h] : std::array<std::array<int32_t, 2>, 4>{{{4, 4}, {9, 7}, {16, 5}, {5, 12}}})
        for (uint32_t pattern = 0; pattern < 4; ++pattern) {
            const auto raw = randomSamples<uint16_t>(size_t(w) * h, uint32_t(w + 13 * h + pattern), 5000);
            std::vector<uint16_t> out(strideUshort(w, 3) * h, 0);
            DemosaicBilinearBgrUshort(pattern, kBayerColorTableBgr, w, h, raw.data(), out.data(), 12, 3, true, false);
            // The interior covers whole Bayer cells from (2, 2), so an odd size reaches one column or row further.
            const int32_t x1 = w >= 5 && h >= 5 ? 2 + 2 * ((w - 5) / 2 + 1) : 0;
            const int32_t y1 = w >= 5 && h >= 5 ? 2 + 2 * ((h - 5) / 2 + 1) : 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    if (y >= 2 && y < y1 && x >= 2 && x < x1) continue;
                    const uint32_t own = bayerChannel(kBayerColorTableBgr, pattern, x, y);
                    double sum[3] = {}, n[3] = {};
                    for (int32_t yy = y - 1; yy <= y + 1; ++yy)
                        for (int32_t xx = x - 1; xx <= x + 1; ++xx) {
                            if (yy < 0 || yy >= h || xx < 0 || xx >= w || (xx == x && yy == y)) continue;
                            const uint32_t c = bayerChannel(kBayerColorTableBgr, pattern, xx, yy);
                            sum[c] += raw[size_t(yy) * w + xx];
                            n[c] += 1;
                        }
                    const uint16_t* px = out.data() + y * strideUshort(w, 3) + x * 3;
                    for (uint32_t c = 0; c < 3; ++c) {
                        const double want = c == own ? raw[size_t(y) * w + x] : std::min(4095.0, std::floor(sum[c] / n[c]));
                        ASSERT_EQ(px[c], uint16_t(want)) << w << "x" << h << " pattern " << pattern << " at " << x << ","
                                                         << y << " channel " << c;
                    }
                }
        }
}
