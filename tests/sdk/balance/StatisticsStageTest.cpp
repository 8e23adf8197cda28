// Image statistics on known frames: the 256-bin histograms of every depth,
// the full-depth histogram, the copy of a camera's histogram, the clarity
// (focus) factor and the grey-world balance of a caller's bitmap.
#include "sdk/kernels/KernelConventions.h"
#include "sdk/pipeline/PipelineServices.h"
#include "sdk/pipeline/PlStages.h"
#include "tests/sdk/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>
#include <zedracam.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zedra::test {
namespace {

template <typename T>
EnginePtr<T> engineOf(const PlModelInfo& model, uint32_t outputMode, uint8_t pixelFormat, bool bgr = true) {
    PlParam p = makeParam(&model, nullptr, 64, 48, outputMode);
    p.pixelFormat = pixelFormat;
    p.bgr = bgr;
    return newEngine<T>(p);
}

TEST(Histogram, MonochromeBinsFollowTheBitDepth) {
    const PlModelInfo model = monoModel();
    auto e = engineOf<uint16_t>(model, kOutGray16, 2); // 12 bits
    // One row of 6 samples (padded to an even count): 4095 is the top bin,
    // 16 is bin 1, and a corrupt 5000 above the depth counts in the top bin too.
    std::vector<uint16_t> image = {4095, 16, 15, 5000, 0, 65535, 0xBEEF, 0xBEEF};
    BandHistogram counts;
    for (auto& c : counts) c.fill(-1);
    HistogramUshort(e.get(), image.data(), 6, 1, true, &counts);
    EXPECT_EQ(counts[0][255], 3);
    EXPECT_EQ(counts[0][1], 1);
    EXPECT_EQ(counts[0][0], 2);
    EXPECT_EQ(counts[1][0], -1) << "mono leaves the colour counts alone";

    // Merged: all four statistics histograms the same.
    HistogramUshort(e.get(), image.data(), 6, 1, true, nullptr);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(std::memcmp(e->histograms[k], e->histograms[0], sizeof e->histograms[0]), 0);
    EXPECT_EQ(e->histograms[2][255], 3.0f);
}

// Colour images in both byte orders and both engines: red, green, blue bins
// and the luma bin, over rows padded as the output layout pads them.
template <typename T>
void checkColour(bool bgr, uint32_t bpp) {
    SCOPED_TRACE(testing::Message() << sizeof(T) * 8 << "-bit, bgr " << bgr << ", bpp " << bpp);
    const PlModelInfo model = colourModel();
    const bool wide = sizeof(T) == 2;
    auto e = engineOf<T>(model, bpp == 4 ? (wide ? kOutRgb64 : kOutRgb32) : (wide ? kOutRgb48 : kOutRgb24), 3, bgr);
    const uint32_t shift = wide ? 6 : 0; // 14 bits
    constexpr int w = 3, rows = 2;
    const size_t pitch = OutputPitch<T>(w, int(bpp)) / sizeof(T);
    std::vector<T> image(pitch * rows, T(0x3FFF)); // padding would land in the top bin
    const uint32_t red = bgr ? 2 : 0;
    const uint32_t colours[3][3] = {{200, 100, 50}, {255, 255, 255}, {0, 10, 20}}; // red, green, blue
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) {
            T* p = &image[size_t(y) * pitch + size_t(x) * bpp];
            p[red] = T(colours[x][0] << shift);
            p[1] = T(colours[x][1] << shift);
            p[2 - red] = T(colours[x][2] << shift);
        }
    BandHistogram counts{};
    if constexpr (wide) HistogramUshort(e.get(), image.data(), w, rows, false, &counts);
    else HistogramByte(e.get(), image.data(), w, rows, false, &counts);
    for (const auto& c : colours) {
        // Luma of the full-depth samples, then shifted to 8 bits.
        const uint32_t luma =
            uint32_t(0.299 * (c[0] << shift) + 0.587 * (c[1] << shift) + 0.114 * (c[2] << shift)) >> shift;
        EXPECT_GE(counts[0][luma], rows) << luma;
        for (int k = 0; k < 3; ++k) EXPECT_GE(counts[1 + k][c[k]], rows) << k;
    }
    for (int k = 0; k < 4; ++k) {
        int32_t total = 0;
        for (int32_t v : counts[k]) total += v;
        EXPECT_EQ(total, w * rows) << k;
    }
}

