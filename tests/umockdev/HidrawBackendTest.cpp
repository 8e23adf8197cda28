// The HID layer's hidraw back-end and the ST4 guide port over it, against
// the simulated guide adapter bridged as a hidraw node under umockdev.
#include "platform/debugout/DebugOutput.h"
#include "platform/hid/HidBus.h"
#include "platform/time/Clock.h"
#include "sdk/usb/St4Port.h"
#include "sdk/usb/St4Protocol.h"
#include "sim/hid/SimHidGuide.h"
#include "tests/umockdev/HidrawBridge.h"
#include <gtest/gtest.h>
#include <cerrno>

namespace zedra::test {
namespace {

namespace sp = st4proto;
using Pulse = sim::SimHidGuide::Pulse;

// Members are destroyed in reverse order: bus_ goes first, then bridge_, whose destructor still
// takes the lock of bed_, and bed_ after both. Moving bed_ below bridge_ would break that and also
// hand the bridge a bed not yet constructed.
class HidrawBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The DllST4 calls take no bus argument, so the bus under test is installed for the whole
        // process.
        plat::setHidBus(bus_.get());
        plat::setDebugOutputSink([this](std::string_view line) {
            std::lock_guard lock(traceMutex_);
            trace_ += line;
        });
    }
    void TearDown() override
    {
        // The port is disconnected while its bus is still installed. The bus pointer is then
        // cleared because setHidBus was given a raw pointer and bus_ dies with the fixture.
        DllST4Connect(0);
        plat::setHidBus(nullptr);
        plat::setDebugOutputSink({});
    }
    std::string trace()
    {
        std::lock_guard lock(traceMutex_);
        return trace_;
    }
    HidrawBridge::Plugged plugAdapter(std::shared_ptr<sim::SimHidGuide> a)
    {
        return bridge_.plug(std::move(a), sp::kHidVendorId, sp::kHidProductId);
    }

    plat::ManualClock clock_{1000};
    std::mutex traceMutex_;
    std::string trace_;
    UmockdevBed bed_;
    HidrawBridge bridge_{bed_};
    std::unique_ptr<plat::HidBus> bus_ = plat::makeHidrawBus();
};

TEST_F(HidrawBackend, ListsHidDevicesWithTheirIds)
{
    const auto a = plugAdapter(std::make_shared<sim::SimHidGuide>());
    // Different ids on the second device show that the listing reads them from each node.
    const auto other = bridge_.plug(std::make_shared<sim::SimHidGuide>(), 0x046d, 0xc52b);
    const std::vector<plat::HidDeviceEntry> list = bus_->devices();
    ASSERT_EQ(list.size(), 2u) << "the faked nodes are not reached: " << trace();
    EXPECT_EQ(list[0].path, a.path);
    EXPECT_EQ(list[0].vendorId, sp::kHidVendorId);
    EXPECT_EQ(list[0].productId, sp::kHidProductId);
    EXPECT_EQ(list[1].path, other.path);
    EXPECT_EQ(list[1].vendorId, 0x046d);
}

TEST_F(HidrawBackend, St4PortGuidesThroughTheHidrawNode)
{
    auto adapter = std::make_shared<sim::SimHidGuide>();
    plugAdapter(adapter);
    ASSERT_EQ(DllST4Connect(1), 1) << trace();
    DllST4PlusGuide(2, 500);
    // Direction 2 is expected as code 0x84 and direction 0, further down, as 0x82: the direction
    // is added to 0x82.
    EXPECT_EQ(adapter->pulses(), (std::vector<Pulse>{{0x84, 500}}));
    EXPECT_EQ(DllST4PlusGuideState(), 1);
    EXPECT_EQ(adapter->stateQueries(), 1u);
    // The manual clock starts at 1000, so the 500 pulse is over at 1500 and the state turns from 1
    // to 0.
    clock_.advance(500);
    EXPECT_EQ(DllST4PlusGuideState(), 0);
    DllST4PlusGuide(0, 65535);
    EXPECT_EQ(adapter->pulses().back(), (Pulse{0x82, 65535}));

    // A stalled gadget makes the bridge answer EPIPE, whose system text is the "Broken pipe"
    // looked for in the trace.
    adapter->setStalled(true);
    DllST4PlusGuide(1, 10);
    EXPECT_EQ(DllST4PlusGuideState(), 0) << "a stalled query reads as idle";
    EXPECT_NE(trace().find("input report failed: Broken pipe"), std::string::npos) << trace();
    adapter->setStalled(false);
    // The 500 and 65535 pulses count; the one sent during the stall was not recorded.
    EXPECT_EQ(adapter->pulses().size(), 2u);
}

TEST_F(HidrawBackend, FailingAndVanishingAdaptersAreReportedNotFatal)
{
    auto adapter = std::make_shared<sim::SimHidGuide>();
    const auto p = plugAdapter(adapter);
    uint32_t error = 0;
    auto device = bus_->open(p.path, &error);
    ASSERT_TRUE(device);
    const uint8_t pulse[sp::kPulseReportBytes] = {sp::kPulseReportId, 131, 10, 0};
    EXPECT_TRUE(device->setOutputReport(pulse, sizeof pulse));
    // The node now fails while still plugged in, so requests fail but gone() must stay false.
    bridge_.failWith(p, EIO);
    EXPECT_FALSE(device->setOutputReport(pulse, sizeof pulse));
    uint8_t state[sp::kStateReportBytes] = {sp::kStateReportId, 0};
    EXPECT_FALSE(device->getInputReport(state, sizeof state));
    EXPECT_NE(trace().find("output report failed: Input/output error"), std::string::npos) << trace();
    EXPECT_FALSE(device->gone());
    EXPECT_FALSE(device->setOutputReport(nullptr, 4));
    EXPECT_FALSE(device->getInputReport(state, 0));

    bridge_.unplug(p);
    EXPECT_TRUE(device->gone());
    EXPECT_FALSE(device->setOutputReport(pulse, sizeof pulse));
    // Only the first write reached the adapter, since the bridge answers failed and unplugged
    // nodes before calling the gadget.
    EXPECT_EQ(adapter->pulses().size(), 1u);
    device.reset();

    // Gone between the listing and the open.
    const auto q = plugAdapter(std::make_shared<sim::SimHidGuide>());
    ASSERT_EQ(bus_->devices().size(), 1u);
    bridge_.unplug(q);
    EXPECT_EQ(bus_->open(q.path, &error), nullptr);
    EXPECT_EQ(error, 2u);
    EXPECT_EQ(DllST4Connect(1), 0) << "no adapter left";
}

} // namespace
} // namespace zedra::test
