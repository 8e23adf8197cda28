/*
 * Exercises the simulated USB bus from both ends: cameras are plugged by word list, control file
 * or direct call, then looked at through the hub as a host sees them, by port, interface path,
 * driver name or opened handle. Two tests leave the bus out and send control requests straight to
 * a camera object. The hub is shared by the tests, so the fixture unplugs everything after each
 * one. Paths and driver names hold values fixed at plugging, so the tests plug first and look up
 * afterwards.
 */
#include "sim/bus/UsbHub.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/UsbProtocol.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace zedra;
using plat::UsbSetup;

namespace {

class SimTest : public ::testing::Test {
protected:
    // Ports left over from one test would upset the exact port counts of the next.
    void TearDown() override { sim::unplugAll(); }
};

std::vector<std::u16string> paths(const char16_t* guid) { return plat::usbHub().interfacePaths(guid); }

TEST_F(SimTest, ListPlugsKnownWordsAndSkipsTheRest) {
    // "nam" belongs to the second camera library and "uvc" to the application's
    // UVC cameras: known, but plug nothing here.
    testing::internal::CaptureStderr();
    // The four counted are usb:5, usbk:35, nam:2 and uvc:3, so the result counts accepted words,
    // not plugged cameras. The space before usbk does no harm, and the empty item, the unknown
    // word and the bad rows add nothing.
    EXPECT_EQ(sim::plugFromList("usb:5, usbk:35,bogus,usb:99,usb:,usb:x,,nam:2,uvc:3"), 4);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("\"bogus\""), std::string::npos);
    EXPECT_EQ(warnings.find("nam:2"), std::string::npos);
    EXPECT_EQ(warnings.find("uvc:3"), std::string::npos);
    auto ports = plat::usbHub().ports();
    ASSERT_EQ(ports.size(), 2u);
    // The number in the word picks a row of kRowPids, and the camera carries that row's first id.
    // Ports keep the order of the list.
    EXPECT_EQ(ports[0].info.pid, usbproto::kRowPids[5][0]);
    EXPECT_EQ(ports[0].info.attach, plat::UsbAttach::WinUsb);
    EXPECT_EQ(ports[1].info.attach, plat::UsbAttach::KernelDriver);

    int seen = 0;
    // The handler gets the text after the colon, and its result decides whether the word counts.
    // For "3" the && stops before ++seen, so both the count and seen end at 1.
    sim::registerWord("nam", [&](const std::string& a) { return a == "2" && ++seen; });
    EXPECT_EQ(sim::plugFromList("nam:2,nam:3"), 1);
    EXPECT_EQ(seen, 1);
}

TEST_F(SimTest, ControlListPlugsAndUnplugsTheDifference) {
    auto pids = [] {
        std::vector<uint16_t> v;
        for (auto& p : plat::usbHub().ports()) v.push_back(p.info.pid);
        return v;
    };
    sim::plugFromList("usb:5,usb:35");
    // Kept to show that the usb:5 camera stays plugged: a replugged one could come back under
    // another number.
    const int firstPort = plat::usbHub().ports()[0].number;

    // One camera goes, two come (one a second of a kind already there); the rest stay put.
    sim::syncToList("usb:5, usb:6,usb:6,nam:1,bogus");
    // From rows 5 and 35 to rows 5, 6 and 6: 35 goes and two of 6 come. nam:1 and bogus add no
    // port, which leaves three.
    auto now = plat::usbHub().ports();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0].number, firstPort);
    EXPECT_EQ(pids(), (std::vector<uint16_t>{usbproto::kRowPids[5][0], usbproto::kRowPids[6][0], usbproto::kRowPids[6][0]}));

    sim::syncToList("");
    EXPECT_TRUE(plat::usbHub().ports().empty());
}

TEST_F(SimTest, ControlFileIsReadOnlyWhenItChanges) {
    // The process id keeps test runs going on at the same time out of each other's file.
    const auto file = std::filesystem::temp_directory_path() / ("zedra-sim-control-" + std::to_string(::getpid()));
    ::setenv("ZEDRA_SIM_CONTROL", file.c_str(), 1);
    sim::syncFromControlFile(); // no file yet: nothing happens
    EXPECT_TRUE(plat::usbHub().ports().empty());

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // sync reads it.
    std::ofstream(file) << "usb:5,usbk:35\n";
    sim::syncFromControlFile();
    EXPECT_EQ(plat::usbHub().ports().size(), 2u);

    sim::unplug(plat::usbHub().ports()[0].number); // unplugged behind the file's back
    sim::syncFromControlFile();                  // file unchanged: not read again
    // Reading the file again would have plugged the missing camera back in and given 2.
    EXPECT_EQ(plat::usbHub().ports().size(), 1u);

    std::filesystem::remove(file);
    ::unsetenv("ZEDRA_SIM_CONTROL");
}

