/*
 * Checks the tables behind the tone, curve and level stages, and the stages that look pixels up in
 * them. Settings go into an engine, a call such as PL_SetContrastGamma, PL_UpdateCurve or
 * CalcLevelRange rebuilds the tables, and the tests read the tables or run a plain stage beside
 * its IPP form. Fields written straight into the engine's setting need that rebuild call before
 * tables derived from them are read. Generation counters tell whether a table was rebuilt, and the
 * last test rebuilds on one thread while frames run on others.
 */
#include "PipelineTestSupport.h"
#include "tests/sdk/kernels/IsaVariants.h"

#include "sdk/kernels/LutSpec.h"
#include "sdk/pipeline/PlFramePaths.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/pipeline/ToneCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zedra::test {
namespace {

TEST(PlToneStages, TableEdgeCases) {
    uint8_t t[256];
    // Full contrast gives 2i - 128, clamped at both ends: 64 gives 0, 128 stays 128, and 192 gives
    // 256, which is capped to 255.
    CalcLut(t, 8, false, 255, 0, 100, nullptr);
    EXPECT_EQ((std::vector<int>{t[0], t[64], t[128], t[192]}), (std::vector<int>{0, 0, 128, 255}));
    CalcLut(t, 8, true, 255, 0, 100, nullptr); // the contrast variant
    EXPECT_EQ((std::vector<int>{t[0], t[128], t[255]}), (std::vector<int>{0, 0, 128}));
    // The factor is 255 / 127, so 100 gives 200.79, truncated to 200, while 128 gives 257 and is
    // capped.
    CalcLut(t, 8, false, 0, 128, 100, nullptr);
    EXPECT_EQ(t[100], 200);
    EXPECT_EQ(t[128], 255);
    // 16 bits deep: products beyond 32 bits stay exact.
    std::vector<uint16_t> t16(65536);
    CalcLut(t16.data(), 16, false, 0, -255, 100, nullptr);
    EXPECT_EQ(t16[65535], 0);
    // 65535 × 100 / 255 is exactly 25700, so the top entry falls to 39835.
    CalcLut(t16.data(), 16, false, 0, -100, 100, nullptr);
    EXPECT_EQ(t16[65535], 65535 - 65535 * 100 / 255);
}

// Values are clamped before they are compared with the current ones: contrast to -255..255, gamma
// to 20..180. A real change returns 0 and raises lutGeneration by one; a request that clamps to
// the values already set returns 1 and rebuilds nothing, which is why 999, 999 counts as no change
// after 255, 180.
TEST(PlToneStages, SetContrastGammaClampsAndReportsNoChange) {
    PlModelInfo model = colourModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 8, 4));
    const uint32_t before = e->lutGeneration;
    EXPECT_EQ(PL_SetContrastGamma(e.get(), 300, 200), 0);
    EXPECT_EQ(e->setting.contrast, 255);
    EXPECT_EQ(e->setting.gamma, 180);
    EXPECT_EQ(e->lutGeneration, before + 1);
    EXPECT_EQ(PL_SetContrastGamma(e.get(), 255, 180), 1);
    EXPECT_EQ(PL_SetContrastGamma(e.get(), 999, 999), 1) << "the same values after clamping";
    EXPECT_EQ(e->lutGeneration, before + 1) << "nothing rebuilt";
    EXPECT_EQ(PL_SetContrastGamma(e.get(), -300, 0), 0);
    EXPECT_EQ(e->setting.contrast, -255);
    EXPECT_EQ(e->setting.gamma, 20);
}

