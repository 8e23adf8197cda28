/*
 * Checks events, waits over several events, and the clock that waits and sleeps count by. In the
 * ManualClock tests a std::async thread waits or sleeps while the test's own thread moves time, so
 * time-outs of seconds pass without real waiting. Where a deadline matters, the test first lets
 * the other thread block: a wait begun after the advance would count from the later time. Only the
 * short waits near the end run against the system clock.
 */
#include "platform/sync/Event.h"
#include "platform/time/Clock.h"
#include "platform/time/ClockHold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace zedra::plat;

TEST(Event, ResetModes) {
    // The first argument selects manual reset, the second the initial state, so autoReset starts
    // out set.
    Event manual(true, false), autoReset(false, true);
    EXPECT_TRUE(autoReset.wait(0));
    EXPECT_FALSE(autoReset.wait(0)) << "an automatic-reset event is consumed by the wait it ends";
    manual.set();
    EXPECT_TRUE(manual.wait(0));
    EXPECT_TRUE(manual.wait(0)) << "a manual-reset event stays set";
    manual.reset();
    EXPECT_FALSE(manual.isSet());
    EXPECT_FALSE(manual.wait(0));
}

TEST(Event, WaitAnyTakesTheLowestSignalledIndex) {
    Event a, b(true), c;
    EXPECT_EQ(waitAny({&a, &b, &c}, 0), kWaitTimeout);
    c.set();
    b.set();
    // c was set first, yet b answers: the place in the list decides. The wait leaves c signalled,
    // which the later result 2 shows.
    EXPECT_EQ(waitAny({&a, &b, &c}, 0), 1);
    EXPECT_EQ(waitAny({&a, &b, &c}, 0), 1) << "manual b still set";
    b.reset();
    EXPECT_EQ(waitAny({&a, &b, &c}, 0), 2);
    EXPECT_EQ(waitAny({&a, &b, &c}, 0), kWaitTimeout) << "automatic c was consumed";
}

TEST(Event, SetFromAnotherThreadEndsAnEndlessWait) {
    Event e;
    auto waiter = std::async(std::launch::async, [&] { return waitAny({&e}, kInfinite); });
    // This may run before the waiter starts waiting; the event stays set until a wait consumes it,
    // so both orders give index 0.
    e.set();
    EXPECT_EQ(waiter.get(), 0);
}

TEST(ManualClock, LongTimeOutRunsOutOnlyWhenTimeIsAdvancedPastIt) {
    ManualClock clock(1000);
    Event e;
    auto waiter = std::async(std::launch::async, [&] { return e.wait(5000); });
    // The deadline must count from 1000, giving 6000; the two advances then reach 5999 and exactly
    // 6000.
    clock.waitForBlocked(1);
    clock.advance(4999);
    clock.waitForBlocked(1);
    EXPECT_EQ(waiter.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "still within its time-out";
    clock.advance(1);
    EXPECT_FALSE(waiter.get());
    EXPECT_EQ(nowMs(), 6000u);
}

TEST(ManualClock, SleepsJumpTimeAndWakeWaitersWhoseTimeIsUp) {
    ManualClock clock;
    Event never;
    auto waiter = std::async(std::launch::async, [&] { return waitAny({&never}, 3000); });
    clock.waitForBlocked(1);
    // Time goes from 0 to 10000, past the waiter's deadline of 3000.
    sleepMs(10000); // returns at once under the manual clock
    EXPECT_EQ(waiter.get(), kWaitTimeout);
    EXPECT_EQ(nowMs(), 10000u);
}

TEST(ManualClock, SignalBeforeTheDeadlineWins) {
    ManualClock clock;
    Event a, b;
    auto waiter = std::async(std::launch::async, [&] { return waitAny({&a, &b}, 2000); });
    clock.waitForBlocked(1);
    clock.advance(1999);
    b.set();
    EXPECT_EQ(waiter.get(), 1);
}

TEST(Event, ShortTimeOutOnTheSystemClockEnds) {
    // Many short waits: one whose deadline passes between its test and its
    // wait must still come back.
    Event never;
    for (int i = 0; i < 200; ++i) ASSERT_FALSE(never.wait(1));
}

TEST(ManualClock, HeldInstantStopsTimeUntilTheHolderMovesOn) {
    ManualClock clock(1000);
    ClockHold hold;
    hold.at(1005);
    // The sleep should end at 1000 + 100 = 1100, but the hold stops time at 1005 and later at
    // 1050.
    auto sleeper = std::async(std::launch::async, [] {
        sleepMs(100);
        return nowMs();
    });
    // Waits for instants: a time-out counted from now could end past the hold.
    const std::atomic<bool> never{false};
    waitForInstant(1005, never); // the sleeper takes time to the held instant
    EXPECT_EQ(sleeper.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "and waits there";
    EXPECT_EQ(nowMs(), 1005u);
    hold.at(1050);
    waitForInstant(1050, never);
    EXPECT_EQ(nowMs(), 1050u);
    hold.drop();
    EXPECT_EQ(sleeper.get(), 1100u);
    clock.advance(10);
    EXPECT_EQ(nowMs(), 1110u) << "without a hold, time moves as before";
}
