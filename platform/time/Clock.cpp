#include "platform/time/Clock.h"
#include "platform/time/ClockHold.h"
#include "platform/time/WaitCore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include <time.h>

namespace zedra::plat {
namespace {

std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manualNow{0};
size_t g_blocked = 0; // guarded by waitMutex()

// The wait state is never destroyed: a process that exits with the library
// loaded runs the static destructors while the library's threads still wait
// on it (their managers end later, in the unload hook), and destroying a
// condition with waiters blocks the exit for good.
std::condition_variable& blockedChanged() {
    static auto* const cv = new std::condition_variable;
    return *cv;
}

// The instants of the live holds; guarded by waitMutex().
std::vector<const uint64_t*>& holds() {
    static auto* const h = new std::vector<const uint64_t*>;
    return *h;
}

uint64_t earliestHold() {
    uint64_t h = detail::kNoDeadline;
    for (const uint64_t* p : holds()) h = std::min(h, *p);
    return h;
}

// Call with waitMutex() held. Moves manual time on by ms, stopping at a held
// instant until its holder moves it on or drops it.
void moveManual(std::unique_lock<std::mutex>& lock, uint64_t ms) {
    const uint64_t target = g_manualNow + ms;
    for (;;) {
        const uint64_t held = earliestHold();
        if (held >= target || !g_manual.load()) break;
        if (held > g_manualNow) {
            g_manualNow = held;
            detail::waitCondition().notify_all();
        }
        detail::waitCondition().wait(lock);
    }
    if (target > g_manualNow) g_manualNow = target;
    detail::waitCondition().notify_all();
}

uint64_t systemMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

namespace detail {

std::mutex& waitMutex() {
    static auto* const m = new std::mutex;
    return *m;
}

std::condition_variable& waitCondition() {
    static auto* const cv = new std::condition_variable;
    return *cv;
}

bool waitUntilLocked(std::unique_lock<std::mutex>& lock, uint64_t deadlineMs) {
    const bool manual = g_manual.load();
    // Signed: the clock may pass the deadline between the test and the wait.
    const int64_t left = deadlineMs == kNoDeadline ? 0 : int64_t(deadlineMs) - int64_t(nowMs());
    if (deadlineMs != kNoDeadline && left <= 0) return false;
    ++g_blocked;
    blockedChanged().notify_all();
    if (deadlineMs == kNoDeadline || manual) {
        waitCondition().wait(lock);
    } else {
        using namespace std::chrono;
        waitCondition().wait_until(lock, steady_clock::now() + milliseconds(left));
    }
    --g_blocked;
    return deadlineMs == kNoDeadline || nowMs() < deadlineMs;
}

} // namespace detail

uint64_t nowMs() { return g_manual.load() ? g_manualNow.load() : systemMs(); }

void sleepMs(uint32_t ms) {
    if (g_manual.load()) {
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
    g_manualNow = startMs;
    g_manual = true;
    detail::waitCondition().notify_all();
}

ManualClock::~ManualClock() {
    std::lock_guard lock(detail::waitMutex());
    g_manual = false;
    detail::waitCondition().notify_all();
}

void ManualClock::advance(uint64_t ms) {
    std::unique_lock lock(detail::waitMutex());
    moveManual(lock, ms);
}

uint64_t ManualClock::now() const { return g_manualNow.load(); }

size_t ManualClock::blocked() const {
    std::lock_guard lock(detail::waitMutex());
    return g_blocked;
}

void ManualClock::waitForBlocked(size_t n) const {
    std::unique_lock lock(detail::waitMutex());
    blockedChanged().wait(lock, [&] { return g_blocked >= n; });
}

ClockHold::ClockHold() : at_(detail::kNoDeadline) {
    std::lock_guard lock(detail::waitMutex());
    holds().push_back(&at_);
}

ClockHold::~ClockHold() {
    std::lock_guard lock(detail::waitMutex());
    std::erase(holds(), &at_);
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