TEST(PlToneStages, CameraProcessorGetsTheTableWithItsCurve) {
    PlModelInfo model = colourModel();
    model.flags |= kModelHwIsp;
    model.curveCapable = 1;
    model.maxBitDepth = 10;
    PlParam p = makeParam(&model, nullptr, 8, 4);
    std::vector<uint16_t> pushed;
    // The callback copies the entries out, 2^10 = 1024 for the model's 10 bits, so the later
    // comparison does not depend on how long the pushed pointer stays valid.
    p.callbacks.ispCurvePush = [&](const void* t) {
        const auto* v = static_cast<const uint16_t*>(t);
        pushed.assign(v, v + 1024);
    };
    auto e = newEngine<uint8_t>(p);
    const uint32_t lutGen = e->lutGeneration;
    e->setting.flags |= kFlagToneMap1;
    PL_SetContrastGamma(e.get(), 0, 50);
    ASSERT_EQ(pushed.size(), 1024u);
    // Gamma 0.5, then the built-in curve resampled to 10 bits.
    std::vector<uint16_t> want(1024);
    std::vector<uint16_t> curve(1024);
    // Every 64th entry of the 65536 is taken and its value cut from 16 to 10 bits: entry 1023
    // comes from index 65472, where 65535 >> 6 gives 1023.
    for (int i = 0; i < 1024; ++i) curve[i] = uint16_t(ToneCurveTable16()[i << 6] >> 6);
    CalcLut(want.data(), 10, false, 0, 0, 50, curve.data());
    EXPECT_EQ(pushed, want);
    EXPECT_EQ(e->lutGeneration, lutGen) << "the software table is left alone";
}

TEST(PlToneStages, BuiltInCurveTables) {
    const uint16_t* t16 = ToneCurveTable16();
    // Multiplying by 257 spreads 0..255 over 0..65535 (255 × 257 = 65535), and dividing by 257
    // brings the value back, so the two built-in tables must describe the same curve.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t16[257 * i] / 257, ToneCurveTable8[i]) << i;
    for (int i = 1; i < 65536; ++i) ASSERT_LE(t16[i - 1], t16[i]) << i;
    // Since the table never falls, these pins fix its flat ends: entries up to 263 are 0, and
    // those from 63987 on are 65535.
    EXPECT_EQ(t16[263], 0);
    EXPECT_EQ(t16[264], 1);
    EXPECT_EQ(t16[4096], 6907);
    EXPECT_EQ(t16[32768], 49730);
    EXPECT_EQ(t16[63986] < 65535, true);
    EXPECT_EQ(t16[63987], 65535);
    // The generated curve rises from black to white.
    uint8_t g[256];
    CalcToneCurve(0.5, 1, 1, g);
    EXPECT_LE(g[0], 1); // the formula's floor, 1/255, may truncate either way
    EXPECT_EQ(g[255], 255);
    for (int i = 1; i < 256; ++i) ASSERT_LE(g[i - 1], g[i]);
}

TEST(PlToneStages, CurveBufferAndChoice) {
    PlModelInfo model = colourModel();
    model.curveCapable = 1;
    PlParam p = makeParam(&model, nullptr, 8, 4, kOutRgb48);
    p.pixelFormat = 2; // 12 bits
    auto e = newEngine<uint16_t>(p);
    ASSERT_EQ(e->bitDepth, 12);
    // With both switches off there is no table at all, so callers of GetCurveTable have to expect
    // a null one.
    e->setting.flags &= ~uint32_t(kFlagToneMap1 | kFlagToneMap2);
    EXPECT_FALSE(GetCurveTable(e.get(), 12).table) << "no switch, no user curve";
    e->setting.flags |= kFlagToneMap1;
    PL_UpdateCurve(e.get());
    const PlCurve<uint16_t> c = GetCurveTable(e.get(), 12);
    ASSERT_TRUE(c.table);
    // The 12-bit table takes every 16th entry of the 16-bit curve and drops four bits of its
    // value.
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(c.table[i], ToneCurveTable16()[16 * i] >> 4) << i;
    EXPECT_EQ(GetCurveTable(e.get(), 16).table, ToneCurveTable16());
    // A user curve wins; at depth 16 it is used itself.
    std::vector<uint16_t> user(65536);
    for (int i = 0; i < 65536; ++i) user[i] = uint16_t(65535 - i);
    const uint32_t gen = e->curveGeneration;
    // PL_SetCurve takes the 8-bit curve first and the 16-bit one second. The pointer comparison
    // below shows that the engine uses the caller's buffer without copying it, so that buffer must
    // stay alive while the curve is in use. At 12 bits the inverted curve ends at user[65520] =
    // 15, and 15 >> 4 is 0.
    EXPECT_EQ(PL_SetCurve(e.get(), nullptr, user.data()), 0);
    EXPECT_EQ(e->curveGeneration, gen + 1);
    EXPECT_EQ(GetCurveTable(e.get(), 16).table, user.data());
    EXPECT_EQ(GetCurveTable(e.get(), 12).table[4095], 0);
    EXPECT_EQ(GetCurveTable(e.get(), 12).table[0], 4095);

    auto e8 = newEngine<uint8_t>(makeParam(&model, nullptr, 8, 4));
    // With both switches on, kFlagToneMap1 wins and the built-in table itself is returned; only
    // with it off does kFlagToneMap2 bring in the generated curve.
    e8->setting.flags |= kFlagToneMap1 | kFlagToneMap2;
    EXPECT_EQ(GetCurveTable(e8.get(), 8).table, ToneCurveTable8);
    e8->setting.flags &= ~uint32_t(kFlagToneMap1);
    PL_UpdateCurve(e8.get());
    uint8_t g[256];
    CalcToneCurve(0.5, 1, 1, g);
    EXPECT_EQ(std::vector<uint8_t>(GetCurveTable(e8.get(), 8).table, GetCurveTable(e8.get(), 8).table + 256),
              std::vector<uint8_t>(g, g + 256));
}

