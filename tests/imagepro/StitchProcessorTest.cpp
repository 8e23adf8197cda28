// Live stitching: registration, the worker's life cycle and a mosaic built
// from frames cut out of a real photograph along a stage path.
#include "app/imagepro/livestitch/ZvProcessor.h"

#include "tests/imagepro/ImageproTestSupport.h"

#include <condition_variable>
#include <mutex>
#include <vector>

using namespace imagepro_test;

namespace {

// What the callbacks saw; the worker calls them, the test waits on them.
struct Recorder {
    struct Result { int x, y, quality, bsize; };
    std::mutex m;
    std::condition_variable cv;
    std::vector<Result> results;
    std::vector<int> events;
    bool holdWorker = false;

    void waitResults(size_t n)
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return results.size() >= n || failed(); });
    }
    bool failed() const
    {
        for (int e : events)
            if (e == STITCH_EVT_FAILED || e == STITCH_EVT_NO_MEMORY)
                return true;
        return false;
    }
    void waitEvent()
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return !events.empty(); });
    }
    void release() { { std::lock_guard l(m); holdWorker = false; } cv.notify_all(); }
};
Recorder* rec = nullptr;

void onResult(ZvCamera*, void* data, int, int, int, int, int, int, int x, int y, int quality, float, int, int bsize)
{
    std::unique_lock l(rec->m);
    EXPECT_NE(data, nullptr);
    rec->results.push_back({x, y, quality, bsize});
    rec->cv.notify_all();
    rec->cv.wait(l, [] { return !rec->holdWorker; });
}

void onEvent(ZvCamera*, int event)
{
    std::lock_guard l(rec->m);
    rec->events.push_back(event);
    rec->cv.notify_all();
}

struct StitchTest : ::testing::Test {
    Recorder recorder;
    void SetUp() override { rec = &recorder; }
    void TearDown() override { rec = nullptr; }
};

cv::Mat gray32(const cv::Mat& rgb)
{
    cv::Mat g, f;
    cv::cvtColor(rgb, g, cv::COLOR_RGB2GRAY);
    g.convertTo(f, CV_32F);
    return f;
}

void push(CZvProcessor& p, const cv::Mat& rgb)
{
    const std::vector<uint8_t> rows = paddedRows(rgb);
    p.pushFrame(rows.data(), rgb.cols, rgb.rows, 24, 0);
}

} // namespace

TEST_F(StitchTest, RegistrationFindsKnownShifts)
{
    const cv::Mat pic = photo("graf1.png");
    struct Case { cv::Size frame; cv::Point shift; };
    // Small frames (320 x 240) fit the fallback windows; a shift of more than
    // half the reduced width is found through the wrapped candidates.
    for (const Case c : {Case{{480, 360}, {0, 0}}, Case{{480, 360}, {37, -23}}, Case{{480, 360}, {-260, 12}},
                         Case{{320, 240}, {-41, 30}}, Case{{320, 240}, {0, 0}}}) {
        CZvProcessor p(c.frame.width, c.frame.height, 4 * c.frame.width, 4 * c.frame.height, 0, nullptr, nullptr,
                       nullptr, 0);
        const cv::Point base(280, 250);
        const cv::Mat ref = gray32(pic(cv::Rect(base, c.frame)));
        const cv::Mat cur = gray32(pic(cv::Rect(base + c.shift, c.frame)));
        double dx = 0, dy = 0, mean = 0;
        const double score = p.estimateShift(cur, ref, &dx, &dy, &mean);
        EXPECT_NEAR(dx, c.shift.x, 1.0) << c.frame << " " << c.shift;
        EXPECT_NEAR(dy, c.shift.y, 1.0) << c.frame << " " << c.shift;
        EXPECT_GT(score, 0.9) << c.frame << " " << c.shift;
    }
}

TEST_F(StitchTest, WeightedCentroidWantsFloatResults)
{
    const cv::Mat s(9, 9, CV_8U, cv::Scalar(1));
    try {
        CZvProcessor::weightedCentroid(s, {4, 4}, {5, 5}, nullptr);
        FAIL() << "no error";
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.code, -215);
        EXPECT_NE(e.err.find("CV_32FC1 == src.type()"), std::string::npos);
        EXPECT_EQ(e.func, "CZvProcessor::weightedCentroid");
    }
    cv::Mat f(9, 9, CV_32F, cv::Scalar(0));
    f.at<float>(4, 5) = 1;
    f.at<float>(4, 6) = 1;
    const cv::Point2d c = CZvProcessor::weightedCentroid(f, {5, 4}, {5, 5}, nullptr);
    EXPECT_NEAR(c.x, 5.5, 1e-9);
    EXPECT_NEAR(c.y, 4.0, 1e-9);
}

