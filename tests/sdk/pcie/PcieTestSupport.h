// Shared fixture of the PCIe tests: simulated boards on the PCIe bus, a
// manual clock (probe passes, acknowledge waits and the busy wait run at
// once), a fresh manager per test, and waits for what the probe thread does
// that end on the event or after a generous real-time bound.
#pragma once
#include "platform/pcie/PcieBus.h"
#include "platform/text/TextCodec.h"
#include "platform/time/Clock.h"
#include "sdk/net/NetServices.h"
#include "sdk/net/pcie/PciBase.h"
#include "sdk/net/pcie/PciMngr.h"
#include "sdk/runtime/RuntimeSeams.h"
#include "sdk/runtime/Trace.h"
#include "sim/SimEnv.h"
#include "sim/pcie/SimPcieBoard.h"
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace zedra::test {

class PcieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("ZEDRA_PCIE_TRACE")) g_traceFlags = 0x8300;
        clock_ = std::make_unique<plat::ManualClock>(100000);
        dir_ = std::filesystem::temp_directory_path() /
               ("zedra-pcie-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "registry");
        ::setenv("ZEDRA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    }

    void TearDown() override
    {
        mngr_.reset();
        pciManagerShutdown();
        sim::unplugAllPcieBoards();
        clock_.reset();
        g_traceFlags = 0;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::u16string plug(int preset)
    {
        const std::u16string path = sim::plugPcieBoard(preset);
        sim::pcieBoard(path)->setPacing(false);
        return path;
    }

    // Starts the manager over the boards plugged so far.
    void start()
    {
        pcicam_create([this] { onHotplug(); });
        mngr_ = pciManager();
        ASSERT_TRUE(mngr_);
    }

    // One probe pass: the clock moves by the interval until the probe
    // thread has made a pass (other threads may be the ones waiting on it).
    bool probe()
    {
        const uint32_t before = mngr_->passes();
        for (int i = 0; i < 100; ++i) {
            clock_->advance(PciMngr::kProbeIntervalMs);
            if (waitUntil([&] { return mngr_->passes() > before; }, 200)) return true;
        }
        return false;
    }

    void onHotplug()
    {
        std::lock_guard lock(m_);
        ++hotplugs_;
        cv_.notify_all();
    }
    int hotplugs()
    {
        std::lock_guard lock(m_);
        return hotplugs_;
    }

    // Waits until pred holds, at most 20 s (a bound for busy machines, never a pace).
    template <class P> bool waitUntil(P pred, int ms = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock lock(m_);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            cv_.wait_for(lock, std::chrono::milliseconds(2));
        }
        return true;
    }

    std::vector<DeviceRecordV2> cameras()
    {
        std::vector<DeviceRecordV2> list;
        pcicam_enum(list);
        return list;
    }

    static std::u16string idOf(const DeviceRecordV2& r) { return r.id; }
    static std::u16string nameOf(const DeviceRecordV2& r) { return r.displayname; }

    std::unique_ptr<plat::ManualClock> clock_;
    std::filesystem::path dir_;
    std::shared_ptr<PciMngr> mngr_;
    std::mutex m_;
    std::condition_variable cv_;
    int hotplugs_ = 0;
};

} // namespace zedra::test
