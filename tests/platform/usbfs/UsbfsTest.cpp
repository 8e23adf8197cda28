// The camera library on its real USB back-end (libusb) and device-node tree
// (udev), with ZEDRA_SIM unset: simulated cameras reach it as usbfs device
// nodes under umockdev. Enumeration, open, streaming, exposure, unplug and
// replug go through the unchanged device core; bad devices and nodes give
// clear errors; device nodes read, disable and report their changes.
#include "platform/backend/Backends.h"
#include "platform/devnode/DevNodeTree.h"
#include "platform/text/TextCodec.h"
#include "platform/usb/UsbBus.h"
#include "platform/usb/UsbOpenProblem.h"
#include "sdk/core/GenericCamera.h"
#include "sdk/core/ICam.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/usb/DeviceNodes.h"
#include "sdk/usb/UsbProtocol.h"
#include "sim/usb/SimUsbCamera.h"
#include "tests/platform/usbfs/UsbfsBridge.h"
#include "tests/support/GenericRow.h"
#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zedra::test {
namespace {

constexpr int kRow = 22; // smallest resolution 320 x 256

// Waits for a condition of the other threads (real time: libusb's event
// thread and the bridge run on it); the bound only ends a broken run.
template <class F> bool until(F cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Frames {
    std::atomic<int> frames{0};
    std::atomic<int> nulls{0};
    std::mutex m;
    std::vector<uint32_t> events;
    static void v4(const void* image, const FrameInfo*, int32_t, void* ctx) {
        auto* self = static_cast<Frames*>(ctx);
        if (image) ++self->frames;
        else ++self->nulls;
    }
    static void event(uint32_t code, void* ctx) {
        auto* self = static_cast<Frames*>(ctx);
        std::lock_guard lock(self->m);
        self->events.push_back(code);
    }
    bool has(uint32_t code) {
        std::lock_guard lock(m);
        return std::find(events.begin(), events.end(), code) != events.end();
    }
};

class Usbfs : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zedra-usbfs-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_ / "registry");
        ::setenv("ZEDRA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
        std::ofstream(dir_ / "c.ini") << "";
    }
    void TearDown() override {
        if (cam_) {
            cam_->stop();
            cam_->close();
        }
        cam_ = nullptr;
        UsbfsBridge::instance().unplugAll();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A simulated camera of the row with its sensor (model = true: its own
    // driver programs it), else under the generic camera's product id, as the
    // stream tests drive the device core; unpaced, so frames come as fast as
    // libusb takes them.
    std::shared_ptr<sim::SimUsbCamera> makeCamera(uint16_t pid = 0, bool model = false) {
        sim::SimUsbCamera::Options o;
        o.serial = "ZS0004242";
        o.folderBase = dir_.string();
        if (!model) {
            o.productId = pid ? pid : genericPid(kRow);
            o.sensorModel = false;
        }
        auto cam = std::make_shared<sim::SimUsbCamera>(kRow, o);
        cam->stream().setStripes(true);
        cam->stream().setPacing(false);
        return cam;
    }

    std::vector<std::u16string> listed() {
        std::vector<std::u16string> ids;
        for (const auto& r : enumerateDevices(EnumForm::V2)) ids.push_back(r.id);
        return ids;
    }

    // Opens the first listed camera at its smallest resolution.
    void openFirst(const std::shared_ptr<sim::SimUsbCamera>& sim) {
        const auto ids = listed();
        ASSERT_FALSE(ids.empty());
        const std::string ini = (dir_ / "c.ini").string();
        cam_ = openCamera((ids[0] + u";ini=" + std::u16string(ini.begin(), ini.end())).c_str());
        ASSERT_NE(cam_, nullptr);
        const int32_t n = cam_->get_ResolutionNumber();
        ASSERT_GT(n, 0);
        ASSERT_GE(cam_->put_eSize(uint32_t(n - 1)), 0);
        if (auto* generic = dynamic_cast<GenericCamera*>(cam_))
            sim->stream().setGeometry(generic->FrameWidth(), generic->FrameHeight(), 1);
    }

    std::filesystem::path dir_;
    ICam* cam_ = nullptr;
};

// Listed and opened through libusb, 100 frames, the exposure changed while
// the reads are in flight, and blocks that arrive short.
TEST_F(Usbfs, ListsOpensAndStreamsACameraThroughLibusb) {
    auto sim = makeCamera(0, true); // its driver sets the exposure on the sensor
    UsbfsBridge::instance().plug(5, sim);
    const auto ids = listed();
    ASSERT_EQ(ids.size(), 1u);
    char head[48];
    std::snprintf(head, sizeof head, "\\\\?\\usb#vid_0547&pid_%04x#", sim->productId());
    EXPECT_EQ(ids[0].substr(0, std::char_traits<char>::length(head)), std::u16string(head, head + std::strlen(head)));

    ASSERT_NO_FATAL_FAILURE(openFirst(sim));
    Frames f;
    ASSERT_EQ(cam_->start(nullptr, nullptr, &Frames::v4, &f, &Frames::event, nullptr, &f, nullptr, 0), ZC_S_OK);
    ASSERT_TRUE(until([&] { return f.frames.load() >= 100; })) << f.frames.load() << " frames";

    // Control transfers while the bulk reads are in flight: the exposure
    // reaches the sensor's registers (the automatic exposure, which would
    // move it on, is off).
    ASSERT_GE(cam_->put_AutoExpoEnable(0), 0);
    ASSERT_NE(sim->sensor(), nullptr);
    sim->sensor()->clearWrites();
    uint32_t expo = 0;
    ASSERT_GE(cam_->put_ExpoTime(20000), 0);
    ASSERT_GE(cam_->get_ExpoTime(&expo), 0);
    EXPECT_EQ(expo, 20000u);
    EXPECT_FALSE(sim->sensor()->writes().empty());
    int before = f.frames.load();
    ASSERT_TRUE(until([&] { return f.frames.load() >= before + 5; }));

    // Blocks that arrive short: their frames are dropped, the stream goes on.
    UsbfsFaults& faults = UsbfsBridge::instance().faults(5);
    faults.shortBy = 64;
    ASSERT_TRUE(until([&] { return faults.shortened.load() >= 3; }));
    faults.shortBy = 0;
    before = f.frames.load();
    ASSERT_TRUE(until([&] { return f.frames.load() >= before + 5; }));
    cam_->stop();
    EXPECT_EQ(f.nulls.load(), 0);
    EXPECT_FALSE(f.has(0x81));
}

// Unplugged mid-stream: the reads in flight end, the host gets the
// device-gone event; plugged again, the camera is listed and opens.
TEST_F(Usbfs, UnplugMidStreamRaisesTheEventAndReplugOpensAgain) {
    auto sim = makeCamera();
    UsbfsBridge::instance().plug(6, sim);
    ASSERT_NO_FATAL_FAILURE(openFirst(sim));
    Frames f;
    ASSERT_EQ(cam_->start(nullptr, nullptr, &Frames::v4, &f, &Frames::event, nullptr, &f, nullptr, 0), ZC_S_OK);
    ASSERT_TRUE(until([&] { return f.frames.load() >= 3; }));
    UsbfsBridge::instance().unplug(6);
    ASSERT_TRUE(until([&] { return f.has(0x81) || f.has(0x80); }));
    EXPECT_TRUE(f.has(0x81));
    cam_->stop();
    cam_->close();
    cam_ = nullptr;
    EXPECT_TRUE(listed().empty());

    auto again = makeCamera();
    UsbfsBridge::instance().plug(6, again);
    ASSERT_EQ(listed().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(openFirst(again));
    Frames g;
    ASSERT_EQ(cam_->start(nullptr, nullptr, &Frames::v4, &g, &Frames::event, nullptr, &g, nullptr, 0), ZC_S_OK);
    ASSERT_TRUE(until([&] { return g.frames.load() >= 3; }));
}

// Bad devices and nodes through the bus itself: each open or transfer fails
// with its error code and the bus goes on serving.
TEST_F(Usbfs, BadDevicesAndNodesGiveClearErrors) {
    plat::UsbBus& bus = plat::usbBus();
    const std::u16string cls = usbproto::kWinUsbClassGuid;

    // Listed, then gone before the open: file not found.
    UsbfsBridge::instance().plug(7, makeCamera());
    auto paths = bus.interfacePaths(cls);
    ASSERT_EQ(paths.size(), 1u);
    UsbfsBridge::instance().unplug(7);
    uint32_t error = 0;
    EXPECT_EQ(bus.open(paths[0], &error), nullptr);
    EXPECT_EQ(error, uint32_t(plat::kErrFileNotFound));

    // A device of a product id the model table does not know: the bus lists
    // it, the library does not.
    UsbfsBridge::instance().plug(8, makeCamera(0x7777));
    EXPECT_EQ(bus.interfacePaths(cls).size(), 1u);
    EXPECT_TRUE(listed().empty());
    UsbfsBridge::instance().unplug(8);

    // The node answers the claim with EIO: the open fails and says where.
    UsbfsBridge::instance().plug(9, makeCamera());
    paths = bus.interfacePaths(cls);
    ASSERT_EQ(paths.size(), 1u);
    UsbfsBridge::instance().faults(9).failErrno = EIO;
    UsbfsBridge::instance().faults(9).failRequest = USBDEVFS_DISCONNECT_CLAIM; // libusb's claim with detach
    EXPECT_EQ(bus.open(paths[0], &error), nullptr);
    EXPECT_NE(error, 0u);
    EXPECT_NE(plat::lastUsbOpenProblem().find("/dev/bus/usb/002/009"), std::string::npos) << plat::lastUsbOpenProblem();
    auto dev = bus.open(paths[0], &error);
    ASSERT_NE(dev, nullptr) << error;

    // Bulk reads that stall or overflow fail; a good one after them succeeds.
    UsbfsBridge::instance().faults(9).bulkStatus = -EPIPE;
    uint8_t buf[512];
    auto t = dev->submitBulkIn(0x81, buf, sizeof buf);
    EXPECT_EQ(plat::usbWait(*t, 10000).error, uint32_t(plat::kErrGenFailure));
    UsbfsBridge::instance().faults(9).bulkStatus = -EOVERFLOW;
    t = dev->submitBulkIn(0x81, buf, sizeof buf);
    EXPECT_EQ(plat::usbWait(*t, 10000).error, uint32_t(plat::kErrGenFailure));
    UsbfsBridge::instance().faults(9).bulkStatus = 0;
    // Nothing to read: the read stays in flight until aborted.
    t = dev->submitBulkIn(0x81, buf, sizeof buf);
    EXPECT_FALSE(t->completion().wait(50));
    dev->abortPipe(0x81);
    EXPECT_EQ(plat::usbWait(*t, 10000).error, uint32_t(plat::kErrOperationAborted));
    EXPECT_FALSE(dev->gone());

    // A control transfer answered with ENODEV fails as a vanished device's
    // does, and the device counts as gone from then on.
    UsbfsBridge::instance().faults(9).failErrno = ENODEV;
    UsbfsBridge::instance().faults(9).failRequest = USBDEVFS_SUBMITURB;
    plat::UsbSetup s{0xC0, usbproto::kReqFwVersion, 0, 0, 2};
    uint8_t data[2];
    const plat::UsbResult r = dev->control(s, data);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, uint32_t(plat::kErrGenFailure));
    EXPECT_TRUE(dev->gone());
    dev.reset();
}

// A faked device with descriptors and no node behind them is listed; its
// open fails and says why.
TEST_F(Usbfs, ADeviceWithoutANodeIsListedAndItsOpenFails) {
    UsbfsBridge::instance().plug(10, makeCamera(), false);
    const auto ids = listed();
    ASSERT_EQ(ids.size(), 1u);
    const std::string ini = (dir_ / "c.ini").string();
    EXPECT_EQ(openCamera((ids[0] + u";ini=" + std::u16string(ini.begin(), ini.end())).c_str()), nullptr);
    EXPECT_FALSE(plat::lastUsbOpenProblem().empty());
}

// The device-node tree on udev: the camera's node and the chain above it read
// as the device core expects them (its id, its hardware ids, the walk up to
// the ACPI root), and disabling the node de-authorises the device, which the
// bus then no longer lists until it is enabled again.
TEST_F(Usbfs, TheCamerasDeviceNodesReadAndDisableThroughUdev) {
    auto sim = makeCamera();
    UsbfsBridge::instance().plug(11, sim);
    const auto ids = listed();
    ASSERT_EQ(ids.size(), 1u);
    char ids16[32];
    std::snprintf(ids16, sizeof ids16, "USB\\VID_0547&PID_%04X", sim->productId());
    const std::string hardwareId = ids16, instance = hardwareId + "\\2-11";

    std::vector<plat::DevInst> nodes;
    ASSERT_EQ(GetDevInst(ids[0], nodes), 0);
    ASSERT_EQ(nodes.size(), 1u);
    plat::DevPropValue v;
    ASSERT_EQ(plat::devNodeTree().property(nodes[0], plat::DevProp::InstanceId, v), plat::kCrSuccess);
    EXPECT_EQ(plat::utf16ToUtf8(v.strings.at(0)), instance);
    ASSERT_EQ(plat::devNodeTree().property(nodes[0], plat::DevProp::HardwareIds, v), plat::kCrSuccess);
    ASSERT_EQ(v.strings.size(), 2u);
    EXPECT_EQ(plat::utf16ToUtf8(v.strings[0]), hardwareId + "&REV_0100");
    EXPECT_EQ(plat::utf16ToUtf8(v.strings[1]), hardwareId);

    // Camera, root hub, host controller, PCI root: the walk ends at the ACPI node.
    const auto stack = dumpNodeStack(ids[0]);
    ASSERT_EQ(stack.size(), 4u);
    std::vector<std::string> lines;
    for (const auto& l : stack) lines.push_back(plat::utf16ToUtf8(l));
    EXPECT_EQ(lines[0], "USB device[;" + hardwareId + "&REV_0100]");
    EXPECT_EQ(lines[1], "xHCI Host Controller[;;Linux xhci-hcd;USB\\VID_1D6B&PID_0002&REV_0601]");
    EXPECT_NE(lines[2].find(";PCI\\VEN_8086&DEV_A36D&SUBSYS_72708086&REV_10]"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "PCI Express Root Complex[;ACPI\\PNP0A08]");

    EXPECT_EQ(enableById(ids[0], false), 1);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(enableById(ids[0], true), 1);
    EXPECT_EQ(listed(), ids);
}

// Devices added to and removed from the system reach the tree's watch (the
// application's device-change path) with their instance ids.
TEST_F(Usbfs, AddedAndRemovedDevicesReachTheWatch) {
    std::mutex m;
    std::vector<std::pair<plat::DevNodeChange, std::string>> seen;
    auto watch = plat::devNodeTree().watch([&](plat::DevNodeChange c, const std::u16string& id) {
        std::lock_guard lock(m);
        seen.emplace_back(c, plat::utf16ToUtf8(id));
    });
    ASSERT_NE(watch, nullptr);
    auto sim = makeCamera();
    char instance[48];
    std::snprintf(instance, sizeof instance, "USB\\VID_0547&PID_%04X\\2-12", sim->productId());
    auto saw = [&](plat::DevNodeChange c) {
        return until([&] {
            std::lock_guard lock(m);
            return std::find(seen.begin(), seen.end(), std::make_pair(c, std::string(instance))) != seen.end();
        });
    };
    UsbfsBridge::instance().plug(12, sim);
    EXPECT_TRUE(saw(plat::DevNodeChange::Arrival));
    UsbfsBridge::instance().unplug(12);
    EXPECT_TRUE(saw(plat::DevNodeChange::Removal));
    watch.reset();
    std::lock_guard lock(m);
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
} // namespace zedra::test

int main(int argc, char** argv) {
    // The real back-ends, as in a run without the simulator.
    ::unsetenv("ZEDRA_SIM");
    ::testing::InitGoogleTest(&argc, argv);
    // The testbed must exist before libusb first looks at the system.
    if (!GTEST_FLAG_GET(list_tests)) zedra::test::UsbfsBridge::instance();
    return RUN_ALL_TESTS();
}
