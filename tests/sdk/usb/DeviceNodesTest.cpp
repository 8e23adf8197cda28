/*
 * Plugs simulated cameras into the simulated bus and checks how they are listed, how an id
 * resolves to device nodes, and what disabling, enabling and replugging do to them. sim::plugUsb
 * returns the number that winUsbId takes to build the camera's id and that, added to kDeviceBase,
 * names its node in the tree. With true as second argument the camera sits on the kernel driver
 * and goes by the other id form, the one driverId builds.
 */
#include "UsbTestSupport.h"
#include "sim/bus/SimDevNodeTree.h"
#include "sim/bus/UsbHub.h"
#include "sdk/usb/DeviceNodes.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbProtocol.h"
#include "sdk/usb/UsbDeviceList.h"

using namespace zedra;
using namespace zedra::test;

namespace {

std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
// Kernel driver ids are the index, a dash and the product id as four lower-case hex digits: index
// 1 and product id 0x3005 give "1-3005".
std::u16string driverId(int index, int row) {
    char b[16];
    std::snprintf(b, sizeof b, "%d-%04x", index, usbproto::kRowPids[size_t(row)][0]);
    return u16(b);
}

class UsbDevicesTest : public SimBusTest {
protected:
    // The tests compare enable and disable counts with exact numbers, so the counts must start
    // afresh for each test.
    void SetUp() override {
        SimBusTest::SetUp();
        plat::simDevNodeTree().resetCounts();
    }
    // appendUsbDevices adds to the vector it gets, so a new one is used per call and nothing from
    // an earlier listing remains.
    std::vector<DeviceRecordV2> list() {
        std::vector<DeviceRecordV2> l;
        appendUsbDevices(l);
        return l;
    }
};

TEST_F(UsbDevicesTest, ListsWinUsbDevicesWithModelAndId) {
    const int a = sim::plugUsb(5), b = sim::plugUsb(35);
    auto l = list();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(std::u16string(l[0].id), winUsbId(usbproto::kRowPids[5][0], a));
    EXPECT_EQ(std::u16string(l[1].id), winUsbId(usbproto::kRowPids[35][0], b));
    // kRowPids is indexed by the row number counted from one, modelTable() from zero, so row 5 is
    // entry 4.
    EXPECT_EQ(l[0].model, &modelTable()[4].info);
    EXPECT_EQ(l[1].model, &modelTable()[34].info);
    EXPECT_EQ(std::u16string(l[1].displayname), modelTable()[34].info.name);
}

TEST_F(UsbDevicesTest, KernelDriverDevicesComeFirstAndHideTheGenericClass) {
    sim::plugUsb(21, true);
    auto l = list();
    ASSERT_EQ(l.size(), 1u); // the generic class would list it a second time
    EXPECT_EQ(std::u16string(l[0].id), driverId(0, 21));

    // The WinUSB camera is plugged before two of the kernel driver ones and still has to come
    // last. The index in a driver id restarts at 0 for each product id, which is why row 23 gets
    // index 0.
    sim::plugUsb(7);
    sim::plugUsb(23, true);
    sim::plugUsb(21, true);
    l = list();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(std::u16string(l[0].id), driverId(0, 21)); // row order, then index
    EXPECT_EQ(std::u16string(l[1].id), driverId(1, 21));
    EXPECT_EQ(std::u16string(l[2].id), driverId(0, 23));
    EXPECT_EQ(l[3].model, &modelTable()[6].info);
}

TEST_F(UsbDevicesTest, SkipsDevicesTheTableDoesNotKnow) {
    // The first device has a known product id under a foreign vendor id, the second the right
    // vendor id with an unknown product id. Both offer the WinUSB interface class, so only the
    // model lookup can keep them out.
    auto stranger = std::make_shared<sim::SimUsbCamera>(5);
    plat::UsbDeviceInfo info;
    info.vid = 0x1234;
    info.pid = usbproto::kRowPids[5][0];
    info.interfaceClasses = {usbproto::kWinUsbClassGuid};
    plat::usbHub().plug(stranger, info);
    info.vid = 0x0547;
    info.pid = 0x7777;
    plat::usbHub().plug(std::make_shared<sim::SimUsbCamera>(5), info);
    EXPECT_TRUE(list().empty());
    plat::usbHub().unplugAll();
}

TEST_F(UsbDevicesTest, NodesOfAnId) {
    const int a = sim::plugUsb(9);
    sim::plugUsb(9);
    std::vector<plat::DevInst> nodes;
    // Two cameras with the same product id are on the bus; a WinUSB id carries the instance as
    // well and therefore matches just one node.
    EXPECT_EQ(GetDevInst(winUsbId(usbproto::kRowPids[9][0], a), nodes), 0);
    EXPECT_EQ(nodes.size(), 1u);
    EXPECT_EQ(GetDevInst(u"not an id", nodes), int32_t(0x80070057));
    EXPECT_EQ(GetDevInst(u"\\\\?\\usb#vid_0547&pid_7777#x", nodes), int32_t(0x80070057));

    sim::plugUsb(25, true);
    sim::plugUsb(25, true);
    EXPECT_EQ(GetDevInst(driverId(0, 25), nodes), 0);
    EXPECT_EQ(nodes.size(), 2u); // the product id decides, not the index
}

TEST_F(UsbDevicesTest, EnableAndDisable) {
    const int a = sim::plugUsb(25, true), b = sim::plugUsb(25, true);
    // The result is the number of nodes switched, not a plain success code. Either index reaches
    // both cameras, because the nodes are found by product id.
    EXPECT_EQ(enableById(driverId(1, 25), false), 2);
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(enableById(driverId(0, 25), true), 2);
    EXPECT_EQ(list().size(), 2u);
    // Each node may be switched just once per call, even though two nodes share the id.
    EXPECT_EQ(plat::simDevNodeTree().disables(plat::SimDevNodeTree::kDeviceBase + a), 1u);
    EXPECT_EQ(plat::simDevNodeTree().enables(plat::SimDevNodeTree::kDeviceBase + b), 1u);
    // Network ids are recognised but not supported here and give E_NOTIMPL; text that fits no id
    // form gives E_INVALIDARG.
    EXPECT_EQ(enableById(u"ip:192.168.1.5", false), int32_t(0x80004001));
    EXPECT_EQ(enableById(u"", true), int32_t(0x80004001));
    EXPECT_EQ(enableById(u"junk", true), int32_t(0x80070057));
}

TEST_F(UsbDevicesTest, ReplugTakesTheDeviceOffTheBusAndReopensIt) {
    const int a = sim::plugUsb(11);
    const std::u16string id = winUsbId(usbproto::kRowPids[11][0], a);
    std::vector<std::u16string> reopened;
    const uint64_t t0 = plat::nowMs();
    // The listing is taken inside the callback, so 0 comes back only if the camera is on the bus
    // again by the time it is reopened.
    auto reopen = [&](const std::u16string& s) {
        reopened.push_back(s);
        return int32_t(list().size() == 1 ? 0 : 0x80004003);
    };
    EXPECT_EQ(replugById(id, reopen), 1);
    EXPECT_EQ(reopened, std::vector<std::u16string>{id + u";updatefw"});
    // Equality is asserted, not a lower bound: a change to any delay on the replug path shows up
    // here.
    EXPECT_EQ(plat::nowMs() - t0, 3000u);
    EXPECT_EQ(plat::simDevNodeTree().disables(plat::SimDevNodeTree::kDeviceBase + a), 1u);
    // A camera that does not come back is not counted.
    EXPECT_EQ(replugById(id, [](const std::u16string&) { return int32_t(0x80004003); }), 0);
    EXPECT_EQ(replugById(u"mac:00-11-22-33-44-55", reopen), int32_t(0x80004001));
    EXPECT_EQ(replugById(u"neither", reopen), int32_t(0x80070057));
}

TEST_F(UsbDevicesTest, OpenDeviceSeesTheReplugAsGone) {
    const int a = sim::plugUsb(13);
    uint32_t err;
    auto dev = plat::usbHub().open(plat::usbHub().interfacePaths(usbproto::kWinUsbClassGuid).at(0), &err);
    ASSERT_TRUE(dev);
    EXPECT_EQ(enableById(winUsbId(usbproto::kRowPids[13][0], a), false), 1);
    // A handle opened before the disable must notice that its device has left.
    EXPECT_TRUE(dev->gone());
    EXPECT_EQ(enableById(winUsbId(usbproto::kRowPids[13][0], a), true), 1);
    EXPECT_TRUE(dev->gone()); // a new connection, not the old one
}

TEST_F(UsbDevicesTest, NodeStackDumpRunsUpToTheAcpiNode) {
    const int a = sim::plugUsb(15);
    auto lines = dumpNodeStack(winUsbId(usbproto::kRowPids[15][0], a));
    ASSERT_EQ(lines.size(), 4u);
    char hw[64];
    // Hardware ids spell the product id in upper case, unlike the driver ids above.
    std::snprintf(hw, sizeof hw, "USB\\VID_0547&PID_%04X&REV_0100", usbproto::kRowPids[15][0]);
    // No friendly name: the description; the driver date as a day.
    EXPECT_EQ(lines[0], u"Zedra Camera[Zedra;3.1.0.0;20231218;Zedra;" + u16(hw) + u"]");
    EXPECT_EQ(lines[1], u"USB Root Hub (USB 3.0)[Microsoft;10.0.19041.1;20200101;Standard USB HUBs;USB\\ROOT_HUB30]");
    // Only the leading 35 characters, the name and the bracket, are compared, which leaves the
    // driver's provider, version and date open.
    EXPECT_EQ(lines[2].substr(0, 35), u"USB xHCI Compliant Host Controller[");
    EXPECT_NE(lines[2].find(u";Generic USB xHCI Host Controller;"), std::u16string::npos);
    EXPECT_EQ(lines[3].substr(lines[3].size() - 14), u";ACPI\\PNP0A08]");
    EXPECT_TRUE(dumpNodeStack(u"ip:1.2.3.4").empty());
}

} // namespace
