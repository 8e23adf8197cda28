// The stand-alone ST4 guide port against the simulated devices: a camera with
// the ST4 model flag, preferred to the HID guide adapter; the adapter's
// reports; refused directions and durations; calls from several threads.
#include "platform/hid/HidReports.h"
#include "platform/time/Clock.h"
#include "sim/bus/UsbHub.h"
#include "sdk/core/GenericCamera.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/St4Port.h"
#include "sdk/usb/UsbProtocol.h"
#include "sim/SimEnv.h"
#include "sim/hid/SimHidGuide.h"
#include "sim/usb/SimUsbCamera.h"
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace zedra {
void registerModelRow(const ModelEntry& filled);
}

namespace zedra::test {
namespace {

using Pulse = sim::SimHidGuide::Pulse;
using CameraPulse = sim::SimUsbCamera::GuidePulse;

// A copy of a USB 2.0 row whose model flags carry the ST4 port.
uint16_t st4Pid()
{
    constexpr uint16_t kPid = 0x3E15;
    // The static initializer runs once per process, so tests that call this again reuse the row
    // already registered instead of adding a second one.
    static const bool once = [] {
        ModelEntry e = *findModelByPid(usbproto::kVendorId, usbproto::kRowPids[21][0]);
        e.pid[0] = kPid;
        // Clears the other id slots, so the copied row answers to kPid alone and not to further
        // ids of the row it came from.
        e.pid[1] = e.pid[2] = 0;
        e.info.flag |= 0x200;
        e.factory = &GenericCamera::create;
        registerModelRow(e);
        return true;
    }();
    (void)once;
    return kPid;
}

class St4Port : public ::testing::Test {
protected:
    void SetUp() override { clock_ = std::make_unique<plat::ManualClock>(1000); }
    void TearDown() override
    {
        // The port belongs to the process, not to a handle, so a connection left open would carry
        // over into the next test. It is released while the devices and the clock still exist.
        DllST4Connect(0);
        plat::setHidLibraryMissing(false);
        sim::unplugAll();
        clock_.reset();
    }
    std::shared_ptr<sim::SimHidGuide> plugAdapter()
    {
        auto a = std::make_shared<sim::SimHidGuide>();
        sim::plugHidGuide(a);
        return a;
    }
    std::shared_ptr<sim::SimUsbCamera> plugSt4Camera()
    {
        sim::SimUsbCamera::Options o;
        // Selects the row registered by st4Pid(). Row 21 below is the row it was copied from, so
        // the two numbers must change together.
        o.productId = st4Pid();
        o.sensorModel = false;
        auto c = std::make_shared<sim::SimUsbCamera>(21, o);
        sim::plugUsb(c);
        return c;
    }
    std::unique_ptr<plat::ManualClock> clock_;
};

TEST_F(St4Port, HidAdapterTakesPulsesAndReportsTheirState)
{
    auto adapter = plugAdapter();
    DllST4PlusGuide(1, 100);
    EXPECT_EQ(DllST4PlusGuideState(), 0);
    EXPECT_TRUE(adapter->pulses().empty()) << "nothing is sent before a connect";

    ASSERT_EQ(DllST4Connect(1), 1);
    ASSERT_EQ(DllST4Connect(1), 1) << "already connected";
    // Report 3, 0x84, 0xF4, 0x01: direction 2 for 500 ms.
    DllST4PlusGuide(2, 500);
    // The code is 0x82 plus the direction, so 2 gives 0x84. 500 is 0x01F4, sent low byte first as
    // 0xF4, 0x01.
    EXPECT_EQ(adapter->pulses(), (std::vector<Pulse>{{0x84, 500}}));
    EXPECT_EQ(DllST4PlusGuideState(), 1);
    // Exactly the pulse's length: at 500 ms it already counts as finished.
    clock_->advance(500);
    EXPECT_EQ(DllST4PlusGuideState(), 0);
    DllST4PlusGuide(0, 65535);
    EXPECT_EQ(adapter->pulses().back(), (Pulse{0x82, 65535}));

    // The clock has not moved since the 65535 ms pulse began, so the 0 below comes from the failed
    // query and not from a finished pulse.
    adapter->setStalled(true);
    EXPECT_EQ(DllST4PlusGuideState(), 0) << "a failed query reads as idle";
    adapter->setStalled(false);

    EXPECT_EQ(DllST4Connect(0), 1);
    EXPECT_EQ(DllST4Connect(0), 1) << "releasing twice is harmless";
    DllST4PlusGuide(3, 10);
    EXPECT_EQ(adapter->pulses().size(), 2u);
}

TEST_F(St4Port, CameraWithTheSt4FlagIsPreferredToTheAdapter)
{
    // The adapter and the plain camera are plugged in first, so taking the first device found
    // would fail this test.
    auto adapter = plugAdapter();
    sim::plugUsb(21); // a camera without the flag is passed over
    auto camera = plugSt4Camera();
    ASSERT_EQ(DllST4Connect(1), 1);
    DllST4PlusGuide(1, 95); // value 3, index 5
    DllST4PlusGuide(3, 65535);
    EXPECT_EQ(camera->guidePulses(), (std::vector<CameraPulse>{{1, 95}, {3, 65535}}));
    EXPECT_TRUE(adapter->pulses().empty());
    EXPECT_EQ(DllST4PlusGuideState(), 1);
    clock_->advance(65535);
    EXPECT_EQ(DllST4PlusGuideState(), 0);

    // Released, the camera is free for others; a new connect takes it again.
    ASSERT_EQ(DllST4Connect(0), 1);
    DllST4PlusGuide(0, 30);
    EXPECT_EQ(camera->guidePulses().size(), 2u);
    ASSERT_EQ(DllST4Connect(1), 1);
    DllST4PlusGuide(0, 30);
    EXPECT_EQ(camera->guidePulses().back(), (CameraPulse{0, 30}));
}

TEST_F(St4Port, DirectionsAndDurationsOutOfRangeAreRefused)
{
    auto adapter = plugAdapter();
    auto camera = plugSt4Camera();
    ASSERT_EQ(DllST4Connect(1), 1);
    // Drops whatever connecting sent, so the list checked below holds only what the refused calls
    // cause.
    camera->clearRequests();
    // Direction 4 and up would be other vendor requests; a duration above
    // 16 bits would wrap in the adapter's report.
    const struct {
        // Cut to 16 bits, 65536 would become 0 and 0xFFFFFFFF would become 65535, both plausible
        // durations.
        uint32_t direction, durationMs;
    } refused[] = {{4, 100}, {5, 100}, {0xFFFFFFFFu, 100}, {0, 65536}, {2, 0xFFFFFFFFu}};
    for (const auto& r : refused) DllST4PlusGuide(r.direction, r.durationMs);
    EXPECT_TRUE(camera->requests().empty());
    EXPECT_TRUE(camera->guidePulses().empty());

    // The camera has to go, since it would be preferred again and the second pass would never
    // reach the adapter.
    DllST4Connect(0);
    sim::unplugAll();
    adapter = plugAdapter();
    ASSERT_EQ(DllST4Connect(1), 1);
    for (const auto& r : refused) DllST4PlusGuide(r.direction, r.durationMs);
    EXPECT_TRUE(adapter->pulses().empty());
}

TEST_F(St4Port, NoPortWithoutADeviceOrTheHidLibrary)
{
    EXPECT_EQ(DllST4Connect(1), 0);
    plugAdapter();
    // The adapter stays plugged in, so only the missing library can cause the 0. The later success
    // shows that the failure is not remembered.
    plat::setHidLibraryMissing(true);
    EXPECT_EQ(DllST4Connect(1), 0);
    plat::setHidLibraryMissing(false);
    EXPECT_EQ(DllST4Connect(1), 1);
}

TEST_F(St4Port, ConnectAndGuideFromSeveralThreads)
{
    auto adapter = plugAdapter();
    std::thread toggler([] {
        // Even steps connect and odd ones release, ending released at 199. The guide calls below
        // may meet either state.
        for (int i = 0; i < 200; ++i) DllST4Connect(i % 2 == 0);
    });
    for (int i = 0; i < 200; ++i) {
        DllST4PlusGuide(uint32_t(i % 4), 10);
        DllST4PlusGuideState();
    }
    toggler.join();
    // How many pulses get through depends on the interleaving, so only their content is checked;
    // the join above ensures that no connect or release is still running.
    for (const Pulse& p : adapter->pulses()) EXPECT_EQ(p.durationMs, 10);
}

} // namespace
} // namespace zedra::test
