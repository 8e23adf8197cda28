/*
 * Events are plain flags guarded by the one mutex and condition that the waits on time also use,
 * so a thread can wait for several events and a deadline at once. Setting an event wakes every
 * waiter, and each rescans its own list under the lock.
 */
#include "platform/sync/Event.h"
#include "platform/time/Clock.h"
#include "platform/time/WaitCore.h"

namespace zedra::plat {

Event::Event(bool manualReset, bool initialState) : manual_(manualReset), signalled_(initialState) {}

Event::~Event() = default;

void Event::set() {
    std::lock_guard lock(detail::waitMutex());
    signalled_ = true;
    detail::waitCondition().notify_all();
}

void Event::reset() {
    std::lock_guard lock(detail::waitMutex());
    signalled_ = false;
}

bool Event::isSet() const {
    std::lock_guard lock(detail::waitMutex());
    return signalled_;
}

bool Event::wait(uint32_t timeoutMs) {
    Event* self = this;
    return waitAny(&self, 1, timeoutMs) == 0;
}

int waitAny(Event* const* events, size_t count, uint32_t timeoutMs) {
    std::unique_lock lock(detail::waitMutex());
    const uint64_t deadline = timeoutMs == kInfinite ? detail::kNoDeadline : nowMs() + timeoutMs;
    bool expired = false;
    for (;;) {
        for (size_t i = 0; i < count; ++i) {
            Event* e = events[i];
            if (e && e->signalled_) {
                // Consumed under the lock, so one set() of an automatic-reset event releases at
                // most one waiter.
                if (!e->manual_) e->signalled_ = false;
                return static_cast<int>(i);
            }
        }
        // Tested only after a fresh scan, so an event set just as the time runs out still counts.
        if (expired || (count == 0 && timeoutMs == kInfinite)) return kWaitTimeout;
        expired = !detail::waitUntilLocked(lock, deadline);
    }
}

} // namespace zedra::plat