TEST(Histogram, ColourBinsInEveryLayout) {
    for (bool bgr : {true, false})
        for (uint32_t bpp : {3u, 4u}) {
            checkColour<uint8_t>(bgr, bpp);
            checkColour<uint16_t>(bgr, bpp);
        }
}

struct FullSeen {
    std::vector<uint32_t> counts;
    uint32_t code = 0;
    int calls = 0;
};
void seeFull(const uint32_t* h, uint32_t code, void* ctx) {
    auto* s = static_cast<FullSeen*>(ctx);
    const size_t n = (size_t(1) << (code & 0xFF)) * (code & 0x8000 ? 1 : 3);
    s->counts.assign(h, h + n);
    s->code = code;
    ++s->calls;
}

TEST(Histogram, FullDepthHasOneBinPerSampleValue) {
    FullSeen seen;
    {
        const PlModelInfo model = colourModel();
        auto e = engineOf<uint8_t>(model, kOutRgb24, 0);
        e->histogramV2Fn = seeFull;
        e->histogramV2Ctx = &seen;
        std::vector<uint8_t> image = {10, 20, 30, 10, 20, 31, 0, 0}; // two BGR pixels, padded
        FullHistogramByte(e.get(), image.data(), 2, 1, false);
        EXPECT_EQ(seen.code, 8u);
        ASSERT_EQ(seen.counts.size(), 768u);
        EXPECT_EQ(seen.counts[30], 1u) << "red first";
        EXPECT_EQ(seen.counts[31], 1u);
        EXPECT_EQ(seen.counts[256 + 20], 2u);
        EXPECT_EQ(seen.counts[512 + 10], 2u);
    }
    {
        const PlModelInfo model = monoModel();
        auto e = engineOf<uint16_t>(model, kOutGray16, 2); // 12 bits
        e->histogramV2Fn = seeFull;
        e->histogramV2Ctx = &seen;
        std::vector<uint16_t> image = {4095, 7, 9000, 0};
        FullHistogramUshort(e.get(), image.data(), 3, 1, true);
        EXPECT_EQ(seen.code, 0x800Cu);
        ASSERT_EQ(seen.counts.size(), 4096u);
        EXPECT_EQ(seen.counts[4095], 2u) << "above the depth: the top bin";
        EXPECT_EQ(seen.counts[7], 1u);
        EXPECT_EQ(seen.calls, 2);
    }
}

// Every raw depth of the 16-bit engine, packed layouts included (they are
// unpacked before the histograms): 256 statistics bins by the top 8 bits, one
// full-depth bin per sample value.
TEST(Histogram, EveryDepthAndPackedFormat) {
    const struct {
        uint8_t format, bits;
    } formats[] = {{1, 10}, {19, 10}, {13, 11}, {2, 12}, {12, 12}, {3, 14}, {4, 16}};
    const PlModelInfo model = monoModel();
    for (const auto& f : formats) {
        SCOPED_TRACE(int(f.format));
        auto e = engineOf<uint16_t>(model, kOutGray16, f.format);
        ASSERT_EQ(e->bitDepth, f.bits);
        const uint16_t top = uint16_t((1u << f.bits) - 1), one = uint16_t(1u << (f.bits - 8));
        std::vector<uint16_t> image = {top, one, uint16_t(one - 1), 0};
        BandHistogram counts{};
        HistogramUshort(e.get(), image.data(), 4, 1, true, &counts);
        EXPECT_EQ(counts[0][255], 1);
        EXPECT_EQ(counts[0][1], 1);
        EXPECT_EQ(counts[0][0], 2);
        FullSeen seen;
        e->histogramV2Fn = seeFull;
        e->histogramV2Ctx = &seen;
        FullHistogramUshort(e.get(), image.data(), 4, 1, true);
        EXPECT_EQ(seen.code, 0x8000u + f.bits);
        ASSERT_EQ(seen.counts.size(), size_t(top) + 1);
        EXPECT_EQ(seen.counts[top], 1u);
        EXPECT_EQ(seen.counts[one - 1], 1u);
    }
}