// Levels at index 3 shape table 0, while the levels of pixel byte j shape table 1 + j. Entries up
// to the low level give 0, those from the high level on give 255, and between them the range is
// stretched: (105 - 10) × 255 / 190 = 127.5, truncated to 127. Table 2 stays an identity because
// the levels of byte 1 were not touched.
TEST(PlToneStages, LevelTables) {
    PlModelInfo model = colourModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 8, 4));
    e->setting.levelLow[3] = 10;
    e->setting.levelHigh[3] = 200;
    e->setting.levelLow[0] = 50; // byte 0 of a pixel
    CalcLevelRange(e.get());
    const auto set = e->levelTables.load();
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(set->t[0][i], 0);
    EXPECT_EQ(set->t[0][105], 127);
    for (int i = 200; i < 256; ++i) EXPECT_EQ(set->t[0][i], 255);
    EXPECT_EQ(set->t[1][50], 0);
    EXPECT_EQ(set->t[2][77], 77);
    // 16 bits deep: a one-step range stretches far past 32-bit products' reach, capped.
    PlParam p = makeParam(&model, nullptr, 8, 4, kOutRgb48);
    p.pixelFormat = 5;
    auto e16 = newEngine<uint16_t>(p);
    ASSERT_EQ(e16->bitDepth, 16);
    // Levels keep their 8-bit scale here, so low level 1 stands at entry 256. Each entry above it
    // adds 255 / (2 - 1): entry 257 gives 255, entry 512 gives 256 × 255 = 65280, and the last
    // would pass 16 million without the cap.
    e16->setting.levelLow[3] = 1;
    e16->setting.levelHigh[3] = 2;
    CalcLevelRange(e16.get());
    const auto s16 = e16->levelTables.load();
    EXPECT_EQ(s16->t[0][256], 0);
    EXPECT_EQ(s16->t[0][257], 255);
    EXPECT_EQ(s16->t[0][512], 65280);
    EXPECT_EQ(s16->t[0][65535], 65535);
}

