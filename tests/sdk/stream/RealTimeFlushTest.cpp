// Real-time mode, flushing queued frames, the queue counts and raw stills from
// the video stream, against the simulated camera.
#include "StreamTestSupport.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PlBase.h"
#include <zedracam.h>
#include <chrono>
#include <thread>

namespace zedra::test {
namespace {

// Waits until cond holds; the simulator moves the manual clock as it paces
// its frames. The bound only ends a broken run.
template <class F> bool until(F cond)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST_F(StreamTest, RealTimeModeRange)
{
    open();
    int32_t mode = 7;
    ASSERT_EQ(cam_->get_RealTime(&mode), ZC_S_OK);
    EXPECT_EQ(mode, 0);
    const struct {
        int32_t value;
        HRESULT hr;
    } cases[] = {{3, ZC_E_INVALIDARG}, {-3, ZC_E_INVALIDARG}, {0, ZC_S_FALSE}, {2, ZC_S_OK},
                 {2, ZC_S_FALSE},      {-2, ZC_S_OK},          {1, ZC_S_OK}};
    for (const auto& c : cases) EXPECT_EQ(cam_->put_RealTime(c.value), c.hr) << c.value;
    ASSERT_EQ(cam_->get_RealTime(&mode), ZC_S_OK);
    EXPECT_EQ(mode, 1);
}

// In trigger mode the frames stop after the ones triggered, so the queue
// holds a known number to flush.
TEST_F(StreamTest, FlushDropsTheFramesWaitingToBePulled)
{
    open();
    EXPECT_EQ(obj_->flush(3, true), 0) << "not started";
    obj_->triggerMode = 1;
    EventLog log;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    ASSERT_EQ(cam_->trigger(3), ZC_S_OK);
    ASSERT_TRUE(until([&] { return obj_->framesWaitingForPull() == 3 && obj_->framesWaitingForPipeline() == 0; }));
    EXPECT_EQ(obj_->flush(1, true), 0) << "bit 0 alone: no frame memory on this model, nothing queued dropped";
    EXPECT_EQ(obj_->framesWaitingForPull(), 3u);
    EXPECT_EQ(cam_->Flush(), 3);
    EXPECT_EQ(obj_->framesWaitingForPull(), 0u);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    FrameInfo info{};
    EXPECT_EQ(cam_->WaitImage(0, buf.data(), 24, 0, &info), ZC_E_PENDING);
    // The dropped buffers serve the next frames.
    ASSERT_EQ(cam_->trigger(1), ZC_S_OK);
    EXPECT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 24, 0, &info), ZC_S_OK);
    cam_->stop();
}

// Raw output hands each frame on in its front buffer; a pull and a flush give
// the buffer back. Rounds of frames held and let go, more than the pool
// holds, stall if either keeps one.
TEST_F(StreamTest, RawFramesWaitInTheirFrontBuffers)
{
    open();
    obj_->BaseImpl::store()->rawOutput = true;
    obj_->triggerMode = 1;
    EventLog log;
    const auto stopFirst = stopOnExit();
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w_) * h_);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(cam_->trigger(3), ZC_S_OK);
        ASSERT_TRUE(until([&] { return obj_->framesWaitingForPull() == 3; })) << round;
        EXPECT_EQ(cam_->Flush(), 3) << round;
    }
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(cam_->trigger(3), ZC_S_OK);
        ASSERT_TRUE(until([&] { return obj_->framesWaitingForPull() == 3; })) << round;
        for (int i = 0; i < 3; ++i) {
            FrameInfo info{};
            ASSERT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 0, 0, &info), ZC_S_OK);
            for (uint32_t k = 0; k < w_ * h_; k += 101)
                ASSERT_EQ(buf[k], sim::simPatternByte(info.seq, k)) << round << " " << i << " " << k;
        }
    }
    cam_->stop();
}