TEST(Histogram, CameraHistogramIsCopiedWhenValid) {
    const PlModelInfo model = monoModel();
    auto e = engineOf<uint8_t>(model, kOutGray8, 0);
    constexpr int w = 4, h = 2;
    std::vector<uint8_t> frame(w * h + 64 + 2068, 0);
    uint8_t* block = frame.data() + w * h + 64;
    for (uint64_t i = 0; i < 256; ++i) {
        const uint64_t v = i * 1000;
        std::memcpy(block + 8 * i, &v, 8);
    }
    e->histograms[1][3] = 42.0f;
    CameraHistogramCopyByte(e.get(), frame.data(), w, h); // validity bit clear
    EXPECT_EQ(e->histograms[1][3], 42.0f);
    const uint32_t valid = 1;
    std::memcpy(block + 2064, &valid, 4);
    CameraHistogramCopyByte(e.get(), frame.data(), w, h);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e->histograms[k][3], 3000.0f) << k;
    EXPECT_EQ(e->histograms[0][255], 255000.0f);
}

// A test card: a checkerboard of 4-pixel squares, sharp or box-blurred.
std::vector<uint16_t> card(int w, int h, bool blurred, uint16_t low, uint16_t high) {
    std::vector<uint16_t> v(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) v[size_t(y) * w + x] = ((x / 4 + y / 4) & 1) ? high : low;
    if (!blurred) return v;
    std::vector<uint16_t> b(v);
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            uint32_t s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) s += v[size_t(y + dy) * w + x + dx];
            b[size_t(y) * w + x] = uint16_t(s / 9);
        }
    return b;
}

// The card laid out as an image of `bits` per pixel: one gray value into
// every colour sample.
std::vector<uint8_t> layout(const std::vector<uint16_t>& gray, int w, int h, int bits) {
    const bool words = bits == 16 || bits == 30 || bits > 32;
    const int samples = bits == 8 || bits == 16 ? 1 : bits == 32 ? 4 : 3;
    const size_t pitch = words ? strideUshort(uint32_t(w), uint32_t(samples)) * 2
                         : bits == 32 ? size_t(w) * 4
                                      : strideByte(uint32_t(w), uint32_t(samples));
    std::vector<uint8_t> out(pitch * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < samples; ++s) {
                const uint16_t g = gray[size_t(y) * w + x];
                if (words) std::memcpy(&out[y * pitch + (size_t(x) * samples + s) * 2], &g, 2);
                else out[y * pitch + size_t(x) * samples + s] = uint8_t(g);
            }
    return out;
}

TEST(Clarity, SharpScoresAboveBlurredAtEveryDepth) {
    constexpr int w = 37, h = 29; // odd sizes: rows are padded
    for (int bits : {8, 16, 24, 30, 32, 33, 36, 42, 48, 64}) {
        SCOPED_TRACE(bits);
        const bool words = bits == 16 || bits == 30 || bits > 32;
        const uint16_t high = words ? 60000 : 250;
        const auto sharp = layout(card(w, h, false, 10, high), w, h, bits);
        const auto soft = layout(card(w, h, true, 10, high), w, h, bits);
        const double a = Zedracam_calc_ClarityFactorV2(sharp.data(), bits, w, h, 2, 3, 30, 20);
        const double b = Zedracam_calc_ClarityFactorV2(soft.data(), bits, w, h, 2, 3, 30, 20);
        EXPECT_GT(b, 0.0);
        EXPECT_GT(a, b * 1.2);
        // The whole image, ending exactly at the right and bottom edges.
        EXPECT_GT(Zedracam_calc_ClarityFactorV2(sharp.data(), bits, w, h, 0, 0, w, h), 0.0);
        const auto flat = layout(std::vector<uint16_t>(size_t(w) * h, 77), w, h, bits);
        EXPECT_EQ(Zedracam_calc_ClarityFactorV2(flat.data(), bits, w, h, 0, 0, w, h), 0.0);
    }
}

