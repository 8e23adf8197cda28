/*
 * Checks what an engine derives from its parameters when it is created, and how its band workers
 * come and go. Most tests build an engine from makeParam, change one or two parameters first and
 * read the engine's fields directly, without running a frame. The model is a local declared before
 * the engine, because the parameters hold a pointer to it.
 */
#include "PipelineTestSupport.h"

#include <gtest/gtest.h>

namespace zedra::test {
namespace {

// Calls PL_New directly, since a refusal is expected and there is nothing to own. Zero and
// negative sizes are both tried, one on each engine type.
TEST(PlEngine, RejectsEmptyFrameSizes) {
    PlModelInfo model = colourModel();
    EXPECT_EQ(PL_New<uint8_t>(makeParam(&model, nullptr, 0, 480)), nullptr);
    EXPECT_EQ(PL_New<uint16_t>(makeParam(&model, nullptr, 640, -1)), nullptr);
}

TEST(PlEngine, DerivesLayoutAndBitDepth) {
    PlModelInfo model = colourModel();
    // The count is in samples, not bytes: 48-bit RGB gives 3 just as 24-bit RGB does.
    const struct {
        uint32_t mode;
        uint8_t bpp;
    } layouts[] = {{kOutRgb24, 3}, {kOutRgb48, 3}, {kOutRgb32, 4}, {kOutGray8, 1}, {kOutGray16, 1}, {kOutRgb64, 4}};
    for (auto c : layouts) {
        auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 64, 48, c.mode));
        EXPECT_EQ(e->bytesPerPixel, c.bpp) << "mode " << c.mode;
    }
    const struct {
        uint8_t format, depth;
    } depths[] = {{1, 10}, {19, 10}, {13, 11}, {2, 12}, {12, 12}, {3, 14}, {4, 16}, {15, 16}};
    for (auto c : depths) {
        PlParam p = makeParam(&model, nullptr, 64, 48, kOutRgb48);
        p.pixelFormat = c.format;
        auto e = newEngine<uint16_t>(p);
        EXPECT_EQ(e->bitDepth, c.depth) << "format " << int(c.format);
    }
    // The 8-bit engine stays at a depth of 8 even with format 2, which gives 12 in the 16-bit
    // engine above.
    PlParam p8 = makeParam(&model, nullptr, 64, 48);
    p8.pixelFormat = 2;
    EXPECT_EQ(newEngine<uint8_t>(p8)->bitDepth, 8);
}

TEST(PlEngine, WorkBufferOnlyForEightBitOutputOfTheSixteenBitEngine) {
    PlModelInfo model = colourModel();
    PlParam p = makeParam(&model, nullptr, 10, 4, kOutRgb24);
    p.pixelFormat = 2;
    // Ten pixels of three samples make 30 per row, without padding, times four rows: 120 samples.
    EXPECT_EQ(newEngine<uint16_t>(p)->work16.size(), 30u * 4);
    p.outputMode = kOutRgb48;
    EXPECT_TRUE(newEngine<uint16_t>(p)->work16.empty());
}

TEST(PlEngine, MeasurementRectanglesStartAtTheCentreFifth) {
    PlModelInfo model = colourModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 1000, 500));
    // The rectangles run from two fifths to three fifths of each side: 400 to 600 of 1000 and 200
    // to 300 of 500.
    for (const PlRect& r : {e->aeRectPx, e->awbRectPx, e->abbRectPx}) {
        EXPECT_EQ(r.left, 400);
        EXPECT_EQ(r.top, 200);
        EXPECT_EQ(r.right, 600);
        EXPECT_EQ(r.bottom, 300);
    }
}

TEST(PlEngine, ByteOrderFillsTheBayerColourTable) {
    PlModelInfo model = colourModel();
    auto e = newEngine<uint8_t>(makeParam(&model, nullptr, 64, 48));
    const uint8_t bgr[16] = {1, 0, 2, 1, 2, 1, 1, 0, 0, 1, 1, 2, 1, 2, 0, 1};
    const uint8_t rgb[16] = {1, 2, 0, 1, 0, 1, 1, 2, 2, 1, 1, 0, 1, 0, 2, 1};
    // Both orders are set explicitly, so the test does not depend on the initial one, and the
    // second call has to replace what the first one wrote. The two expected tables differ by
    // exchanging 0 and 2.
    PL_SetByteOrder(e.get(), true);
    EXPECT_TRUE(std::equal(bgr, bgr + 16, e->bayerColorTable));
    PL_SetByteOrder(e.get(), false);
    EXPECT_TRUE(std::equal(rgb, rgb + 16, e->bayerColorTable));
    EXPECT_FALSE(e->colorBgr);
}

TEST(PlEngine, StartsWorkersOnlyWhereAllowed) {
    PlModelInfo colour = colourModel();
    PlModelInfo mono = monoModel();
    PlModelInfo isp = colourModel();
    isp.flags |= kModelHwIsp;
    // The processor counts sit on both sides of each step: 3 gives no worker, 4 and 7 give one, 8
    // and 64 give three. The last three cases have enough processors and are held back by the
    // model or the multithread setting.
    const struct {
        const PlModelInfo* model;
        bool multithread;
        uint32_t cpus, workers;
    } cases[] = {
        {&colour, true, 3, 0}, {&colour, true, 4, 1}, {&colour, true, 7, 1}, {&colour, true, 8, 3},
        {&colour, true, 64, 3}, {&mono, true, 8, 0},  {&isp, true, 8, 0},    {&colour, false, 8, 0},
    };
    for (auto c : cases) {
        PlParam p = makeParam(c.model, nullptr, 64, 48);
        p.multithread = c.multithread;
        auto e = newEngine<uint8_t>(p);
        // The processor count is passed in, so the result does not depend on the machine running
        // the test.
        PL_Start(e.get(), c.cpus);
        EXPECT_EQ(e->bandWorkers, c.workers) << c.cpus << " processors";
        PL_Stop(e.get());
        EXPECT_EQ(e->bandWorkers, 0u);
        EXPECT_FALSE(e->bandRun);
        PL_Stop(e.get()); // a second stop does nothing
    }
    // Stopping and deleting accept null. The sample type is spelled out because it cannot be
    // deduced from nullptr.
    PL_Stop<uint8_t>(nullptr);
    PL_Delete<uint16_t>(nullptr);
}

} // namespace
} // namespace zedra::test
