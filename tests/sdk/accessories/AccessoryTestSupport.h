// Shared fixture of the accessory tests: one simulated accessory plugged on
// the USB bus and opened like a camera, on a manual clock.
#pragma once
#include "platform/time/Clock.h"
#include "sdk/core/ICam.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/devices/OpenCamera.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimAccessory.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace zedra::test {

class AccessoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<plat::ManualClock>(1000);
        dir_ = std::filesystem::temp_directory_path() /
               ("zedra-acc-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directories(dir_ / "registry");
        ::setenv("ZEDRA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    }
    void TearDown() override
    {
        close();
        sim_.reset();
        sim::unplugAll();
        clock_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Plugs a simulated accessory of the row (1 LED light source, 2 firmware
    // updater, 3 lens adapter, 4 filter wheel) without opening it.
    void plug(int row, uint16_t revision = 0x0100)
    {
        sim::SimUsbCamera::Options o;
        o.serial = "ZA0000001";
        o.folderBase = dir_.string();
        o.revision = revision;
        sim_ = std::make_shared<sim::SimAccessory>(row, o);
        sim::plugUsb(sim_, false);
    }
    // Opens the first device listed; null when it did not open.
    ICam* open()
    {
        const auto list = enumerateDevices(EnumForm::V2);
        if (list.empty()) return nullptr;
        cam_ = openCamera(list[0].id);
        return cam_;
    }
    void close()
    {
        if (cam_) cam_->close();
        cam_ = nullptr;
    }
    // Writes to EEPROM (request 0xEE) the device saw since the last clear.
    size_t eepromWrites() const
    {
        size_t n = 0;
        for (const auto& r : sim_->requests()) n += !r.in && r.request == 0xEE;
        return n;
    }

    std::unique_ptr<plat::ManualClock> clock_;
    std::filesystem::path dir_;
    std::shared_ptr<sim::SimAccessory> sim_;
    ICam* cam_ = nullptr;
};

} // namespace zedra::test
