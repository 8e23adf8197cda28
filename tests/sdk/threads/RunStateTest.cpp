// Holding the grab and pipeline threads (interrupt_grab / interrupt_pipeline),
// pause, and what start and stop hand to the CPU policy and the settings store.
#include "ThreadsTestSupport.h"
#include "sdk/runtime/CpuPolicy.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/core/Implcfg.h"
#include <zedracam.h>
#include <fstream>
#include <sstream>

namespace zedra::test {
namespace {

// Runs on the pipeline thread (the frame hook) once armed.
struct OnPipe {
    GenericCamera* cam;
    StreamState* s;
    std::atomic<bool> armed{false};
    std::atomic<int> result{0};
    static void hook(const void*, const RECT*, uint32_t, void* ctx)
    {
        auto* self = static_cast<OnPipe*>(ctx);
        if (!self->armed.load() || self->result.load()) return;
        self->cam->interrupt_pipeline(true);
        const bool pipeRan = self->s->pipeState.load() == kRunRun;
        const bool grabHeld = self->cam->interrupt_grab(true);
        self->cam->interrupt_grab(false);
        self->result = (pipeRan ? 1 : 0) | (grabHeld ? 2 : 0) | 4;
    }
};

TEST_F(ThreadsTest, InterruptGrabHoldsTheGrabThreadBetweenFrames)
{
    open();
    EXPECT_FALSE(obj_->interrupt_grab(true)) << "no grab thread before the start";
    TimedEvents ev;
    OnPipe onPipe{obj_, &state()};
    const auto stop = stopOnExit();
    ASSERT_EQ(cam_->put_FrameHook(&OnPipe::hook, &onPipe), ZC_S_OK);
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, &TimedEvents::ext, &ev, nullptr, 0), ZC_S_OK);
    StreamState& s = state();
    ASSERT_TRUE(eventually([&] { return s.grabOk.load() >= 2; }));

    ASSERT_TRUE(obj_->interrupt_grab(true));
    EXPECT_EQ(s.grabState.load(), kRunInterrupted);
    EXPECT_FALSE(obj_->interrupt_grab(true)) << "already held";
    const uint32_t held = s.grabOk.load();
    clock_->advance(2000); // many frame times: none is grabbed while held
    // The camera stands still for a host that never asks: a grab thread that
    // went on reading would never let it.
    ASSERT_TRUE(eventually([&] { return sim_->stream().waitingOnHost(); }));
    EXPECT_EQ(s.grabOk.load(), held);
    EXPECT_TRUE(obj_->interrupt_grab(false));
    EXPECT_EQ(s.grabState.load(), kRunRun);
    EXPECT_TRUE(obj_->interrupt_grab(false)) << "leave is always answered true";
    // Before the hold a loaded machine may have grabbed until every buffer
    // was full, so new frames come only as frames are pulled.
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    ASSERT_TRUE(eventually([&] {
        cam_->WaitImage(0, buf.data(), 24, 0, nullptr);
        return s.grabOk.load() >= held + 2;
    }));

    // On the pipeline thread (where the frame hook runs) the pipeline cannot
    // be held, but the grab thread can.
    onPipe.armed = true;
    ASSERT_TRUE(eventually([&] {
        cam_->WaitImage(0, buf.data(), 24, 0, nullptr); // keeps back buffers free
        return onPipe.result.load() != 0;
    }));
    EXPECT_EQ(onPipe.result.load(), 7);
    onPipe.armed = false;

    // Nobody pulls, so the pipeline thread may be waiting for a free back
    // buffer: the hold ends that wait too.
    obj_->interrupt_pipeline(true);
    EXPECT_EQ(s.pipeState.load(), kRunInterrupted);
    const uint32_t runs = s.pipeRuns.load();
    clock_->advance(2000);
    // Frames pile up: every front buffer holds one the held pipeline leaves.
    ASSERT_TRUE(eventually([&] { return s.front.freeCount() == 0 && s.front.readyCount() == s.front.count(); }));
    EXPECT_EQ(s.pipeRuns.load(), runs);
    obj_->interrupt_pipeline(false);
    EXPECT_EQ(s.pipeState.load(), kRunRun);
    ASSERT_TRUE(eventually([&] {
        cam_->WaitImage(0, buf.data(), 24, 0, nullptr);
        return s.pipeRuns.load() > runs;
    }));
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
    EXPECT_FALSE(obj_->interrupt_grab(true)) << "stopped";
}

