// Shared fixture of the streaming tests: an opened camera on a simulated USB
// camera whose frames are paced by a manual clock.
#pragma once
#include "platform/time/Clock.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/GenericCamera.h"
#include "sdk/core/ICam.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbProtocol.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"
#include "tests/support/GenericRow.h"
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace zedra::test {

// The stream tests drive the device core through the generic camera
// (genericPid, tests/support/GenericRow.h), whatever driver a row has.

// Waits run on the manual clock, which every sleeping thread moves on, so a
// busy machine can spend much virtual time before a frame is done: wait long.
inline constexpr uint32_t kWaitMs = 60000;
inline constexpr int kSmallRow = 22; // smallest resolution 320 x 256

// Runs its action when the scope ends, also when a failed assertion returns
// from the test body early.
template <class F> struct AtExit {
    F f;
    ~AtExit() { f(); }
};
template <class F> AtExit(F) -> AtExit<F>;

class StreamTest : public ::testing::Test {
protected:
    // Declared after a test's callback contexts, this stops the camera before
    // they go: a failed assertion ends the body with the camera running, and
    // TearDown's close comes only after the body's locals are destroyed.
    auto stopOnExit()
    {
        return AtExit{[this] {
            if (cam_) cam_->stop();
        }};
    }

    void SetUp() override
    {
        if (std::getenv("ZEDRA_STREAM_TRACE")) g_traceFlags = 0x8300;
        clock_ = std::make_unique<plat::ManualClock>(1000);
        dir_ = std::filesystem::temp_directory_path() /
               ("zedra-stream-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        { std::error_code ec; std::filesystem::remove_all(dir_, ec); } // the simulator may be removing its own folder too
        std::filesystem::create_directories(dir_ / "registry");
        ::setenv("ZEDRA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    }
    void TearDown() override
    {
        if (cam_) cam_->close();
        cam_ = nullptr;
        sim_.reset();
        sim::unplugAll();
        clock_.reset();
        { std::error_code ec; std::filesystem::remove_all(dir_, ec); } // the simulator may be removing its own folder too
    }

    // Plugs a camera of the row and opens it as the generic camera at its
    // smallest resolution; the simulator streams that geometry.
    void open(int row = 9)
    {
        sim_ = makeSim(row, "ZS0001234", genericPid(row));
        openPlugged();
    }
    // A simulated camera of the row; under another product id it has no sensor model.
    std::shared_ptr<sim::SimUsbCamera> makeSim(int row, const std::string& serial = "ZS0001234",
                                              uint16_t productId = 0)
    {
        sim::SimUsbCamera::Options o;
        o.serial = serial;
        o.folderBase = dir_.string();
        if (productId) {
            o.productId = productId;
            o.sensorModel = false;
        }
        auto cam = std::make_shared<sim::SimUsbCamera>(row, o);
        // The stripe pattern, not the scene: many of these tests check the
        // pattern, and a frame must cost nothing to draw while the manual
        // clock runs on (a test advancing it would see frames late).
        cam->stream().setStripes(true);
        return cam;
    }
    // Plugs sim_ (through WinUSB or the kernel driver) and opens it with a
    // settings file of its own at its smallest resolution.
    void openPlugged(bool kernel = false)
    {
        port_ = sim::plugUsb(sim_, kernel);
        std::ofstream(dir_ / "c.ini") << "";
        const auto list = enumerateDevices(EnumForm::V2);
        ASSERT_FALSE(list.empty());
        const std::string ini = (dir_ / "c.ini").string();
        const std::u16string id = std::u16string(list[0].id) + u";ini=" + std::u16string(ini.begin(), ini.end());
        cam_ = openCamera(id.c_str());
        ASSERT_NE(cam_, nullptr);
        obj_ = dynamic_cast<GenericCamera*>(cam_);
        ASSERT_NE(obj_, nullptr);
        const int32_t n = cam_->get_ResolutionNumber();
        ASSERT_GT(n, 0);
        ASSERT_GE(cam_->put_eSize(uint32_t(n - 1)), 0);
        w_ = obj_->FrameWidth();
        h_ = obj_->FrameHeight();
        sim_->stream().setGeometry(w_, h_, 1);
    }

    std::unique_ptr<plat::ManualClock> clock_;
    std::filesystem::path dir_;
    std::shared_ptr<sim::SimUsbCamera> sim_;
    int port_ = 0;
    uint32_t w_ = 0, h_ = 0;
    ICam* cam_ = nullptr;
    GenericCamera* obj_ = nullptr;
};

// Collects event codes from whichever thread raises them.
struct EventLog {
    std::mutex m;
    std::vector<uint32_t> codes;
    std::atomic<uint32_t> frames{0};
    static void fn(uint32_t code, void* ctx)
    {
        auto* self = static_cast<EventLog*>(ctx);
        if (code == 4) ++self->frames;
        std::lock_guard lock(self->m);
        self->codes.push_back(code);
    }
    bool has(uint32_t code)
    {
        std::lock_guard lock(m);
        for (uint32_t c : codes)
            if (c == code) return true;
        return false;
    }
};

} // namespace zedra::test