TEST_F(SimTest, DevicesAppearInTheirInterfaceClassesAndDriverNames) {
    int a = sim::plugUsb(5);
    sim::plugUsb(35, true);
    sim::plugUsb(35, true);
    auto winusb = paths(usbproto::kWinUsbClassGuid);
    // The two cameras on the kernel driver do not show up in the WinUSB class.
    ASSERT_EQ(winusb.size(), 1u);
    char expect[96];
    std::snprintf(expect, sizeof expect, "\\\\?\\usb#vid_0547&pid_%04x#7&2a61c0f&0&%d#", usbproto::kRowPids[5][0], a);
    EXPECT_EQ(winusb[0], std::u16string(expect, expect + std::strlen(expect)) + usbproto::kWinUsbClassGuid);
    // The generic USB device class lists all three, whichever driver holds them.
    EXPECT_EQ(paths(u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}").size(), 3u);
    char name[32];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "orvocam-%d-%04x", i, usbproto::kRowPids[35][0]);
        // Driver names are numbered from 0 among the kernel-driver cameras alone: 0 and 1 exist, 2
        // does not, as the WinUSB camera takes no number.
        EXPECT_EQ(plat::usbHub().driverNameExists(std::u16string(name, name + std::strlen(name))), i < 2) << i;
    }
}

TEST_F(SimTest, ExclusiveOpenAndUnplug) {
    int port = sim::plugUsb(7);
    const std::u16string path = paths(usbproto::kWinUsbClassGuid).at(0);
    uint32_t err = 0;
    auto dev = plat::usbHub().open(path, &err);
    ASSERT_TRUE(dev);
    // The first handle is still held, so a second open of the same path is refused.
    EXPECT_FALSE(plat::usbHub().open(path, &err));
    EXPECT_EQ(err, plat::kErrAccessDenied);

    uint8_t buf[8] = {};
    plat::UsbSetup s{0xC0, 0x2B, 0, 0, 2};
    EXPECT_TRUE(dev->control(s, buf).ok);
    // The reply comes high byte first: 2048 is 8, then 0.
    EXPECT_EQ(buf[0] * 256 + buf[1], 2048);

    // The top bit of 0x83 marks an IN endpoint, so this reads pipe 3, the one pushPipeData fills
    // below. Three bytes are enough to complete the 8-byte read.
    auto pending = dev->submitBulkIn(0x83, buf, 8);
    EXPECT_FALSE(pending->done());
    sim::usbCamera(port)->pushPipeData(3, {1, 2, 3});
    auto r = plat::usbWait(*pending, plat::kUsbInfinite);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.transferred, 3u);

    auto aborted = dev->submitBulkIn(0x83, buf, 8);
    dev->abortPipe(0x83);
    // A wait of 0 is enough because the abort has already completed the read.
    EXPECT_EQ(plat::usbWait(*aborted, 0).error, plat::kErrOperationAborted);

    auto lost = dev->submitBulkIn(0x83, buf, 8);
    sim::unplug(port);
    EXPECT_EQ(plat::usbWait(*lost, 0).error, plat::kErrGenFailure);
    EXPECT_TRUE(dev->gone());
    auto c = dev->control(s, buf);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.error, plat::kErrGenFailure);
    // Closing the handle first makes the next open fail for want of the device, not because the
    // path is in use.
    dev.reset();
    EXPECT_FALSE(plat::usbHub().open(path, &err));
    EXPECT_EQ(err, plat::kErrFileNotFound);
}

TEST_F(SimTest, KernelDriverFilesSpeakIoControl) {
    sim::plugUsb(21, true);
    char name[40];
    std::snprintf(name, sizeof name, "\\\\.\\orvocam-0-%04x", usbproto::kRowPids[21][0]);
    uint32_t err = 0;
    auto dev = plat::usbHub().open(std::u16string(name, name + std::strlen(name)), &err);
    ASSERT_TRUE(dev);
    // Byte 4 holds 0x2B, the request sent as a control transfer in the test above, and the answer
    // is the same 2048.
    const uint8_t rec[10] = {1, 2, 0, 0, 0x2B, 0, 0, 0, 0, 0};
    uint8_t out[2] = {};
    auto r = dev->ioctl(plat::kIoctlVendorRequest, rec, 10, out, 2);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(out[0] * 256 + out[1], 2048);
    // Starts at 7 so that a 0 can only have come from the driver.
    uint8_t gone = 7;
    EXPECT_TRUE(dev->ioctl(plat::kIoctlIsGone, nullptr, 0, &gone, 1).ok);
    EXPECT_EQ(gone, 0);
    // The kernel driver owns the device: its generic interface cannot be opened as WinUSB.
    EXPECT_FALSE(plat::usbHub().open(paths(u"{A5DCBF10-6530-11D2-901F-00C04FB951ED}").at(0), &err));
}

