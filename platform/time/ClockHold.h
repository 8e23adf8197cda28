// Holding manual time at an instant, and waiting for an instant of the clock:
// for simulated devices that report at instants of the clock, so that under a
// test's ManualClock no deadline runs out while a report is on its way.
#pragma once
#include <atomic>
#include <cstdint>

namespace zedra::plat {

// Keeps manual time from passing an instant until the holder moves or drops
// the hold: sleeps and ManualClock::advance() stop at the earliest held
// instant and wait there. No effect under the system clock.
class ClockHold {
public:
    ClockHold();
    ~ClockHold(); // drops the hold
    ClockHold(const ClockHold&) = delete;
    ClockHold& operator=(const ClockHold&) = delete;

    void at(uint64_t ms); // time may reach ms but not pass it
    void drop();

private:
    uint64_t at_; // guarded by the platform's wait lock
};

// Waits until the clock reaches the instant ms (a time-out counted from a
// moment ago could end past a held instant) or stop is set; wakeClockWaiters
// makes a waiter look at stop again.
void waitForInstant(uint64_t ms, const std::atomic<bool>& stop);
void wakeClockWaiters();

} // namespace zedra::plat
