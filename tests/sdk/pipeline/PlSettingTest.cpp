/*
 * Exercises the setting block of an 8-bit engine through its life: loaded from a key/value store
 * or a saved block, brought into range, applied, saved and handed to another engine. Building an
 * engine does the loading, so a test fills the in-memory store or the saved block first and then
 * reads the resulting setting, flags or white-balance gains. Saving goes the other way, and the
 * tests look at which keys reach the store and in what form. Colour and monochrome models are
 * compared because the model decides which keys apply.
 */
#include "PipelineTestSupport.h"

#include "sdk/pipeline/PlSettingIo.h"
#include "sdk/pipeline/PlStages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zedra::test {
namespace {

TEST(PlSetting, FreshStoreLoadsDefaultsAndSaveWritesOnlyApplicableKeys) {
    PlModelInfo model = colourModel();
    MemConfig cfg;
    // Selects temperature and tint as the white-balance form, which is why WhiteBalanceTemp is
    // expected after the save and WBGainR is not.
    cfg.tempTint = true;
    auto e = newEngine<uint8_t>(makeParam(&model, &cfg, 640, 480));
    ASSERT_TRUE(e);
    const PlSetting& s = e->setting;
    EXPECT_EQ(s.option, 0xFF);
    EXPECT_EQ(s.aeTarget, 120);
    EXPECT_EQ(s.expoTime, 10'000u);
    EXPECT_EQ(s.temperature, 6503u);
    EXPECT_EQ(s.tint, 1000u);
    EXPECT_EQ(s.saturation, 128);
    EXPECT_EQ(s.gamma, 100);
    EXPECT_EQ(s.hz50, 2);
    EXPECT_EQ(s.aePolicy, 1); // the model has a gain range
    EXPECT_EQ(s.flags, uint32_t(kFlagDefect | kFlagToneMap2));
    EXPECT_EQ(s.levelHigh[3], 255);
    EXPECT_DOUBLE_EQ(s.vignetMidPoint, 0.125);
    EXPECT_EQ(s.aeRect.left, 4'000'000);

    // Emptied first, so that a key found below can only come from this save.
    cfg.values.clear();
    PL_SaveSetting(e.get());
    for (const char* k : {"VideoDemosaic", "AutoExposureTarget", "ExposureTime", "ExposureAGain",
                          "WhiteBalanceTemp", "WhiteBalanceTint", "Hue", "Gamma", "Rotate",
                          "ToneMapping", "PseudoEnable", "HZ50"})
        EXPECT_TRUE(cfg.values.count(k)) << k;
    for (const char* k : {"AERectLeft", "AWBRectLeft", "ABBRectLeft", "WBGainR", "LowNoise", "CG",
                          "AntiShutterEffect", "BBG0"})
        EXPECT_FALSE(cfg.values.count(k)) << k;
    EXPECT_EQ(cfg.values["AutoExposureTarget"].type, 'b');
    // The tone-mapping choice lives in the flag bits and is turned back into a number for the
    // store: kFlagToneMap2 alone is saved as 2.
    EXPECT_EQ(cfg.values["ToneMapping"].v, 2);

    // An explicitly set rectangle is saved, normalised from its pixels.
    e->aeRectSet = true;
    e->aeRectPx = {64, 48, 320, 240};
    PL_SaveSetting(e.get());
    // Rectangles are stored in ten-millionths of the frame, so they do not depend on its size: 64
    // of 640 columns gives 1,000,000, and 240 of 480 rows gives 5,000,000.
    EXPECT_EQ(cfg.values["AERectLeft"].v, 1'000'000);
    EXPECT_EQ(cfg.values["AERectBottom"].v, 5'000'000);
}

// A row names its target through one of the two member pointers and leaves the other null. The
// test reads field32 when it is set and field8 otherwise, so a row must fill one of them. The
// expected value is 64 bits wide so that 0x80FF00FF compares as a positive number.
struct LoadCase {
    const char* key;
    int64_t stored;
    uint32_t PlSetting::*field32;
    uint8_t PlSetting::*field8;
    int64_t expected;
};

TEST(PlSetting, LoadClampsAndNormalisesStoredValues) {
    // Out-of-range values are treated in two ways. Some move to the nearest limit, as target 5
    // becomes 16 and temperature 40000 becomes 15000; others are dropped to 0, as AePercent 100
    // and VideoDemosaic 7. PseudoEnable -1 ends as 255, its low byte.
    const LoadCase cases[] = {
        {"AePercent", 100, nullptr, &PlSetting::aePercent, 0},
        {"AePercent", 37, nullptr, &PlSetting::aePercent, 37},
        {"VideoDemosaic", 7, nullptr, &PlSetting::videoDemosaic, 0},
        {"StillDemosaic", 3, nullptr, &PlSetting::stillDemosaic, 3},
        {"AutoExposureTarget", 5, nullptr, &PlSetting::aeTarget, 16},
        {"DefectT1", 250, nullptr, &PlSetting::defectT1, 100},
        {"PseudoStart", 0x010000FF, &PlSetting::pseudoStart, nullptr, 0},
        {"PseudoStart", 0x80FF00FF, &PlSetting::pseudoStart, nullptr, 0x80FF00FF},
        {"PseudoEnable", -1, nullptr, &PlSetting::pseudoEnable, 255},
        {"WhiteBalanceTemp", 40000, &PlSetting::temperature, nullptr, 15000},
        {"ExposureTime", 5, &PlSetting::expoTime, nullptr, 100},
    };
    PlModelInfo model = colourModel();
    for (const LoadCase& c : cases) {
        MemConfig cfg;
        cfg.set(c.key, c.stored);
        auto e = newEngine<uint8_t>(makeParam(&model, &cfg, 64, 48));
        const int64_t got = c.field32 ? int64_t(e->setting.*c.field32) : int64_t(e->setting.*c.field8);
        EXPECT_EQ(got, c.expected) << c.key << " = " << c.stored;
    }
}

TEST(PlSetting, RotateAndToneMappingSetFlagBits) {
    // The mask limits the comparison to the bits a key controls, so default flags such as
    // kFlagDefect do not disturb it. An angle of 45 leaves no rotation bit set, tone mapping 0
    // clears the bit that is on by default, and a Negative of 9 counts as on.
    struct Case {
        const char* key;
        int64_t stored;
        uint32_t mask, expected;
    } cases[] = {
        {"Rotate", 45, kFlagRotateMask, 0},
        {"Rotate", 270, kFlagRotateMask, kFlagRotate270},
        {"ToneMapping", 1, kFlagToneMap1 | kFlagToneMap2, kFlagToneMap1 | kFlagToneMap2},
        {"ToneMapping", 0, kFlagToneMap1 | kFlagToneMap2, 0},
        {"Negative", 9, kFlagNegative, kFlagNegative},
    };
    PlModelInfo model = colourModel();
    for (const Case& c : cases) {
        MemConfig cfg;
        cfg.set(c.key, c.stored);
        auto e = newEngine<uint8_t>(makeParam(&model, &cfg, 64, 48));
        EXPECT_EQ(e->setting.flags & c.mask, c.expected) << c.key << " = " << c.stored;
    }
}

TEST(PlSetting, MonochromeModelSkipsColourKeysAndSpreadsBlackOffset) {
    PlModelInfo model = monoModel();
    MemConfig cfg;
    cfg.set("Hue", 90);
    cfg.set("BBG2", 300); // clamped to the 8-bit engine's range
    PlParam p = makeParam(&model, &cfg, 64, 48, kOutGray8);
    // A 12-bit format would have room for 300, but the limit follows the engine's 8-bit sample
    // type, hence 255 below.
    p.pixelFormat = 2;
    auto e = newEngine<uint8_t>(p);
    // The store records the keys it is asked for, so this proves the colour keys are not even
    // looked up, beyond their values being ignored.
    for (const char* k : {"Hue", "Saturation", "Brightness", "MonochromeEnable", "AwbContinuous",
                          "VideoDemosaic", "WhiteBalanceTemp", "WBGainR"})
        EXPECT_FALSE(cfg.reads.count(k)) << k;
    EXPECT_EQ(e->setting.hue, 0);
    EXPECT_EQ(e->setting.monochrome, 1);
    // A monochrome sensor has one black offset, and it is copied to the three colour entries.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(e->setting.bbOffset[k], 255);

    cfg.values.clear();
    PL_SaveSetting(e.get());
    for (const char* k : {"Hue", "MonochromeEnable", "VideoDemosaic", "WhiteBalanceTemp", "BBG2"})
        EXPECT_FALSE(cfg.values.count(k)) << k;
}

TEST(PlSetting, RectangleConversions) {
    PlModelInfo model = colourModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 1000, 500));
    PlRect px;
    // Left and right arrive swapped and must come out ordered: 4,000,000 of 10,000,000 across 1000
    // columns is 400. The bottom works out at 600 of 500 rows, past the frame.
    NormToRect(e.get(), &px, PlRect{6'000'000, 2'000'000, 4'000'000, 12'000'000});
    EXPECT_EQ(px.left, 400);
    EXPECT_EQ(px.right, 600);
    EXPECT_EQ(px.top, 100);
    EXPECT_EQ(px.bottom, 499); // clamped to the last row

