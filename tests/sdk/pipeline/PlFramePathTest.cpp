#include "PipelineTestSupport.h"
#include "tests/sdk/kernels/IsaVariants.h"

#include "sdk/pipeline/PlFramePaths.h"
#include "sdk/pipeline/PlSettingIo.h"
#include "sdk/pipeline/PlStages.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace zedra::test {
namespace {

using Rgb = std::array<int, 3>;

// Colour of each mosaic position, rows in memory order: pattern 0 is G R / B G,
// 1 R G / G B, 2 B G / G R, 3 G B / R G (0 red, 1 green, 2 blue).
int mosaicColour(int pattern, int x, int y) {
    static const int layout[4][2][2] = {{{1, 0}, {2, 1}}, {{0, 1}, {1, 2}}, {{2, 1}, {1, 0}}, {{1, 2}, {0, 1}}};
    return layout[pattern][y & 1][x & 1];
}

// Four flat quadrants, far enough apart that any demosaic keeps their colours
// a few pixels from the seams.
Rgb sceneColour(int x, int y, int w, int h) {
    const bool right = x >= w / 2, bottom = y >= h / 2;
    if (!right && !bottom) return {200, 100, 50};
    if (right && !bottom) return {30, 180, 90};
    if (!right && bottom) return {10, 20, 240};
    return {120, 60, 160};
}

template <typename T>
std::vector<T> bayerFrame(int pattern, int w, int h, int shift) {
    std::vector<T> raw(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) raw[size_t(y) * w + x] = T(sceneColour(x, y, w, h)[mosaicColour(pattern, x, y)] << shift);
    return raw;
}

struct Probe {
    int x, y;
};
constexpr int kW = 18, kH = 16;
constexpr Probe kProbes[] = {{3, 3}, {13, 3}, {3, 12}, {13, 12}};

template <typename T>
void expectImage(const std::vector<uint8_t>& out, int bpp, bool bgr, bool upsideDown, int pattern, int shift) {
    const size_t pitch = OutputPitch<T>(kW, bpp);
    for (const Probe& p : kProbes) {
        const Rgb want = sceneColour(p.x, p.y, kW, kH);
        const int row = upsideDown ? p.y : kH - 1 - p.y;
        const T* px = reinterpret_cast<const T*>(out.data() + pitch * row) + size_t(p.x) * bpp;
        for (int c = 0; c < 3; ++c) {
            const int colour = bgr ? 2 - c : c;
            EXPECT_EQ(int(px[c]), want[colour] << shift)
                << "pattern " << pattern << " bgr " << bgr << " upsideDown " << upsideDown << " bpp " << bpp
                << " at (" << p.x << "," << p.y << ") channel " << c;
        }
    }
}

TEST(PlFramePath, RawByteDemosaicsEveryPatternInOrder) {
    PlModelInfo model = colourModel();
    for (int pattern = 0; pattern < 4; ++pattern)
        for (bool bgr : {true, false})
            for (bool upsideDown : {false, true})
                for (uint32_t mode : {kOutRgb24, kOutRgb32}) {
                    PlParam p = makeParam(&model, nullptr, kW, kH, mode);
                    p.bayerPattern = uint8_t(pattern);
                    p.bgr = bgr;
                    p.upsideDown = upsideDown;
                    auto e = newEngine<uint8_t>(p);
                    auto raw = bayerFrame<uint8_t>(pattern, kW, kH, 0);
                    std::vector<uint8_t> out(OutputPitch<uint8_t>(kW, e->bytesPerPixel) * kH, 0);
                    PL_PipeLineRawByte(e.get(), raw.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
                    expectImage<uint8_t>(out, e->bytesPerPixel, bgr, upsideDown, pattern, 0);
                }
}

// Every demosaic kind, by the video and the still setting, with and without
// the IPP layer, keeps the quadrants' colours (within 2: the AHD and VNG
// estimates floor their halves and quarters).
TEST(PlFramePath, EveryDemosaicKindKeepsTheSceneColours) {
    PlModelInfo model = colourModel();
    for (uint8_t kind = 0; kind <= 4; ++kind)
        for (bool ipp : {false, true})
            for (bool still : {false, true})
                for (bool bgr : {true, false}) {
                    PlParam p = makeParam(&model, nullptr, kW, kH, kOutRgb24);
                    p.bayerPattern = 2;
                    p.bgr = bgr;
                    auto e = newEngine<uint8_t>(p);
                    e->useIpp = ipp;
                    (still ? e->setting.stillDemosaic : e->setting.videoDemosaic) = kind;
                    auto raw = bayerFrame<uint8_t>(2, kW, kH, 0);
                    std::vector<uint8_t> out(OutputPitch<uint8_t>(kW, 3) * kH, 0);
                    PL_PipeLineRawByte(e.get(), raw.data(), out.data(), nullptr, nullptr, 1, still, nullptr);
                    for (const Probe& q : kProbes) {
                        const Rgb want = sceneColour(q.x, q.y, kW, kH);
                        const int row = e->upsideDown ? q.y : kH - 1 - q.y;
                        const uint8_t* px = out.data() + OutputPitch<uint8_t>(kW, 3) * size_t(row) + q.x * 3;
                        for (int c = 0; c < 3; ++c)
                            EXPECT_NEAR(int(px[c]), want[bgr ? 2 - c : c], 2)
                                << "kind " << int(kind) << " ipp " << ipp << " still " << still << " bgr " << bgr
                                << " at (" << q.x << "," << q.y << ") channel " << c;
                    }
                }
}

TEST(PlFramePath, RawUshortDeliversSixteenBitsOrConvertsToEight) {
    PlModelInfo model = colourModel();
    for (int pattern = 0; pattern < 4; ++pattern)
        for (uint32_t mode : {kOutRgb24, kOutRgb48, kOutRgb32, kOutRgb64}) {
            PlParam p = makeParam(&model, nullptr, kW, kH, mode);
            p.pixelFormat = 2; // RAW12
            p.bayerPattern = uint8_t(pattern);
            p.upsideDown = false;
            auto e = newEngine<uint16_t>(p);
            auto raw = bayerFrame<uint16_t>(pattern, kW, kH, 4);
            const bool wide = mode == kOutRgb48 || mode == kOutRgb64;
            std::vector<uint8_t> out(wide ? OutputPitch<uint16_t>(kW, e->bytesPerPixel) * kH
                                          : OutputPitch<uint8_t>(kW, e->bytesPerPixel) * kH,
                                     0);
            PL_PipeLineRawUshort(e.get(), raw.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
            if (wide) expectImage<uint16_t>(out, e->bytesPerPixel, true, false, pattern, 4);
            else expectImage<uint8_t>(out, e->bytesPerPixel, true, false, pattern, 0);
        }
}

// White-balance gains, colour matrix and tone table along one frame: a flat
// grey scene comes out as the gains, the matrix and the table make it.
TEST(PlFramePath, GainsMatrixAndToneTableShapeTheColours) {
    PlModelInfo model = colourModel();
    constexpr int w = 16, h = 12;
    for (bool bgr : {true, false}) {
        PlParam p = makeParam(&model, nullptr, w, h);
        p.bayerPattern = 2;
        p.bgr = bgr;
        // Output red takes half of red and half of green; green and blue pass.
        p.colorMatrix[0] = 0.5;
        p.colorMatrix[1] = 0.5;
        auto e = newEngine<uint8_t>(p);
        e->wbGain = {512, 256, 256}; // red doubled
        PL_UpdateWbGain(e.get());
        e->setting.gamma = 200;
        PL_UpdateLut(e.get());
        std::vector<uint8_t> raw(size_t(w) * h, 60), out(OutputPitch<uint8_t>(w, 3) * h);
        PL_PipeLineRawByte(e.get(), raw.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
        // Red 120, green 60 -> matrix red 90, then gamma 2 (fixed-point may land one below).
        const uint8_t* px = out.data() + OutputPitch<uint8_t>(w, 3) * 5 + 3 * 7;
        const std::vector<uint8_t>& lut = e->toneLut.load()->t[0];
        auto near = [&](int got, int v) { return got == lut[v] || got == lut[v - 1]; };
        EXPECT_TRUE(near(px[1], 60)) << "bgr " << bgr << " green " << int(px[1]);
        EXPECT_TRUE(near(px[bgr ? 0 : 2], 60)) << "blue " << int(px[bgr ? 0 : 2]);
        EXPECT_TRUE(near(px[bgr ? 2 : 0], 90)) << "red " << int(px[bgr ? 2 : 0]);
        EXPECT_EQ(lut[90], 31); // 255 × (90/255)^2
    }
}

TEST(PlFramePath, MonochromeOutputKeepsRowOrder) {
    PlModelInfo model = monoModel();
    for (bool upsideDown : {false, true}) {
        PlParam p = makeParam(&model, nullptr, 6, 4, kOutGray8);
        p.upsideDown = upsideDown;
        auto e = newEngine<uint8_t>(p);
        std::vector<uint8_t> raw(6 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) raw[y * 6 + x] = uint8_t(10 * y + x);
        std::vector<uint8_t> out(8 * 4, 0xEE);
        PL_PipeLineMonoByte(e.get(), raw.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
        const int row0 = upsideDown ? 0 : 3;
        EXPECT_EQ(out[row0 * 8 + 5], 5);
        EXPECT_EQ(out[(3 - row0) * 8 + 2], 32);
    }
}

// Band workers and vector bodies must give exactly the bytes of one thread
// running the scalar loops: black offsets, white balance and the linear table
// on the raw rows, the demosaic (whose bands read the rows next to them),
// vignetting, the colour stage, level range, curve, sharpening and the 16-bit
// to 8-bit conversion; with the IPP layer (its table stages and blur) too;
// the VNG and gradient demosaics in bands as well as the bilinear one, and
// AHD in its two passes of chunks and the seams' mending.
struct BandCase {
    bool bgr, upsideDown, simd;
    int h;
    uint32_t outputMode;
    bool ipp = false;
    uint8_t demosaic = 0;
    int32_t stripRows = 0;   // rows per stretch of the image pass (0: the engine's own)
    bool rawInStrips = true; // false: the raw stages as a pass of their own
};

template <typename T>
std::vector<uint8_t> runBands(uint32_t cpus, const BandCase& c, const std::vector<T>& raw, int w) {
    const uint32_t ipp = kTraceIppAllowed | kTraceIppLut;
    TraceFlagGuard simd((c.simd ? uint32_t(kTraceSimdAllowed) : 0u) | (c.ipp ? ipp : 0u), kTraceSimdAllowed | ipp);
    PlModelInfo model = colourModel();
    model.curveCapable = 1;
    PlParam p = makeParam(&model, nullptr, w, c.h, c.outputMode);
    p.pixelFormat = sizeof(T) == 1 ? 0 : 2;
    p.bayerPattern = 1;
    p.bgr = c.bgr;
    p.upsideDown = c.upsideDown;
    p.colorMatrix[0] = 0.75;
    p.colorMatrix[1] = 0.25;
    p.colorMatrix[4] = 1.2;
    std::vector<T> linear(sizeof(T) == 1 ? 256 : 4096);
    for (size_t v = 0; v < linear.size(); ++v) linear[v] = T(linear.size() - 1 - v / 2);
    if constexpr (sizeof(T) == 1) p.linear8 = linear.data();
    else p.linear16 = linear.data();
    auto e = newEngine<T>(p);
    e->setting.videoDemosaic = c.demosaic;
    e->setting.option |= kOptionLinear;
    e->setting.hue = 20;
    e->setting.saturation = 150;
    e->setting.gamma = 140;
    CalcHsbMatrix(e.get());
    PL_UpdateLut(e.get());
    e->wbGain = {300, 256, 420};
    PL_UpdateWbGain(e.get());
    const uint16_t scale = sizeof(T) == 1 ? 1 : 16;
    e->setting.bbOffset[0] = uint16_t(5 * scale);
    e->setting.bbOffset[2] = uint16_t(9 * scale);
    e->setting.vignetOn = 1;
    PL_SetVignet(e.get(), 0.9, 0.05);
    const uint8_t low[4] = {10, 4, 0, 0}, high[4] = {240, 250, 200, 255};
    std::copy(low, low + 4, e->setting.levelLow);
    std::copy(high, high + 4, e->setting.levelHigh);
    CalcLevelRange(e.get());
    e->setting.flags |= kFlagToneMap2;
    PL_UpdateCurve(e.get());
    EXPECT_EQ(PL_SetUSM(e.get(), 150u | 3u << 16 | 2u << 24), 0);
    PL_Start(e.get(), cpus);
    EXPECT_EQ(e->bandWorkers, cpus >= 8 ? 3u : cpus >= 4 ? 1u : 0u);
    e->bandMinPixels = 0; // every worker takes part, however small the frame
    e->ahdMinChunkRows = 8; // AHD's lanes take several chunks each, most below a seam
    e->stripRows = c.stripRows;
    e->rawInStrips = c.rawInStrips;
    const bool wide = c.outputMode == kOutRgb48;
    std::vector<uint8_t> out(wide ? OutputPitch<uint16_t>(w, 3) * c.h : OutputPitch<uint8_t>(w, 3) * c.h, 0);
    for (int frame = 0; frame < 2; ++frame) {
        auto copy = raw;
        if constexpr (sizeof(T) == 1)
            PL_PipeLineRawByte(e.get(), copy.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
        else
            PL_PipeLineRawUshort(e.get(), copy.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
    }
    return out;
}

TEST(PlFramePath, BandWorkersGiveTheSameBytesAsOneThread) {
    constexpr int w = 98;
    // Heights whose bands start on odd rows, hold the frame's border rows, or
    // are shorter than the demosaic's border.
    const BandCase cases[] = {
        {true, false, true, 70, kOutRgb24},  {false, true, true, 71, kOutRgb24}, {true, true, false, 71, kOutRgb24},
        {false, false, true, 9, kOutRgb24},  {true, false, true, 70, kOutRgb48}, {false, true, true, 67, kOutRgb48},
        {true, false, true, 70, kOutRgb24, true}, {false, true, true, 67, kOutRgb48, true},
        {true, false, true, 70, kOutRgb24, false, 1}, {false, true, true, 71, kOutRgb48, false, 1},
        {true, true, true, 67, kOutRgb24, false, 2},  {false, false, true, 9, kOutRgb48, false, 2},
        {true, false, true, 70, kOutRgb24, true, 1},
        {true, false, true, 70, kOutRgb24, false, 3}, {false, true, true, 71, kOutRgb48, false, 3},
        {true, true, false, 67, kOutRgb24, false, 3},
    };
    std::mt19937 rng(7);
    std::vector<uint8_t> raw8(size_t(w) * 71);
    std::vector<uint16_t> raw16(size_t(w) * 71);
    for (auto& v : raw8) v = uint8_t(rng());
    for (auto& v : raw16) v = uint16_t(rng() & 0xFFF);
    for (const BandCase& c : cases) {
        const std::vector<uint8_t> r8(raw8.begin(), raw8.begin() + size_t(w) * c.h);
        const std::vector<uint16_t> r16(raw16.begin(), raw16.begin() + size_t(w) * c.h);
        const auto name = ::testing::Message() << "bgr " << c.bgr << " upsideDown " << c.upsideDown << " simd " << c.simd
                                               << " h " << c.h << " mode " << c.outputMode << " demosaic "
                                               << int(c.demosaic);
        // The reference: one thread, scalar loops.
        BandCase scalar = c;
        scalar.simd = false;
        if (c.outputMode == kOutRgb24) {
            const auto single8 = runBands(1, scalar, r8, w);
            EXPECT_EQ(runBands(1, c, r8, w), single8) << name;
            EXPECT_EQ(runBands(4, c, r8, w), single8) << name;
            EXPECT_EQ(runBands(8, c, r8, w), single8) << name;
        }
        const auto single16 = runBands(1, scalar, r16, w);
        EXPECT_EQ(runBands(1, c, r16, w), single16) << name;
        EXPECT_EQ(runBands(4, c, r16, w), single16) << name;
        EXPECT_EQ(runBands(8, c, r16, w), single16) << name;
    }
}

// The white-balance and linear tables taken into the image pass's stretches
// give the bytes of their own pass over the raw frame: every raw row looked
// up once and before any band's demosaic reads it, for stretches of one row
// up to the engine's own, bands that start on odd rows or are shorter than
// the rows shared at their seams, odd widths, both row orders and every
// vector level.
TEST(PlFramePath, RawStagesInStripsGiveTheBytesOfTheirOwnPass) {
    std::mt19937 rng(13);
    for (int w : {98, 37})
        for (int h : {71, 67, 9})
            for (bool upsideDown : {false, true})
                for (uint32_t mode : {kOutRgb24, kOutRgb48}) {
                    std::vector<uint8_t> r8(size_t(w) * h);
                    std::vector<uint16_t> r16(r8.size());
                    for (auto& v : r8) v = uint8_t(rng());
                    for (auto& v : r16) v = uint16_t(rng() & 0xFFF);
                    BandCase ref{false, upsideDown, false, h, mode};
                    ref.rawInStrips = false;
                    const auto want = mode == kOutRgb24 ? runBands(1, ref, r8, w) : runBands(1, ref, r16, w);
                    for (int32_t strip : {1, 3, 0})
                        for (uint32_t cpus : {1u, 4u, 8u})
                            for (const auto& isa : isaLevels()) {
                                IsaGuard guard(isa);
                                BandCase c{false, upsideDown, true, h, mode};
                                c.stripRows = strip;
                                const auto got = mode == kOutRgb24 ? runBands(cpus, c, r8, w) : runBands(cpus, c, r16, w);
                                ASSERT_EQ(got, want) << "w " << w << " h " << h << " upsideDown " << upsideDown
                                                     << " mode " << mode << " strip " << strip << " cpus " << cpus
                                                     << " " << isa.name;
                            }
                }
}

// Camera-formed colour frames run their per-pixel stages in bands too.
TEST(PlFramePath, ColourFramesInBandsGiveTheSameBytes) {
    constexpr int w = 37, h = 29;
    std::mt19937 rng(3);
    std::vector<uint8_t> px(OutputPitch<uint8_t>(w, 3) * h);
    for (auto& v : px) v = uint8_t(rng());
    auto run = [&](uint32_t cpus, bool simd) {
        TraceFlagGuard flag(simd ? uint32_t(kTraceSimdAllowed) : 0u, kTraceSimdAllowed);
        PlModelInfo model = colourModel();
        PlParam p = makeParam(&model, nullptr, w, h);
        p.colorMatrix[0] = 1.3;
        p.colorMatrix[2] = -0.3;
        auto e = newEngine<uint8_t>(p);
        e->setting.gamma = 70;
        PL_UpdateLut(e.get());
        e->wbGain = {256, 300, 280};
        PL_UpdateWbGain(e.get());
        PL_Start(e.get(), cpus);
        e->bandMinPixels = 0;
        auto out = px;
        PL_PipeLineRgbByte(e.get(), out.data(), nullptr, 1, nullptr, nullptr, false, nullptr);
        return out;
    };
    const auto single = run(1, false);
    EXPECT_NE(single, px);
    EXPECT_EQ(run(1, true), single);
    EXPECT_EQ(run(8, true), single);
    EXPECT_EQ(run(4, false), single);
}

TEST(PlFramePath, BandSplitLeavesTheRemainderToTheCaller) {
    PlModelInfo model = colourModel();
    const struct {
        uint32_t cpus;
        uint32_t rows;
    } cases[] = {{4, 5}, {8, 2}};
    for (auto c : cases) {
        auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 100, 10));
        PL_Start(e.get(), c.cpus);
        e->bandMinPixels = 0; // a frame this small would otherwise stay on one thread
        std::vector<uint8_t> raw(100 * 10, 9), out(300 * 10);
        PL_PipeLineRawByte(e.get(), raw.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
        for (uint32_t i = 0; i < e->bandWorkers; ++i) {
            EXPECT_EQ(e->bandHeights[i], c.rows);
            EXPECT_EQ(e->bandFirstRow[i], int32_t(i * c.rows));
        }
    }
}

// Workers take part by frame size: each band keeps bandMinPixels at least,
// and bandLimit caps them; a small frame stays on the calling thread, which
// then runs the whole frame as its band.
TEST(PlFramePath, BandCountFollowsFrameSize) {
    PlModelInfo model = colourModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 640, 480));
    PL_Start(e.get(), 8);
    ASSERT_EQ(e->bandWorkers, 3u);
    e->bandMinPixels = 100'000;
    const struct {
        int w, h;
        uint32_t limit, workers;
    } cases[] = {{320, 300, 3, 0}, {400, 500, 3, 1}, {640, 480, 3, 2}, {2000, 1000, 3, 3}, {2000, 1000, 1, 1},
                 {2000, 1000, 0, 0}};
    for (auto c : cases) {
        e->bandLimit = c.limit;
        EXPECT_EQ(PL_BandWorkersFor(e.get(), c.w, c.h), c.workers) << c.w << " x " << c.h;
        const BandRows own = PL_BandRowsOf(e.get(), c.w, c.h, e->bandWorkers);
        EXPECT_EQ(own.first + own.rows, c.h);
        EXPECT_EQ(own.first, int32_t(c.workers) * (c.h / int32_t(c.workers + 1)));
    }
    EXPECT_GT(kBandMinPixels, 0u) << "the library's rule keeps small frames on one thread";
    // A frame with fewer workers taking part than the engine has: the same bytes, and the pass ends.
    std::mt19937 rng(4);
    std::vector<uint8_t> raw(640 * 480);
    for (auto& v : raw) v = uint8_t(rng());
    auto frameWith = [&](uint32_t limit) {
        e->bandLimit = limit;
        auto samples = raw;
        std::vector<uint8_t> out(OutputPitch<uint8_t>(640, 3) * 480);
        PL_PipeLineRawByte(e.get(), samples.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
        return out;
    };
    const auto whole = frameWith(0);
    EXPECT_EQ(frameWith(1), whole);
    EXPECT_EQ(frameWith(2), whole);
    PL_Stop(e.get());
    EXPECT_EQ(PL_BandWorkersFor(e.get(), 2000, 1000), 0u);
}

TEST(PlFramePath, FrameSizeFollowsRegionAndBinning) {
    const PlRect roi{10, 20, 111, 71};
    int w, h;
    PlFrameSize(640, 480, &roi, 1, &w, &h);
    EXPECT_EQ(w, 101);
    EXPECT_EQ(h, 51);
    PlFrameSize(640, 480, &roi, 2, &w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 24);
    PlFrameSize(640, 480, nullptr, 3, &w, &h);
    EXPECT_EQ(w, 212);
    EXPECT_EQ(h, 160);
}

int g_histogramCalls = 0;
void countHistogram(const float*, const float*, const float*, const float*, void*) { ++g_histogramCalls; }

TEST(PlFramePath, OneFrameHistogramRequestIsUsedUp) {
    PlModelInfo model = colourModel();
    for (uint32_t request : {1u, 3u}) {
        for (uint32_t cpus : {1u, 8u}) {
            auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 32, 16));
            PL_Start(e.get(), cpus);
            e->bandMinPixels = 0;
            e->histogramFn = countHistogram;
            e->histogramRequest = request;
            g_histogramCalls = 0;
            std::vector<uint8_t> raw(32 * 16, 1), out(96 * 16);
            for (int i = 0; i < 3; ++i)
                PL_PipeLineRawByte(e.get(), raw.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
            EXPECT_EQ(g_histogramCalls, request == 1 ? 1 : 3) << "request " << request;
        }
    }
}

struct HookLog {
    std::vector<int> codes;
};
void logHook(int code, int, unsigned, int, int, void*, int, void* ctx) {
    static_cast<HookLog*>(ctx)->codes.push_back(code);
}

// Without a destination the raw stages still run: hooks, the black-balance
// report and the white-balance tables on the samples.
TEST(PlFramePath, RawStagesRunWithoutDestination) {
    PlModelInfo model = colourModel();
    PlParam p = makeParam(&model, nullptr, 4, 2);
    p.bayerPattern = 1; // R G / G B
    int bbReports = 0;
    p.callbacks.blackBalanceResult = [&](const uint16_t*) { ++bbReports; };
    auto e = newEngine<uint8_t>(p);
    HookLog log;
    e->rawFrameHook = logHook;
    e->rawFrameHookCtx = &log;
    e->abbArmed = true;
    e->wbGain = {512, 256, 256};
    PL_UpdateWbGain(e.get());
    std::vector<uint8_t> raw = {50, 50, 50, 200, 50, 50, 50, 50};
    PL_PipeLineRawByte(e.get(), raw.data(), nullptr, nullptr, nullptr, 1, false, nullptr);
    EXPECT_EQ(log.codes, (std::vector<int>{0x46, 0x42}));
    EXPECT_EQ(bbReports, 1);
    EXPECT_FALSE(e->abbArmed);
    EXPECT_EQ(raw, (std::vector<uint8_t>{100, 50, 100, 200, 50, 50, 50, 50}));
}

// Camera-formed pixels get the white-balance tables in their own byte order.
TEST(PlFramePath, ColourPathAppliesGainsPerChannel) {
    PlModelInfo model = colourModel();
    for (bool bgr : {true, false}) {
        PlParam p = makeParam(&model, nullptr, 2, 2);
        p.bgr = bgr;
        auto e = newEngine<uint8_t>(p);
        e->wbGain = {512, 256, 256};
        PL_UpdateWbGain(e.get());
        std::vector<uint8_t> px(8 * 2, 40);
        PL_PipeLineRgbByte(e.get(), px.data(), nullptr, 1, nullptr, nullptr, false, nullptr);
        const int red = bgr ? 2 : 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                for (int c = 0; c < 3; ++c) EXPECT_EQ(px[8 * y + 3 * x + c], c == red ? 80 : 40) << "bgr " << bgr;
        EXPECT_EQ(px[6], 40); // row padding untouched
    }
}

TEST(PlFramePath, MonochromeBlackOffsetSaturatesAtZero) {
    PlModelInfo model = monoModel();
    auto e = newEngine<uint16_t>([&] {
        PlParam p = makeParam(&model, nullptr, 4, 1, kOutGray16);
        p.pixelFormat = 2;
        return p;
    }());
    e->setting.bbOffset[0] = 100;
    std::vector<uint16_t> samples = {50, 100, 101, 4000};
    PL_PipeLineMonoUshort(e.get(), samples.data(), nullptr, nullptr, nullptr, 1, false, nullptr);
    EXPECT_EQ(samples, (std::vector<uint16_t>{0, 0, 1, 3900}));
    e->ispBlackBalance = true; // the camera subtracts it itself
    PL_PipeLineMonoUshort(e.get(), samples.data(), nullptr, nullptr, nullptr, 1, false, nullptr);
    EXPECT_EQ(samples[3], 3900);
}

TEST(PlFramePath, SyncPathRefusesLayoutsItCannotFill) {
    PlModelInfo model = colourModel();
    auto e8 = newEngine<uint8_t>(makeParam(&model, nullptr, kW, kH));
    auto raw8 = bayerFrame<uint8_t>(0, kW, kH, 0);
    std::vector<uint8_t> out(OutputPitch<uint16_t>(kW, 4) * kH, 0xAB);
    EXPECT_EQ(PL_PipeLineSyncByte(e8.get(), raw8.data(), out.data(), 48, kW, kH), ZC_E_INVALIDARG);
    EXPECT_EQ(PL_PipeLineSyncByte(e8.get(), raw8.data(), out.data(), 32, kW, kH), ZC_E_INVALIDARG);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 0xAB; }));
    EXPECT_EQ(PL_PipeLineSyncByte(e8.get(), raw8.data(), out.data(), 24, kW, kH), ZC_S_OK);
    expectImage<uint8_t>(out, 3, true, true, 0, 0);

    PlParam p = makeParam(&model, nullptr, kW, kH, kOutRgb48);
    p.pixelFormat = 2;
    auto e16 = newEngine<uint16_t>(p);
    auto raw16 = bayerFrame<uint16_t>(0, kW, kH, 4);
    std::fill(out.begin(), out.end(), 0xAB);
    EXPECT_EQ(PL_PipeLineSyncUshort(e16.get(), raw16.data(), out.data(), 32, kW, kH), ZC_E_INVALIDARG);
    // A 24-bit request of a 48-bit engine gets 8-bit pixels and nothing past its size.
    EXPECT_EQ(PL_PipeLineSyncUshort(e16.get(), raw16.data(), out.data(), 24, kW, kH), ZC_S_OK);
    expectImage<uint8_t>(out, 3, true, true, 0, 0);
    const size_t used = OutputPitch<uint8_t>(kW, 3) * kH;
    EXPECT_TRUE(std::all_of(out.begin() + used, out.end(), [](uint8_t v) { return v == 0xAB; }));
    EXPECT_EQ(PL_PipeLineSyncUshort(e16.get(), raw16.data(), out.data(), 48, kW, kH), ZC_S_OK);
    expectImage<uint16_t>(out, 3, true, true, 0, 4);
}

} // namespace
} // namespace zedra::test
