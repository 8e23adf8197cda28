// White and black balance on engine frames: which samples each colour's sum
// takes (Bayer cells, bottom-up rows, rectangles, regions, binning), the sums a
// camera-side processor appends, what the results become in the engine, and
// when a continuous measurement is due.
#include "platform/time/Clock.h"
#include "sdk/kernels/BalanceResults.h"
#include "sdk/kernels/KernelConventions.h"
#include "sdk/pipeline/PlBalance.h"
#include "sdk/pipeline/PlFramePaths.h"
#include "sdk/pipeline/PlStages.h"
#include "tests/sdk/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace zedra::test {
namespace {

using Levels = std::array<uint16_t, 3>;
using Gains = std::array<int32_t, 3>;

constexpr int W = 8, H = 6;

Gains gainsOf(const WbGain& g) { return {g.r, g.g, g.b}; }
Levels levelsOf(const PlSetting& s) { return {s.bbOffset[0], s.bbOffset[1], s.bbOffset[2]}; }

struct Rig {
    PlModelInfo model;
    MemConfig cfg;
    std::vector<Levels> pushed; // black levels sent to the camera
    EnginePtr<uint8_t> e8;
    EnginePtr<uint16_t> e16;

    explicit Rig(bool mono = false, bool bgr = true, bool ispBlack = false, uint64_t flags = 0,
                 int w = W, int h = H, bool tempTint = false) {
        model = mono ? monoModel() : colourModel();
        model.flags |= flags;
        cfg.tempTint = tempTint;
        PlParam p = makeParam(&model, &cfg, w, h, mono ? kOutGray8 : kOutRgb24);
        p.bgr = bgr;
        p.ispBlackBalance = ispBlack;
        p.pixelFormat = 2; // 12 bits in the 16-bit engine
        p.callbacks.ispBlackBalancePush = [this](const uint16_t* v) { pushed.push_back({v[0], v[1], v[2]}); };
        e8 = newEngine<uint8_t>(p);
        e16 = newEngine<uint16_t>(p);
    }
    template <typename T>
    PlEngineT<T>* engine() {
        if constexpr (sizeof(T) == 1) return e8.get();
        else return e16.get();
    }
};

// A Bayer frame whose samples are 1, 2 or 4 times `unit` for red, green, blue,
// laid out by the project's colour table (column parity, then row parity).
template <typename T>
std::vector<T> bayerFrame(bool bgr, uint8_t pattern, T red, T green, T blue, size_t extra = 0) {
    const uint8_t* table = bayerColorTable(bgr);
    const int redChannel = bgr ? 2 : 0;
    std::vector<T> f(size_t(W) * H + extra, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t ch = bayerChannel(table, pattern, uint32_t(x), uint32_t(y));
            f[size_t(y) * W + x] = ch == 1 ? green : ch == redChannel ? red : blue;
        }
    return f;
}

template <typename T>
void checkBayer() {
    for (bool bgr : {true, false})
        for (uint8_t pattern = 0; pattern < 4; ++pattern) {
            SCOPED_TRACE(testing::Message() << "bgr " << bgr << ", pattern " << int(pattern) << ", "
                                            << sizeof(T) * 8 << "-bit");
            Rig rig(false, bgr);
            auto* e = rig.engine<T>();
            e->awbRectPx = e->abbRectPx = {0, 0, W, H};
            auto white = bayerFrame<T>(bgr, pattern, 50, 100, 200);
            WBInitRaw(e, white.data(), W, H, pattern);
            // Gains 512, 256, 128 scaled so the largest is 128.
            EXPECT_EQ(gainsOf(e->wbGain), (Gains{128, 64, 32}));
            EXPECT_EQ(rig.cfg.values["WBGainR"].v, 0);
            EXPECT_EQ(rig.cfg.values["WBGainB"].v, -96);
            auto black = bayerFrame<T>(bgr, pattern, 5, 10, 20);
            BBInitRaw(e, black.data(), W, H, pattern);
            EXPECT_EQ(levelsOf(e->setting), (Levels{5, 10, 20}));
        }
}

TEST(BalanceMeasure, BayerSamplesCountForTheirColour) {
    checkBayer<uint8_t>();
    checkBayer<uint16_t>();
}

// Mono frame whose stored row s, column x holds 10 s + x (rows are stored
// bottom-up, so image row y is stored row h - 1 - y).
template <typename T>
std::vector<T> rampFrame(int w, int h, size_t extra = 0) {
    std::vector<T> f(size_t(w) * h + extra, 0);
    for (int s = 0; s < h; ++s)
        for (int x = 0; x < w; ++x) f[size_t(s) * w + x] = T(10 * s + x);
    return f;
}

TEST(BalanceMeasure, BlackOfARectangleRegionAndBinning) {
    const PlRect roi{2, 2, 6, 6};
    const struct {
        const char* what;
        PlRect rect;
        const PlRect* roi;
        int binning;
        int level; // -1: no new result
    } cases[] = {
        {"image rows 1, 2 are stored rows 6, 5", {2, 1, 5, 3}, nullptr, 1, 58},
        {"clipped to the frame", {-5, -5, 100, 100}, nullptr, 1, 38},
        {"empty after clipping", {5, 2, 5, 4}, nullptr, 1, -1},
        {"moved into the region", {3, 3, 5, 5}, &roi, 1, 16},
        {"outside the region", {0, 0, 4, 4}, &roi, 1, -1},
        {"binned by 2: halved to even", {4, 0, 8, 4}, nullptr, 2, 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(true, true, false, 0, 8, 8);
        auto* e = rig.e8.get();
        e->setting.bbOffset[0] = e->setting.bbOffset[1] = e->setting.bbOffset[2] = 7;
        e->abbRectPx = c.rect;
        e->frameRoi = c.roi;
        e->frameBinning = c.binning;
        const int w = c.roi ? 4 : 8 / c.binning, h = w;
        auto f = rampFrame<uint8_t>(w, h);
        BBInitMono(e, f.data(), w, h);
        const uint16_t want = c.level < 0 ? 7 : uint16_t(c.level);
        EXPECT_EQ(levelsOf(e->setting), (Levels{want, want, want}));
    }
}

// The camera's sums lie behind the pixels: white at bytes 24-47, black at
// 48-71 (the single monochrome black sum at 24), each counted over the rectangle.
void putSums(void* block, size_t at, std::initializer_list<int64_t> sums) {
    for (int64_t s : sums) {
        std::memcpy(static_cast<uint8_t*>(block) + at, &s, sizeof s);
        at += sizeof s;
    }
}

TEST(BalanceMeasure, CameraSumsReplaceTheSamples) {
    {
        Rig rig(false, true, true, kModelHwIsp);
        auto* e = rig.e16.get();
        e->awbRectPx = e->abbRectPx = {0, 0, 4, 2}; // 8 pixels
        auto f = bayerFrame<uint16_t>(true, 0, 1, 1, 1, 40);
        auto* block = f.data() + W * H;
        putSums(block, 24, {400, 800, 1600, 80, 160, 240});
        WBInitRaw(e, f.data(), W, H, 0);
        EXPECT_EQ(gainsOf(e->wbGain), (Gains{128, 64, 32}));
        BBInitRaw(e, f.data(), W, H, 0);
        EXPECT_EQ(levelsOf(e->setting), (Levels{10, 20, 30}));
        ASSERT_EQ(rig.pushed.size(), 1u);
        EXPECT_EQ(rig.pushed[0], (Levels{10, 20, 30}));
    }
    {
        Rig rig(true, true, true);
        auto* e = rig.e8.get();
        e->abbRectPx = {0, 0, 4, 2};
        auto f = rampFrame<uint8_t>(W, H, 40);
        putSums(f.data() + W * H, 24, {96});
        BBInitMono(e, f.data(), W, H);
        EXPECT_EQ(levelsOf(e->setting), (Levels{12, 12, 12}));
    }
}

// Three-channel frames of the engine's layout, rows padded to 4 bytes.
TEST(BalanceMeasure, ThreeChannelFramesInBothByteOrders) {
    constexpr int w = 5, h = 3;
    const size_t pitch = strideByte(w, 3);
    for (bool bgr : {true, false}) {
        SCOPED_TRACE(bgr ? "bgr" : "rgb");
        Rig rig(false, bgr, false, 0, w, h);
        auto* e = rig.e8.get();
        e->awbRectPx = e->abbRectPx = {0, 0, w, h};
        std::vector<uint8_t> image(pitch * h, 0xEE); // padding must not count
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = image.data() + y * pitch + 3 * x;
                p[bgr ? 2 : 0] = 50;
                p[1] = 100;
                p[bgr ? 0 : 2] = 200;
            }
        WBInitBmp(e, image.data(), w, h, nullptr);
        EXPECT_EQ(gainsOf(e->wbGain), (Gains{128, 64, 32}));
        BBInitBmp(e, image.data(), w, h, nullptr);
        EXPECT_EQ(levelsOf(e->setting), (Levels{50, 100, 200}));
    }
}

TEST(BalanceMeasure, ResultsOfSumsAndCounts) {
    const uint32_t hundred[3] = {100, 100, 100};
    uint16_t levels[3];
    const double sums[3] = {1000, 2000, 3000};
    BlackBalanceLevels(sums, hundred, levels);
    EXPECT_EQ((Levels{levels[0], levels[1], levels[2]}), (Levels{10, 20, 30}));
    // A 16-bit mean above 32767 keeps its low 16 bits (reads back as -25536 signed);
    // a channel without samples gives 0.
    const double big[3] = {4'000'000, 1e300, 5};
    const uint32_t counts[3] = {100, 0, 0};
    BlackBalanceLevels(big, counts, levels);
    EXPECT_EQ(int16_t(levels[0]), -25536);
    EXPECT_EQ(levels[1], 0);
    EXPECT_EQ(levels[2], 0);

    const int32_t unity[3] = {256, 256, 256};
    const struct {
        std::array<double, 3> means;
        std::array<int32_t, 3> initial;
        Gains gains;
    } cases[] = {
        {{50, 100, 200}, {256, 256, 256}, {512, 256, 128}},
        {{100, 100, 100}, {512, 256, 128}, {128, 256, 512}}, // the camera's own gains come back out
        {{100, 100, 0}, {256, 256, 256}, {256, 256, 256}},   // no blue: neutral
        {{1e-9, 100, 100}, {256, 256, 256}, {256, 256, 256}}, // (almost) no red: neutral
        {{50, 0, 200}, {256, 256, 256}, {256, 256, 256}},     // gains of 0: neutral
        {{1e-6, 1e9, 1}, {256, 256, 256}, {256, 256, 256}},   // beyond 32 bits: neutral
        {{50, 100, 200}, {0, 256, 256}, {256, 256, 256}},     // a zero initial gain divides nothing
    };
    for (const auto& c : cases) {
        const double s[3] = {c.means[0] * 100, c.means[1] * 100, c.means[2] * 100};
        int32_t g[3];
        WhiteBalanceGains(s, hundred, c.initial.data(), g);
        EXPECT_EQ((Gains{g[0], g[1], g[2]}), c.gains) << c.means[0] << ", " << c.means[1] << ", " << c.means[2];
    }
    int32_t g[3];
    const uint32_t none[3] = {0, 0, 0};
    WhiteBalanceGains(sums, none, unity, g);
    EXPECT_EQ((Gains{g[0], g[1], g[2]}), (Gains{256, 256, 256}));
}

TEST(BalanceMeasure, StoredGainsFollowTheWhiteBalanceMode) {
    Rig rig;
    auto* e = rig.e8.get();
    PL_PutWBGain(e, WbGain{256, 256, 256});
    EXPECT_EQ(gainsOf(e->wbGain), (Gains{128, 128, 128}));

    rig.cfg.tempTint = true;
    PL_PutWBGain(e, WbGain{256, 308, 417});
    EXPECT_EQ(e->setting.temperature, 5005u);
    EXPECT_EQ(e->setting.tint, 999u);
    EXPECT_EQ(rig.cfg.values["WhiteBalanceTemp"].v, 5005);
    // Green far above the locus: the tint is clamped and the gains recomputed from it.
    PL_PutWBGain(e, WbGain{256, 4000, 256});
    EXPECT_EQ(e->setting.tint, 2500u);
    int g[3];
    TempTint2Gain(int(e->setting.temperature), 2500, g);
    EXPECT_EQ(gainsOf(e->wbGain), (Gains{g[0], g[1], g[2]}));
}

TEST(BalanceMeasure, ContinuousWhiteBalanceIsDueByTimeOrFrameCount) {
    plat::ManualClock clock(10'000);
    Rig rig;
    auto* e = rig.e8.get();
    EXPECT_FALSE(AwbDue(e)) << "off";
    e->setting.awbContinuous = 500;
    EXPECT_TRUE(AwbDue(e));
    clock.advance(500);
    EXPECT_FALSE(AwbDue(e)) << "not more than 500 ms";
    clock.advance(1);
    EXPECT_TRUE(AwbDue(e));

    e->setting.awbContinuous = uint32_t(-3);
    e->awbClock = 0;
    std::vector<bool> due;
    for (int i = 0; i < 6; ++i) due.push_back(AwbDue(e));
    EXPECT_EQ(due, (std::vector<bool>{false, false, true, false, false, true}));
    // A one-shot runs at once and restarts the count.
    AwbDue(e);
    e->awbArmed = true;
    e->awbArmed = true; // armed twice: one measurement
    EXPECT_TRUE(AwbDue(e));
    EXPECT_FALSE(AwbDue(e));
    EXPECT_FALSE(AwbDue(e));
    EXPECT_TRUE(AwbDue(e));
}

// Through the frame path: one-shot white balance reports the gains less 128
// (or the temperature and tint); a black balance outside the region still
// reports the unchanged levels.
TEST(BalanceMeasure, FramePathReportsEachOneShot) {
    for (bool tempTint : {false, true}) {
        Rig rig(false, true, false, 0, W, H, tempTint);
        std::vector<Gains> rgb;
        std::vector<std::pair<int, int>> tt;
        std::vector<Levels> black;
        auto* e = rig.e8.get();
        e->callbacks.whiteBalanceResult = [&](const int32_t* g) { rgb.push_back({g[0], g[1], g[2]}); };
        e->callbacks.tempTintResult = [&](int32_t t, int32_t n) { tt.emplace_back(t, n); };
        e->callbacks.blackBalanceResult = [&](const uint16_t* v) { black.push_back({v[0], v[1], v[2]}); };
        e->awbRectPx = {0, 0, W, H};
        e->abbRectPx = {0, 0, 4, 4};
        auto f = bayerFrame<uint8_t>(true, e->bayerPattern, 200, 200, 200);
        std::vector<uint8_t> out(strideByte(W, 3) * H);
        e->awbArmed = true;
        const PlRect roi{2, 2, 8, 6};
        e->abbArmed = true;
        PL_PipeLineRawByte(e, f.data(), out.data(), nullptr, &roi, 1, false, nullptr);
        ASSERT_EQ(black.size(), 1u);
        EXPECT_EQ(black[0], (Levels{0, 0, 0}));
        if (tempTint) {
            ASSERT_EQ(tt.size(), 1u);
            EXPECT_EQ(tt[0], std::make_pair(6503, 1000));
        } else {
            ASSERT_EQ(rgb.size(), 1u);
            EXPECT_EQ(rgb[0], (Gains{0, 0, 0}));
        }
        PL_PipeLineRawByte(e, f.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
        EXPECT_EQ(black.size() + rgb.size() + tt.size(), 2u) << "one-shots are used up";
    }
}

} // namespace
} // namespace zedra::test
