// Grey images through the stand-alone deBayer exports ("MONO" and "YYYY").
#include <zedracam.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The first character sits in the lowest byte, which makes "MONO" 0x4F4E4F4D.
constexpr uint32_t kMono = 'M' | 'O' << 8 | 'N' << 16 | 'O' << 24;
constexpr uint32_t kYyyy = 'Y' | 'Y' << 8 | 'Y' << 16 | 'Y' << 24;

TEST(GreyToColour, EightBitRowsArePaddedAndPaddingIsLeftAlone) {
    const uint8_t in[6] = {10, 20, 30, 40, 50, 60}; // 3 x 2
    // Rows are rounded up to a multiple of 4 bytes: 3 pixels of 3 bytes take 9 and occupy 12, so
    // two rows need 24. 0xEE marks the bytes that must not be written.
    std::vector<uint8_t> out(24, 0xEE);
    Zedracam_deBayer(kMono, 3, 2, in, out.data(), 8);
    const std::vector<uint8_t> expected = {10, 10, 10, 20, 20, 20, 30, 30, 30, 0xEE, 0xEE, 0xEE,
                                           40, 40, 40, 50, 50, 50, 60, 60, 60, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(out, expected);

    std::vector<uint8_t> out32(24, 0xEE);
    Zedracam_deBayerV2(kYyyy, 3, 2, in, out32.data(), 8, 32);
    // At 32 bits each pixel gets a fourth byte, which is written as 0 and not skipped.
    EXPECT_EQ((std::vector<uint8_t>(out32.begin(), out32.begin() + 8)), (std::vector<uint8_t>{10, 10, 10, 0, 20, 20, 20, 0}));
    EXPECT_EQ(out32[23], 0) << "rows of width x 4 bytes, no padding";
}

TEST(GreyToColour, SixteenBitSamples) {
    const uint16_t in[2] = {0x0FFF, 0x0123}; // 12-bit samples, 2 x 1
    std::vector<uint8_t> out24(8, 0xEE);
    Zedracam_deBayerV2(kMono, 2, 1, in, out24.data(), 12, 24);
    // Twelve-bit samples lose their low 4 bits on the way to 8: 0x0FFF becomes 0xFF and 0x0123
    // becomes 0x12. The 6 bytes of pixels leave 2 of padding.
    EXPECT_EQ(out24, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x12, 0x12, 0x12, 0xEE, 0xEE}));

    std::vector<uint16_t> out48(6, 0xEEEE);
    Zedracam_deBayerV2(kMono, 2, 1, in, out48.data(), 12, 48);
    // The 16-bit outputs keep the sample values as they are, without scaling them up to the full
    // range.
    EXPECT_EQ(out48, (std::vector<uint16_t>{0x0FFF, 0x0FFF, 0x0FFF, 0x0123, 0x0123, 0x0123}));

    std::vector<uint16_t> out64(8, 0xEEEE);
    Zedracam_deBayerV2(kMono, 2, 1, in, out64.data(), 12, 64);
    EXPECT_EQ(out64, (std::vector<uint16_t>{0x0FFF, 0x0FFF, 0x0FFF, 0, 0x0123, 0x0123, 0x0123, 0}));
}

TEST(GreyToColour, CombinationsThatWriteNothing) {
    const uint16_t in[4] = {1, 2, 3, 4};
    // Depths the grey path does not convert: 8-bit input to 16-bit channels, an unknown output
    // depth of 40, and 16-bit input.
    const struct { uint8_t bits, outputBits; } cases[] = {{8, 48}, {8, 64}, {8, 40}, {12, 40}, {16, 24}, {16, 48}};
    for (auto c : cases) {
        std::vector<uint8_t> out(64, 0xEE);
        Zedracam_deBayerV2(kMono, 2, 2, in, out.data(), c.bits, c.outputBits);
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE)) << int(c.bits) << " to " << int(c.outputBits);
    }
    uint8_t out[4] = {};
    // A null image or a negative width has to return before any pixel is touched.
    Zedracam_deBayer(kMono, 2, 2, nullptr, out, 8);
    Zedracam_deBayer(kMono, -1, 2, in, out, 8);
}

} // namespace

namespace {

// Any other four-character code is a Bayer mosaic for the demosaic; a flat
// mosaic stays flat.
TEST(GreyToColour, OtherCodesAreDemosaiced) {
    constexpr uint32_t kRggb = 'R' | 'G' << 8 | 'G' << 16 | 'B' << 24;
    std::vector<uint8_t> in(16, 100); // 4 x 4
    // 4 x 4 pixels of 3 bytes; the 12-byte rows are already a multiple of 4, so no padding
    // interrupts the comparison.
    std::vector<uint8_t> out(48, 0);
    Zedracam_deBayer(kRggb, 4, 4, in.data(), out.data(), 8);
    EXPECT_EQ(out, std::vector<uint8_t>(48, 100));
}

} // namespace
