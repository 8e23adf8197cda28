/*
 * Checks in-place frame binning by factors 2 to 8 against a slow reference written from the
 * definition. referenceBin computes the expected frame out of place, and the main test compares
 * whole buffers with what BinFrame leaves, for Bayer, monochrome and RGB data. Further tests pin
 * down the output size, the sum, saturation and average rules on uniform frames, the separation of
 * RGB channels, and the refusal of unsupported input.
 */
#include <gtest/gtest.h>

#include "sdk/kernels/Binning.h"
#include "tests/sdk/kernels/IsaVariants.h"

using namespace zedra;
using zedra::test::randomSamples;

namespace {

// Straight from the definition, out of place: which sources feed output (i, j).
template <class T>
std::vector<T> referenceBin(const std::vector<T>& src, uint32_t w, uint32_t h, uint32_t n, uint32_t rule, uint32_t max,
                            bool bayer, uint32_t channels) {
    // Both sizes come out even, so that a Bayer output holds whole 2 x 2 cells. When either is 0
    // the loops do nothing.
    const uint32_t wo = binnedSize(w, n), ho = binnedSize(h, n);
    // Starts as a copy of the source because the kernels pack their output at the front of the
    // buffer and leave the rest as it was; the tests compare that rest too.
    std::vector<T> out(src);
    for (uint32_t i = 0; i < ho; ++i)
        for (uint32_t j = 0; j < wo; ++j)
            for (uint32_t c = 0; c < channels; ++c) {
                uint64_t s = 0;
                for (uint32_t k = 0; k < n; ++k)
                    for (uint32_t l = 0; l < n; ++l) {
                        // Bayer sources lie two apart so that they share a colour. With n = 2,
                        // output row 1 reads rows 1 and 3, and output row 2 reads rows 4 and 6.
                        // Without Bayer, output row 1 reads rows 2 and 3.
                        const uint32_t r = bayer ? 2 * n * (i / 2) + i % 2 + 2 * k : n * i + k;
                        const uint32_t col = bayer ? 2 * n * (j / 2) + j % 2 + 2 * l : n * j + l;
                        s += src[(size_t(r) * w + col) * channels + c];
                    }
                // Rule 0 stops at max, rule 1 keeps the sum and lets the cast to T below wrap it,
                // and rule 2 divides and truncates.
                const uint64_t v = rule == 0 ? std::min<uint64_t>(s, max) : rule == 1 ? s : s / (n * n);
                // Rows are packed at the binned width wo, not at the source width.
                out[(size_t(i) * wo + j) * channels + c] = T(v);
            }
    return out;
}

// Indexed by the rule number of referenceBin, so the order must stay saturate, sum, average.
constexpr uint8_t kMethods[3] = {kBinSumSat, kBinSum, kBinAvg};

} // namespace

TEST(Binning, InPlaceMatchesDefinitionForEveryMember) {
    // Sizes with leftover columns and rows, and one too small for any output.
    const uint32_t sizes[][2] = {{37, 29}, {40, 34}, {15, 13}, {5, 40}};
    for (auto [w, h] : sizes)
        for (uint32_t n = 2; n <= 8; ++n)
            for (uint32_t rule = 0; rule < 3; ++rule) {
                for (bool bayer : {true, false}) {
                    const auto raw8 = randomSamples<uint8_t>(size_t(w) * h, w * n + rule);
                    auto got8 = raw8;
                    ASSERT_TRUE(BinFrame(got8.data(), w, h, n, kMethods[rule], 0, bayer));
                    ASSERT_EQ(got8, referenceBin(raw8, w, h, n, rule, 255, bayer, 1)) << w << "x" << h << " N" << n;

                    const auto raw16 = randomSamples<uint16_t>(size_t(w) * h, w * n + rule + 1, 4095);
                    auto got16 = raw16;
                    ASSERT_TRUE(BinFrame(got16.data(), w, h, n, kMethods[rule], 2, bayer));  // RAW12
                    ASSERT_EQ(got16, referenceBin(raw16, w, h, n, rule, 4095, bayer, 1)) << w << "x" << h << " N" << n;
                }
                // RGB pixels are binned as whole pixels: the Bayer flag passed to BinFrame is
                // true, yet the reference is built without it.
                const auto rgb = randomSamples<uint8_t>(size_t(w) * h * 3, w + n + rule);
                auto got = rgb;
                ASSERT_TRUE(BinFrame(got.data(), w, h, n, kMethods[rule], 8, true));
                ASSERT_EQ(got, referenceBin(rgb, w, h, n, rule, 255, false, 3)) << w << "x" << h << " N" << n;
            }
}