TEST_F(ThreadsTest, PauseStopsGrabbingUntilResumed)
{
    open();
    EXPECT_EQ(cam_->pause(1), ZC_E_UNEXPECTED);
    EventLog log;
    const auto stop = stopOnExit();
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    StreamState& s = state();
    ASSERT_TRUE(eventually([&] { return s.grabOk.load() >= 1; }));
    EXPECT_EQ(cam_->pause(0), ZC_S_FALSE);
    EXPECT_EQ(cam_->pause(1), ZC_S_OK);
    EXPECT_EQ(cam_->pause(1), ZC_S_FALSE);
    const uint32_t at = s.grabOk.load();
    clock_->advance(3000);
    ASSERT_TRUE(eventually([&] { return sim_->stream().waitingOnHost(); })) << "the paused host asks for nothing";
    EXPECT_EQ(s.grabOk.load(), at);
    EXPECT_EQ(cam_->pause(0), ZC_S_OK);
    // Every buffer may have filled before the pause: pull to make room.
    std::vector<uint8_t> buf(size_t(w_) * h_ * 3);
    ASSERT_TRUE(eventually([&] {
        cam_->WaitImage(0, buf.data(), 24, 0, nullptr);
        return s.grabOk.load() >= at + 2;
    }));
    // The pause requests reached the camera.
    int pauses = 0;
    for (const auto& r : sim_->requests()) pauses += r.request == usbproto::kReqPause;
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
}

TEST_F(ThreadsTest, StartAndStopReportToTheCpuPolicy)
{
    resetProcessConfig();
    processConfig().cpuPolicy = 1;
    open();
    const int32_t before = cpuPolicyRunningCameras();
    EventLog log;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    EXPECT_EQ(cpuPolicyRunningCameras(), before + 1);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
    EXPECT_EQ(cpuPolicyRunningCameras(), before);
    resetProcessConfig();
}

std::string fileText(const std::filesystem::path& p)
{
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST_F(ThreadsTest, StopSavesTheSettingsAndWritesTheStoreWhenAsked)
{
    open(); // at its smallest (last) resolution
    EventLog log;
    Access::saveOnStop(*obj_) = false;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
    EXPECT_EQ(fileText(dir_ / "c.ini").find("PreviewSize"), std::string::npos) << "nothing written without save-on-stop";

    Access::saveOnStop(*obj_) = true;
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
    const std::string text = fileText(dir_ / "c.ini");
    const std::string want = "PreviewSize=" + std::to_string(cam_->get_ResolutionNumber() - 1);
    EXPECT_NE(text.find(want), std::string::npos) << text;
}

} // namespace
} // namespace zedra::test

namespace zedra::test {
namespace {

struct Counter {
    std::atomic<int> n{0};
    static void fn(void* ctx) { ++static_cast<Counter*>(ctx)->n; }
};

TEST_F(ThreadsTest, AutomaticExposureChangesRaiseEventOneAndAPullStartDropsTheExposureCallback)
{
    // A model whose driver takes exposure times (the generic camera has none).
    sim::SimUsbCamera::Options o;
    o.folderBase = dir_.string();
    sim_ = std::make_shared<sim::SimUsbCamera>(7, o);
    port_ = sim::plugUsb(sim_);
    const auto list = enumerateDevices(EnumForm::V2);
    ASSERT_FALSE(list.empty());
    cam_ = openCamera(list[0].id);
    ASSERT_NE(cam_, nullptr);
    ASSERT_GE(cam_->put_eSize(2), 0); // 640 x 480
    Counter expo;
    ASSERT_EQ(cam_->put_ExpoCallback(&Counter::fn, &expo), ZC_S_OK);
    EventLog log;
    const auto stop = stopOnExit();
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    uint32_t us = 0;
    ASSERT_EQ(cam_->get_ExpoTime(&us), ZC_S_OK);
    // A time set by hand reaches the sensor without an event: the caller knows it.
    ASSERT_GE(cam_->put_ExpoTime(us + 1000), 0);
    EXPECT_FALSE(log.has(1));
    // Set after the start, the callback is called besides the event.
    ASSERT_EQ(cam_->put_ExpoCallback(&Counter::fn, &expo), ZC_S_OK);
    ASSERT_GE(cam_->put_AutoExpoTarget(220), 0);
    ASSERT_GE(cam_->put_AutoExpoEnable(1), 0);
    std::vector<uint8_t> buf(size_t(640) * 480 * 3);
    ASSERT_TRUE(eventually([&] {
        cam_->WaitImage(0, buf.data(), 24, 0, nullptr);
        return log.has(1);
    })) << "the automatic exposure changes the time and says so";
    // The event is queued for the callback thread before the exposure callback runs here.
    EXPECT_TRUE(eventually([&] { return expo.n.load() >= 1; }));
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
}

} // namespace
} // namespace zedra::test