    const PlRect n = RectToNorm(e.get(), PlRect{250, 125, 750, 375});
    EXPECT_EQ(n.left, 2'500'000);
    EXPECT_EQ(n.top, 2'500'000);
    EXPECT_EQ(n.right, 7'500'000);
    EXPECT_EQ(n.bottom, 7'500'000);

    // A zero width must not be divided by: the horizontal edges become 0, while the vertical ones
    // still convert, 10 of 500 rows giving 200,000.
    e->width = 0;
    const PlRect z = RectToNorm(e.get(), PlRect{10, 10, 20, 20});
    EXPECT_EQ(z.left, 0);
    EXPECT_EQ(z.right, 0);
    EXPECT_EQ(z.top, 200'000);
}

TEST(PlSetting, SavedBlockIsClampedWhenAnEngineIsRebuilt) {
    PlModelInfo colour = colourModel();
    PlModelInfo mono = monoModel();
    MemConfig cfg;
    PlSetting saved{};
    {
        auto e = newEngine<uint8_t>(makeParam(&colour, &cfg, 64, 48));
        saved = e->setting;
    }
    saved.gamma = 300;
    saved.aeTarget = 5;
    saved.saturation = 40;
    saved.temperature = 9000;
    // No width at all, though the height is valid. The whole rectangle is then replaced by the
    // central one, so the bottom also changes, from 10,000,000 to 6,000,000.
    saved.abbRect = {5'000'000, 0, 5'000'000, 10'000'000};

    PlParam p = makeParam(&colour, &cfg, 64, 48);
    p.saved = &saved;
    auto e = newEngine<uint8_t>(p);
    EXPECT_EQ(e->setting.gamma, 180);
    EXPECT_EQ(e->setting.aeTarget, 16);
    EXPECT_EQ(e->setting.saturation, 40);
    EXPECT_EQ(e->setting.temperature, 9000u);
    EXPECT_EQ(e->setting.abbRect.left, 4'000'000);
    EXPECT_EQ(e->setting.abbRect.bottom, 6'000'000);

    // The same block given to a monochrome model loses its colour values: saturation 40 and
    // temperature 9000 return to the neutral 128 and 6503.
    PlParam pm = makeParam(&mono, &cfg, 64, 48, kOutGray8);
    pm.saved = &saved;
    auto m = newEngine<uint8_t>(pm);
    EXPECT_EQ(m->setting.saturation, 128);
    EXPECT_EQ(m->setting.temperature, 6503u);
    EXPECT_EQ(m->setting.monochrome, 1);
}

// Temperature/tint gains count 256 as 1.0; clamping them to 1..255 as RGB
// gains are clamped would lose the setting's colour on every rebuild. Each
// stage must give the gains the first one applied.
TEST(PlSetting, TemperatureSurvivesReloadPresetAndRebuildWithUnclampedGains) {
    PlModelInfo model = colourModel();
    MemConfig cfg;
    cfg.tempTint = true;

    auto e = newEngine<uint8_t>(makeParam(&model, &cfg, 64, 48));
    e->setting.temperature = 5000;
    PL_ApplySetting(e.get(), false);
    // Taken from the first engine after applying 5000 K; the later stages are held to these
    // numbers.
    const int want[3] = {e->wbGain.r, e->wbGain.g, e->wbGain.b};
    auto expectWarm = [&](PlEngine8* x, const char* when) {
        EXPECT_EQ(x->setting.temperature, 5000u) << when;
        EXPECT_EQ(x->wbGain.r, want[0]) << when;
        EXPECT_EQ(x->wbGain.g, want[1]) << when;
        EXPECT_EQ(x->wbGain.b, want[2]) << when;
    };
    PL_SaveSetting(e.get());

    auto reloaded = newEngine<uint8_t>(makeParam(&model, &cfg, 64, 48));
    expectWarm(reloaded.get(), "reload");

    const PlSetting preset = PL_CopySetting(reloaded.get());
    // Built without a store, so it cannot have loaded 5000 K by itself; the store is attached
    // afterwards and the temperature has to come from the preset.
    auto other = newEngine<uint8_t>(makeParam(&model, nullptr, 64, 48));
    other->config = &cfg;
    PL_ApplyPreset(other.get(), preset);
    expectWarm(other.get(), "preset");

    PlParam p = makeParam(&model, &cfg, 128, 96);
    const PlSetting copy = PL_CopySetting(other.get());
    p.saved = &copy;
    auto rebuilt = newEngine<uint8_t>(p);
    expectWarm(rebuilt.get(), "rebuild");
    for (int k = 0; k < 3; ++k) EXPECT_GE((&rebuilt->wbGain.r)[k], 1);
}

// The gains of 5000 K, tint 1000, worked out by hand from the balance rules,
// not by the library's own conversion.
TEST(PlSetting, TemperatureGivesTheBalanceGains) {
    PlModelInfo model = colourModel();
    MemConfig cfg;
    cfg.tempTint = true;
    auto e = newEngine<uint8_t>(makeParam(&model, &cfg, 64, 48));
    e->setting.temperature = 5000;
    e->setting.tint = 1000;
    PL_ApplySetting(e.get(), false);
    // With 256 as 1.0, red stays at unity while green is raised about 1.2 times and blue about
    // 1.63 times.
    EXPECT_EQ(e->wbGain.r, 256);
    EXPECT_EQ(e->wbGain.g, 308);
    EXPECT_EQ(e->wbGain.b, 417);
    PL_SaveSetting(e.get());
    auto reloaded = newEngine<uint8_t>(makeParam(&model, &cfg, 64, 48));
    EXPECT_EQ(reloaded->wbGain.b, 417) << "reload";
}

TEST(PlSetting, RgbGainsTravelPackedInThePresetBlock) {
    PlModelInfo model = colourModel();
    MemConfig cfg;
    cfg.tempTint = false;
    cfg.set("WBGainR", 40);
    cfg.set("WBGainB", -300); // clamped to -127
    auto e = newEngine<uint8_t>(makeParam(&model, &cfg, 64, 48));
    // A stored RGB gain is a signed offset from 128: 40 gives 168, the unset green gives 128, and
    // -127 gives 1, which keeps the gain above zero.
    EXPECT_EQ(e->wbGain.r, 168);
    EXPECT_EQ(e->wbGain.g, 128);
    EXPECT_EQ(e->wbGain.b, 1);

    const PlSetting block = PL_CopySetting(e.get());
    EXPECT_EQ(block.rgbGainR(), 168);
    EXPECT_EQ(block.rgbGainB(), 1);
    auto other = newEngine<uint8_t>(makeParam(&model, &cfg, 64, 48));
    PL_ApplyPreset(other.get(), block);
    EXPECT_EQ(other->wbGain.r, 168);
    // The store holds the signed form, 168 - 128 = 40, not the applied gain.
    EXPECT_EQ(cfg.values["WBGainR"].v, 40);
}

} // namespace
} // namespace zedra::test
