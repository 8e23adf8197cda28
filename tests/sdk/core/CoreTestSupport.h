// Shared fixture: a manual clock for the USB layer's waits, a private
// registry and scratch folder, and a clean simulated bus around each test.
#pragma once
#include "platform/time/Clock.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/core/ICam.h"
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace zedra::test {

inline constexpr int kRowZx300 = 5; // two preview and two still resolutions, RAW8, gain 100..300

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<plat::ManualClock>(1000);
        dir_ = std::filesystem::temp_directory_path() /
               ("zedra-core-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        { std::error_code ec; std::filesystem::remove_all(dir_, ec); } // the simulator may be removing its own folder too
        std::filesystem::create_directories(dir_ / "registry");
        ::setenv("ZEDRA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    }
    void TearDown() override
    {
        sim::unplugAll();
        clock_.reset();
        { std::error_code ec; std::filesystem::remove_all(dir_, ec); } // the simulator may be removing its own folder too
    }

    // Plugs a camera of the row with a known serial number; returns it.
    std::shared_ptr<sim::SimUsbCamera> plug(int row = kRowZx300, const std::string& serial = "ZS0001234")
    {
        sim::SimUsbCamera::Options o;
        o.serial = serial;
        o.folderBase = dir_.string();
        auto cam = std::make_shared<sim::SimUsbCamera>(row, o);
        sim::plugUsb(cam);
        return cam;
    }

    static std::u16string firstId()
    {
        const auto list = enumerateDevices(EnumForm::V2);
        return list.empty() ? std::u16string() : std::u16string(list[0].id);
    }

    std::u16string path(const char* name) const
    {
        const std::string s = (dir_ / name).string();
        return std::u16string(s.begin(), s.end());
    }

    std::unique_ptr<plat::ManualClock> clock_;
    std::filesystem::path dir_;
};

// A camera of one row opened through the library's open path, closed after the test.
class OpenedCameraTest : public CoreTest {
protected:
    void TearDown() override
    {
        if (cam_) cam_->close();
        cam_ = nullptr;
        CoreTest::TearDown();
    }
    bool openRow(int row)
    {
        sim_ = plug(row);
        cam_ = openCamera(firstId().c_str());
        return cam_ != nullptr;
    }
    std::shared_ptr<sim::SimUsbCamera> sim_;
    ICam* cam_ = nullptr;
};

} // namespace zedra::test
