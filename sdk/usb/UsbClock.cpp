/*
 * Reads time and sleeps through one atomic pointer: an installed Clock's callbacks answer,
 * otherwise the standard steady clock and thread sleep do.
 */
#include "sdk/usb/UsbClock.h"
#include <atomic>
#include <chrono>
#include <thread>

namespace zedra::usbclock {

namespace {
std::atomic<const Clock*> g_clock{nullptr};
}

uint64_t steadyTicks() { return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()); }

uint64_t nowMs() {
    if (const Clock* c = g_clock.load()) return c->now();
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void sleepMs(uint32_t ms) {
    if (const Clock* c = g_clock.load()) return c->sleep(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Only the pointer is stored, so the Clock must stay alive until another or null replaces it.
void setClock(const Clock* clock) { g_clock.store(clock); }

} // namespace zedra::usbclock
