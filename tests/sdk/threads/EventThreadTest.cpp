// The hardware-event thread against the simulated camera's event pipe.
#include "ThreadsTestSupport.h"
#include "sdk/usb/CUsb.h"
#include <zedracam.h>

namespace zedra::test {
namespace {

CUsb& usb(GenericCamera* cam) { return *cam; }

TEST_F(ThreadsTest, HardwareEventsArriveOnTheirOwnThread)
{
    openHw();
    // The thread's option, then the events the camera should send.
    constexpr uint32_t kHw = 0x04000000;
    ASSERT_EQ(cam_->put_Option(kHw, 1), ZC_S_OK);
    ASSERT_GE(cam_->put_Option(kHw | 0x4000, 1), 0);
    ASSERT_GE(cam_->put_Option(kHw | 0x4001, 1), 0);
    int32_t on = -1;
    EXPECT_GE(cam_->get_Option(kHw | 0x4000, &on), 0);
    EXPECT_EQ(on, 1);
    EXPECT_GE(cam_->get_Option(kHw | 0x4004, &on), 0);
    EXPECT_EQ(on, 0);
    TimedEvents ev;
    const auto stop = stopOnExit(); // before the callback contexts go
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, &TimedEvents::ext, &ev, nullptr, 0), ZC_S_OK);
    StreamState& s = state();
    ASSERT_TRUE(eventually([&] { return ev.count(0x4001) >= 2 && ev.count(4) >= 1; }));
    // Every exposure start comes before its stop, on the event thread.
    const auto starts = ev.of(0x4000), stops = ev.of(0x4001);
    ASSERT_GE(starts.size(), stops.size());
    for (size_t i = 0; i < stops.size(); ++i) EXPECT_LE(starts[i].ms, stops[i].ms);
    EXPECT_NE(starts[0].thread, ev.of(4)[0].thread);
    EXPECT_EQ(starts[0].thread, s.eventId.load());

    // A trigger input is reported only once the host enabled it.
    sim_->triggerIn();
    ASSERT_GE(cam_->put_Option(kHw | 0x4004, 1), 0);
    sim_->triggerIn();
    ASSERT_TRUE(eventually([&] { return ev.count(0x4004) >= 1; }));

    // Packets by type: 3 trigger allowed, 0xEE, and types the camera does not
    // define (ignored); a filler packet says nothing.
    for (uint8_t type : {0xFF, 0x77, 0x03, 0xEE}) sim_->pushPipeData(2, {type, 0, 0, 0, 0});
    ASSERT_TRUE(eventually([&] { return ev.count(0x4003) == 1; }));
    EXPECT_EQ(ev.count(0x4002), 1u);
    EXPECT_EQ(ev.count(0x4004), 1u);
    {
        std::lock_guard lock(ev.m);
        for (auto& e : ev.seen) EXPECT_TRUE(e.code == 4 || (e.code >= 0x4000 && e.code <= 0x4004)) << std::hex << e.code;
    }
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
    EXPECT_EQ(s.eventId.load(), std::thread::id{});
}

TEST_F(ThreadsTest, StopEndsTheEventThreadOnTheKernelDriver)
{
    // The kernel driver's pipe read has no abort: the stop feeds the pipe.
    openHw(true);
    Access::hwEvents(*obj_) = true;
    EventLog log;
    const auto stop = stopOnExit(); // before the callback contexts go
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    ASSERT_TRUE(eventually([&] { return state().eventId.load() != std::thread::id{}; }));
    sim_->clearRequests();
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
    bool fed = false;
    for (const auto& r : sim_->requests()) fed |= r.request == usbproto::kReqFeedPipe && r.value == 2;
    EXPECT_TRUE(fed);
}

TEST_F(ThreadsTest, NoEventThreadWithoutTheOptionOrTheModelFlag)
{
    openHw();
    ASSERT_GE(usb(obj_).put_HwEventEnable(0x4000, 1), 0);
    TimedEvents ev;
    const auto stop = stopOnExit(); // before the callback contexts go
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, &TimedEvents::ext, &ev, nullptr, 0), ZC_S_OK);
    ASSERT_TRUE(eventually([&] { return ev.count(4) >= 2; }));
    EXPECT_EQ(state().eventId.load(), std::thread::id{});
    EXPECT_FALSE(state().event.joinable());
    sim_->clearRequests();
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
    EXPECT_EQ(ev.count(0x4000), 0u);
    for (const auto& r : sim_->requests()) EXPECT_NE(r.request, usbproto::kReqFeedPipe);
}

TEST_F(ThreadsTest, NoEventThreadOnARowWithoutTheFlag)
{
    open();
    Access::hwEvents(*obj_) = true;
    EventLog log;
    const auto stop = stopOnExit(); // before the callback contexts go
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    EXPECT_FALSE(state().event.joinable());
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
}

} // namespace
} // namespace zedra::test
