// Push mode, window messages, events on and off the callback thread, errors
// on unplug, refusals on the camera's own threads, and start/stop cycles.
#include "StreamTestSupport.h"
#include "platform/message/MessageSink.h"
#include "sdk/core/Implcfg.h"
#include "sim/usb/SimFrameStream.h"
#include <zedracam.h>
#include <chrono>
#include <thread>

namespace zedra::test {
namespace {

struct PushLog {
    std::mutex m;
    std::vector<uint32_t> seqs;
    std::vector<uint32_t> widths;
    std::atomic<int> nulls{0};
    std::atomic<int> calls{0};
    static void v4(const void* image, const FrameInfo* info, int32_t, void* ctx)
    {
        auto* self = static_cast<PushLog*>(ctx);
        ++self->calls;
        if (!image) {
            ++self->nulls;
            return;
        }
        std::lock_guard lock(self->m);
        self->seqs.push_back(info->seq);
        self->widths.push_back(info->width);
    }
    static void v1(const void* image, const BitmapInfoHeader* h, int32_t, void* ctx)
    {
        auto* self = static_cast<PushLog*>(ctx);
        ++self->calls;
        if (!image) {
            ++self->nulls;
            return;
        }
        std::lock_guard lock(self->m);
        self->widths.push_back(uint32_t(h->width));
        EXPECT_EQ(h->bitCount, 24);
        EXPECT_EQ(h->imageSize, (uint32_t(h->width) * 3 + 3) / 4 * 4 * uint32_t(h->height));
    }
};

// Waits until cond holds; the simulator moves the manual clock as it paces
// its frames, so nothing here moves time. The bound only ends a broken run.
template <class F> bool until(plat::ManualClock&, F cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST_F(StreamTest, PushModeDeliversOnThePipelineThread)
{
    open();
    PushLog v4, v1;
    const auto stopFirst = stopOnExit();
    ASSERT_EQ(cam_->start(nullptr, nullptr, &PushLog::v4, &v4, nullptr, nullptr, nullptr, nullptr, 0), ZC_S_OK);
    ASSERT_TRUE(until(*clock_, [&] { return v4.calls.load() >= 5; }));
    cam_->stop();
    {
        std::lock_guard lock(v4.m);
        for (size_t i = 1; i < v4.seqs.size(); ++i) EXPECT_EQ(v4.seqs[i], v4.seqs[i - 1] + 1);
        EXPECT_EQ(v4.widths.front(), w_);
    }
    ASSERT_EQ(cam_->start(&PushLog::v1, nullptr, nullptr, &v1, nullptr, nullptr, nullptr, nullptr, 0), ZC_S_OK);
    ASSERT_TRUE(until(*clock_, [&] { return v1.calls.load() >= 2; }));
    cam_->stop();
}

// Raw output pushes each frame from its front buffer, which goes back once the
// callback returns: more frames than the pool holds come through, each the
// sensor's samples.
struct RawPush {
    size_t bytes = 0;
    std::atomic<int> frames{0}, wrong{0};
    static void v4(const void* image, const FrameInfo* info, int32_t, void* ctx)
    {
        auto* self = static_cast<RawPush*>(ctx);
        if (!image) return;
        const auto* p = static_cast<const uint8_t*>(image);
        for (size_t i = 0; i < self->bytes; i += 97)
            if (p[i] != sim::simPatternByte(info->seq, uint32_t(i))) ++self->wrong;
        ++self->frames;
    }
};

TEST_F(StreamTest, RawPushComesFromTheFrontBuffer)
{
    open();
    obj_->BaseImpl::store()->rawOutput = true;
    RawPush push;
    push.bytes = size_t(w_) * h_;
    const auto stopFirst = stopOnExit();
    ASSERT_EQ(cam_->start(nullptr, nullptr, &RawPush::v4, &push, nullptr, nullptr, nullptr, nullptr, 0), ZC_S_OK);
    ASSERT_TRUE(until(*clock_, [&] { return push.frames.load() >= 16; }));
    cam_->stop();
    EXPECT_EQ(push.wrong.load(), 0);
}

TEST_F(StreamTest, WindowMessagesCarryTheEventCode)
{
    open();
    plat::MessageWindow win;
    const auto stopFirst = stopOnExit();
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, win.handle(), 0x400 + 7), ZC_S_OK);
    plat::WindowMessage msg;
    ASSERT_TRUE(until(*clock_, [&] { return win.peek(msg); }));
    EXPECT_EQ(msg.message, 0x400u + 7);
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_EQ(msg.lParam, 0);
    // Private codes post nothing.
    obj_->BaseImpl::EvtCallback(0x8007001Fu);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    FrameInfo info{};
    EXPECT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 24, 0, &info), ZC_S_OK);
    cam_->stop();
    while (win.peek(msg)) EXPECT_NE(msg.wParam, 0x8007001Fu);
}

