// Shared fixture: a manual clock for the USB layer's waits and a clean
// simulated bus around each test.
#pragma once
#include "platform/time/Clock.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace zedra::test {

class SimBusTest : public ::testing::Test {
protected:
    void SetUp() override { clock_ = std::make_unique<plat::ManualClock>(1000); }
    void TearDown() override {
        sim::unplugAll();
        clock_.reset();
    }
    std::unique_ptr<plat::ManualClock> clock_;
};

inline std::u16string winUsbId(uint16_t pid, int port) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "\\\\?\\usb#vid_0547&pid_%04x#7&2a61c0f&0&%d", pid, port);
    std::u16string r;
    for (char c : std::string(buf)) r.push_back(char16_t(c));
    return r;
}

} // namespace zedra::test
