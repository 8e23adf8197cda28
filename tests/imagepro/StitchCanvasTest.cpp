// The stitching mosaic, the pyramid blender and the frame layouts.
#include "app/imagepro/livestitch/FrameFormat.h"
#include "app/imagepro/livestitch/PyramidBlender.h"
#include "app/imagepro/livestitch/StitchCanvas.h"

#include "tests/imagepro/ImageproTestSupport.h"

#include <condition_variable>
#include <mutex>

using namespace imagepro_test;

namespace {

// Holds the paste thread inside the relay (after a paste) until released, so
// a test can act while keyframes wait in the queue.
struct PasteGate {
    std::mutex m;
    std::condition_variable cv;
    bool closed = false;
    int arrived = 0;
    void close() { std::lock_guard l(m); closed = true; }
    void open() { { std::lock_guard l(m); closed = false; } cv.notify_all(); }
    void waitArrived(int n) { std::unique_lock l(m); cv.wait(l, [&] { return arrived >= n; }); }
};
PasteGate gate;

void gatedRelay(CZvProcessor*, int)
{
    std::unique_lock l(gate.m);
    ++gate.arrived;
    gate.cv.notify_all();
    gate.cv.wait(l, [] { return !gate.closed; });
}

cv::Mat solid(int w, int h, uint8_t v) { return cv::Mat(h, w, CV_8UC3, cv::Scalar::all(v)); }

} // namespace

TEST(FrameFormat, LayoutsConvertToEightBitRgb)
{
    EXPECT_EQ(defaultFrameStride(0, 101), 304); // rows padded to 4 bytes
    EXPECT_EQ(defaultFrameStride(2, 101), 404);
    const uint8_t bgra[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    const cv::Mat m = frameToMat(2, bgra, 2, 1, 0, true);
    ASSERT_EQ(m.type(), CV_8UC3);
    EXPECT_EQ(m.at<cv::Vec3b>(0, 1), cv::Vec3b(4, 5, 6));
    const uint16_t wide[6] = {65535, 257, 0, 514, 0, 65535};
    const cv::Mat n = frameToMat(1, reinterpret_cast<const uint8_t*>(wide), 2, 1, 12, true);
    EXPECT_EQ(n.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 1, 0));
    EXPECT_EQ(n.at<cv::Vec3b>(0, 1), cv::Vec3b(2, 0, 255));
    EXPECT_EQ(matToFrame(2, m, true).at<cv::Vec4b>(0, 1), cv::Vec4b(4, 5, 6, 255));
}

