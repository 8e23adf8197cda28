// Shared fixture of the Ethernet camera tests: a fresh camera manager per test
// on the simulated network (this process's own loopback /24), a manual clock
// that moves only when a test says so (discovery passes, heartbeats,
// time-outs, the watchdog), and waits for what the manager thread does that
// end on the event or after a generous real-time bound.
#pragma once
#include "platform/time/Clock.h"
#include "sdk/net/GCam.h"
#include "sdk/net/GMngr.h"
#include "sdk/net/NetServices.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/RuntimeSeams.h"
#include "sdk/runtime/Trace.h"
#include "sim/SimEnv.h"
#include "sim/gige/SimGigeCamera.h"
#include "sim/gige/SimGigeNetwork.h"
#include "sim/gige/SimPacketDriver.h"
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace zedra::test {

// The camera's events as a host's callback gets them (any thread).
struct Events {
    std::mutex m;
    std::vector<uint32_t> codes;
    static void fn(uint32_t code, void* ctx)
    {
        auto* self = static_cast<Events*>(ctx);
        std::lock_guard lock(self->m);
        self->codes.push_back(code);
    }
    size_t count(uint32_t code)
    {
        std::lock_guard lock(m);
        return size_t(std::count(codes.begin(), codes.end(), code));
    }
};

// Runs its action when the scope ends, also when an assertion returns early.
template <class F> struct AtExit {
    F f;
    ~AtExit() { f(); }
};
template <class F> AtExit(F) -> AtExit<F>;

class GigeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("ZEDRA_GIGE_TRACE")) g_traceFlags = 0x8300;
        resetProcessConfig();
        clock_ = std::make_unique<plat::ManualClock>(100000);
        dir_ = std::filesystem::temp_directory_path() /
               ("zedra-gige-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directories(dir_ / "registry");
        ::setenv("ZEDRA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
        // The release event of these tests is the process's own.
        setGigeReleaseEventName("zedra-test-release-" + std::to_string(::getpid()));
        sim::SimGigeNetwork::instance().setMtu(1500); // before the manager lists adapters
        gigeForgetStart();
        ASSERT_EQ(gige_init([this] { onHotplug(); }), 0);
        mngr_ = gigeManager();
        ASSERT_TRUE(waitUntil([this] { return mngr_->adapterCount() > 0; })) << "the simulated adapter is listed";
    }

    void TearDown() override
    {
        mngr_.reset();
        gigeManagerShutdown();
        gigeForgetStart();
        sim::unplugAll();
        sim::removePacketDriver();
        clock_.reset();
        resetProcessConfig();
        g_traceFlags = 0;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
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

    // Waits until pred holds: on each hot-plug call and every few real
    // milliseconds, at most 20 s (a bound for busy machines, never a pace).
    // pred runs with m_ held (it may read hotplugs_, not call hotplugs()).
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
        gige_enum(list);
        return list;
    }

    // Moves the clock by step, then gives the manager thread time to act on
    // it, again until pred holds (at most 50 times).
    template <class P> bool stepUntil(uint64_t step, P pred)
    {
        for (int i = 0; i < 50; ++i) {
            clock_->advance(step);
            if (waitUntil(pred, 400)) return true;
        }
        return false;
    }
    // Discovery passes (the clock moves by the interval) until n cameras are listed.
    bool discover(size_t n)
    {
        return stepUntil(1000, [&] { return cameras().size() == n; });
    }

    // Plugs a camera of the preset and waits until the manager lists it and
    // has reported it.
    std::shared_ptr<sim::SimGigeCamera> plugAndFind(int preset = 3)
    {
        const size_t before = cameras().size();
        const int reported = hotplugs();
        const int n = sim::plugGige(preset);
        auto cam = sim::gigeCamera(n);
        EXPECT_TRUE(discover(before + 1));
        EXPECT_TRUE(waitUntil([&] { return hotplugs_ > reported; }));
        return cam;
    }

    static std::u16string idOf(const DeviceRecordV2& r) { return std::u16string(r.id); }

    std::unique_ptr<plat::ManualClock> clock_;
    std::filesystem::path dir_;
    std::shared_ptr<GMngr> mngr_;
    std::mutex m_;
    std::condition_variable cv_;
    int hotplugs_ = 0;
};

} // namespace zedra::test
