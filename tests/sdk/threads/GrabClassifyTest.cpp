// The grab's classification: the no-frame timeout (event 0x82), sequence gaps,
// raw sample bounds, and the thread-priority option.
#include "ThreadsTestSupport.h"
#include "platform/debugout/DebugOutput.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/thread/ThreadPriority.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/core/PlBase.h"
#include <zedracam.h>
#include <climits>
#include <cstring>

namespace zedra::test {
namespace {

// Moves the manual clock on until cond holds (bounded in real time).
template <class F> bool advanceUntil(plat::ManualClock& clock, F cond)
{
    // The condition is tested before the clock moves, so one that already holds costs no simulated
    // time. Each failed poll adds 50 ms, which takes a 20000 ms timeout about 400 polls if nothing
    // else moves the clock.
    return eventually([&] {
        if (cond()) return true;
        clock.advance(50);
        return false;
    });
}

TEST_F(ThreadsTest, NoFrameTimeoutRepeatsUntilAFrameComes)
{
    open();
    // Set before the start, so that no frame can arrive and restart the wait before the first
    // timeout.
    sim_->stream().faults().stall = true;
    Access::noFrameTimeout(*obj_) = 20000;
    TimedEvents ev;
    std::atomic<int> onGrab{0};
    // The handler runs on the thread that raises the event. onGrab stays 0 until the first
    // timeout, then becomes 1 if the hold was refused or 2 if it was granted; the !onGrab test
    // keeps later repeats from trying again.
    ev.onEvent([&](uint32_t code) {
        // Raised on the grab thread, which cannot hold itself.
        if (code == 0x82 && !onGrab) onGrab = obj_->interrupt_grab(true) ? 2 : 1;
    });
    const uint64_t t0 = plat::nowMs();
    // Locals are destroyed in reverse order, so this guard must be declared after ev and onGrab:
    // it then stops the camera first, even when an ASSERT returns early.
    const auto stop = stopOnExit(); // before the callback contexts go
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, &TimedEvents::ext, &ev, nullptr, 0), ZC_S_OK);
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return ev.count(0x82) >= 2; }));
    const auto timeouts = ev.of(0x82);
    EXPECT_GT(timeouts[0].ms - t0, 20000u);
    EXPECT_GE(timeouts[1].ms, timeouts[0].ms);
    EXPECT_EQ(onGrab.load(), 1);
    ev.onEvent(nullptr);

    // A frame ends the repeats.
    sim_->stream().faults().stall = false;
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return ev.count(4) >= 1; }));
    // Timeouts may still be raised until the first event 4 is seen, so the count is taken only
    // now. Two more of those events must then leave it unchanged.
    const size_t after = ev.count(0x82);
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return ev.count(4) >= 3; }));
    EXPECT_EQ(ev.count(0x82), after);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
}

TEST_F(ThreadsTest, AutomaticNoFrameTimeoutFollowsTheLongestExposure)
{
    open();
    PlBase& pl = *obj_;
    pl.devMaxTime = 1000000;
    // The value 1 asks for the automatic timeout, here 4000 ms with devMaxTime at 1000000. Other
    // values are used as they stand: 750 gives 750, and 0 gives 0.
    Access::noFrameTimeout(*obj_) = 1;
    EXPECT_EQ(Access::noFrameTimeoutMs(*obj_), 4000u);
    Access::noFrameTimeout(*obj_) = 750;
    EXPECT_EQ(Access::noFrameTimeoutMs(*obj_), 750u);
    Access::noFrameTimeout(*obj_) = 0;
    EXPECT_EQ(Access::noFrameTimeoutMs(*obj_), 0u);
}

TEST_F(ThreadsTest, SequenceGapsAreRecorded)
{
    open();
    StreamState& s = state();
    struct Case {
        std::vector<uint32_t> seqs;
        uint32_t gap;
    } cases[] = {
        {{0, 1, 2, 3}, 0},
        {{0, 1, 4}, 2},
        {{3}, 3},             // frames before the first were lost too
        {{5, 9, 10}, 3},      // the last gap is kept
        {{0, 3, 2}, 2},       // going back is no gap
    };
    for (const auto& c : cases) {
        // Starting from 0xFFFFFFFF makes 0 the next expected number, since adding one wraps round.
        // So {3} has a gap of 3, and in {5, 9, 10} the 5 first records 5, the 9 replaces it with 9
        // - 5 - 1 = 3, and the 10 leaves that alone.
        s.lastSeq = 0xFFFFFFFFu;
        s.seqGap = 0;
        for (uint32_t seq : c.seqs) {
            FrontBuffer fb;
            // This flag makes the sequence number count; the frame after the loop leaves it unset.
            fb.info.flag = 1;
            fb.info.seq = seq;
            Access::checkGoodFrame(*obj_, fb);
        }
        EXPECT_EQ(s.seqGap, c.gap) << c.seqs.size();
        // The last number follows the newest frame even when it goes back: {0, 3, 2} ends at 2,
        // which the check after the loop relies on.
        EXPECT_EQ(s.lastSeq, c.seqs.back());
    }
    // Without a valid sequence number nothing changes.
    FrontBuffer fb;
    fb.info.seq = 100;
    Access::checkGoodFrame(*obj_, fb);
    EXPECT_EQ(s.lastSeq, 2u);
}