TEST_F(StitchTest, StartTwiceStopAndPushesOutsideARun)
{
    const cv::Mat pic = photo("graf1.png");
    const cv::Mat frame = pic(cv::Rect(0, 0, 320, 240)).clone();
    CZvProcessor p(320, 240, 1280, 960, 0, &onResult, &onEvent, nullptr, 0);
    push(p, frame); // before start: nothing is stored
    EXPECT_EQ(p.queuedFrames(), 0u);
    recorder.holdWorker = true;
    p.start();
    p.start(); // a second start neither terminates nor starts a second worker
    push(p, frame);
    recorder.waitResults(1);
    for (int i = 0; i < 30; ++i)
        push(p, frame); // the worker is held inside the callback: the queue keeps 21
    EXPECT_EQ(p.queuedFrames(), 21u);
    recorder.release();
    p.stop();
    ASSERT_GE(recorder.results.size(), 1u);
    EXPECT_EQ(recorder.results[0].quality, STITCH_ACCEPTED);
    EXPECT_EQ(cv::Point(recorder.results[0].x, recorder.results[0].y), cv::Point(640, 480));
    push(p, frame);
    EXPECT_EQ(p.queuedFrames(), 0u) << "no pushes after stop";
    p.start(); // a new run after stop
    EXPECT_TRUE(p.isRunning());
}

TEST_F(StitchTest, FramesThatChangeSizeOrAreTooSmallEndTheRunWithAnError)
{
    const cv::Mat pic = photo("graf1.png");
    {
        CZvProcessor p(320, 240, 1280, 960, 0, &onResult, &onEvent, nullptr, 0);
        p.start();
        push(p, pic(cv::Rect(0, 0, 320, 240)).clone());
        recorder.waitResults(1);
        push(p, pic(cv::Rect(0, 0, 400, 300)).clone());
        recorder.waitEvent();
        p.stop();
        EXPECT_EQ(recorder.events, std::vector<int>{STITCH_EVT_FAILED});
        EXPECT_FALSE(p.isRunning());
        push(p, pic(cv::Rect(0, 0, 320, 240)).clone());
        EXPECT_EQ(p.queuedFrames(), 0u) << "no pushes after a worker error";
    }
    recorder.events.clear();
    recorder.results.clear();
    CZvProcessor tiny(80, 60, 320, 240, 0, &onResult, &onEvent, nullptr, 0);
    tiny.start();
    push(tiny, pic(cv::Rect(0, 0, 80, 60)).clone());
    recorder.waitEvent();
    tiny.stop();
    EXPECT_EQ(recorder.events, std::vector<int>{STITCH_EVT_FAILED});
}

