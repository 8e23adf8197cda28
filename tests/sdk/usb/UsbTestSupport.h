// Shared fixture: a virtual clock for the USB layer's waits and clean
// simulated-bus state around each test.
#pragma once
#include "sdk/usb/UsbClock.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"
#include <gtest/gtest.h>

namespace zedra::test {

struct VirtualClock {
    static inline uint64_t now = 1000;
    static uint64_t get() { return now; }
    static void sleep(uint32_t ms) { now += ms; }
    static inline const usbclock::Clock clock{&VirtualClock::get, &VirtualClock::sleep};
};

class SimBusTest : public ::testing::Test {
protected:
    void SetUp() override { usbclock::setClock(&VirtualClock::clock); }
    void TearDown() override {
        sim::unplugAll();
        usbclock::setClock(nullptr);
    }
};

inline std::u16string winUsbId(uint16_t pid, int port) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "\\\\?\\usb#vid_0547&pid_%04x#7&2a61c0f&0&%d", pid, port);
    std::u16string r;
    for (char c : std::string(buf)) r.push_back(char16_t(c));
    return r;
}

} // namespace zedra::test
