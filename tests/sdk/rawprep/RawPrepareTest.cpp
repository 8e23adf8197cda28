// Raw-frame preparation on frames of known content: offset clamp, region,
// binning sizes and values, unpacking and scaling.
#include "sdk/runtime/Trace.h"
#include "sdk/core/RawPrepare.h"
#include "sdk/kernels/Binning.h"
#include "sdk/kernels/KernelConventions.h"
#include "sdk/pipeline/RawUnpack.h"
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace zedra::test {
namespace {

// Runs with the plain loops and with the vector bodies.
class RawPrepare : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        saved_ = g_traceFlags.load();
        g_traceFlags = GetParam() ? (saved_ | 0x4000u) : (saved_ & ~0x4000u);
    }
    void TearDown() override { g_traceFlags = saved_; }
    uint32_t saved_ = 0;
};

TEST_P(RawPrepare, OffsetClampsAtZeroAndStaysInsideTheFrame)
{
    // 6 x 3 samples: rows not a multiple of the kernels' padded stride, so a
    // row-stride walk would miss samples or run past the frame.
    const uint32_t w = 6, h = 3, n = w * h;
    RawPrepSettings s;
    s.blackOffset = 16;
    {
        std::vector<uint8_t> f(n + 8, 0xEE);
        for (uint32_t i = 0; i < n; ++i) f[i] = uint8_t(i * 3); // 0..51: below, at and above 16
        prepareRawFrame(f.data(), w, h, 0 /*RAW8*/, s);
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(f[i], i * 3 > 16 ? i * 3 - 16 : 0) << i;
        for (uint32_t i = n; i < f.size(); ++i) EXPECT_EQ(f[i], 0xEE) << "past the frame at " << i;
    }
    {
        std::vector<uint16_t> f(n + 8, 0xEEEE);
        for (uint32_t i = 0; i < n; ++i) f[i] = uint16_t(i * 2); // 0..34
        prepareRawFrame(reinterpret_cast<uint8_t*>(f.data()), w, h, 2 /*RAW12*/, s);
        for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(f[i], i * 2 > 16 ? i * 2 - 16 : 0) << i;
        for (uint32_t i = n; i < f.size(); ++i) EXPECT_EQ(f[i], 0xEEEE) << "past the frame at " << i;
    }
    {
        // Not a raw format: the offset is left alone.
        std::vector<uint8_t> f(size_t(w) * h * 3, 5);
        prepareRawFrame(f.data(), w, h, 8 /*RGB888*/, s);
        EXPECT_EQ(f[0], 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, RawPrepare, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "Vector" : "Plain"; });

TEST(RawPrepareRegion, CropKeepsTheRegionsSamplesInPlace)
{
    const uint32_t w = 20, h = 10;
    std::vector<uint16_t> f(size_t(w) * h);
    std::iota(f.begin(), f.end(), uint16_t(0));
    RawPrepSettings s;
    s.roiX = 4;
    s.roiY = 2;
    s.roiW = 8;
    s.roiH = 6;
    const RawPrepResult r = prepareRawFrame(reinterpret_cast<uint8_t*>(f.data()), w, h, 4 /*RAW16*/, s);
    ASSERT_EQ(r.width, 8u);
    ASSERT_EQ(r.height, 6u);
    EXPECT_TRUE(r.cropped);
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(f[y * 8 + x], (y + 2) * w + x + 4) << x << "," << y;

    // A region the size of the frame, or one outside it, is no crop.
    for (RawPrepSettings t : {RawPrepSettings{0, 0, w, h}, RawPrepSettings{16, 0, 8, 4}}) {
        const RawPrepResult q = prepareRawFrame(reinterpret_cast<uint8_t*>(f.data()), w, h, 4, t);
        EXPECT_FALSE(q.cropped);
        EXPECT_EQ(q.width, w);
    }
}

TEST(RawPrepareBinning, SizesAndValuesByFactorAndMethod)
{
    struct Case {
        uint32_t factor;
        uint8_t method;
        uint32_t w, h;
        uint32_t outW, outH;
        uint8_t value; // of a frame of 100s
    };
    const Case cases[] = {
        {2, kBinAvg, 64, 48, 32, 24, 100},
        {3, kBinAvg, 64, 48, 20, 16, 100},    // 21 rounded down to even
        {8, kBinAvg, 64, 48, 8, 6, 100},
        {2, kBinSumSat, 64, 48, 32, 24, 255}, // 4 x 100 saturates
        {1, kBinAvg, 64, 48, 64, 48, 100},    // off
        {9, kBinAvg, 64, 48, 64, 48, 100},    // out of range: off
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f(size_t(c.w) * c.h, 100);
        RawPrepSettings s;
        s.binFactor = c.factor;
        s.binMethod = c.method;
        const RawPrepResult r = prepareRawFrame(f.data(), c.w, c.h, 0, s);
        EXPECT_EQ(r.width, c.outW) << c.factor;
        EXPECT_EQ(r.height, c.outH) << c.factor;
        EXPECT_EQ(r.binned, c.factor >= 2 && c.factor <= 8 ? c.factor : 1u);
        EXPECT_EQ(f[0], c.value) << c.factor;
        EXPECT_EQ(f[size_t(r.width) * r.height - 1], c.value) << c.factor;
    }
}

TEST(RawPrepareBinning, OffsetComesBeforeTheSumSoItCannotWrapInsideIt)
{
    // Samples of 10 with an offset of 16 are black: their 2 x 2 sum is 0,
    // not four wrapped values summed to a bright one.
    std::vector<uint8_t> f(16 * 16, 10);
    RawPrepSettings s;
    s.blackOffset = 16;
    s.binFactor = 2;
    s.binMethod = kBinSumSat;
    prepareRawFrame(f.data(), 16, 16, 0, s);
    EXPECT_EQ(f[0], 0);
}

TEST(RawPrepareFormats, PackedTwelveBitIsUnpackedThenScaled)
{
    // Two 12-bit samples in three bytes: 0xABC and 0x123.
    const uint32_t w = 16, h = 2;
    std::vector<uint8_t> f(size_t(w) * h * 2 + 64, 0);
    for (uint32_t i = 0; i < w * h / 2; ++i) {
        f[i * 3] = 0xAB;
        f[i * 3 + 1] = 0x12;
        f[i * 3 + 2] = 0x3C;
    }
    std::vector<uint16_t> plain(size_t(w) * h);
    ASSERT_TRUE(ReadRawSamples(f.data(), 12, w, h, plain.data()));
    RawPrepSettings s;
    s.scale16 = true;
    const RawPrepResult r = prepareRawFrame(f.data(), w, h, 12 /*RAW12PACK*/, s);
    EXPECT_EQ(r.pixelFormat, 2); // RAW12
    const auto* out = reinterpret_cast<const uint16_t*>(f.data());
    for (uint32_t i = 0; i < w * h; ++i) ASSERT_EQ(out[i], uint16_t(plain[i] << 4)) << i;
    EXPECT_LE(plain[0], 0x0FFF);
}

} // namespace
} // namespace zedra::test

