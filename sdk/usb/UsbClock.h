// Time for the USB layer's waits (self-check polling, re-plug pauses).
// Tests replace it with a virtual clock so multi-second waits take no time.
#pragma once
#include <cstdint>

namespace zedra::usbclock {

uint64_t nowMs();           // steady clock, milliseconds
void sleepMs(uint32_t ms);
uint64_t steadyTicks();     // raw steady-clock count (seeds the link key)

struct Clock {
    uint64_t (*now)();
    void (*sleep)(uint32_t);
};
// Installs another clock; null restores the real one.
void setClock(const Clock* clock);

} // namespace zedra::usbclock
