// Shared fixture: a model driver opened on a simulated camera of its row, with
// a small stand-in for the camera's processing settings, on a manual clock.
#pragma once
#include "platform/time/Clock.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/models/CModelBase.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zedra::test {

using RegWrites = std::vector<std::pair<uint16_t, uint16_t>>;

// The settings side as the device core keeps it: speed, skip mode, running
// flag, the exposure held by the engines.
template <class D> class FakeHostT : public ModelHost {
public:
    // Set by open() once the driver exists. setSpeed and setPrecise use it without a null check.
    D* dev = nullptr;
    uint8_t resolution = 0;
    uint16_t speed = 0;
    bool skip = false;
    bool running = false;
    uint32_t expo = 10000;
    bool has8 = true, has16 = false;
    uint32_t expo16 = 0;
    uint32_t maxExpo = 2000000;

    uint8_t currentResolution() const override { return resolution; }
    void setCurrentResolution(uint8_t r) override { resolution = r; }
    uint16_t speedLevel() const override { return speed; }
    bool skipMode() const override { return skip; }
    int32_t initPipeLineStep1(uint8_t r) override {
        resolution = r;
        running = true;
        return 0;
    }
    // An unforced repeat of the current level returns 1 and touches nothing. Otherwise the level
    // is stored first, because the driver asks for it through speedLevel(), and the exposure
    // follows the speed because its line count depends on the line length.
    int32_t setSpeed(uint16_t level, bool force) override {
        if (!force && level == speed) return 1;
        speed = level;
        if (dev->speedThroughWindow()) { // as the joined camera does for these models
            dev->markWindowPending();
            return 0;
        }
        if (running) {
            if (int32_t hr = dev->put_Speed(level); hr < 0) return hr;
        }
        callExpoProcTime();
        return 0;
    }
    // A stopped camera answers 1, which is not negative, so callers that test for failure carry
    // on.
    int32_t callExpoProcTime() override { return running ? dev->put_ExpoTime(expo) : 1; }
    uint16_t gain = 100;
    uint32_t gainCalls = 0;
    int32_t callExpoProcGain() override {
        ++gainCalls;
        return running ? dev->put_ExpoAGain(gain) : 1;
    }
    // A failed time write skips the gain. The 1 of a stopped camera does not, so gainCalls still
    // rises.
    int32_t callExpoProcBoth() override {
        const int32_t hr = callExpoProcTime();
        return hr < 0 ? hr : callExpoProcGain();
    }
    bool high = false;
    bool highBitDepth() const override { return high; }
    uint32_t precise = 0;
    uint32_t preciseFrameRate() const override { return precise; }
    int32_t setPrecise(uint32_t tenths) override {
        // std::clamp needs a lower bound that does not exceed the upper one. The inner max ensures
        // it: a minimum of 10 with a maximum of 0 gives the range 10 to 10.
        precise = std::clamp(tenths, dev->get_MinFrameRate(), std::max(dev->get_MinFrameRate(), dev->get_MaxFrameRate()));
        return callExpoProcTime();
    }
    uint32_t bandwidth = 100;
    uint32_t bandwidthPercent() const override { return bandwidth; }
    bool engineExpoTime(bool sixteen, uint32_t* us) const override {
        // The output is left untouched when the asked bit depth holds no exposure.
        if (sixteen ? !has16 : !has8) return false;
        *us = sixteen ? expo16 : expo;
        return true;
    }
    uint32_t maxExpoTimeUs() const override { return maxExpo; }
    uint32_t frameBytes(int32_t w, int32_t h) const override { return uint32_t(w) * uint32_t(h); }
};

// Rows count from 1 and the table from 0, so row 21 is entry 20. The row is not range-checked.
inline const ModelInfoV2* modelOfRow(int row) { return &modelTable()[row - 1].info; }
inline const ResolutionEntry& resolutionOf(int row, int r) { return modelTable()[row - 1].restable[r]; }

inline std::u16string winUsbPath(uint16_t pid, int port) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "\\\\?\\usb#vid_0547&pid_%04x#7&2a61c0f&0&%d", pid, port);
    std::string s = buf;
    return std::u16string(s.begin(), s.end());
}

using FakeHost = FakeHostT<CModelBase>;

template <class D> class ModelTestT : public ::testing::Test {
protected:
    void SetUp() override { clock_ = std::make_unique<plat::ManualClock>(1000); }
    void TearDown() override {
        // The driver goes while its camera is still plugged in, and the clock goes last.
        dev_.reset();
        sim::unplugAll();
        clock_.reset();
    }

    // Plugs row `row` (optionally under another product id), builds driver M on
    // it and opens the device.
    template <class M> M& open(int row, uint16_t pid = 0, uint16_t revision = 0x0100, uint8_t variant = 0) {
        sim::SimUsbCamera::Options o;
        o.productId = pid;
        o.revision = revision;
        o.sensorVariant = variant;
        sim_ = std::make_shared<sim::SimUsbCamera>(row, o);
        const int port = sim::plugUsb(sim_);
        // The id comes from the simulated camera because pid is 0 when the caller keeps the row's
        // own.
        path_ = winUsbPath(sim_->productId(), port);
        UsbCfg cfg;
        auto d = std::make_unique<M>(&host_.resolution, modelOfRow(row), &cfg, path_.c_str());
        M& ref = *d;
        // Moving the pointer leaves the object in place, so ref stays valid. A second open() in
        // one test destroys the earlier driver here, and references to it end.
        dev_ = std::move(d);
        host_.dev = dev_.get();
        dev_->setHost(&host_);
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
        // has a result.
        EXPECT_GE(dev_->openDevice(), 0);
        return ref;
    }
    sim::SimSensor& sensor() { return *sim_->sensor(); }
    // What the grab step does before each preview frame: a pending window goes out.
    void previewFrame() {
        // The exchange clears the mark before the write, so one mark gives one write and a mark
        // set meanwhile waits for the next frame.
        if (dev_->windowPending.exchange(0)) dev_->bWriteRoi(dev_->window);
    }
    RegWrites writes() { return sensor().writes(); }
    void clearWrites() { sensor().clearWrites(); }

    std::unique_ptr<plat::ManualClock> clock_;
    std::shared_ptr<sim::SimUsbCamera> sim_;
    // The driver is built with a pointer into this string. Declared before dev_, it is destroyed
    // after it.
    std::u16string path_;
    FakeHostT<D> host_;
    std::unique_ptr<D> dev_;
};

using ModelTest = ModelTestT<CModelBase>;

} // namespace zedra::test
