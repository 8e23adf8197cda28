// The UVC capture layer over the simulated hub: the device list, opened
// devices that notice their unplugging, formats, and streaming on a thread of
// the layer's own that stop joins, with YUY2 frames converted to bottom-up
// 24-bit frames of the right colours.
#include "sim/bus/UvcHub.h"
#include "sim/uvc/SimUvcCamera.h"
#include "sim/uvc/SimUvcEnv.h"
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace zedra;
using namespace zedra::plat::uvc;

namespace {

// Each test plugs simulated cameras into one process-wide hub, opens a capture by path through
// uvcBus(), and compares what the capture reports with what the camera object holds. TearDown
// empties the hub, so in a test with a single camera devices()[0] is the one it plugged. Frames
// reach a Catcher on the layer's streaming thread while the test thread waits on it. The order is
// plug, open, choose a format, start, wait, stop; once stop has joined the thread, the Catcher's
// fields can be read without its lock.
class UvcLayer : public ::testing::Test {
protected:
    void TearDown() override { sim::unplugAllUvc(); }

    // A plain camera showing the orientation picture as fast as it is taken.
    std::shared_ptr<sim::SimUvcCamera> plugPlain(sim::SimUvcCamera::Options o = {})
    {
        auto cam = std::make_shared<sim::SimUvcCamera>(o);
        cam->setTestPicture(true);
        cam->setPacing(false);
        // The hub gets the same shared object that the test keeps, so a test can set faults or
        // read values on a camera that is already plugged.
        sim::plugUvc(cam);
        return cam;
    }
};

// Waits for n samples and keeps the first, with the thread that delivered it.
struct Catcher {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<uint8_t> first;
    std::thread::id thread;
    int count = 0;
    // The callback captures this, so the Catcher must stay in place until stop has returned.
    SampleCallback callback()
    {
        return [this](const uint8_t* d, uint32_t n) {
            std::lock_guard lock(mutex);
            // Only the first sample is copied; later ones just raise the count.
            if (count++ == 0) {
                first.assign(d, d + n);
                thread = std::this_thread::get_id();
            }
            cv.notify_all();
        };
    }
    bool waitFor(int n)
    {
        std::unique_lock lock(mutex);
        // The count is never reset, so n is a total since the start: waitFor(2) followed by
        // waitFor(12) waits for ten more. A stalled stream gives false after ten seconds instead
        // of hanging the test.
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }
};

TEST_F(UvcLayer, ListsPathsWithTheUsbIdAndFriendlyNames)
{
    plugPlain();
    ASSERT_GT(sim::plugUvc("sw"), 0);
    ASSERT_GT(sim::plugUvc("xu7"), 0);
    plugPlain({.name = std::nullopt, .formats = {}});
    // An unknown choice yields 0 instead of a port and adds nothing, which is why the list below
    // has four entries.
    EXPECT_EQ(sim::plugUvc("9"), 0);

    const auto list = uvcBus().devices();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_NE(list[0].path.find("vid_0ac8&pid_3420"), std::string::npos) << list[0].path;
    EXPECT_EQ(list[0].friendlyName, "Zedra UVC Camera");
    EXPECT_EQ(list[1].path.rfind("@device:sw:", 0), 0u);
    EXPECT_NE(list[2].path.find("vid_aa47&pid_921b"), std::string::npos);
    EXPECT_FALSE(list[3].hasFriendlyName);
    EXPECT_NE(list[0].path, list[3].path); // two of a kind stay apart
}

TEST_F(UvcLayer, AnUnpluggedDeviceIsGoneForItsOpenCapture)
{
    const int port = sim::plugUvc("3");
    HResult hr = kFail;
    auto cap = uvcBus().open(uvcBus().devices()[0].path, &hr);
    ASSERT_TRUE(cap);
    EXPECT_EQ(hr, kOk);
    ASSERT_TRUE(cap->procAmp());
    int32_t v = 0, f = 0;
    EXPECT_EQ(cap->procAmp()->get(kPaContrast, v, f), kOk);

    sim::unplugUvc(port);
    // The capture opened before the unplugging stays a valid object; its calls now answer
    // kDeviceGone instead of failing in some other way.
    EXPECT_TRUE(cap->gone());
    EXPECT_EQ(cap->procAmp()->get(kPaContrast, v, f), kDeviceGone);
    EXPECT_EQ(cap->start(SampleOutput::Rgb24, [](const uint8_t*, uint32_t) {}), kDeviceGone);
    EXPECT_FALSE(uvcBus().open("no such path", &hr));
    EXPECT_EQ(hr, kDeviceGone);
}

TEST_F(UvcLayer, FormatsChangeOnlyWhileStoppedAndOnlyToListedOnes)
{
    plugPlain();
    auto cap = uvcBus().open(uvcBus().devices()[0].path, nullptr);
    const auto caps = cap->streamCaps();
    ASSERT_EQ(caps.size(), 6u);
    VideoFormat f;
    ASSERT_EQ(cap->getFormat(f), kOk);
    EXPECT_EQ(f, caps[0]); // the first capability until set

    VideoFormat odd = caps[1];
    // One changed field is enough: a width of 1000 matches no listed capability, so the whole
    // format is refused.
    odd.width = 1000;
    EXPECT_EQ(cap->setFormat(odd), kInvalidArg);
    ASSERT_EQ(cap->setFormat(caps[2]), kOk);
    ASSERT_EQ(cap->start(SampleOutput::Rgb24, [](const uint8_t*, uint32_t) {}), kOk);
    EXPECT_EQ(cap->setFormat(caps[0]), kFail);
    EXPECT_EQ(cap->stop(), kOk);
    // kFalse tells a stop with nothing to stop from a real one, which gives kOk.
    EXPECT_EQ(cap->stop(), kFalse);
    EXPECT_EQ(cap->getFormat(f), kOk);
    // 320 is the width of caps[2], so the change refused during streaming left the earlier choice
    // in force.
    EXPECT_EQ(f.width, 320);
}

TEST_F(UvcLayer, Yuy2FramesArriveBottomUpInBlueGreenRedOnTheStreamingThread)
{
    auto cam = plugPlain();
    auto cap = uvcBus().open(uvcBus().devices()[0].path, nullptr);
    Catcher c;
    ASSERT_EQ(cap->start(SampleOutput::Rgb24, c.callback()), kOk);
    ASSERT_TRUE(c.waitFor(3));
    EXPECT_EQ(cap->stop(), kOk);
    // Read without the lock, since stop has already joined the thread that writes it.
    const int after = c.count;
    EXPECT_FALSE(cam->isStreaming());
    EXPECT_NE(c.thread, std::this_thread::get_id());

    const int w = 640, h = 480;
    ASSERT_EQ(c.first.size(), size_t(rgb24Stride(w)) * h);
    // Bottom-up BGR: the picture's bottom-left is the first pixel; green is full
    // at the bottom, red full at the right, blue 64 everywhere (YUY2 rounding aside).
    auto px = [&](int x, int yFromTop) { return &c.first[size_t(h - 1 - yFromTop) * rgb24Stride(w) + size_t(x) * 3]; };
    // px(100, 479) is row 480 - 1 - 479 = 0 of the buffer, byte 300. Red grows with x, so at 100
    // of 640 it is about 255 * 100 / 640 = 40.
    const uint8_t* bottomLeft = px(100, h - 1);
    EXPECT_NEAR(bottomLeft[0], 64, 8);
    EXPECT_NEAR(bottomLeft[1], 255, 8);
    EXPECT_NEAR(bottomLeft[2], 40, 8);
    // px(620, 0) lies in the buffer's last row, 479; red there is about 255 * 620 / 640 = 247.
    const uint8_t* topRight = px(w - 20, 0);
    EXPECT_NEAR(topRight[2], 247, 8);
    EXPECT_NEAR(topRight[1], 0, 8);
    // The camera runs unpaced, so a thread still streaming would very likely add samples within
    // this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(c.count, after); // nothing after stop returned
}

TEST_F(UvcLayer, CompressedFramesGoOutAsTheyAreOrNotAtAll)
{
    auto cam = plugPlain();
    auto cap = uvcBus().open(uvcBus().devices()[0].path, nullptr);
    ASSERT_EQ(cap->setFormat(cap->streamCaps()[3]), kOk); // MJPEG 640 x 480
    // MJPEG is not decoded, so Rgb24 cannot be served; the refusal must leave the capture stopped
    // for the Native start below.
    EXPECT_EQ(cap->start(SampleOutput::Rgb24, [](const uint8_t*, uint32_t) {}), kCannotConnect);
    EXPECT_FALSE(cap->streaming());
    Catcher c;
    ASSERT_EQ(cap->start(SampleOutput::Native, c.callback()), kOk);
    ASSERT_TRUE(c.waitFor(1));
    cap->stop();
    ASSERT_GT(c.first.size(), 4u);
    EXPECT_EQ(c.first[0], 0xFF);
    EXPECT_EQ(c.first[1], 0xD8); // a JPEG
}

TEST_F(UvcLayer, ARefusedStartRunsNoThreadAndStopOnTheStreamingThreadIsRefused)
{
    auto cam = plugPlain();
    auto cap = uvcBus().open(uvcBus().devices()[0].path, nullptr);
    cam->setFaults({.refuseStart = true});
    EXPECT_FALSE(succeeded(cap->start(SampleOutput::Rgb24, [](const uint8_t*, uint32_t) {})));
    EXPECT_FALSE(cap->streaming());
    // With the fault cleared the same capture must start, so the refused start left nothing behind
    // that blocks it.
    cam->setFaults({});

    std::atomic<HResult> fromInside{kOk};
    std::atomic<bool> done{false};
    ASSERT_EQ(cap->start(SampleOutput::Rgb24,
                         [&](const uint8_t*, uint32_t) {
                             // The exchange lets only the first frame call stop; later frames pass
                             // through.
                             if (!done.exchange(true))
                                 fromInside = cap->stop();
                         }),
              kOk);
    while (!done)
        std::this_thread::yield();
    // kOk rather than kFalse shows the refused inner stop left the stream running. The join also
    // matters for the next line: done is set before fromInside is written, so only after this stop
    // is the value final.
    EXPECT_EQ(cap->stop(), kOk);
    EXPECT_EQ(fromInside.load(), kWrongThread);
}

TEST_F(UvcLayer, StandardPropertiesKeepRangesValuesAndAutomaticFlags)
{
    plugPlain();
    auto cap = uvcBus().open(uvcBus().devices()[0].path, nullptr);
    PropertySet* cc = cap->cameraControl();
    ASSERT_TRUE(cc);
    PropertyRange r;
    ASSERT_EQ(cc->getRange(kCcExposure, r), kOk);
    EXPECT_EQ(r.minimum, -13);
    EXPECT_EQ(r.maximum, -1);
    EXPECT_EQ(r.defaultValue, -6);
    EXPECT_EQ(r.capsFlags, kFlagsAuto | kFlagsManual);
    EXPECT_EQ(cc->getRange(kCcFocus, r), kPropNotFound);

    int32_t v = 0, f = 0;
    ASSERT_EQ(cc->set(kCcExposure, -9, kFlagsManual), kOk);
    ASSERT_EQ(cc->get(kCcExposure, v, f), kOk);
    EXPECT_EQ(v, -9);
    EXPECT_EQ(f, kFlagsManual);
    EXPECT_EQ(cc->set(kCcExposure, 3, kFlagsManual), kInvalidArg);
    // The value 0 lies above the maximum of -1 and is still accepted, because with the automatic
    // flag the range is not applied to it.
    ASSERT_EQ(cc->set(kCcExposure, 0, kFlagsAuto), kOk);
    ASSERT_EQ(cc->get(kCcExposure, v, f), kOk);
    EXPECT_EQ(f, kFlagsAuto);
    EXPECT_EQ(cap->procAmp()->set(kPaGain, 0, kFlagsAuto), kInvalidArg); // gain has no automatic mode
}

TEST_F(UvcLayer, TheCamerasAutomaticExposureBrightensADarkPicture)
{
    auto cam = std::make_shared<sim::SimUvcCamera>(sim::SimUvcCamera::Options{});
    cam->setPacing(false);
    cam->setTestPicture(false); // the scene
    sim::plugUvc(cam);
    auto cap = uvcBus().open(uvcBus().devices()[0].path, nullptr);
    ASSERT_EQ(cap->setFormat(cap->streamCaps()[2]), kOk); // 320 x 240
    // The lowest exposure in the range gives a dark picture, from which the automatic mode can
    // only go up.
    cap->cameraControl()->set(kCcExposure, -13, kFlagsManual);
    Catcher c;
    ASSERT_EQ(cap->start(SampleOutput::Rgb24, c.callback()), kOk);
    ASSERT_TRUE(c.waitFor(2));
    EXPECT_EQ(cam->value(Unit::CameraControl, kCcExposure), -13); // manual: left alone
    cap->cameraControl()->set(kCcExposure, 0, kFlagsAuto);
    ASSERT_TRUE(c.waitFor(12));
    cap->stop();
    // Ten or so frames must have raised the exposure at least five steps, from -13 to -8 or above.
    EXPECT_GE(cam->value(Unit::CameraControl, kCcExposure), -8);
}

} // namespace
