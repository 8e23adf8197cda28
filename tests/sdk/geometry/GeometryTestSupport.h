// Fixture of the geometry tests: a simulated USB camera of a chosen row (or a
// test row under a product id of its own), opened through the library with an
// INI store and its frames paced by a manual clock; and pulls that wait for
// a frame of a given size.
#pragma once
#include "platform/time/Clock.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/ICam.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/Cam.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"
#include "tests/support/GenericRow.h"
#include "tests/support/ScriptedCamera.h"
#include <zedracam.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace zedra {

// The run state of a scripted camera, which has no threads to start.
struct BaseImplTestAccess {
    static bool& started(BaseImpl& b) { return b.started_; }
};

namespace test {

inline constexpr uint32_t kWaitMs = 60000; // on the manual clock, which sleeping threads move on
inline constexpr int kGenericRow = 9;      // opened as the generic camera (plugGeneric): the simulator streams what the test sets
inline constexpr int kDrivenRow = 5;       // own driver: programs the simulated sensor (1024 x 770 at res 1)
inline constexpr int kFreeWindowRow = 25;  // the sensor reads the region as its window

class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<plat::ManualClock>(1000);
        dir_ = std::filesystem::temp_directory_path() /
               ("zedra-geometry-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        { std::error_code ec; std::filesystem::remove_all(dir_, ec); }
        std::filesystem::create_directories(dir_ / "registry");
        ::setenv("ZEDRA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
        std::ofstream(ini()) << "";
    }
    void TearDown() override
    {
        if (cam_) {
            cam_->stop();
            cam_->close();
        }
        cam_ = nullptr;
        sim_.reset();
        sim::unplugAll();
        clock_.reset();
        { std::error_code ec; std::filesystem::remove_all(dir_, ec); }
    }

    // Plugs a camera of the row (under productId when given) and opens it.
    void plug(int row, uint16_t productId = 0)
    {
        sim::SimUsbCamera::Options o;
        o.serial = "ZS0001234";
        o.folderBase = dir_.string();
        o.productId = productId;
        sim_ = std::make_shared<sim::SimUsbCamera>(row, o);
        sim_->stream().setStripes(true); // frames are checked against the stripe pattern
        sim::plugUsb(sim_);
        reopen();
    }
    // Plugs a sensorless copy of the row that opens as the generic camera.
    void plugGeneric(int row)
    {
        sim::SimUsbCamera::Options o;
        o.serial = "ZS0001234";
        o.folderBase = dir_.string();
        o.productId = genericPid(row);
        o.sensorModel = false;
        sim_ = std::make_shared<sim::SimUsbCamera>(row, o);
        sim_->stream().setStripes(true);
        sim::plugUsb(sim_);
        reopen();
    }
    // Opens the plugged camera (again) with the fixture's INI store.
    void reopen()
    {
        const auto list = enumerateDevices(EnumForm::V2);
        ASSERT_FALSE(list.empty());
        const std::string path = ini().string();
        const std::u16string id = std::u16string(list[0].id) + u";ini=" + std::u16string(path.begin(), path.end());
        cam_ = openCamera(id.c_str());
        ASSERT_NE(cam_, nullptr);
        obj_ = dynamic_cast<BaseImpl*>(cam_);
        ASSERT_NE(obj_, nullptr);
    }
    void closeCamera()
    {
        cam_->close();
        cam_ = nullptr;
        obj_ = nullptr;
    }
    std::filesystem::path ini() const { return dir_ / "c.ini"; }
    Cam& device() { return *obj_->devicePart(); }
    PlBase& settings() { return *obj_->settingsPart(); }

    // Starts in pull mode with raw output, events counted.
    void startRaw()
    {
        obj_->store()->rawOutput = true;
        ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, &onEvent, nullptr, this, nullptr, 0), ZC_S_OK);
    }
    // Pulls raw frames until one of w x h comes (older frames may still be
    // on their way after a change); false when none does.
    bool pullSized(uint32_t w, uint32_t h, std::vector<uint8_t>& out, FrameInfo& info, int tries = 8)
    {
        out.assign(size_t(4096) * 3288, 0);
        for (int i = 0; i < tries; ++i) {
            info = {};
            if (cam_->WaitImage(kWaitMs, out.data(), 0, 0, &info) != ZC_S_OK) continue;
            if (info.width == w && info.height == h) return true;
        }
        return false;
    }
    static void onEvent(uint32_t code, void* ctx)
    {
        auto* self = static_cast<GeometryTest*>(ctx);
        if (self->inEvent) self->inEvent(code);
    }

    std::unique_ptr<plat::ManualClock> clock_;
    std::filesystem::path dir_;
    std::shared_ptr<sim::SimUsbCamera> sim_;
    ICam* cam_ = nullptr;
    BaseImpl* obj_ = nullptr;
    std::function<void(uint32_t)> inEvent; // runs on the camera's own threads
};

} // namespace test
} // namespace zedra