TEST(Clarity, VarianceOfTheWindowAndRefusedArguments) {
    // 8 bits, 5 x 2 (rows of 8 bytes): the window (1, 0, 2, 2) holds 1, 3, 5, 7.
    const uint8_t img[16] = {0, 1, 3, 9, 9, 0, 0, 0, 0, 5, 7, 9, 9, 0, 0, 0};
    EXPECT_DOUBLE_EQ(Zedracam_calc_ClarityFactorV2(img, 8, 5, 2, 1, 0, 2, 2), 5.0);
    // 24 bits: white is gray 254, black 0: variance 127^2.
    const uint8_t bgr[2 * 4] = {255, 255, 255, 0, 0, 0, 0, 0};
    EXPECT_DOUBLE_EQ(Zedracam_calc_ClarityFactorV2(bgr, 24, 1, 2, 0, 0, 1, 2), -1.0) << "w = 1";
    const uint8_t bgr2[8] = {255, 255, 255, 0, 0, 0, 0, 0}; // one row of two pixels, padded
    EXPECT_DOUBLE_EQ(Zedracam_calc_ClarityFactorV2(bgr2, 24, 2, 1, 0, 0, 2, 1), -1.0) << "h = 1";
    const uint8_t square[16] = {255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0};
    EXPECT_DOUBLE_EQ(Zedracam_calc_ClarityFactorV2(square, 24, 2, 2, 0, 0, 2, 2), 127.0 * 127.0);

    const struct {
        const void* image;
        int bits;
        uint32_t x, y, w, h;
    } refused[] = {
        {nullptr, 8, 0, 0, 2, 2},    {img, 12, 0, 0, 2, 2},       {img, 8, 4, 0, 2, 2},
        {img, 8, 0, 1, 2, 2},        {img, 8, uint32_t(-1), 0, 2, 2}, // a negative offset
        {img, 8, 0, 0, 2, uint32_t(-2)},
    };
    for (const auto& r : refused)
        EXPECT_EQ(Zedracam_calc_ClarityFactorV2(r.image, r.bits, 5, 2, r.x, r.y, r.w, r.h), -1.0)
            << r.bits << " " << r.x << " " << r.y << " " << r.w << " " << r.h;

    // The centre fifth: on a 100 x 100 image the 20 x 20 window at (40, 40).
    std::vector<uint8_t> big(100 * 100, 50);
    for (int y = 40; y < 60; ++y)
        for (int x = 40; x < 60; ++x) big[y * 100 + x] = uint8_t((x + y) & 1 ? 200 : 0);
    big[39 * 100 + 50] = 255; // just outside: must not count
    EXPECT_DOUBLE_EQ(Zedracam_calc_ClarityFactor(big.data(), 8, 100, 100), 100.0 * 100.0);
}

