// Extended depth of field: the fusers, the frame preparation and the
// processor, with a focus series made from a real photograph.
#include "app/imagepro/EdfFusers.h"
#include "app/imagepro/EdfPipeline.h"
#include "app/imagepro/ZvEdfProcessor.h"

#include "tests/imagepro/ImageproTestSupport.h"

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace imagepro_test;

namespace {

struct EdfRecorder {
    std::mutex m;
    std::condition_variable cv;
    int results = 0;
    std::vector<int> events;
    bool holdWorker = false;
    void waitResults(int n)
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return results >= n || !events.empty(); });
    }
};
EdfRecorder* rec = nullptr;

void onResult(ZvCamera*, int, void*, int, int, int, int)
{
    std::unique_lock l(rec->m);
    ++rec->results;
    rec->cv.notify_all();
    rec->cv.wait(l, [] { return !rec->holdWorker; });
}

void onEvent(ZvCamera*, int event)
{
    std::lock_guard l(rec->m);
    rec->events.push_back(event);
    rec->cv.notify_all();
}

struct EdfTest : ::testing::Test {
    EdfRecorder recorder;
    void SetUp() override { rec = &recorder; }
    void TearDown() override { rec = nullptr; }
};

// Four horizontal bands at four depths: frame k shows band k sharp and the
// others blurred the more the further their depth lies from k.
std::vector<cv::Mat> focusSeries(const cv::Mat& picture, int bands)
{
    std::vector<cv::Mat> frames;
    const int h = picture.rows / bands;
    for (int k = 0; k < bands; ++k) {
        cv::Mat f = picture.clone();
        for (int b = 0; b < bands; ++b) {
            const int distance = std::abs(b - k);
            if (distance == 0)
                continue;
            const cv::Rect band(0, b * h, picture.cols, b == bands - 1 ? picture.rows - b * h : h);
            cv::Mat blurred;
            cv::GaussianBlur(picture, blurred, cv::Size(0, 0), 2.5 * distance);
            blurred(band).copyTo(f(band));
        }
        frames.push_back(f);
    }
    return frames;
}

double bandSharpness(const cv::Mat& image, int band, int bands)
{
    const int h = image.rows / bands;
    // Inside the band, away from its edges, where a neighbour's blur reaches.
    return laplacianVariance(image(cv::Rect(8, band * h + 12, image.cols - 16, h - 24)));
}

void pushFrame(CZvEdfProcessor& p, const cv::Mat& rgb)
{
    const std::vector<uint8_t> rows = paddedRows(rgb);
    p.pushFrame(rows.data(), rgb.cols, rgb.rows, 24, 0);
}

} // namespace

TEST(EdfFusers, ChoiceAndIdentities)
{
    EXPECT_EQ(std::unique_ptr<CEdfFuser>(createEdfFuser(3)), nullptr);
    const cv::Mat pic = photo("baboon.jpg")(cv::Rect(0, 0, 300, 200)).clone();
    for (int mode : {0, 1}) {
        std::unique_ptr<CEdfFuser> f(createEdfFuser(mode));
        f->reset(pic);
        cv::Mat out;
        f->fuse(pic, out);
        EXPECT_LE(cv::norm(out, pic, cv::NORM_INF), 1.0) << "mode " << mode << ": a frame equal to the first";
    }
    // Stack rule with identical frames: weight 0.5, so 3 becomes rint(1.5) + rint(1.5) = 4 and 4 stays 4.
    cv::Mat flat(64, 64, CV_8UC3, cv::Scalar(3, 4, 3)), out;
    CStackFuser::stackFuse(flat, flat, out);
    EXPECT_EQ(out.at<cv::Vec3b>(10, 10), cv::Vec3b(4, 4, 4));
}