// Table: with and without the callback thread, the unplug error reaches the
// host and the push callback has seen one null image first.
TEST_F(StreamTest, UnplugRaisesTheDeviceGoneEvent)
{
    for (bool callbackThread : {false, true}) {
        SCOPED_TRACE(callbackThread);
        open();
        ASSERT_EQ(obj_->setCallbackThread(callbackThread), ZC_S_OK);
        EventLog log;
        PushLog push;
        const auto stopFirst = stopOnExit();
        sim_->stream().faults().hookFrame = 2;
        sim_->stream().faults().hookBlock = 0;
        const int port = port_;
        // Shared: a failed assertion may end the body before the hook runs.
        auto hookDone = std::make_shared<std::atomic<bool>>(false);
        sim_->stream().faults().hook = [port, hookDone] {
            sim::unplug(port);
            *hookDone = true;
        };
        ASSERT_EQ(cam_->start(nullptr, nullptr, &PushLog::v4, &push, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
        ASSERT_TRUE(until(*clock_, [&] { return log.has(0x81) || log.has(0x80); }));
        EXPECT_TRUE(log.has(0x81));
        EXPECT_EQ(push.nulls.load(), 1);
        // The host sees the device gone before the hook is through.
        ASSERT_TRUE(until(*clock_, [&] { return hookDone->load(); }));
        cam_->stop();
        cam_->close();
        cam_ = nullptr;
        sim_.reset();
        sim::unplugAll();
    }
}

struct StopFromCallback {
    ICam* cam = nullptr;
    std::atomic<HRESULT> stopHr{1}, startHr{1};
    std::atomic<bool> closed{false};
    static void fn(uint32_t code, void* ctx)
    {
        auto* self = static_cast<StopFromCallback*>(ctx);
        if (code != 4 || self->stopHr.load() != 1) return;
        self->stopHr = self->cam->stop();
        self->startHr = self->cam->start(nullptr, nullptr, nullptr, nullptr, &fn, nullptr, ctx, nullptr, 0);
        self->cam->close(); // refused: the camera stays
        self->closed = true;
    }
};

TEST_F(StreamTest, CallsThatWaitForTheThreadsAreRefusedOnThem)
{
    for (bool callbackThread : {false, true}) {
        SCOPED_TRACE(callbackThread);
        open();
        ASSERT_EQ(obj_->setCallbackThread(callbackThread), ZC_S_OK);
        StopFromCallback s;
        s.cam = cam_;
        const auto stopFirst = stopOnExit();
        ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &StopFromCallback::fn, nullptr, &s, nullptr, 0), ZC_S_OK);
        EXPECT_EQ(obj_->setCallbackThread(!callbackThread), ZC_E_UNEXPECTED);
        ASSERT_TRUE(until(*clock_, [&] { return s.closed.load(); }));
        EXPECT_EQ(s.stopHr.load(), ZC_E_WRONG_THREAD);
        EXPECT_EQ(s.startHr.load(), ZC_E_WRONG_THREAD);
        EXPECT_EQ(obj_->RestartInPlace([] { return ZC_S_OK; }), ZC_S_OK) << "from the host's thread";
        EXPECT_EQ(cam_->stop(), ZC_S_OK);
        cam_->close();
        cam_ = nullptr;
        sim_.reset();
        sim::unplugAll();
    }
}

TEST_F(StreamTest, PauseAndTheSecondPause)
{
    open();
    EventLog log;
    EXPECT_EQ(cam_->pause(1), ZC_E_UNEXPECTED);
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    EXPECT_EQ(cam_->pause(1), ZC_S_OK);
    EXPECT_EQ(cam_->pause(1), ZC_S_FALSE);
    EXPECT_EQ(cam_->pause(0), ZC_S_OK);
    cam_->stop();
}

// Repeated start/stop/close, with frames in flight and pulls racing stop.
TEST_F(StreamTest, StartStopCloseCycles)
{
    open(kSmallRow);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    for (int i = 0; i < 200; ++i) {
        EventLog log;
        ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK) << i;
        std::atomic<bool> stopPulling{false};
        std::thread puller([&] {
            FrameInfo info{};
            while (!stopPulling) cam_->WaitImage(0, buf.data(), 24, 0, &info);
        });
        if (i % 2) until(*clock_, [&] { return log.frames.load() > 0; });
        EXPECT_EQ(cam_->stop(), ZC_S_OK);
        stopPulling = true;
        puller.join();
        if (i % 50 == 49) {
            cam_->close();
            cam_ = nullptr;
            sim_.reset();
            sim::unplugAll();
            open(kSmallRow);
        }
    }
}

} // namespace
} // namespace zedra::test

namespace zedra::test {
namespace {

TEST_F(StreamTest, FrameRateLimitDeliversFewerThanGrabbed)
{
    open(kSmallRow); // the simulator sends at its frame time, on its clock
    obj_->setFrameRateLimit(10);
    EventLog log;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    uint32_t frames = 0, time = 0, total = 0, delivered = 0, deliveredTotal = 0;
    // Keep pulling so the pipeline never waits for a back buffer.
    const bool grabbedEnough = until(*clock_, [&] {
        FrameInfo info{};
        cam_->WaitImage(0, buf.data(), 24, 0, &info);
        cam_->get_FrameRateEx(&frames, &time, &total, &delivered, &deliveredTotal);
        return total >= 300;
    });
    cam_->stop();
    ASSERT_TRUE(grabbedEnough);
    EXPECT_GE(deliveredTotal, 5u);
    // The grabbed frames' time at 10 a second, with room for the first window.
    const double seconds = double(total) * sim_->frameTimeUs() / 1e6;
    EXPECT_LE(deliveredTotal, uint32_t(seconds * 10) + 15);
    EXPECT_GT(total, deliveredTotal * 4);
}

} // namespace
} // namespace zedra::test
