// Fixture of the option tests: a simulated USB camera of a chosen model row,
// opened through the library with an INI configuration store, its frames
// paced by a manual clock; and a collector of the debug-level trace lines.
#pragma once
#include "platform/debugout/DebugOutput.h"
#include "platform/time/Clock.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/ICam.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"
#include <zedracam.h>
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

// Waits run on the manual clock, which sleeping threads move on: wait long.
inline constexpr uint32_t kWaitMs = 60000;
inline constexpr int kColourRow = 9;  // colour, no trigger or event flags
inline constexpr int kMonoRow = 35;   // monochrome
inline constexpr int kEventRow = 38;  // hardware events, software trigger

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<plat::ManualClock>(1000);
        dir_ = std::filesystem::temp_directory_path() /
               ("zedra-options-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directories(dir_ / "registry");
        ::setenv("ZEDRA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    }
    void TearDown() override
    {
        if (cam_) cam_->close();
        cam_ = nullptr;
        plat::setDebugOutputSink({});
        g_traceFlags = 0;
        resetProcessConfig();
        sim_.reset();
        sim::unplugAll();
        clock_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Plugs a camera of the row and opens it at its smallest resolution,
    // with an INI store unless withStore is false.
    void open(int row = kColourRow, bool withStore = true)
    {
        sim::SimUsbCamera::Options o;
        o.serial = "ZS0001234";
        o.folderBase = dir_.string();
        sim_ = std::make_shared<sim::SimUsbCamera>(row, o);
        sim::plugUsb(sim_);
        const auto list = enumerateDevices(EnumForm::V2);
        ASSERT_FALSE(list.empty());
        std::u16string id = list[0].id;
        if (withStore) {
            std::ofstream(ini()) << "";
            const std::string path = ini().string();
            id += u";ini=" + std::u16string(path.begin(), path.end());
        }
        cam_ = openCamera(id.c_str());
        ASSERT_NE(cam_, nullptr);
        const int32_t n = cam_->get_ResolutionNumber();
        ASSERT_GT(n, 0);
        ASSERT_GE(cam_->put_eSize(uint32_t(n - 1)), 0);
        int32_t w = 0, h = 0;
        ASSERT_GE(cam_->get_Size(&w, &h), 0);
        sim_->stream().setGeometry(uint32_t(w), uint32_t(h), 1);
    }

    std::filesystem::path ini() const { return dir_ / "c.ini"; }

    HRESULT put(uint32_t id, int32_t v) { return cam_->put_Option(id, v); }
    int32_t get(uint32_t id)
    {
        int32_t v = 0x5A5A5A5A;
        EXPECT_EQ(cam_->get_Option(id, &v), ZC_S_OK) << "get of option " << id;
        return v;
    }

    // Debug-level trace lines without their stamps, from now on.
    void collectTrace()
    {
        plat::setDebugOutputSink([this](std::string_view s) {
            std::string line(s.substr(s.find(']', s.find(']') + 1) + 1));
            if (!line.empty() && line.back() == '\n') line.pop_back();
            std::lock_guard lock(traceM_);
            trace_.push_back(line);
        });
        g_traceFlags = kTraceDebug;
    }
    bool traced(const std::string& line)
    {
        std::lock_guard lock(traceM_);
        for (const auto& l : trace_)
            if (l == line) return true;
        return false;
    }

    std::unique_ptr<plat::ManualClock> clock_;
    std::filesystem::path dir_;
    std::shared_ptr<sim::SimUsbCamera> sim_;
    ICam* cam_ = nullptr;
    std::mutex traceM_;
    std::vector<std::string> trace_;
};

} // namespace zedra::test