// A stage path over a photograph (enlarged 3 times) in steps of 10 pixels,
// on a canvas of twice the frame size, so the path leaves it on every side;
// the exposure drifts, so neighbouring keyframes differ in brightness and
// their seams must be blended away.
TEST_F(StitchTest, AStagePathBuildsAMosaicThatMatchesThePhotograph)
{
    cv::Mat source;
    cv::resize(photo("baboon.jpg"), source, cv::Size(), 3.0, 3.0, cv::INTER_CUBIC);
    const cv::Size frame(480, 360);
    const cv::Point start(528, 588);
    std::vector<cv::Point> path{{0, 0}};
    auto walk = [&](int dx, int dy, int steps) {
        for (int i = 0; i < steps; ++i)
            path.push_back(path.back() + cv::Point(dx, dy));
    };
    walk(10, 0, 52);
    walk(0, 10, 40);
    walk(-10, 0, 104);
    walk(0, -10, 80);
    walk(10, 0, 52);

    CZvProcessor p(frame.width, frame.height, 2 * frame.width, 2 * frame.height, 0, &onResult, &onEvent, nullptr, 0);
    p.start();
    for (size_t i = 0; i < path.size(); ++i) {
        cv::Mat f;
        const double gain = 1.0 + 0.12 * std::sin(double(i) / 9.0);
        source(cv::Rect(start + path[i], frame)).convertTo(f, CV_8UC3, gain);
        push(p, f);
        recorder.waitResults(i + 1); // one frame at a time: none is skipped
    }
    p.stop();
    ASSERT_TRUE(recorder.events.empty() || recorder.events.back() != STITCH_EVT_FAILED);

    CStitchCanvas& canvas = p.stitchCanvas();
    const cv::Point offset = canvas.offsetNow();
    EXPECT_GT(offset.x, 0) << "grew to the left";
    EXPECT_GT(offset.y, 0) << "grew upwards";
    EXPECT_GT(canvas.canvasCols(), 2 * frame.width + offset.x) << "grew to the right";
    EXPECT_GT(canvas.canvasRows(), 2 * frame.height + offset.y) << "grew downwards";
    int lost = 0;
    for (const auto& r : recorder.results)
        lost += r.quality == STITCH_LOST;
    EXPECT_LT(lost, 5);

    // Every keyframe lies where the photograph says, within 2 pixels.
    const std::vector<cv::Point> pasted = canvas.pastedPositions();
    ASSERT_GE(pasted.size(), 10u);
    const cv::Point origin(frame.width, frame.height);
    std::vector<uint8_t> whole(size_t((canvas.canvasCols() * 3 + 3) & ~3) * size_t(canvas.canvasRows()));
    ASSERT_TRUE(canvas.render(whole.data(), canvas.canvasCols(), canvas.canvasRows(), 0, 0, 0, 0));
    const cv::Mat mosaic(canvas.canvasRows(), canvas.canvasCols(), CV_8UC3, whole.data(),
                         size_t((canvas.canvasCols() * 3 + 3) & ~3));
    cv::Mat covered = cv::Mat::zeros(mosaic.size(), CV_8U);
    for (const cv::Point& k : pasted) {
        const cv::Point at = k + origin + offset;
        covered(cv::Rect(at, frame)).setTo(255);
        const cv::Mat patch = gray32(mosaic(cv::Rect(at + cv::Point(80, 60), cv::Size(160, 120))));
        const cv::Rect search(start + k + cv::Point(80 - 8, 60 - 8), cv::Size(160 + 16, 120 + 16));
        cv::Mat score;
        cv::matchTemplate(gray32(source(search)), patch, score, cv::TM_CCOEFF_NORMED);
        cv::Point best;
        cv::minMaxLoc(score, nullptr, nullptr, nullptr, &best);
        EXPECT_LE(cv::norm(best - cv::Point(8, 8)), 2.0) << "keyframe at " << k;
    }

    // Seams: across every keyframe edge that has mosaic on both sides, the
    // brightness against the photograph changes gradually. A frame pasted
    // without blending brings its whole exposure step to the edge itself.
    const cv::Mat truthGray = gray32(source), seenGray = gray32(mosaic);
    auto gain = [&](cv::Rect r) {
        const cv::Rect inSource(r.tl() - origin - offset + start, r.size());
        return cv::mean(seenGray(r))[0] / std::max(1.0, cv::mean(truthGray(inSource))[0]);
    };
    // Strips parallel to an edge at signed distance d (inside positive).
    auto strip = [&](cv::Point at, int edge, int d, int thick) {
        switch (edge) {
        case 0: return cv::Rect(at.x + d, at.y + 40, thick, frame.height - 80);
        case 1: return cv::Rect(at.x + frame.width - d - thick, at.y + 40, thick, frame.height - 80);
        case 2: return cv::Rect(at.x + 40, at.y + d, frame.width - 80, thick);
        default: return cv::Rect(at.x + 40, at.y + frame.height - d - thick, frame.width - 80, thick);
        }
    };
    int seams = 0, hard = 0;
    for (const cv::Point& k : pasted) {
        const cv::Point at = k + origin + offset;
        for (int edge = 0; edge < 4; ++edge) {
            const cv::Rect far = strip(at, edge, -40, 80);
            if (cv::countNonZero(covered(far)) < far.area())
                continue;
            const double atEdge = std::abs(gain(strip(at, edge, 0, 2)) - gain(strip(at, edge, -2, 2)));
            const double across = std::abs(gain(strip(at, edge, 16, 4)) - gain(strip(at, edge, -20, 4)));
            ++seams;
            hard += atEdge > 0.015 + 0.3 * across;
        }
    }
    EXPECT_GE(seams, 6);
    EXPECT_EQ(hard, 0) << "a seam shows its brightness step at the edge";
}
