// Pseudo-colour tables: map expansion, the HSL gradient and when the engine
// applies them.
#include "../pipeline/PipelineTestSupport.h"
#include "sdk/kernels/PseudoMaps.h"
#include "sdk/pipeline/PlStages.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace zedra::test {
namespace {

// Tables are planar: 256 reds, then 256 greens, then 256 blues. The three values at index j are
// widened to int, so a failure prints numbers rather than characters.
std::array<int, 3> entry(const std::vector<uint8_t>& t, int j) { return {t[j], t[256 + j], t[512 + j]}; }

TEST(PseudoMaps, TableHasEveryMapWithItsEnds) {
    const PseudoMap* m = PseudoMapTable();
    const struct {
        int choice;
        const char* name;
        uint32_t count;
        float first[3], last[3];
    } cases[] = {
        {1, "Spot", 256, {0.2471f, 0.2627f, 0.302f}, {1, 1, 1}},
        {5, "Winter", 11, {0, 0, 1}, {0, 1, 0.5f}},
        {7, "Jet", 256, {0, 0, 0.5f}, {0.5f, 0, 0}},
        {15, "Parula", 9, {0.2078f, 0.1647f, 0.5294f}, {0.9765f, 0.9843f, 0.0549f}},
        {21, "Twilight", 510, {0.8858f, 0.85f, 0.888f}, {0.8857f, 0.85f, 0.8857f}},
        {26, "Blue", 2, {0, 0, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        // Choices count from 1 because 0 means no pseudo colour, while the table counts from 0;
        // choice 7, Jet, is m[6].
        const PseudoMap& p = m[c.choice - 1];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(p.name, c.name);
        ASSERT_EQ(p.count, c.count);
        const float* ch[3] = {p.red, p.green, p.blue};
        for (int k = 0; k < 3; ++k) {
            // The expected ends are written with at most four decimals, hence a tolerance instead
            // of equality.
            EXPECT_NEAR(ch[k][0], c.first[k], 2e-3);
            EXPECT_NEAR(ch[k][c.count - 1], c.last[k], 2e-3);
        }
    }
    // Middle points of two maps given by their ends and middle.
    EXPECT_NEAR(m[6].red[128], 0.5078f, 1e-3);  // Jet
    EXPECT_NEAR(m[0].green[128], 0.8039f, 1e-3); // Spot
    EXPECT_NEAR(m[11].green[32], 0.9524f, 1e-3); // Hsv
}

TEST(PseudoMaps, ExpansionInterpolatesBetweenPoints) {
    const PseudoMap* m = PseudoMapTable();
    std::vector<uint8_t> t(768);
    ExpandPseudoMap(m[4].red, m[4].green, m[4].blue, m[4].count, t.data()); // Winter
    // Winter's 11 points are stretched over 256 entries. Its blue ends at 0.5, and 0.5 * 255 =
    // 127.5 must come out as 127, so fractions are cut off, not rounded.
    EXPECT_EQ(entry(t, 255), (std::array<int, 3>{0, 255, 127}));
    EXPECT_EQ(entry(t, 0), (std::array<int, 3>{0, 0, 255}));
    ExpandPseudoMap(m[23].red, m[23].green, m[23].blue, m[23].count, t.data()); // Red
    // A ramp from 0 to 1 must give back its own index. With fractions cut off, an interpolation
    // error just below a whole number would show here as a value one too low.
    for (int v : {0, 1, 100, 254, 255}) EXPECT_EQ(entry(t, v), (std::array<int, 3>{v, 0, 0}));

    // The 16-bit form spans 2^d entries.
    std::vector<uint16_t> u(3 * 4096);
    // The entry count is also the distance between the colour planes, and 4095 is the value that
    // 1.0 maps to, as for 12-bit samples.
    ExpandPseudoMapUshort(m[25].red, m[25].green, m[25].blue, m[25].count, 4096, 4095, u.data()); // Blue
    for (int v : {0, 7, 2048, 4095}) {
        EXPECT_EQ(u[v], 0);
        EXPECT_EQ(u[4096 + v], 0);
        EXPECT_EQ(u[8192 + v], v);
    }
}

// Hue is in degrees. With bounds 0 and 1, HueToRgb rises over 0 to 60, stays at 1 up to 180, falls
// to 0 at 240 and stays there; 30 and 210 lie halfway along the two slopes. Hues outside the
// circle are wrapped first.
TEST(PseudoMaps, HslHelpers) {
    double h, s, l;
    RgbToHsl(1, 0, 0, &h, &s, &l);
    EXPECT_DOUBLE_EQ(h, 360); // red sits at the top of the circle
    EXPECT_DOUBLE_EQ(s, 1);
    EXPECT_DOUBLE_EQ(l, 0.5);
    RgbToHsl(0, 0, 1, &h, &s, &l);
    EXPECT_DOUBLE_EQ(h, 240);
    RgbToHsl(0.25, 0.25, 0.25, &h, &s, &l);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_DOUBLE_EQ(l, 0.25);
    EXPECT_DOUBLE_EQ(HueToRgb(0, 1, 30), 0.5);
    EXPECT_DOUBLE_EQ(HueToRgb(0, 1, 420), 1);  // 60 after wrapping
    EXPECT_DOUBLE_EQ(HueToRgb(0, 1, -150), 0.5); // 210
    EXPECT_DOUBLE_EQ(HueToRgb(0, 1, 300), 0);
}

// Red has hue 360 and blue 240, so the path goes down through magenta at 300, not up through
// green. Entry 127 has covered 120 * 127 / 255 = 59.76 degrees, just short of magenta, so blue is
// 59.76 / 60 * 255 = 254 while red is still full.
TEST(PseudoMaps, GradientFromRedToBlueRunsThroughMagenta) {
    const double red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
    std::vector<uint8_t> t(768);
    PseudoGradient(red, blue, t.data());
    EXPECT_EQ(entry(t, 0), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(entry(t, 127), (std::array<int, 3>{255, 0, 254}));
    EXPECT_EQ(entry(t, 255), (std::array<int, 3>{0, 0, 255}));
    const double grey[3] = {0.5, 0.5, 0.5}, white[3] = {1, 1, 1};
    PseudoGradient(grey, white, t.data());
    // Without saturation every entry is gray, lightening step by step.
    EXPECT_EQ(entry(t, 0), (std::array<int, 3>{127, 127, 127}));
    for (int j = 1; j < 256; ++j) {
        ASSERT_EQ(t[j], t[256 + j]);
        ASSERT_EQ(t[j], t[512 + j]);
        ASSERT_GE(t[j], t[j - 1]);
    }
    // The last entry may be 254, since a lightness computed slightly under 1 loses its fraction.
    EXPECT_GE(t[255], 254);
}

// Bit 31 marks a colour as set. Red is in the lowest byte and blue in bits 16 to 23.
constexpr uint32_t kRed = 0x800000FFu, kBlue = 0x80FF0000u;

TEST(PseudoColour, UpdateSetsValidOnlyForUsableChoices) {
    PlModelInfo model = colourModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 8, 4));
    const struct {
        uint8_t choice;
        uint32_t start, end;
        bool valid;
    } cases[] = {
        {0, 0, 0, false},          {1, 0, 0, true},          {26, 0, 0, true},     {27, 0, 0, false},
        {254, 0, 0, false},        {255, kRed, kBlue, true}, {255, kRed, 0xFF, false}, // end lacks bit 31
        {255, 0x000000FF, kBlue, false},
    };
    // One engine runs through all the cases, so an unusable choice after a usable one, such as 27
    // after 26, also proves that pseudoValid is cleared again.
    for (const auto& c : cases) {
        e->setting.pseudoEnable = c.choice;
        e->setting.pseudoStart = c.start;
        e->setting.pseudoEnd = c.end;
        PL_UpdatePseudoColor(e.get());
        EXPECT_EQ(e->pseudoValid, c.valid) << int(c.choice);
    }
    // Single-channel output never takes pseudo colour.
    auto g = newEngine<uint8_t>(makeParam(&model, nullptr, 8, 4, kOutGray8));
    // Choice 24 is usable on colour output, so only the gray format can make it invalid here.
    g->setting.pseudoEnable = 24;
    PL_UpdatePseudoColor(g.get());
    EXPECT_FALSE(g->pseudoValid);
    std::vector<uint8_t> px = {10, 20, 30, 40, 50, 60, 70, 80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto before = px;
    OutputStage(g.get(), px.data(), nullptr, 8, 4, true);
    EXPECT_EQ(px, before);
}

TEST(PseudoColour, GrayAndColourFormsInBothByteOrders) {
    PlModelInfo model = colourModel();
    model.maxWidth = 4;
    model.maxHeight = 4;
    for (bool bgr : {false, true}) {
        SCOPED_TRACE(bgr ? "bgr" : "rgb");
        auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 3, 1, kOutRgb32));
        e->colorBgr = bgr;
        e->setting.pseudoEnable = 24; // Red
        PL_UpdatePseudoColor(e.get());
        ASSERT_TRUE(e->pseudoValid);
        // The byte order decides where the mapped red and blue are stored. The gray form reads its
        // value from byte 0 in both orders, so with bgr the 200 is read at byte 0 and written at
        // byte 2.
        const int R = bgr ? 2 : 0, B = bgr ? 0 : 2;
        // Gray form: the first channel is the value; the fourth byte stays.
        std::vector<uint8_t> px = {200, 1, 2, 77, 0, 9, 9, 78, 255, 3, 3, 79};
        OutputStage(e.get(), px.data(), nullptr, 3, 1, true);
        EXPECT_EQ(px[R], 200);
        EXPECT_EQ(px[1], 0);
        EXPECT_EQ(px[B], 0);
        EXPECT_EQ(px[3], 77);
        EXPECT_EQ(px[4 + R], 0);
        EXPECT_EQ(px[8 + R], 255);
        // Colour form: the luma of the pixel is the value.
        e->setting.pseudoEnable = 26; // Blue
        // PL_UpdatePseudoColor builds the tables, so it has to run again after the choice changes
        // and before the next frame.
        PL_UpdatePseudoColor(e.get());
        std::vector<uint8_t> c(12, 0);
        c[R] = 100, c[1] = 100, c[B] = 100, c[3] = 5; // luma 100
        c[4 + R] = 255;                                // luma trunc(0.299 * 255) = 76
        OutputStage(e.get(), c.data(), nullptr, 3, 1, false);
        EXPECT_EQ(c[B], 100);
        EXPECT_EQ(c[R], 0);
        EXPECT_EQ(c[3], 5);
        EXPECT_EQ(c[4 + B], 76);
        EXPECT_EQ(c[4 + R], 0);
    }
}

TEST(PseudoColour, SixteenBitEngineUsesItsDeepTables) {
    PlModelInfo model = colourModel();
    model.maxWidth = 4;
    model.maxHeight = 4;
    PlParam p = makeParam(&model, nullptr, 2, 1, kOutRgb48);
    p.pixelFormat = 2; // 12 bits
    auto e = newEngine<uint16_t>(p);
    ASSERT_EQ(e->bitDepth, 12);
    e->setting.pseudoEnable = 25; // Green
    PL_UpdatePseudoColor(e.get());
    ASSERT_TRUE(e->pseudoValid);
    // Twelve bits give 4096 entries per colour, stored as three planes in one vector.
    ASSERT_EQ(e->pseudo16.size(), 3u * 4096);
    // Two pixels of three 16-bit values fill 12 bytes, already a multiple of 4. The last two
    // values therefore lie behind the row and must survive.
    std::vector<uint16_t> px = {4095, 1, 1, 1000, 0, 0, 0xAAAA, 0xBBBB}; // padding after 6 values
    OutputStageUshort(e.get(), nullptr, px.data(), 2, 1, true);
    EXPECT_EQ(px, (std::vector<uint16_t>{0, 4095, 0, 0, 1000, 0, 0xAAAA, 0xBBBB}));
}

} // namespace
} // namespace zedra::test