// Monochrome stages write the first channel's look-up to three channels;
// the colour level stage maps byte j through table j; fourth samples stay.
// The gray and colour level stages never take each other's tables or slots.
TEST(PlToneStages, PlainStagesAndLevelSlots) {
    PlModelInfo model = colourModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 2, 1, kOutRgb32));
    ASSERT_EQ(e->bytesPerPixel, 4);
    const uint8_t low[4] = {100, 0, 0, 200}, high[4] = {255, 255, 155, 255};
    std::copy(low, low + 4, e->setting.levelLow);
    std::copy(high, high + 4, e->setting.levelHigh);
    CalcLevelRange(e.get());
    // Gray comes from byte 0 through the levels 200..255: (210 - 200) × 255 / 55 = 46. In colour,
    // byte 0 uses 100..255, so 210 gives 110 × 255 / 155 = 180, and byte 2 uses 0..155, so 100
    // gives 164.
    const std::vector<uint8_t> px = {210, 150, 100, 7, 255, 50, 155, 9};
    const std::vector<uint8_t> gray = {46, 46, 46, 7, 255, 255, 255, 9};
    const std::vector<uint8_t> colour = {180, 150, 164, 7, 255, 50, 255, 9};
    // The second round starts with the slots the colour stage filled in the first, so a gray stage
    // that picked up colour tables would show in its bytes.
    for (int round = 0; round < 2; ++round) {
        auto a = px;
        ApplyLevelMonoByte(e.get(), a.data(), 2, 1);
        EXPECT_EQ(a, gray);
        EXPECT_FALSE(IppLevelMonoByte(e.get(), a.data(), 2, 1, 0)) << "three channels from one: the plain form";
        a = px;
        ApplyLevelRgbByte(e.get(), a.data(), 2, 1);
        EXPECT_EQ(a, colour);
        a = px;
        ASSERT_TRUE(IppLevelColorByte(e.get(), a.data(), 2, 1, 0));
        EXPECT_EQ(a, colour);
        EXPECT_FALSE(e->bandLutSpecs[kSlotLevelGray]);
    }
    // Tone table on monochrome output, pixels of one sample: plain and IPP alike.
    PlModelInfo mono = monoModel();
    auto m = newEngine<uint8_t>(makeParam(&mono, nullptr, 5, 1, kOutGray8));
    ASSERT_EQ(m->bytesPerPixel, 1);
    PL_SetContrastGamma(m.get(), 0, 50);
    std::vector<uint8_t> a = {0, 1, 64, 200, 255, 0, 0, 0}, b = a;
    ApplyToneLutMonoByte(m.get(), a.data(), 5, 1);
    // The return value matters: false means the IPP form did nothing and the plain one has to run,
    // so the comparison below would prove nothing.
    ASSERT_TRUE(IppToneLutByte(m.get(), b.data(), 5, 1));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[2], 127); // 255 × (64/255)^0.5
    EXPECT_EQ(a[5], 0) << "row padding kept";
}

// The IPP forms keep one prepared table per band and kind while table and band
// size stay, make a new one when either changes, and give the plain bytes
// (the top value is looked up too).
TEST(PlToneStages, IppSpecificationsAreCachedPerBand) {
    PlModelInfo model = colourModel();
    model.curveCapable = 1;
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 6, 4));
    std::vector<uint8_t> user(256);
    // The top value maps to 200, away from the 127 that halving gives, and the band is filled with
    // 255, so a prepared table that left out its last entry would show at once.
    for (int v = 0; v < 256; ++v) user[v] = uint8_t(v == 255 ? 200 : v / 2);
    PL_SetCurve(e.get(), user.data(), nullptr);
    std::vector<uint8_t> band(OutputPitch<uint8_t>(6, 3) * 4, 255), plain = band;
    ASSERT_TRUE(IppCurveByte(e.get(), band.data(), 6, 4, 2));
    ApplyCurveByte(e.get(), plain.data(), 6, 4, user.data());
    EXPECT_EQ(band, plain);
    EXPECT_EQ(band[0], 200);
    const auto first = e->bandLutSpecs[kSlotCurve + 2];
    ASSERT_TRUE(first);
    IppCurveByte(e.get(), band.data(), 6, 4, 2);
    EXPECT_EQ(e->bandLutSpecs[kSlotCurve + 2], first) << "same table, same band: reused";
    IppCurveByte(e.get(), band.data(), 6, 3, 2);
    EXPECT_NE(e->bandLutSpecs[kSlotCurve + 2], first) << "another band height";
    const auto second = e->bandLutSpecs[kSlotCurve + 2];
    // The same buffer is set again on purpose: the call still raises curveGeneration, and that
    // alone must replace the prepared table, even though pointer and contents are unchanged.
    PL_SetCurve(e.get(), user.data(), nullptr);
    IppCurveByte(e.get(), band.data(), 6, 3, 2);
    EXPECT_NE(e->bandLutSpecs[kSlotCurve + 2], second) << "another generation";
    EXPECT_FALSE(e->bandLutSpecs[kSlotCurve + 1]) << "other bands keep their own slots";
    EXPECT_FALSE(IppCurveByte(e.get(), band.data(), 6, 3, kLutSlots)) << "no slot, the plain form runs";
}