// Windows of whole unpadded rows are summed as one run; the same rows inside
// a wider frame are summed row by row. Both must give the same factor, and
// the rows outside the window must not count.
TEST(Clarity, WholeRowsAsOneRunMatchRowByRow) {
    constexpr uint32_t w = 100, h = 9, y = 2, rows = 5, wide = w + 8;
    for (uint32_t bpp : {1u, 3u, 4u}) {
        SCOPED_TRACE(bpp);
        std::vector<uint8_t> frame(size_t(w) * bpp * h), widened(size_t(wide) * bpp * h, 255);
        uint32_t seed = 12345;
        for (auto& b : frame) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        for (uint32_t j = 0; j < h; ++j)
            std::memcpy(&widened[size_t(j) * wide * bpp], &frame[size_t(j) * w * bpp], size_t(w) * bpp);
        const int bits = int(bpp * 8);
        const double run = Zedracam_calc_ClarityFactorV2(frame.data(), bits, w, h, 0, y, w, rows);
        EXPECT_GT(run, 0.0);
        EXPECT_EQ(run, Zedracam_calc_ClarityFactorV2(widened.data(), bits, wide, h, 0, y, w, rows));
        std::fill(frame.begin(), frame.begin() + size_t(w) * bpp * y, uint8_t(0));
        std::fill(frame.end() - size_t(w) * bpp * (h - y - rows), frame.end(), uint8_t(0));
        EXPECT_EQ(run, Zedracam_calc_ClarityFactorV2(frame.data(), bits, w, h, 0, y, w, rows));
    }
}

// Bottom-up 24-bit bitmap with rows padded to 4 bytes.
struct Bitmap {
    int w, h;
    size_t pitch;
    std::vector<uint8_t> px;
    Bitmap(int w_, int h_) : w(w_), h(h_), pitch(strideByte(uint32_t(w_), 3)), px(pitch * size_t(h_), 0) {}
    uint8_t* at(int x, int y) { return &px[size_t(h - 1 - y) * pitch + size_t(x) * 3]; }
    void fill(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t* p = at(x, y);
                p[0] = b, p[1] = g, p[2] = r;
            }
    }
};

TEST(GreyWorld, BalancesTheWholeImageFromTheRectangle) {
    Bitmap bmp(5, 4);
    bmp.fill(0, 0, 5, 4, 200, 10, 10);    // outside the rectangle: changed too
    bmp.fill(1, 0, 4, 2, 100, 120, 150);  // the rectangle (image rows 0, 1)
    EXPECT_EQ(DllAwbOnce(bmp.px.data(), 5, 4, 1, 0, 4, 2, 8), 0);
    // u = 307, v = 204: red x 307/204, green x 256/204, blue x 1.
    const uint8_t* p = bmp.at(2, 1);
    EXPECT_EQ(p[2], 150);
    EXPECT_EQ(p[1], 150);
    EXPECT_EQ(p[0], 150);
    p = bmp.at(0, 3);
    EXPECT_EQ(p[2], 255) << "clipped at the top";
    EXPECT_EQ(p[1], 12);
    EXPECT_EQ(p[0], 10);

    // Already grey, dark in red, or an empty rectangle: nothing changes.
    for (const auto& [r, g, b, right] : {std::array<int, 4>{90, 90, 90, 4}, {0, 90, 90, 4}, {90, 90, 90, 1}}) {
        Bitmap still(5, 4);
        still.fill(0, 0, 5, 4, uint8_t(r), uint8_t(g), uint8_t(b));
        const auto before = still.px;
        EXPECT_EQ(DllAwbOnce(still.px.data(), 5, 4, 1, 0, right, 2, 8), 1) << r << " " << right;
        EXPECT_EQ(still.px, before);
    }
}

TEST(GreyWorld, SixteenBitSamplesStayInsideTheirTables) {
    // 12 bits in 48-bit pixels, one row of two: blue, green, red words.
    std::vector<uint16_t> img = {1000, 2000, 1000, 9000, 4000, 65535};
    EXPECT_EQ(DllAwbOnce(reinterpret_cast<unsigned char*>(img.data()), 2, 1, 0, 0, 1, 1, 12), 0);
    // Factors: red 2, green 1, blue 2 (u = v = 512, least 256).
    EXPECT_EQ(img[0], 2000);
    EXPECT_EQ(img[1], 2000);
    EXPECT_EQ(img[2], 2000);
    EXPECT_EQ(img[3], 4095) << "above the depth: read as the top value";
    EXPECT_EQ(img[4], 4000);
    EXPECT_EQ(img[5], 4095);
}

} // namespace
} // namespace zedra::test
