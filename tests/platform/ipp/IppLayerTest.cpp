/*
 * Checks the image helpers for Bayer conversion, channel copies, mirroring and level tables on
 * images small enough to work out by hand. Steps are in bytes and may be negative, with the
 * pointer then at the last row; sizes are in pixels. Each call returns a status, and the failure
 * cases also check that the output is left alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ipp/IppCfa.h"
#include "platform/ipp/IppCopy.h"
#include "platform/ipp/IppLut.h"
#include "platform/ipp/IppMirror.h"

using namespace zedra::plat::ipp;

// Each call breaks one argument of an otherwise fitting set: 16 pixels need 16 raw bytes and 48
// RGB bytes a row, so 15 and 47 are one short.
TEST(IppLayer, FailuresAreReportedAndWriteNothing) {
    std::vector<uint8_t> src(16 * 4, 1), dst(48 * 4, 0xEE);
    const auto before = dst;
    EXPECT_EQ(cfaToRgb8u(nullptr, 16, {16, 4}, dst.data(), 48, BayerGrid::RGGB), kNullPtrErr);
    EXPECT_EQ(cfaToRgb8u(src.data(), 16, {1, 4}, dst.data(), 48, BayerGrid::RGGB), kSizeErr);
    EXPECT_EQ(cfaToRgb8u(src.data(), 15, {16, 4}, dst.data(), 48, BayerGrid::RGGB), kStepErr);
    EXPECT_EQ(cfaToRgb8u(src.data(), 16, {16, 4}, dst.data(), 47, BayerGrid::RGGB), kStepErr);
    EXPECT_EQ(cfaToRgb8u(src.data(), 16, {16, 4}, dst.data(), 48, BayerGrid(7)), kBadArg);
    EXPECT_EQ(copyC3AC4_8u(src.data(), 3, dst.data(), 64, {16, 1}), kStepErr);
    EXPECT_EQ(mirror8u(dst.data(), 48, {16, 4}, 2, MirrorAxis::Both), kBadArg);
    EXPECT_EQ(dst, before);
    EXPECT_STREQ(statusText(kStepErr), "bad row step");
}

TEST(IppLayer, CfaFollowsTheGridAndNegativeStep) {
    // A red scene on every grid comes out as red, green, blue samples.
    const char* grids[4] = {"BGGR", "RGGB", "GBRG", "GRBG"};
    // The index is cast to BayerGrid, so the strings must stay in the order of its values.
    for (int g = 0; g < 4; ++g) {
        std::vector<uint16_t> raw(8 * 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const char c = grids[g][2 * (y & 1) + (x & 1)];
                // Each colour has one value across the image, so interpolating between like
                // neighbours gives exactly 900, 300 and 100, even at the borders.
                raw[y * 8 + x] = c == 'R' ? 900 : c == 'G' ? 300 : 100;
            }
        std::vector<uint16_t> top(8 * 3 * 6), bottom(8 * 3 * 6);
        ASSERT_EQ(cfaToRgb16u(raw.data(), 16, {8, 6}, top.data(), 48, BayerGrid(g)), kOk);
        // A row is 8 * 3 = 24 samples, or 48 bytes. Starting at row 5 and stepping by -48 writes
        // the same picture upside down.
        ASSERT_EQ(cfaToRgb16u(raw.data(), 16, {8, 6}, bottom.data() + 5 * 24, -48, BayerGrid(g)), kOk);
        for (int i = 0; i < 8 * 6; ++i) {
            EXPECT_EQ(top[3 * i], 900) << grids[g];
            EXPECT_EQ(top[3 * i + 1], 300);
            EXPECT_EQ(top[3 * i + 2], 100);
        }
        for (int y = 0; y < 6; ++y)
            EXPECT_TRUE(std::equal(top.begin() + y * 24, top.begin() + (y + 1) * 24, bottom.begin() + (5 - y) * 24));
    }
}

TEST(IppLayer, ChannelCopiesKeepTheFourthSample) {
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> rgba = {0, 0, 0, 9, 0, 0, 0, 8};
    ASSERT_EQ(copyC3AC4_8u(rgb.data(), 6, rgba.data(), 8, {2, 1}), kOk);
    EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3, 9, 4, 5, 6, 8}));
    std::vector<uint16_t> back(6);
    // Each row holds two pixels, 16 bytes, but the region is one pixel wide, so 9 and the pixel
    // after it are skipped in both rows.
    const std::vector<uint16_t> rgba16 = {1, 2, 3, 9, 4, 5, 6, 8, 7, 7, 7, 7, 1, 1, 1, 1};
    // Two rows, read bottom-up through a negative source step.
    ASSERT_EQ(copyAC4C3_16u(rgba16.data() + 8, -16, back.data(), 6, {1, 2}), kOk);
    EXPECT_EQ(back, (std::vector<uint16_t>{7, 7, 7, 1, 2, 3}));
}

// The 0xEE bytes are row padding and must stay in place on every axis.
TEST(IppLayer, MirrorAxes) {
    // 3 x 2 image of one-sample pixels with a padded step of 4.
    const std::vector<uint8_t> img = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};
    struct Case {
        MirrorAxis axis;
        std::vector<uint8_t> expect;
    };
    for (const Case& c : {Case{MirrorAxis::LeftRight, {3, 2, 1, 0xEE, 6, 5, 4, 0xEE}},
                          Case{MirrorAxis::TopBottom, {4, 5, 6, 0xEE, 1, 2, 3, 0xEE}},
                          Case{MirrorAxis::Both, {6, 5, 4, 0xEE, 3, 2, 1, 0xEE}}}) {
        auto m = img;
        ASSERT_EQ(mirror8u(m.data(), 4, {3, 2}, 1, c.axis), kOk);
        EXPECT_EQ(m, c.expect);
    }
    std::vector<uint16_t> px = {1, 2, 3, 4, 5, 6};  // two 3-sample pixels keep their samples together
    ASSERT_EQ(mirror16u(px.data(), 12, {2, 1}, 3, MirrorAxis::LeftRight), kOk);
    EXPECT_EQ(px, (std::vector<uint16_t>{4, 5, 6, 1, 2, 3}));
}

TEST(IppLayer, LutLevels) {
    // Values 10..19 -> 100, 20..29 -> 200; below 10 and from 30 unchanged.
    const int32_t values[] = {100, 200, 0};
    // Three levels bound two bands. The last one only closes the second band, so its value 0 is
    // not applied and 30 stays 30.
    const int32_t levels[] = {10, 20, 30};
    const int32_t* vp[] = {values, values, values};
    const int32_t* lp[] = {levels, levels, levels};
    const int32_t counts[] = {3, 3, 3};
    std::unique_ptr<LutSpec> spec;
    ASSERT_EQ(LutSpec::create(8, 3, vp, lp, counts, spec), kOk);
    std::vector<uint8_t> px = {9, 10, 19, 20, 29, 30};
    ASSERT_EQ(spec->apply8u(px.data(), 6, {2, 1}), kOk);
    EXPECT_EQ(px, (std::vector<uint8_t>{9, 100, 100, 200, 200, 30}));
    std::vector<uint16_t> wrong(3);
    EXPECT_EQ(spec->apply16u(wrong.data(), 6, {1, 1}), kBadArg);  // an 8-bit table on 16-bit data

    const int32_t falling[] = {5, 3};
    const int32_t* fl[] = {falling};
    const int32_t two[] = {2};
    EXPECT_EQ(LutSpec::create(16, 1, vp, fl, two, spec), kBadArg);
    // The pointer still held the 8-bit table from above, so a refused create empties it rather
    // than leaving the earlier spec.
    EXPECT_EQ(spec, nullptr);
}