// Negative real-time mode: a finished frame replaces the one waiting, so a
// host that pulls late gets the newest and never more than one waits.
TEST_F(StreamTest, NegativeRealTimeKeepsOnlyTheNewestFinishedFrame)
{
    open();
    ASSERT_EQ(cam_->put_RealTime(-1), ZC_S_OK);
    EventLog log;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    uint32_t most = 0;
    ASSERT_TRUE(until([&] {
        most = std::max(most, obj_->framesWaitingForPull());
        return log.frames.load() >= 8;
    }));
    EXPECT_EQ(most, 1u);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    FrameInfo info{};
    ASSERT_EQ(cam_->WaitImage(0, buf.data(), 24, 0, &info), ZC_S_OK);
    EXPECT_GE(info.seq, 6u) << "not one of the first frames";
    cam_->stop();
    // Mode 0 lets them queue up to the back length.
    ASSERT_EQ(cam_->put_RealTime(0), ZC_S_OK);
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    ASSERT_TRUE(until([&] { return obj_->framesWaitingForPull() == 3; }));
    cam_->stop();
}

// A raw request at the preview resolution is served from the video stream
// with the sensor's samples; requests keep their order.
TEST_F(StreamTest, RawStillFromTheVideoStream)
{
    open();
    EventLog log;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    ASSERT_EQ(cam_->snap(0xFFFFFFFFu, 1, 1), ZC_S_OK);
    ASSERT_EQ(cam_->snap(0xFFFFFFFFu, 1, 0), ZC_S_OK);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    FrameInfo info{};
    ASSERT_EQ(cam_->WaitStillImage(kWaitMs, buf.data(), 0, 0, &info), ZC_S_OK);
    EXPECT_EQ(info.flag & 0x8000u, 0x8000u);
    EXPECT_EQ(info.width, w_);
    for (uint32_t i = 0; i < w_ * h_; i += 101)
        ASSERT_EQ(buf[i], sim::simPatternByte(info.seq, i)) << i;
    // The processed one: 24-bit rows, the raw samples no longer.
    FrameInfo next{};
    ASSERT_EQ(cam_->WaitStillImage(kWaitMs, buf.data(), 24, 0, &next), ZC_S_OK);
    EXPECT_EQ(next.flag & 0x8000u, 0x8000u);
    EXPECT_GT(next.seq, info.seq);
    // The chosen still resolution of a model without still resolutions is the preview's.
    if (cam_->query_Model()->still == 0) {
        ASSERT_EQ(cam_->snap(0xEEEEEEEEu, 1, 0), ZC_S_OK);
        ASSERT_EQ(cam_->WaitStillImage(kWaitMs, buf.data(), 24, 0, &next), ZC_S_OK);
        EXPECT_EQ(next.width, w_);
        EXPECT_EQ(next.height, h_);
    }
    cam_->stop();
    EXPECT_TRUE(log.has(5));
}

} // namespace
} // namespace zedra::test

namespace zedra::test {
namespace {

// A transport that fills front buffers itself (as network cameras do) takes
// them with get_front and hands frames back with put_front. In trigger mode
// with no trigger the camera's own grab takes none, so the buffers are ours.
TEST_F(StreamTest, TransportFramesThroughGetFrontAndPutFront)
{
    open();
    obj_->triggerMode = 1;
    EventLog log;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    FrontBuffer* fb = obj_->get_front(nullptr);
    ASSERT_NE(fb, nullptr);
    fb->info.width = w_;
    fb->info.height = h_;
    fb->info.seq = 77;
    fb->info.flag = 1;
    obj_->put_front(fb, true);
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    FrameInfo info{};
    ASSERT_EQ(cam_->WaitImage(kWaitMs, buf.data(), 24, 0, &info), ZC_S_OK);
    EXPECT_EQ(info.seq, 77u);
    EXPECT_EQ(info.width, w_);
    // A bad frame goes back first in line and is taken again next.
    FrontBuffer* bad = obj_->get_front(nullptr);
    ASSERT_NE(bad, nullptr);
    obj_->put_front(bad, false);
    EXPECT_EQ(obj_->get_front(nullptr), bad);
    // Every buffer out: none left, and a buffer not on a list is not found.
    std::vector<FrontBuffer*> held{bad};
    while (FrontBuffer* b = obj_->get_front(nullptr)) held.push_back(b);
    EXPECT_GE(held.size(), 2u);
    EXPECT_EQ(obj_->get_front(held[0]), nullptr);
    for (FrontBuffer* b : held) obj_->put_front(b, false);
    EXPECT_EQ(obj_->get_front(held.back()), held.back()) << "a named buffer comes off the free list";
    obj_->put_front(held.back(), false);
    EXPECT_EQ(obj_->framesWaitingForPipeline(), 0u);
    cam_->stop();
}

} // namespace
} // namespace zedra::test