TEST(PyramidBlender, MaskChoosesTheImageAndLevelZeroMixesPerPixel)
{
    const cv::Mat pic = photo("graf1.png")(cv::Rect(100, 100, 256, 192)).clone();
    const cv::Mat other = solid(256, 192, 40);
    struct Case { int levels; uint8_t mask; };
    for (const Case c : {Case{4, 255}, Case{4, 0}, Case{0, 255}, Case{0, 0}}) {
        cv::Mat out;
        PyramidBlender(c.levels, pic, other, cv::Mat(192, 256, CV_8U, cv::Scalar(c.mask))).blend().convertTo(out, CV_8UC3);
        const cv::Mat& want = c.mask == 255 ? pic : other;
        EXPECT_LE(cv::norm(out, want, cv::NORM_INF), 1.0) << "levels " << c.levels << " mask " << int(c.mask);
    }
    // Level 0: a plain mix by the mask, pixel by pixel.
    cv::Mat mask(192, 256, CV_8U, cv::Scalar(0));
    mask(cv::Rect(0, 0, 128, 192)).setTo(255);
    cv::Mat out;
    PyramidBlender(0, pic, other, mask).blend().convertTo(out, CV_8UC3);
    EXPECT_EQ(cv::norm(out(cv::Rect(0, 0, 128, 192)), pic(cv::Rect(0, 0, 128, 192)), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(out(cv::Rect(128, 0, 128, 192)), other(cv::Rect(128, 0, 128, 192)), cv::NORM_INF), 0.0);
}

TEST(StitchCanvas, FirstFrameSitsAtTheCentreOnACheckerboard)
{
    CStitchCanvas canvas(0, 200, 150, 800, 600, cv::Point(400, 300), 0, nullptr, nullptr);
    int x = 0, y = 0;
    bool far = false, outside = false;
    EXPECT_TRUE(canvas.updatePosition(&x, &y, &far, &outside));
    EXPECT_EQ(cv::Point(x, y), cv::Point(400, 300));
    EXPECT_FALSE(far);
    EXPECT_FALSE(outside);
    int cx, cy, cw, ch;
    canvas.getContentRect(&cx, &cy, &cw, &ch);
    EXPECT_EQ(cv::Size(cw, ch), cv::Size(0, 0)); // nothing pasted yet
    const cv::Mat& c = canvas.canvasMat();
    EXPECT_EQ(c.at<cv::Vec3b>(599, 0), cv::Vec3b(204, 204, 204)); // bottom-left square
    EXPECT_EQ(c.at<cv::Vec3b>(599, 128), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(c.at<cv::Vec3b>(599 - 128, 128), cv::Vec3b(204, 204, 204));
}

TEST(StitchCanvas, KeyframesNeedMoreThanATenthOfAFrameAndTheQueueHoldsEleven)
{
    gate.arrived = 0;
    gate.close();
    CStitchCanvas canvas(0, 200, 150, 1600, 1200, cv::Point(800, 600), 0, &gatedRelay, nullptr);
    const cv::Mat f = solid(200, 150, 90);
    ASSERT_TRUE(canvas.pushKeyframe(f, 100, 100)); // the first one: no keyframe before
    gate.waitArrived(1);                           // pasted; the paste thread now waits in the relay
    EXPECT_FALSE(canvas.pushKeyframe(f, 120, 100)); // exactly W / 10
    EXPECT_TRUE(canvas.pushKeyframe(f, 121, 100));
    for (int i = 1; i <= 12; ++i)
        EXPECT_TRUE(canvas.pushKeyframe(f, 121 + 21 * i, 100));
    EXPECT_EQ(canvas.queuedKeyframes(), 11u);
    gate.open();
    canvas.drain();
    EXPECT_EQ(canvas.queuedKeyframes(), 0u);
}

TEST(StitchCanvas, QueuedKeyframesMoveWithTheCanvasWhenItGrowsLeftAndUp)
{
    gate.arrived = 0;
    gate.close();
    const cv::Mat pic = photo("graf1.png");
    CStitchCanvas canvas(0, 200, 150, 800, 600, cv::Point(400, 300), 1, &gatedRelay, nullptr);
    ASSERT_TRUE(canvas.pushKeyframe(solid(200, 150, 30), 500, 400));
    gate.waitArrived(1);
    const cv::Mat second = pic(cv::Rect(300, 200, 200, 150)).clone();
    ASSERT_TRUE(canvas.pushKeyframe(second, 100, 100)); // waits in the queue
    int x = -5, y = -5;
    canvas.expand(&x, &y); // grows by 4W on the left and 4H on the top
    EXPECT_EQ(cv::Point(x, y), cv::Point(795, 595));
    EXPECT_EQ(canvas.canvasCols(), 1600);
    EXPECT_EQ(canvas.canvasRows(), 1200);
    gate.open();
    canvas.drain();
    // The earlier content and the queued keyframe both moved by (800, 600).
    const cv::Mat& c = canvas.canvasMat();
    EXPECT_EQ(c.at<cv::Vec3b>(600 + 400 + 75, 800 + 500 + 100), cv::Vec3b(30, 30, 30));
    EXPECT_LE(cv::norm(c(cv::Rect(900, 700, 200, 150)), second, cv::NORM_L1) / (200.0 * 150 * 3), 1.0);
    const std::vector<cv::Point> at = canvas.pastedPositions();
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[1], cv::Point(100 - 400, 100 - 300));
}

TEST(StitchCanvas, AFrameFlushWithTheEdgeIsPastedAndTheEndDrainsTheQueue)
{
    CStitchCanvas canvas(0, 100, 75, 400, 300, cv::Point(200, 150), 2, nullptr, nullptr);
    EXPECT_FALSE(canvas.isOutside(300, 225));
    EXPECT_TRUE(canvas.isOutside(301, 225));
    const cv::Mat f = solid(100, 75, 77);
    for (const cv::Point p : {cv::Point(300, 225), cv::Point(0, 0), cv::Point(150, 0), cv::Point(0, 100)})
        ASSERT_TRUE(canvas.pushKeyframe(f, p.x, p.y));
    canvas.drain();
    EXPECT_EQ(canvas.pastedPositions().size(), 4u);
    // Pasted on an empty canvas, the frame arrives unblended.
    EXPECT_EQ(canvas.canvasMat().at<cv::Vec3b>(299, 399), cv::Vec3b(77, 77, 77));
    EXPECT_EQ(canvas.canvasMat().at<cv::Vec3b>(0, 0), cv::Vec3b(77, 77, 77));
}

TEST(StitchCanvas, TheContentBoxHoldsThePastedKeyframesOnly)
{
    CStitchCanvas canvas(0, 100, 75, 800, 600, cv::Point(400, 300), 0, nullptr, nullptr);
    int x = 0, y = 0;
    bool far = false, outside = false;
    canvas.updatePosition(&x, &y, &far, &outside);
    ASSERT_TRUE(canvas.pushKeyframe(solid(100, 75, 60), x, y));
    canvas.drain();
    // Frames reported to the right but never pasted (not keyframes) add nothing:
    // the saved mosaic would end in a strip of bare background.
    for (int dx : {40, 80, 120, 247}) {
        int fx = dx, fy = 0;
        canvas.updatePosition(&fx, &fy, &far, &outside);
    }
    int cx, cy, cw, ch;
    canvas.getContentRect(&cx, &cy, &cw, &ch);
    EXPECT_EQ(cv::Rect(cx, cy, cw, ch), cv::Rect(400, 300, 100, 75));
    // A pasted keyframe to the left and below grows it; so does a growth of the canvas, which moves it.
    ASSERT_TRUE(canvas.pushKeyframe(solid(100, 75, 60), 350, 340));
    canvas.drain();
    canvas.getContentRect(&cx, &cy, &cw, &ch);
    EXPECT_EQ(cv::Rect(cx, cy, cw, ch), cv::Rect(350, 300, 150, 115));
    int gx = -1, gy = 10;
    canvas.expand(&gx, &gy); // four frame widths on the left
    canvas.getContentRect(&cx, &cy, &cw, &ch);
    EXPECT_EQ(cv::Rect(cx, cy, cw, ch), cv::Rect(750, 300, 150, 115));
}

TEST(StitchCanvas, RefinementCorrectsAKeyframePlacedAFewPixelsOff)
{
    const cv::Mat pic = photo("graf1.png");
    CStitchCanvas canvas(0, 320, 240, 1280, 960, cv::Point(640, 480), 0, nullptr, nullptr);
    ASSERT_TRUE(canvas.pushKeyframe(pic(cv::Rect(100, 100, 320, 240)).clone(), 400, 300));
    canvas.drain();
    // The true place is 120 px right and 60 px down; handed over 3 px left and 2 px up.
    ASSERT_TRUE(canvas.pushKeyframe(pic(cv::Rect(220, 160, 320, 240)).clone(), 517, 358));
    canvas.drain();
    const std::vector<cv::Point> at = canvas.pastedPositions();
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[1] - at[0], cv::Point(120, 60));
}

TEST(StitchCanvas, AFailedGrowthLeavesTheCanvasAsItWas)
{
    // Frames so large that four of them cannot be allocated: the growth fails.
    CStitchCanvas canvas(0, 100000, 100000, 64, 48, cv::Point(32, 24), 0, nullptr, nullptr);
    int x = -1, y = -1;
    EXPECT_ANY_THROW(canvas.expand(&x, &y));
    EXPECT_FALSE(canvas.isEnlarging()); // not left flagged: the canvas can still be read and drawn
    EXPECT_EQ(canvas.canvasCols(), 64);
    EXPECT_EQ(canvas.offsetNow(), cv::Point(0, 0));
    EXPECT_EQ(cv::Point(x, y), cv::Point(-1, -1));
    std::vector<uint8_t> out(64 * 48 * 3);
    EXPECT_TRUE(canvas.render(out.data(), 64, 48, 0, 0, 0, 0));
}
