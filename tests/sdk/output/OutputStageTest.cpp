// The output stage on engines: step order, negative, rotation into the
// padded layout of the new width, and the rotation scratch.
#include "../pipeline/PipelineTestSupport.h"
#include "sdk/pipeline/PlStages.h"

#include <gtest/gtest.h>

#include <vector>

namespace zedra::test {
namespace {

PlModelInfo smallModel() {
    PlModelInfo m = colourModel();
    m.maxWidth = 6;
    m.maxHeight = 4;
    return m;
}

TEST(OutputStage, QuarterTurnOfThreeByTwoPutsTheLastColumnFirst) {
    PlModelInfo model = smallModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 3, 2));
    e->setting.flags |= kFlagRotate90;
    // 3 x 2 RGB: pixel (x, y) is (10y + x) in every channel; rows padded to 12 bytes.
    std::vector<uint8_t> px(24, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) px[12 * y + 3 * x + c] = uint8_t(10 * y + x);
    OutputStage(e.get(), px.data(), nullptr, 3, 2, false);
    // 2 x 3 now, rows of 6 bytes padded to 8: row 0 is the old last column.
    const uint8_t rows[3][2] = {{2, 12}, {1, 11}, {0, 10}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(px[8 * y + 3 * x + c], rows[y][x]) << x << "," << y;
    ASSERT_NE(e->rotateBuffer, nullptr);
    // Large enough for the model's largest frame in either orientation.
    EXPECT_GE(e->rotateBytes, std::max<size_t>(20 * 4, 12 * 6));
}

TEST(OutputStage, StepsRunMirrorPseudoNegativeRotate) {
    PlModelInfo model = smallModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 2, 1));
    e->colorBgr = false;
    e->setting.mirror = 1;
    e->setting.flags |= kFlagNegative | kFlagRotate270;
    e->setting.pseudoEnable = 24; // Red
    PL_UpdatePseudoColor(e.get());
    std::vector<uint8_t> px = {10, 0, 0, 200, 0, 0, 0xEE, 0xEE}; // 2 x 1 RGB
    OutputStage(e.get(), px.data(), nullptr, 2, 1, true);
    // Mirror: 200, 10; red map: (200,0,0), (10,0,0); negative: (55,255,255),
    // (245,255,255); turned clockwise: 1 x 2, rows of 3 padded to 4.
    const uint8_t want[2][3] = {{55, 255, 255}, {245, 255, 255}};
    for (int y = 0; y < 2; ++y)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(px[4 * y + c], want[y][c]) << y << "," << c;
}

TEST(OutputStage, NegativeCoversEveryChannelAndDepth) {
    PlModelInfo model = smallModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 1, 1, kOutRgb32));
    e->setting.flags |= kFlagNegative;
    std::vector<uint8_t> px = {0, 1, 254, 100};
    OutputStage(e.get(), px.data(), nullptr, 1, 1, false);
    EXPECT_EQ(px, (std::vector<uint8_t>{255, 254, 1, 155})); // the fourth byte too

    PlParam p = makeParam(&model, nullptr, 1, 1, kOutRgb48);
    p.pixelFormat = 1; // 10 bits
    auto d = newEngine<uint16_t>(p);
    d->setting.flags |= kFlagNegative | kFlagRotate180;
    std::vector<uint16_t> w = {0, 1023, 23, 0xABCD};
    OutputStageUshort(d.get(), nullptr, w.data(), 1, 1, false);
    EXPECT_EQ(w, (std::vector<uint16_t>{1023, 0, 1000, 0xABCD}));
}

TEST(OutputStage, SixteenBitEngineTurnsBothOutputWidths) {
    PlModelInfo model = smallModel();
    PlParam p = makeParam(&model, nullptr, 3, 1, kOutGray16);
    p.pixelFormat = 2;
    auto e = newEngine<uint16_t>(p);
    e->setting.flags |= kFlagRotate90;
    // 3 x 1 gray (padded to 4 values) turns into 1 x 3 (each row padded to 2).
    std::vector<uint16_t> w = {1, 2, 3, 0, 0, 0};
    OutputStageUshort(e.get(), nullptr, w.data(), 3, 1, true);
    EXPECT_EQ(w[0], 3);
    EXPECT_EQ(w[2], 2);
    EXPECT_EQ(w[4], 1);

    PlParam q = makeParam(&model, nullptr, 3, 1, kOutRgb24);
    q.pixelFormat = 2;
    auto b = newEngine<uint16_t>(q);
    b->setting.flags |= kFlagRotate270;
    std::vector<uint8_t> px = {1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0};
    OutputStageUshort(b.get(), px.data(), nullptr, 3, 1, false);
    for (int y = 0; y < 3; ++y)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(px[4 * y + c], y + 1);
}

} // namespace
} // namespace zedra::test