TEST(Binning, OutputSizeDropsLeftoverColumns) {
    // 1000 / 8 is 125, taken down to the even 124; 7 / 4 is 1, taken down to 0.
    EXPECT_EQ(binnedSize(1000, 8), 124u);
    EXPECT_EQ(binnedSize(13, 3), 4u);
    EXPECT_EQ(binnedSize(15, 3), 4u);
    EXPECT_EQ(binnedSize(7, 4), 0u);
}

TEST(Binning, ValueRules) {
    struct Case {
        uint32_t n;
        uint32_t format;  // 0 RAW8, 2 RAW12, 13 RAW11, 4 RAW16
        uint8_t method;
        uint16_t sample;
        uint16_t expect;
    };
    // Plain sums wrap at the sample size: 4 * 255 = 1020, which leaves 252 modulo 256, and 9 * 255
    // = 2295 leaves 247. Saturating sums stop at the format's maximum, so 4 * 1000 stays 4000 in
    // RAW12 but becomes 2047 in RAW11.
    const Case cases[] = {
        {2, 0, kBinSum, 255, 252},      {3, 0, kBinSum, 255, 247},       {8, 0, kBinSum, 255, 192},
        {2, 4, kBinSum, 65535, 65532},  {8, 4, kBinSum, 65535, 65472},   {2, 2, kBinSumSat, 1000, 4000},
        {2, 2, kBinSumSat, 4095, 4095}, {2, 0, kBinSumSat, 100, 255},    {2, 13, kBinSumSat, 1000, 2047},
        {5, 4, kBinAvg, 777, 777},      {7, 0, 0xC0, 33, 33},  // an unknown method nibble averages
    };
    for (const Case& c : cases) {
        // The smallest frame that still gives output: two samples each way, one Bayer cell.
        const uint32_t w = 2 * c.n, h = 2 * c.n;
        if (c.format == 0) {
            std::vector<uint8_t> f(w * h, uint8_t(c.sample));
            BinFrame(f.data(), w, h, c.n, c.method, c.format, true);
            EXPECT_EQ(f[0], c.expect) << "N" << c.n << " method " << int(c.method);
        } else {
            std::vector<uint16_t> f(w * h, c.sample);
            BinFrame(f.data(), w, h, c.n, c.method, c.format, true);
            EXPECT_EQ(f[0], c.expect) << "N" << c.n << " method " << int(c.method);
        }
    }
    // Averages truncate: nine samples summing to 17 give 1.
    std::vector<uint8_t> m(36, 0);
    // Index 7 is row 1, column 1 of the 6-wide frame, inside the first monochrome 3 x 3 block. 17
    // / 9 is 1.89, so rounding would give 2.
    m[0] = 9;
    m[7] = 8;
    Bin3AvgByte(m.data(), 6, 6, 0, false);  // monochrome
    EXPECT_EQ(m[0], 1);
}

TEST(Binning, RgbChannelsAreIndependent) {
    std::vector<uint8_t> f(4 * 4 * 3, 0);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x) {
            f[(y * 4 + x) * 3 + 0] = 75;  // sums to 300
            f[(y * 4 + x) * 3 + 1] = 25;  // sums to 100
        }
    Bin2SumSatRgb24(f.data(), 4, 4);
    EXPECT_EQ(f[0], 255);
    EXPECT_EQ(f[1], 100);
    EXPECT_EQ(f[2], 0);
}

TEST(Binning, UnsupportedFormatsAndFactorsLeaveFrameUnchanged) {
    const auto src = randomSamples<uint8_t>(64 * 64, 1);
    for (uint32_t factor : {0u, 1u, 9u}) {
        auto f = src;
        EXPECT_FALSE(BinFrame(f.data(), 64, 64, factor, kBinAvg, 0, true));
        EXPECT_EQ(f, src);
    }
    // 32 x 32 pixels in the 4096-byte buffer leave room for four bytes a pixel.
    for (uint32_t format : {5u, 6u, 7u, 9u, 10u, 11u}) {
        auto f = src;
        EXPECT_FALSE(BinFrame(f.data(), 32, 32, 2, kBinAvg, format, true));
        EXPECT_EQ(f, src);
    }
}