TEST(EdfPipeline, BrightnessAlignmentAndSmallFrames)
{
    // Equal halves: both go to the mean of the two brightness sums.
    cv::Mat a(200, 200, CV_8UC3, cv::Scalar::all(50)), b(200, 200, CV_8UC3, cv::Scalar::all(150));
    CEdfPipeline::equalizeBrightness(a, b);
    EXPECT_NEAR(a.at<cv::Vec3b>(5, 5)[0], 100, 1);
    EXPECT_NEAR(b.at<cv::Vec3b>(5, 5)[0], 100, 1);
    // Bright frames of 150 x 150 sum to more than 2^32 / 255 per image: 64-bit sums keep them.
    cv::Mat c(150, 150, CV_8UC3, cv::Scalar::all(255)), d = c.clone();
    CEdfPipeline::equalizeBrightness(c, d);
    EXPECT_EQ(c.at<cv::Vec3b>(75, 75), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(d.at<cv::Vec3b>(75, 75), cv::Vec3b(255, 255, 255));
    // Frames under 100 pixels a side sample every pixel instead of never advancing.
    cv::Mat e(40, 60, CV_8UC3, cv::Scalar::all(20)), f(40, 60, CV_8UC3, cv::Scalar::all(60));
    CEdfPipeline::equalizeBrightness(e, f);
    EXPECT_NEAR(e.at<cv::Vec3b>(0, 0)[0], 40, 1);

    const cv::Mat pic = photo("baboon.jpg");
    double dx = 0, dy = 0, s = 1;
    CEdfPipeline::alignFrames(pic, pic, &dx, &dy, &s);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(s, 1);
    cv::Mat shifted = cv::Mat::zeros(pic.size(), pic.type());
    pic(cv::Rect(0, 0, pic.cols - 6, pic.rows)).copyTo(shifted(cv::Rect(6, 0, pic.cols - 6, pic.rows)));
    CEdfPipeline::alignFrames(shifted, pic, &dx, &dy, &s);
    EXPECT_NEAR(dx, 6, 1);
    EXPECT_NEAR(dy, 0, 1);
}

// A focus series: the fused image is sharp in every band, where each single
// frame is blurred in all bands but its own.
TEST_F(EdfTest, FusionIsSharperEverywhereThanAnySingleFrame)
{
    const cv::Mat pic = photo("baboon.jpg")(cv::Rect(0, 0, 512, 480)).clone();
    const int bands = 4;
    const std::vector<cv::Mat> frames = focusSeries(pic, bands);
    for (int mode : {0, 1, 2}) {
        std::unique_ptr<CEdfFuser> fuser(createEdfFuser(mode));
        fuser->reset(frames[0]);
        cv::Mat fused;
        for (int k = 1; k < bands; ++k)
            fuser->fuse(frames[size_t(k)], fused);
        for (int b = 0; b < bands; ++b) {
            const double sharpest = bandSharpness(pic, b, bands);
            EXPECT_GT(bandSharpness(fused, b, bands), 0.7 * sharpest) << "mode " << mode << " band " << b;
            for (int k = 0; k < bands; ++k) {
                if (k != b) {
                    EXPECT_GT(bandSharpness(fused, b, bands), 1.5 * bandSharpness(frames[size_t(k)], b, bands))
                        << "mode " << mode << " band " << b << " frame " << k;
                }
            }
        }
    }
}

TEST_F(EdfTest, TheProcessorFusesTheLiveFramesAndPadsTheResultRows)
{
    // 301 pixels wide: 903 bytes of pixels in rows of 904, as every frame.
    const cv::Mat pic = photo("baboon.jpg")(cv::Rect(0, 0, 301, 240)).clone();
    const std::vector<cv::Mat> frames = focusSeries(pic, 4);
    CZvEdfProcessor p(0, &onResult, &onEvent, nullptr, 0);
    pushFrame(p, frames[0]);
    EXPECT_EQ(p.queuedFrames(), 0u) << "no frames before start";
    p.start();
    p.start();
    for (size_t k = 0; k < frames.size(); ++k) {
        pushFrame(p, frames[k]);
        recorder.waitResults(int(k) + 1);
    }
    ASSERT_TRUE(recorder.events.empty());
    const int rowBytes = 904;
    std::vector<uint8_t> out(size_t(rowBytes) * 240 + 16, 0xAB);
    p.copyResult(out.data(), rowBytes);
    EXPECT_EQ(out[903], 0) << "the fill byte of a row";
    EXPECT_EQ(out[size_t(rowBytes) * 240], 0xAB) << "nothing written past the last row";
    const cv::Mat fused(240, 301, CV_8UC3, out.data(), size_t(rowBytes));
    for (int b = 0; b < 4; ++b)
        EXPECT_GT(bandSharpness(fused, b, 4), 0.7 * bandSharpness(pic, b, 4)) << "band " << b;

    // Frames of another size end the run with an error event.
    pushFrame(p, pic(cv::Rect(0, 0, 200, 200)).clone());
    recorder.waitResults(100);
    EXPECT_EQ(recorder.events, std::vector<int>{1});
    EXPECT_FALSE(p.isRunning());
    p.stop();
}

TEST_F(EdfTest, TheQueueKeepsTheNewestThreeAndTinyFramesFinish)
{
    const cv::Mat pic = photo("baboon.jpg");
    CZvEdfProcessor p(0, &onResult, &onEvent, nullptr, 0);
    recorder.holdWorker = true;
    p.start();
    pushFrame(p, pic(cv::Rect(0, 0, 64, 48)).clone());
    recorder.waitResults(1); // the worker waits inside the callback
    for (int i = 0; i < 4; ++i)
        pushFrame(p, pic(cv::Rect(i, i, 64, 48)).clone());
    EXPECT_EQ(p.queuedFrames(), 3u);
    {
        std::lock_guard l(recorder.m);
        recorder.holdWorker = false;
    }
    recorder.cv.notify_all();
    recorder.waitResults(4); // frames under 100 pixels are fused, not looped on
    EXPECT_TRUE(recorder.events.empty());
    p.stop();
}