TEST_F(SimTest, MemoryLivesInTheDeviceFolder) {
    // Declared outside the block, as the path is still needed once the camera is gone.
    std::string folder;
    {
        auto cam = std::make_shared<sim::SimUsbCamera>(9);
        folder = cam->folder();
        ASSERT_FALSE(folder.empty());
        int port = sim::plugUsb(cam);
        uint32_t err;
        auto dev = plat::usbHub().open(paths(usbproto::kWinUsbClassGuid).at(0), &err);
        uint8_t data[4] = {'a', 'b', 'c', 'd'};
        // The value field is the EEPROM offset: four bytes from 10 fill 10 to 13, hence the 14
        // bytes asked for below.
        plat::UsbSetup w{0x40, 0xEE, 10, 0, 4};
        ASSERT_TRUE(dev->control(w, data).ok);
        std::ifstream f(std::filesystem::path(folder) / "eeprom.bin", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
        ASSERT_GE(bytes.size(), 14u);
        EXPECT_EQ(std::string(bytes.begin() + 10, bytes.begin() + 14), "abcd");
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "defect.bin"));
        // Handle, port and then the local pointer let go of the camera before the folder is looked
        // for.
        dev.reset();
        sim::unplug(port);
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(SimTest, DeviceChecksDirectionAndMask) {
    sim::SimUsbCamera cam(5);
    uint8_t b[2] = {};
    EXPECT_EQ(cam.control({0xC0, 0x16, 0x1234, 0, 2}, b).kind, plat::GadgetReply::Ack);
    EXPECT_EQ(b[0], 8);
    const uint16_t m = usbproto::linkMask(0x1234);
    EXPECT_EQ(cam.mask(), m);
    // Value and index are both XORed with the mask set by request 0x16.
    EXPECT_EQ(cam.control({0x40, 0x0B, uint16_t(0x55 ^ m), uint16_t(0x100 ^ m), 0}, nullptr).kind, plat::GadgetReply::Ack);
    EXPECT_EQ(cam.reg(0x100), 0x55);
    // Current firmware refuses the legacy form, and reads must carry the mask.
    EXPECT_EQ(cam.control({0xC0, 0x0B, 0, 0, 1}, b).kind, plat::GadgetReply::Stall);
    EXPECT_EQ(cam.control({0xC0, 0x0A, 0, uint16_t(0x100 ^ m), 2}, b).kind, plat::GadgetReply::Stall);
    EXPECT_EQ(cam.control({0xC0, 0x0A, m, uint16_t(0x100 ^ m), 2}, b).kind, plat::GadgetReply::Ack);
    EXPECT_EQ(b[1], 0x55);
    // Three acknowledged requests and two stalled ones: refused requests are recorded too.
    EXPECT_EQ(cam.requests().size(), 5u);
    EXPECT_EQ(cam.control({0x40, 0x99, 0, 0, 0}, nullptr).kind, plat::GadgetReply::Stall);
}

TEST_F(SimTest, FlashTakesDataAtTheProgrammedAddressOnCommit) {
    sim::SimUsbCamera cam(5);
    uint8_t b[2];
    cam.control({0xC0, 0x16, 0x0077, 0, 2}, b);
    const uint16_t m = cam.mask();
    auto write = [&](uint16_t reg, uint16_t v) { cam.control({0x40, 0x0B, uint16_t(v ^ m), uint16_t(reg ^ m), 0}, nullptr); };
    // These two registers hold the low and high halves of the flash address: 0x0001 and 0x0400
    // make 0x10400.
    write(0x3300, 0x0400);
    write(0x3500, 0x0001);
    uint8_t data[4] = {1, 2, 3, 4};
    cam.control({0x40, 0xD9, 0, 0x3700, 4}, data);
    EXPECT_EQ(cam.flash(0x10400, 4), std::vector<uint8_t>(4, 0xFF)); // not before the commit
    // This write is the commit that moves the held data into flash.
    write(0x2100, 1);
    EXPECT_EQ(cam.flash(0x10400, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

} // namespace