// Settings change on the caller's thread while the band workers read the
// tables: a rebuild publishes a new set and never frees or changes one in use.
// Every row a frame gets is the row of one whole setting (bands may start
// before or after a change, so a frame may mix them by rows, never by bytes).
TEST(PlToneStages, RebuildsWhileFramesRun) {
    PlModelInfo model = colourModel();
    model.curveCapable = 1;
    constexpr int w = 64, h = 48, kSettings = 50;
    PlParam p = makeParam(&model, nullptr, w, h);
    p.bayerPattern = 1;
    auto e = newEngine<uint8_t>(p);
    // A raised low level and the generated curve give the level and curve stages real tables to
    // read during the rebuilds, beside the tone table.
    e->setting.levelLow[0] = 20;
    e->setting.flags |= kFlagToneMap2;
    PL_Start(e.get(), 8);
    e->bandMinPixels = 0; // the workers run bands of this small frame too
    std::vector<uint8_t> raw(size_t(w) * h);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(40 + (i * 7) % 160);
    const size_t pitch = OutputPitch<uint8_t>(w, 3);
    auto frame = [&] {
        // Each frame starts from a fresh copy of raw, so nothing the pipeline writes into its
        // input can carry over to the next.
        std::vector<uint8_t> copy = raw, out(pitch * h);
        PL_PipeLineRawByte(e.get(), copy.data(), out.data(), nullptr, nullptr, 1, false, nullptr);
        return out;
    };
    // Only the contrast differs between settings. The level and curve tables are rebuilt with
    // equal contents, so one reference frame per contrast value covers every valid result.
    auto apply = [&](int setting) {
        PL_SetContrastGamma(e.get(), setting, 100);
        CalcLevelRange(e.get());
        PL_UpdateCurve(e.get());
    };
    // The reference frames are made before the setter thread exists, so each belongs to a single
    // setting.
    std::vector<std::vector<uint8_t>> expected(kSettings);
    for (int c = 0; c < kSettings; ++c) {
        apply(c);
        expected[c] = frame();
    }
    ASSERT_NE(expected[0], expected[kSettings - 1]) << "the settings must show in the bytes";

    std::atomic<bool> done{false};
    std::thread setter([&] {
        // Successive settings differ, also at the wrap from 49 to 0, so PL_SetContrastGamma
        // rebuilds each time and never returns early.
        for (int i = 0; !done; ++i) apply(i % kSettings);
    });
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < 30; ++f) frames.push_back(frame());
    // The setter is joined before PL_Stop, so no rebuild meets a stopping engine, and before the
    // ASSERT below, since leaving the test with a joinable thread would terminate the program.
    done = true;
    setter.join();
    PL_Stop(e.get());

    for (size_t f = 0; f < frames.size(); ++f)
        for (int y = 0; y < h; ++y) {
            // Each row is looked for at the same height in all reference frames, and only its 64 ×
            // 3 = 192 pixel bytes are compared.
            const auto row = frames[f].begin() + long(y * pitch);
            const bool known = std::any_of(expected.begin(), expected.end(), [&](const std::vector<uint8_t>& x) {
                return std::equal(row, row + long(w * 3), x.begin() + long(y * pitch));
            });
            ASSERT_TRUE(known) << "frame " << f << ", row " << y;
        }
}

} // namespace
} // namespace zedra::test