namespace zedra::test {
namespace {

TEST(RawPrepareGmcy, EdgesCopyTheirNeighboursAndValuesStayInRange)
{
    struct Case {
        uint8_t format;
        uint32_t w, h;
        uint32_t maxValue;
    };
    for (const Case c : {Case{9, 10, 8, 255}, Case{10, 12, 6, 4095}}) {
        const bool wide = c.format == 10;
        std::vector<uint16_t> f16(size_t(c.w) * c.h);
        for (size_t i = 0; i < f16.size(); ++i) f16[i] = uint16_t((i * 97 + (i / c.w) * 31) % (c.maxValue + 1));
        std::vector<uint8_t> f8(f16.begin(), f16.end());
        uint8_t* data = wide ? reinterpret_cast<uint8_t*>(f16.data()) : f8.data();
        RawPrepSettings s;
        s.gmcy = true;
        prepareRawFrame(data, c.w, c.h, c.format, s);
        auto at = [&](uint32_t y, uint32_t x) -> uint32_t { return wide ? f16[y * c.w + x] : f8[y * c.w + x]; };
        const uint32_t W = c.w, H = c.h;
        for (uint32_t x = 0; x < W; ++x) {
            EXPECT_EQ(at(0, x), at(2, x));
            EXPECT_EQ(at(1, x), at(3, x));
            EXPECT_EQ(at(H - 2, x), at(H - 4, x));
            EXPECT_EQ(at(H - 1, x), at(H - 3, x));
        }
        for (uint32_t y = 0; y < H; ++y) {
            EXPECT_EQ(at(y, 0), at(y, 2)) << y;
            EXPECT_EQ(at(y, W - 1), at(y, W - 3)) << y;
            for (uint32_t x = 0; x < W; ++x) ASSERT_LE(at(y, x), c.maxValue);
        }
    }
}

TEST(RawPrepareGmcy, UniformFrameGivesTheCellLevels)
{
    // No colour difference anywhere: the cell is Y, 2Y over 2Y, Y.
    std::vector<uint8_t> f(8 * 8, 60);
    RawPrepSettings s;
    s.gmcy = true;
    prepareRawFrame(f.data(), 8, 8, 9, s);
    EXPECT_EQ(f[0], 60);      // V1
    EXPECT_EQ(f[1], 120);     // V2 = 2Y
    EXPECT_EQ(f[8 + 1], 60);  // V3
    // Without the model's flag the frame is left alone.
    std::vector<uint8_t> g(8 * 8, 60);
    prepareRawFrame(g.data(), 8, 8, 9, RawPrepSettings{});
    EXPECT_EQ(g[1], 60);
}

} // namespace
} // namespace zedra::test
