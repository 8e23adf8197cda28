#include "platform/time/Clock.h"
#include "platform/time/ClockHold.h"
#include "platform/time/WaitCore.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include <time.h>

namespace zedra::plat {

namespace detail {

// Everything the clock and the waits share. One per process side: a module
// that serves a host (the simulator module) adopts the host's, so events it
// sets wake the host's waiters. Never destroyed, and on the heap: a module's
// threads may still read it after the host's code and statics are gone, and a
// process that exits with the library loaded runs the static destructors
// while the library's threads still wait on it (their managers end later, in
// the unload hook); destroying a condition with waiters blocks the exit.
struct ClockCore {
    std::mutex wait;
    std::condition_variable cond;
    std::condition_variable blockedChanged;
    std::atomic<bool> manual{false};
    std::atomic<uint64_t> manualNow{0};
    size_t blocked = 0;                 // guarded by wait
    std::vector<const uint64_t*> holds; // instants of the live holds, guarded by wait
};

namespace {
std::atomic<ClockCore*> g_adopted{nullptr};
}

ClockCore& clockCore() {
    if (ClockCore* c = g_adopted.load()) return *c;
    static ClockCore* const own = new ClockCore;
    return *own;
}

void adoptClockCore(ClockCore* core) { g_adopted.store(core); }

} // namespace detail

namespace {

using detail::clockCore;

uint64_t earliestHold() {
    uint64_t h = detail::kNoDeadline;
    for (const uint64_t* p : clockCore().holds) h = std::min(h, *p);
    return h;
}

// Call with waitMutex() held. Moves manual time on by ms, stopping at a held
// instant until its holder moves it on or drops it.
void moveManual(std::unique_lock<std::mutex>& lock, uint64_t ms) {
    const uint64_t target = clockCore().manualNow + ms;
    for (;;) {
        const uint64_t held = earliestHold();
        if (held >= target || !clockCore().manual.load()) break;
        if (held > clockCore().manualNow) {
            clockCore().manualNow = held;
            detail::waitCondition().notify_all();
        }
        detail::waitCondition().wait(lock);
    }
    if (target > clockCore().manualNow) clockCore().manualNow = target;
    detail::waitCondition().notify_all();
}

uint64_t systemMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

namespace detail {

std::mutex& waitMutex() { return clockCore().wait; }

std::condition_variable& waitCondition() { return clockCore().cond; }

bool waitUntilLocked(std::unique_lock<std::mutex>& lock, uint64_t deadlineMs) {
    const bool manual = clockCore().manual.load();
    // Signed: the clock may pass the deadline between the test and the wait.
    const int64_t left = deadlineMs == kNoDeadline ? 0 : int64_t(deadlineMs) - int64_t(nowMs());
    if (deadlineMs != kNoDeadline && left <= 0) return false;
    ++clockCore().blocked;
    clockCore().blockedChanged.notify_all();
    if (deadlineMs == kNoDeadline || manual) {
        waitCondition().wait(lock);
    } else {
        using namespace std::chrono;
        waitCondition().wait_until(lock, steady_clock::now() + milliseconds(left));
    }
    --clockCore().blocked;
    return deadlineMs == kNoDeadline || nowMs() < deadlineMs;
}

} // namespace detail

uint64_t nowMs() { return clockCore().manual.load() ? clockCore().manualNow.load() : systemMs(); }

void sleepMs(uint32_t ms) {
    if (clockCore().manual.load()) {
        std::unique_lock lock(detail::waitMutex());
        moveManual(lock, ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t perfCounter() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t perfFrequency() { return 1000000000; }

uint32_t requestFinestTimerResolution() {
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0) return 0;
    const uint64_t ns = static_cast<uint64_t>(res.tv_sec) * 1000000000u + static_cast<uint64_t>(res.tv_nsec);
    return static_cast<uint32_t>((ns + 99) / 100);
}

ManualClock::ManualClock(uint64_t startMs) {
    std::lock_guard lock(detail::waitMutex());
    clockCore().manualNow = startMs;
    clockCore().manual = true;
    detail::waitCondition().notify_all();
}

ManualClock::~ManualClock() {
    std::lock_guard lock(detail::waitMutex());
    clockCore().manual = false;
    detail::waitCondition().notify_all();
}

void ManualClock::advance(uint64_t ms) {
    std::unique_lock lock(detail::waitMutex());
    moveManual(lock, ms);
}

uint64_t ManualClock::now() const { return clockCore().manualNow.load(); }

size_t ManualClock::blocked() const {
    std::lock_guard lock(detail::waitMutex());
    return clockCore().blocked;
}

void ManualClock::waitForBlocked(size_t n) const {
    std::unique_lock lock(detail::waitMutex());
    clockCore().blockedChanged.wait(lock, [&] { return clockCore().blocked >= n; });
}

ClockHold::ClockHold() : at_(detail::kNoDeadline) {
    std::lock_guard lock(detail::waitMutex());
    clockCore().holds.push_back(&at_);
}

ClockHold::~ClockHold() {
    std::lock_guard lock(detail::waitMutex());
    std::erase(clockCore().holds, &at_);
    detail::waitCondition().notify_all();
}

void ClockHold::at(uint64_t ms) {
    std::lock_guard lock(detail::waitMutex());
    if (at_ == ms) return;
    at_ = ms;
    detail::waitCondition().notify_all();
}

void ClockHold::drop() { at(detail::kNoDeadline); }

void waitForInstant(uint64_t ms, const std::atomic<bool>& stop) {
    std::unique_lock lock(detail::waitMutex());
    while (!stop.load() && detail::waitUntilLocked(lock, ms)) {
    }
}

void wakeClockWaiters() {
    std::lock_guard lock(detail::waitMutex());
    detail::waitCondition().notify_all();
}

} // namespace zedra::plat
