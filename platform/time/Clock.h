// Monotonic clock and sleeps. Tests install a ManualClock so that waits of
// several seconds in the library run at once: under it time moves only when
// the test advances it or a thread sleeps (a sleep jumps time forward).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra::plat {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// Milliseconds of the monotonic clock (since boot for the system clock).
uint64_t nowMs();
void sleepMs(uint32_t ms);
// High-resolution counter for busy waits (ticks and ticks per second).
int64_t perfCounter();
int64_t perfFrequency();
// Asks for the finest timer resolution and returns the one in force, in
// 100-ns units (Linux timers are already fine-grained: this only reports it).
uint32_t requestFinestTimerResolution();

class ManualClock {
public:
    explicit ManualClock(uint64_t startMs = 0); // installs itself
    ~ManualClock();                             // puts the system clock back
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void advance(uint64_t ms);
    uint64_t now() const;
    // Threads blocked in a timed wait right now; waitForBlocked lets a test
    // hold off advancing until the waiter it means to time out is asleep.
    size_t blocked() const;
    void waitForBlocked(size_t n) const;
};

} // namespace zedra::plat
