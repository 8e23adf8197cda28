#include <gtest/gtest.h>

#include <array>

#include "sdk/kernels/ColorStage.h"
#include "sdk/kernels/KernelConventions.h"

using namespace zedra;

namespace {

// The engine's tables for a bit depth: luma weights, identity tone table and
// the matrix product tables of a 3 x 3 matrix.
struct Tables {
    std::vector<double> wR, wG, wB;
    std::vector<uint16_t> lut16;
    std::vector<uint8_t> lut8;
    std::array<std::vector<int32_t>, 9> m;
    std::array<const int32_t*, 9> mp{};

    Tables(uint32_t entries, const std::array<double, 9>& matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1}) {
        for (uint32_t v = 0; v < entries; ++v) {
            wR.push_back(v * 0.299);
            wG.push_back(v * 0.587);
            wB.push_back(v * 0.114);
            lut16.push_back(uint16_t(v));
            lut8.push_back(uint8_t(v));
        }
        for (int k = 0; k < 9; ++k) {
            const int32_t coeff = int32_t(16384 * matrix[k]);
            for (uint32_t v = 0; v < entries; ++v) m[k].push_back(int32_t(v) * coeff);
            mp[k] = m[k].data();
        }
    }
};

const double kIdentityHsb[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace

TEST(ColorStage, MonoGrayTruncates) {
    Tables t(256);
    struct Case {
        uint8_t in, out;
    };
    for (Case c : {Case{200, 200}, Case{128, 127}, Case{1, 0}, Case{255, 255}}) {
        std::array<uint8_t, 4> px = {c.in, c.in, c.in, 0x42};  // one 4-sample pixel
        ColorStageMonoBgrByte(0, 128, 1, 1, px.data(), 8, 4, t.wR.data(), t.wG.data(), t.wB.data(), kIdentityHsb,
                              t.lut8.data());
        EXPECT_EQ(px, (std::array<uint8_t, 4>{c.out, c.out, c.out, 0x42})) << int(c.in);
    }
    Tables t16(65536);
    std::array<uint16_t, 4> px = {65535, 65535, 65535, 7};
    ColorStageMonoRgbUshort(0, 128, 1, 1, px.data(), 16, 3, t16.wR.data(), t16.wG.data(), t16.wB.data(), kIdentityHsb,
                            t16.lut16.data());
    EXPECT_EQ(px, (std::array<uint16_t, 4>{65534, 65534, 65534, 7}));
}

TEST(ColorStage, NeutralColourModeLeavesBandAlone) {
    Tables t(256);
    std::vector<uint8_t> band = {10, 20, 30, 40, 50, 60, 70, 80};  // 2 pixels, 3 samples, 2 padding bytes
    const auto before = band;
    ColorStageColorBgrByte(false, t.lut8.data(), t.mp.data(), 2, 1, band.data(), 8, 3, 0, 100, 0, 128, 0);
    EXPECT_EQ(band, before);
    // An inverting table is applied when only the table is active; padding stays.
    std::vector<uint8_t> inv(256);
    for (int v = 0; v < 256; ++v) inv[v] = uint8_t(255 - v);
    ColorStageColorBgrByte(false, inv.data(), t.mp.data(), 2, 1, band.data(), 8, 3, 10, 100, 0, 128, 0);
    EXPECT_EQ(band, (std::vector<uint8_t>{245, 235, 225, 215, 205, 195, 70, 80}));
}

TEST(ColorStage, MatrixClampsAndTwinsAgreeOnColours) {
    // Red output = 0.5 R - 1.0 B; green = 2 G; blue = B.
    Tables t(4096, {0.5, 0, -1.0, 0, 2, 0, 0, 0, 1});
    const uint32_t R = 200, G = 3000, B = 50;
    std::array<uint16_t, 3> bgr = {uint16_t(B), uint16_t(G), uint16_t(R)}, rgb = {uint16_t(R), uint16_t(G), uint16_t(B)};
    ColorStageMatrixBgrUshort(t.mp.data(), 1, 1, bgr.data(), 12, 3);
    ColorStageMatrixRgbUshort(t.mp.data(), 1, 1, rgb.data(), 12, 3);
    EXPECT_EQ(bgr, (std::array<uint16_t, 3>{50, 4095, 50}));   // green clamped to 4095
    EXPECT_EQ(rgb, (std::array<uint16_t, 3>{50, 4095, 50}));
    std::array<uint16_t, 3> neg = {10, 0, 100};  // RGB: 0.5 * 10 - 100 < 0
    ColorStageMatrixRgbUshort(t.mp.data(), 1, 1, neg.data(), 12, 3);
    EXPECT_EQ(neg[0], 0);

    // Matrix then table: the tone table maps each matrix output.
    Tables t8(256, {0.5, 0, 0, 0, 1, 0, 0, 0, 1});
    std::vector<uint8_t> plusOne(256);
    for (int v = 0; v < 256; ++v) plusOne[v] = uint8_t(v < 255 ? v + 1 : 255);
    std::array<uint8_t, 3> px = {40, 60, 200};  // BGR
    ColorMatrixLutBgrByte(plusOne.data(), t8.mp.data(), 1, 1, px.data(), 8, 3);
    EXPECT_EQ(px, (std::array<uint8_t, 3>{41, 61, 101}));
}

TEST(ColorStage, IspCameras) {
    Tables t(256);
    std::vector<uint8_t> inv(256);
    for (int v = 0; v < 256; ++v) inv[v] = uint8_t(255 - v);
    std::array<uint8_t, 3> px = {10, 100, 200};
    ColorStageIspBgrByte(false, false, 1, 1, px.data(), 8, 3, t.wR.data(), t.wG.data(), t.wB.data(), inv.data());
    EXPECT_EQ(px, (std::array<uint8_t, 3>{10, 100, 200}));  // the camera applies its own table
    ColorStageIspBgrByte(true, false, 1, 1, px.data(), 8, 3, t.wR.data(), t.wG.data(), t.wB.data(), inv.data());
    const uint8_t g = uint8_t(200 * 0.299 + 100 * 0.587 + 10 * 0.114);
    EXPECT_EQ(px, (std::array<uint8_t, 3>{g, g, g}));  // gray, no table
    ColorStageIspBgrByte(false, true, 1, 1, px.data(), 8, 3, t.wR.data(), t.wG.data(), t.wB.data(), inv.data());
    EXPECT_EQ(px[0], 255 - g);
}