TEST_F(ThreadsTest, AssertRawReportsTheFirstSampleOfARowBeyondTheDepth)
{
    open();
    std::mutex m;
    std::vector<std::string> lines;
    // The sink holds references to m and lines, so it has to be removed before they go out of
    // scope.
    plat::setDebugOutputSink([&](std::string_view t) {
        std::lock_guard lock(m);
        if (t.find("AssertRaw") != std::string_view::npos) lines.emplace_back(t);
    });
    const uint32_t oldFlags = g_traceFlags.load();
    g_traceFlags = 0x8300;
    resetProcessConfig();
    processConfig().assertRaw = true;
    FrontBuffer fb;
    fb.block = allocFrameBlock(4 * 3 * 2);
    fb.size = 4 * 3 * 2;
    fb.info.width = 4;
    fb.info.height = 3;
    auto* p = reinterpret_cast<uint16_t*>(fb.block.get());
    // With a 10-bit limit of 1023, row 0 has both 1024 and 2000 beyond it but gives one line, and
    // 4096 in row 2 gives the second. Formats 13 and 2 give a line for 4096 alone, and the other
    // formats give none.
    const uint16_t rows[3][4] = {{0, 1023, 1024, 2000}, {5, 6, 7, 8}, {4096, 0, 0, 0}};
    std::memcpy(p, rows, sizeof rows);
    struct Case {
        uint8_t format;
        size_t lines;
    } cases[] = {{1, 2}, {13, 1}, {2, 1}, {3, 0}, {0, 0}, {4, 0}};
    for (const auto& c : cases) {
        {
            // The lock is dropped before checkGoodFrame, because the sink takes the same mutex and
            // std::mutex cannot be locked twice by one thread.
            std::lock_guard lock(m);
            lines.clear();
        }
        fb.pixelFormat = c.format;
        Access::checkGoodFrame(*obj_, fb);
        std::lock_guard lock(m);
        EXPECT_EQ(lines.size(), c.lines) << int(c.format);
    }
    {
        std::lock_guard lock(m);
        lines.clear();
    }
    // The same pixels in format 1 gave two lines above, so silence now shows that the option
    // itself switches the check.
    processConfig().assertRaw = false;
    fb.pixelFormat = 1;
    Access::checkGoodFrame(*obj_, fb);
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(lines.empty());
    }
    g_traceFlags = oldFlags;
    plat::setDebugOutputSink(nullptr);
    resetProcessConfig();
}

TEST_F(ThreadsTest, ThreadPriorityReachesTheRunningThreads)
{
    open();
    Access::threadPriority(*obj_) = 1;
    EventLog log;
    const auto stop = stopOnExit(); // before the callback contexts go
    ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &EventLog::fn, nullptr, &log, nullptr, 0), ZC_S_OK);
    StreamState& s = state();
    ASSERT_TRUE(eventually([&] { return s.grabTid.load() && s.pipelineTid.load() && s.grabOk.load() >= 1; }));
    // The ids are copied because stop sets both fields back to 0.
    const int32_t grab = s.grabTid.load(), pipe = s.pipelineTid.load();
    // Raising a priority needs the privilege; without it the level is refused
    // and the threads run on at the normal one.
    bool mayRaise = false;
    // The probe tries level 1 on a thread of its own, so the test's thread keeps its priority
    // whatever the answer is.
    std::thread probe([&] { mayRaise = plat::setThreadPriority(int32_t(plat::currentThreadId()), 1) == 0; });
    probe.join();
    EXPECT_EQ(plat::threadNice(grab), mayRaise ? -5 : 0);
    EXPECT_EQ(plat::threadNice(pipe), mayRaise ? -5 : 0);
    Access::threadPriority(*obj_) = 0;
    obj_->ApplyThreadPriority();
    EXPECT_EQ(plat::threadNice(grab), 0);
    EXPECT_EQ(plat::threadNice(pipe), 0);
    Access::threadPriority(*obj_) = 7; // not a level: left alone
    obj_->ApplyThreadPriority();
    EXPECT_EQ(plat::threadNice(grab), 0);
    EXPECT_EQ(cam_->stop(), ZC_S_OK);
    EXPECT_EQ(s.grabTid.load(), 0);
    EXPECT_EQ(s.pipelineTid.load(), 0);
}

TEST(ThreadPriority, LevelsMapToNiceValues)
{
    // 99 is none of the wanted values, so an output left unwritten would fail the comparison.
    int32_t nice = 99;
    const int32_t want[4] = {0, -5, -10, -20};
    for (int32_t level = 0; level < 4; ++level) {
        ASSERT_TRUE(plat::niceForLevel(level, &nice));
        EXPECT_EQ(nice, want[level]);
    }
    EXPECT_FALSE(plat::niceForLevel(-1, &nice));
    EXPECT_FALSE(plat::niceForLevel(4, &nice));
    EXPECT_EQ(plat::setThreadPriority(int32_t(plat::currentThreadId()), 9), 0) << "a non-level changes nothing";
    // Lowering one's own priority is always allowed.
    std::thread t([] {
        const int32_t self = int32_t(plat::currentThreadId());
        EXPECT_EQ(plat::setThreadPriority(self, 0), 0);
        EXPECT_EQ(plat::threadNice(self), 0);
    });
    t.join();
    // Nice values can be negative, -1 included, so a missing thread is reported with a number far
    // outside their range.
    EXPECT_EQ(plat::threadNice(INT32_MAX), INT32_MIN) << "no such thread";
}

} // namespace
} // namespace zedra::test
