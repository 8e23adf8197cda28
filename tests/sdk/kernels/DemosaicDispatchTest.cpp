/*
 * Runs synthetic mosaics through the demosaic entry points and checks which colours, rows and
 * samples come out. The colour tests fill a mosaic with one value per colour, so interpolating
 * among samples of the same colour returns that value exactly, and a wrong pattern or channel
 * order shows up as swapped numbers. colourAt spells out the pattern codes separately from the
 * library, and both the mosaics and the expected labels come from it. The callback test plugs in
 * functions that only log their arguments. Several tests prefill the output with a marker value to
 * tell written samples from untouched ones.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "sdk/kernels/KernelConventions.h"
#include "sdk/pipeline/BayerPattern.h"
#include "sdk/pipeline/DemosaicDispatch.h"
#include "tests/sdk/kernels/IsaVariants.h"

using namespace zedra;
using zedra::test::randomSamples;

namespace {

// These index the scene arrays and match the order rgbAt returns. They are not the class numbers
// of the BGR colour table, where blue is 0 and red is 2.
constexpr uint32_t kRed = 0, kGreen = 1, kBlue = 2;  // scene colours
// Three different values, so any swap of two channels fails, and all fit in 8 bits, so the same
// patch serves both sample widths.
const std::array<uint32_t, 3> kRedPatch = {200, 30, 20};

// Colour (kRed/kGreen/kBlue) of a sample of a pattern, from the code table:
// 0 = G R / B G, 1 = R G / G B, 2 = B G / G R, 3 = G B / R G.
uint32_t colourAt(uint32_t pattern, uint32_t x, uint32_t y) {
    // Each string is one 2 x 2 cell read row by row. Pattern 1 at (3, 2) takes index 2 * 0 + 1 = 1
    // of "RGGB", which is G.
    static const char* cells[4] = {"GRBG", "RGGB", "BGGR", "GBRG"};
    const char c = cells[pattern][2 * (y & 1) + (x & 1)];
    return c == 'R' ? kRed : c == 'G' ? kGreen : kBlue;
}

// The raw rows are packed with no padding, unlike the output images, whose rows are a stride
// apart.
template <class T>
std::vector<T> mosaicOf(uint32_t pattern, int32_t w, int32_t h, std::array<uint32_t, 3> scene) {
    std::vector<T> raw(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) raw[size_t(y) * w + x] = T(scene[colourAt(pattern, x, y)]);
    return raw;
}

// Label read straight off a mosaic: the first cell's colours row by row.
uint32_t labelOfMosaic(uint32_t pattern) {
    // The order must follow kRed, kGreen, kBlue, because colourAt's result is the index.
    const char names[3] = {'R', 'G', 'B'};
    return fourCC(names[colourAt(pattern, 0, 0)], names[colourAt(pattern, 1, 0)], names[colourAt(pattern, 0, 1)],
                  names[colourAt(pattern, 1, 1)]);
}

// Red, green, blue of an output pixel of the given channel order.
template <class T>
std::array<uint32_t, 3> rgbAt(const T* px, bool bgr) {
    // Green is in the middle in both orders, so only the two outer samples trade places.
    return {px[bgr ? 2 : 0], px[1], px[bgr ? 0 : 2]};
}

template <class T>
void expectRedCentre(const std::vector<T>& out, int32_t w, int32_t h, uint8_t bpp, bool bgr, const std::string& what) {
    // The stride is added to a T pointer, so it counts samples, not bytes, and bpp likewise counts
    // samples per pixel in the 16-bit case.
    const size_t stride = sizeof(T) == 1 ? strideByte(w, bpp) : strideUshort(w, bpp);
    // The centre is well away from the border, and since the scene is flat the check holds
    // whichever row order the output uses.
    const auto c = rgbAt(out.data() + (h / 2) * stride + (w / 2) * bpp, bgr);
    EXPECT_EQ(c, kRedPatch) << what;
}

} // namespace

// Crosses each pattern with both channel orders, several kind codes, the IPP switch and both pixel
// sizes. No kind may change the colour of a flat patch, so a single expected value covers every
// combination.
TEST(DemosaicDispatch, RedPatchStaysRedForEveryPatternKindAndOrder) {
    const int32_t w = 16, h = 12;
    for (uint32_t pattern = 0; pattern < 4; ++pattern)
        for (bool bgr : {true, false})
            for (uint32_t kind : {0u, 1u, 2u, 3u, 4u, 9u})
                for (bool ipp : {false, true})
                    for (uint8_t bpp : {uint8_t(3), uint8_t(4)}) {
                        DemosaicSetup s;
                        s.colorBgr = bgr;
                        s.useIpp = ipp;
                        s.useSimd = true;
                        s.bytesPerPixel = bpp;
                        const std::string what = "pattern " + std::to_string(pattern) + " bgr " + std::to_string(bgr) +
                                                 " kind " + std::to_string(kind) + " ipp " + std::to_string(ipp);
                        s.bitDepth = 8;
                        const auto raw8 = mosaicOf<uint8_t>(pattern, w, h, kRedPatch);
                        std::vector<uint8_t> out8(strideByte(w, bpp) * h);
                        DemosaicByte(s, false, pattern, bayerColorTable(bgr), kind, w, h, raw8.data(), out8.data());
                        expectRedCentre(out8, w, h, bpp, bgr, what + " 8-bit");

                        // The same setup object serves both runs, so the depth has to be raised
                        // before the 16-bit call.
                        s.bitDepth = 12;
                        const auto raw16 = mosaicOf<uint16_t>(pattern, w, h, kRedPatch);
                        std::vector<uint16_t> out16(strideUshort(w, bpp) * h);
                        DemosaicUshort(s, true, pattern, bayerColorTable(bgr), kind, w, h, raw16.data(), out16.data());
                        expectRedCentre(out16, w, h, bpp, bgr, what + " 16-bit");
                    }
}

TEST(DemosaicDispatch, LabelsNameTheMosaicAndDeBayerHonoursThem) {
    const int32_t w = 10, h = 8;
    for (uint32_t pattern = 0; pattern < 4; ++pattern) {
        EXPECT_EQ(bayerFourCC(pattern), labelOfMosaic(pattern)) << pattern;
        EXPECT_EQ(bayerPatternOf(labelOfMosaic(pattern)), pattern);
        const auto raw = mosaicOf<uint8_t>(pattern, w, h, kRedPatch);
        std::vector<uint8_t> out(strideByte(w, 3) * h);
        // The 24-bit output is read back as blue, green, red; DeBayerCfa takes no channel order
        // argument.
        ASSERT_EQ(DeBayerCfa(labelOfMosaic(pattern), w, h, raw.data(), out.data(), 8, 24), 0);
        expectRedCentre(out, w, h, 3, true, "DeBayerCfa pattern " + std::to_string(pattern));
    }
    EXPECT_EQ(bayerPatternOf(fourCC('X', 'Y', 'Z', 'W')), 0u);  // unknown labels read as pattern 0
}

TEST(DemosaicDispatch, CropAtOddOffsetKeepsColoursThroughBayerShift) {
    const int32_t fw = 20, fh = 16, w = 12, h = 10;
    for (uint32_t pattern = 0; pattern < 4; ++pattern) {
        const auto full = mosaicOf<uint8_t>(pattern, fw, fh, kRedPatch);
        for (int32_t ox : {0, 1})
            for (int32_t oy : {0, 1}) {
                std::vector<uint8_t> crop(size_t(w) * h);
                // Copies a window starting at (ox, oy). The largest offset of 1 still fits, as 12
                // + 1 <= 20 and 10 + 1 <= 16.
                for (int32_t y = 0; y < h; ++y) std::memcpy(&crop[size_t(y) * w], &full[size_t(y + oy) * fw + ox], w);
                // An odd offset changes which colour sits at the window's corner, so the full
                // frame's code no longer describes it. Pattern 1 cut at (1, 0) starts with G R and
                // needs code 0; keeping code 1 would mix up the colours.
                const auto shifted = uint32_t(BayerShift(int(pattern), ox, oy));
                DemosaicSetup s;
                std::vector<uint8_t> out(strideByte(w, 3) * h);
                DemosaicByte(s, false, shifted, kBayerColorTableBgr, 0, w, h, crop.data(), out.data());
                expectRedCentre(out, w, h, 3, true,
                                "pattern " + std::to_string(pattern) + " at " + std::to_string(ox) + "," + std::to_string(oy));
            }
    }
    EXPECT_EQ(BayerShift(1, 1, 0), 0);  // R G / G B one column in: G R / B G
    EXPECT_EQ(BayerShift(1, 0, 1), 3);  // one row down: G B / R G
    EXPECT_EQ(BayerShift(1, 1, 1), 2);
    // Even offsets move by whole cells and leave the code unchanged.
    EXPECT_EQ(BayerShift(2, 2, 4), 2);
    // Codes 7 and 3 share their low two bits and must give the same result.
    EXPECT_EQ(BayerShift(7, 1, 1), BayerShift(3, 1, 1));
}

namespace {

// One log is the context of both the hook and the callback, so each writes its own fields.
struct CallbackLog {
    int hookCalls = 0, hookCode = 0;
    uint32_t hookFourCC = 0, callbackFourCC = 0;
    int callbackCalls = 0;
    uint8_t bits = 0;
};

void hook(int32_t code, int32_t, uint32_t cc, int32_t, int32_t, void*, int32_t, void* ctx) {
    auto* log = static_cast<CallbackLog*>(ctx);
    ++log->hookCalls;
    log->hookCode = code;
    log->hookFourCC = cc;
}

// Leaves the output buffer alone on purpose: any change to it during the test would have to come
// from the library.
void userDemosaic(uint32_t cc, int32_t, int32_t, const void*, void*, uint8_t bits, void* ctx) {
    auto* log = static_cast<CallbackLog*>(ctx);
    ++log->callbackCalls;
    log->callbackFourCC = cc;
    log->bits = bits;
}

} // namespace

TEST(DemosaicDispatch, UserCallbackReplacesTheLibraryDemosaic) {
    CallbackLog log;
    DemosaicSetup s;
    s.rawFrameHook = hook;
    s.rawFrameCtx = &log;
    s.demosaicCallback = userDemosaic;
    s.demosaicCtx = &log;
    s.bitDepth = 8;
    const auto raw = randomSamples<uint8_t>(8 * 8, 1);
    std::vector<uint8_t> out(strideByte(8, 3) * 8, 0x5A);
    DemosaicByte(s, false, 0, kBayerColorTableBgr, 0, 8, 8, raw.data(), out.data());
    EXPECT_EQ(log.hookCalls, 1);
    EXPECT_EQ(log.hookCode, 0x44);
    // The hook is given the mono label even for a Bayer frame, while the callback below gets the
    // label of the pattern.
    EXPECT_EQ(log.hookFourCC, kFourCCMono);
    EXPECT_EQ(log.callbackCalls, 1);
    EXPECT_EQ(log.callbackFourCC, kFourCCGrbg);  // pattern 0: G R / B G
    EXPECT_EQ(log.bits, 8);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0x5A; }));

    // The log is not reset, so the label changing from GRBG to mono proves the callback ran again
    // for mono output.
    MonoOutputByte(s, false, 8, 8, raw.data(), out.data());
    EXPECT_EQ(log.callbackFourCC, kFourCCMono);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0x5A; }));
}

TEST(DemosaicDispatch, IppKindWritesBottomUpThroughNegativeStep) {
    const int32_t w = 9, h = 7;
    const auto raw = randomSamples<uint16_t>(size_t(w) * h, 4, 4095);
    DemosaicSetup s;
    s.useIpp = true;
    s.bitDepth = 12;
    for (uint8_t bpp : {uint8_t(3), uint8_t(4)}) {
        s.bytesPerPixel = bpp;
        const size_t stride = strideUshort(w, bpp);
        // Both buffers start with the same fill because the row comparison covers the whole
        // stride, including any samples the demosaic does not write.
        std::vector<uint16_t> top(stride * h, 0xABCD), bottom(stride * h, 0xABCD);
        s.upsideDown = true;
        DemosaicUshort(s, false, 1, kBayerColorTableBgr, 4, w, h, raw.data(), top.data());
        s.upsideDown = false;
        DemosaicUshort(s, false, 1, kBayerColorTableBgr, 4, w, h, raw.data(), bottom.data());
        for (int32_t y = 0; y < h; ++y) {
            // Row y of one image must equal row h - 1 - y of the other, so row 0 pairs with row 6
            // here.
            EXPECT_TRUE(std::equal(top.begin() + y * stride, top.begin() + (y + 1) * stride,
                                   bottom.begin() + (h - 1 - y) * stride))
                << "row " << y;
            if (bpp == 4) {
                for (int32_t x = 0; x < w; ++x) EXPECT_EQ(top[y * stride + x * 4 + 3], 0xABCD);  // fourth kept
            }
        }
    }
}

TEST(DemosaicDispatch, MonoOutputRowOrderAndChannels) {
    const uint8_t in[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
    DemosaicSetup s;
    s.bytesPerPixel = 3;
    // Three pixels of 3 bytes take 9 bytes, but rows are 12 apart, so the last 3 bytes of each row
    // are padding and must keep 0xEE. With upsideDown at its default the last input row comes out
    // first.
    std::vector<uint8_t> out(24, 0xEE);
    MonoOutputByte(s, false, 3, 2, in, out.data());
    const std::vector<uint8_t> expect = {4, 4, 4, 5, 5, 5, 6, 6, 6, 0xEE, 0xEE, 0xEE,
                                         1, 1, 1, 2, 2, 2, 3, 3, 3, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(out, expect);
    s.bytesPerPixel = 4;
    s.upsideDown = true;
    std::vector<uint16_t> out16(3 * 4 * 2, 0xEEEE);
    const uint16_t in16[6] = {100, 200, 300, 400, 500, 600};
    MonoOutputUshort(s, false, 3, 2, in16, out16.data());
    EXPECT_EQ(out16[0], 100);
    EXPECT_EQ(out16[2], 100);
    // Mono output writes zero into the fourth sample, whereas the IPP demosaic above leaves it as
    // it was.
    EXPECT_EQ(out16[3], 0);
    // Rows are 3 * 4 = 12 samples apart, so index 12 starts the second row; with upsideDown set
    // the input row order is kept.
    EXPECT_EQ(out16[12], 400);
}

// The fourth argument is the threshold for cold pixels and the fifth the one for hot pixels. At
// 50, a centre of 200 among tens is replaced by 10, while 15, exactly 50 percent above its
// neighbours, stays.
TEST(DemosaicDispatch, DynamicDefectReplacesOnlyOutliers) {
    for (uint8_t centre : {uint8_t(200), uint8_t(15)}) {
        std::vector<uint8_t> f(25, 10);
        f[12] = centre;
        DynamicDefectMonoByte(f.data(), 5, 5, 0, 50);
        EXPECT_EQ(f[12], centre == 200 ? 10 : 15);
    }
    std::vector<uint16_t> dark(25, 1000);
    dark[12] = 100;
    DynamicDefectMonoUshort(dark.data(), 5, 5, 50, 0);  // 100 < 1000 * 0.5 everywhere: a cold pixel
    EXPECT_EQ(dark[12], 1000);
    // Colour forms: one hot sample in the red channel of a 5 x 5 RGB32 image.
    std::vector<uint8_t> img(5 * 4 * 5, 10);
    // Pixel (2, 2) has all its neighbours inside the 5 x 5 image; + 2 selects its red sample.
    img[(2 * 5 + 2) * 4 + 2] = 200;
    img[(2 * 5 + 2) * 4 + 3] = 201;  // the fourth sample is not a colour
    DynamicDefectRgb32Byte(img.data(), 5, 5, 0, 50);
    EXPECT_EQ(img[(2 * 5 + 2) * 4 + 2], 10);
    EXPECT_EQ(img[(2 * 5 + 2) * 4 + 3], 201);

    // With both thresholds at 0 even a strong outlier is kept, so 0 switches a check off.
    std::vector<uint8_t> off(25, 10);
    off[12] = 250;
    DynamicDefectMonoByte(off.data(), 5, 5, 0, 0);
    EXPECT_EQ(off[12], 250);
}

TEST(DeBayerCfa, BitCombinations) {
    const int32_t w = 8, h = 6;
    // Pattern 1 is the mosaic named by kFourCCRggb, so the label passed below has to match it.
    const auto raw16 = mosaicOf<uint16_t>(1, w, h, {4000, 2048, 16});
    // 12-bit input reduced to 8 bits: 4000 >> 4 = 250, 2048 >> 4 = 128, 16 >> 4 = 1.
    std::vector<uint8_t> out(strideByte(w, 4) * h, 0x77);
    ASSERT_EQ(DeBayerCfa(kFourCCRggb, w, h, raw16.data(), out.data(), 12, 32), 0);
    // Pixel (3, 2), read as blue, green, red and a fourth sample.
    const uint8_t* px = out.data() + 2 * strideByte(w, 4) + 3 * 4;
    EXPECT_EQ(px[2], 250);
    EXPECT_EQ(px[1], 128);
    EXPECT_EQ(px[0], 1);
    EXPECT_EQ(px[3], 0);  // the working image's fourth channel is zero, never stale memory

    std::vector<uint16_t> out16(strideUshort(w, 3) * h);
    ASSERT_EQ(DeBayerCfa(kFourCCRggb, w, h, raw16.data(), out16.data(), 12, 48), 0);
    EXPECT_EQ(out16[2 * strideUshort(w, 3) + 3 * 3 + 2], 4000);  // keeps the input's bit depth

    const std::vector<uint8_t> raw8(size_t(w) * h, 9);
    for (auto [bits, outBits] : {std::pair{8, 16}, std::pair{7, 24}, std::pair{17, 48}, std::pair{12, 8}}) {
        // Eight bytes per pixel is more than any of the listed output formats takes. A rejected
        // combination must leave every byte at the fill value.
        std::vector<uint8_t> o(strideByte(w, 8) * h, 0x77);
        EXPECT_EQ(DeBayerCfa(kFourCCRggb, w, h, raw8.data(), o.data(), uint8_t(bits), uint8_t(outBits)), int(0x80070057));
        EXPECT_TRUE(std::all_of(o.begin(), o.end(), [](uint8_t v) { return v == 0x77; }));
    }
    // A null input reports a different code from a zero width or an unsupported bit combination,
    // so callers can tell them apart.
    EXPECT_EQ(DeBayerCfa(kFourCCRggb, w, h, nullptr, out.data(), 8, 24), int(0x80004003));
    EXPECT_EQ(DeBayerCfa(kFourCCRggb, 0, h, raw8.data(), out.data(), 8, 24), int(0x80070057));
}
