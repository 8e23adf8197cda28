// Opening and closing simulated cameras through the exported functions, by
// every id form, and the ids that must not open anything.
#include "CoreTestSupport.h"
#include "sdk/devices/OpenCamera.h"
#include "sdk/usb/UsbProtocol.h"
#include <zedracam.h>
#include <algorithm>
#include <cstring>

namespace zedra::test {
namespace {

// Opens and closes simulated cameras through the exported calls and checks each result from two
// sides: the handle the caller gets, and the session flag or request log of the simulated device.
// Most tests plug a camera first, then open, look and close. Handles are closed inside the test
// bodies, because the base fixture's teardown only unplugs the bus and removes the folder. The
// splitting of the open string is tested on its own, without a bus.
class OpenCamera : public CoreTest {};

bool sawClose(const sim::SimUsbCamera& cam)
{
    // The local copy makes begin and end belong to one container.
    const auto log = cam.requests();
    return std::any_of(log.begin(), log.end(), [](const sim::SimRequest& r) { return r.request == usbproto::kReqNewClose; });
}

// The record is 72 bytes: an 8-byte tag, then the name, then zeros. The copy is unchecked, so a
// name may have at most 64 bytes; "Bench scope" fills bytes 8 to 18.
void writeName(sim::SimUsbCamera& cam, const std::string& name)
{
    std::vector<uint8_t> rec(72, 0);
    std::memcpy(rec.data(), "$NAMEV1$", 8);
    std::memcpy(rec.data() + 8, name.data(), name.size());
    cam.setEeprom(0, rec);
}

TEST_F(OpenCamera, EveryIdFormOpensAndCloseReachesTheDevice)
{
    auto cam = plug();
    writeName(*cam, "Bench scope");
    const std::u16string id = firstId();
    ASSERT_FALSE(id.empty());

    // Each open is wrapped in a function so that it runs inside the loop, after the previous
    // handle is closed. Building the table with open handles would fail, since a device opens only
    // once at a time.
    struct Case {
        const char* what;
        std::function<HZedracam()> open;
    } cases[] = {
        {"enumerated id", [&] { return Zedracam_Open(id.c_str()); }},
        {"null", [] { return Zedracam_Open(nullptr); }},
        {"empty", [] { return Zedracam_Open(u""); }},
        {"@", [] { return Zedracam_Open(u"@"); }},
        {"$", [] { return DllOpen(u"$"); }},
        {"@ and id", [&] { return Zedracam_Open((u"@" + id).c_str()); }},
        {"id with options", [&] { return Zedracam_Open((id + u";vflip=1").c_str()); }},
        {"sn:", [] { return Zedracam_Open(u"sn:ZS0001234"); }},
        {"name:", [] { return Zedracam_Open(u"name:Bench scope"); }},
        {"index 0", [] { return Zedracam_OpenByIndex(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a close request logged by an earlier pass would satisfy the check at the
        // end of this one.
        cam->clearRequests();
        HZedracam h = c.open();
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(cam->sessionOpen());
        const ModelInfoV2* m = Zedracam_query_Model(h);
        ASSERT_NE(m, nullptr);
        // Wrapped in a string so that characters are compared, not pointers.
        EXPECT_EQ(std::u16string(m->name), u"ZX300A");
        Zedracam_Close(h);
        EXPECT_FALSE(cam->sessionOpen());
        EXPECT_TRUE(sawClose(*cam));
    }
}

TEST_F(OpenCamera, EveryCameraRowOpensAndCloses)
{
    // A null id takes whatever camera is on the bus, so exactly one row may be plugged in at a
    // time.
    for (int row = 5; row <= 43; ++row) {
        SCOPED_TRACE(row);
        auto cam = std::make_shared<sim::SimUsbCamera>(row);
        const int port = sim::plugUsb(cam);
        ASSERT_NE(port, 0);
        HZedracam h = Zedracam_Open(nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(cam->sessionOpen());
        int32_t w = 0, hh = 0;
        EXPECT_EQ(Zedracam_get_Size(h, &w, &hh), ZC_S_OK);
        EXPECT_GT(w, 0);
        Zedracam_Close(h);
        EXPECT_FALSE(cam->sessionOpen());
        // The next pass would otherwise find this camera still present.
        sim::unplug(port);
    }
}

TEST_F(OpenCamera, KernelDriverIdOpens)
{
    auto cam = std::make_shared<sim::SimUsbCamera>(kRowZx300);
    sim::plugUsb(cam, true);
    const std::u16string id = firstId();
    // Device paths contain backslashes, as in the USB paths further down; their absence shows that
    // the other id form was enumerated.
    ASSERT_EQ(id.find(u'\\'), std::u16string::npos) << "a kernel-driver id is index-pid";
    HZedracam h = Zedracam_Open(id.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(cam->sessionOpen());
    Zedracam_Close(h);
    EXPECT_FALSE(cam->sessionOpen());
}

TEST_F(OpenCamera, OlderFirmwareIsReleasedWithoutTheCloseRequest)
{
    sim::SimUsbCamera::Options o;
    o.revision = 0x00FF;
    o.folderBase = dir_.string();
    auto cam = std::make_shared<sim::SimUsbCamera>(kRowZx300, o);
    sim::plugUsb(cam);
    HZedracam h = Zedracam_Open(nullptr);
    ASSERT_NE(h, nullptr);
    // Drops what the open itself sent, so the log holds only the requests of the close.
    cam->clearRequests();
    Zedracam_Close(h);
    EXPECT_FALSE(sawClose(*cam));
    // With no close request to look for, a successful second open is the evidence that the first
    // one let go of the device.
    h = Zedracam_Open(nullptr);
    EXPECT_NE(h, nullptr) << "the device handle was given back";
    Zedracam_Close(h);
}

TEST_F(OpenCamera, IdsThatOpenNothing)
{
    auto cam = plug();
    const std::u16string id = firstId();
    std::u16string otherVendor = id;
    // Relies on the enumerated id containing 0547; if it did not, replace would throw on the npos
    // position.
    otherVendor.replace(otherVendor.find(u"0547"), 4, u"1234");
    const std::u16string bad[] = {
        u"sn:ZS9999999",     // no device has it
        u"sn:zs0001234",     // case matters
        u"name:nobody",
        otherVendor,         // another maker's device path
        u"0-0000",           // product id 0
        u"not-an-id",
        u"!" + id,           // only the bare id drops these
        u"%" + id,
        u"~10.0.0.1",        // the network back-ends know no camera
        u"|pcie0",
        u"^gentl0",
        u";",                // an empty id
        u"@;vflip=1",
        u"sn:",
        u"name:",
        u"\\",
        u"\\\\?\\usb#vid_0547&pid_3005", // a known model at a path no device has
        std::u16string(4000, u'7'),
    };
    // A camera is plugged in throughout, so a null result comes from the id and not from an empty
    // bus.
    for (const auto& b : bad) {
        SCOPED_TRACE(std::string(b.begin(), b.end()));
        EXPECT_EQ(Zedracam_Open(b.c_str()), nullptr);
        EXPECT_FALSE(cam->sessionOpen());
    }
    EXPECT_EQ(Zedracam_OpenByIndex(1), nullptr); // equal to the count
    // The largest unsigned index, which would read as -1 if it were handled as signed.
    EXPECT_EQ(Zedracam_OpenByIndex(0xFFFFFFFFu), nullptr);
}

TEST_F(OpenCamera, NoDeviceMeansNoHandle)
{
    // These three forms all open a camera in the first test, so here only the empty bus can
    // explain the null.
    EXPECT_EQ(Zedracam_Open(nullptr), nullptr);
    EXPECT_EQ(Zedracam_Open(u"@"), nullptr);
    EXPECT_EQ(Zedracam_OpenByIndex(0), nullptr);
}

TEST(OpenString, PrefixAndOptions)
{
    // A bare id gets default options, but a caller's own options replace them: "1-3005;vflip=1"
    // yields just ";vflip=1". After @ or $ they are appended instead, so "@1-3005;vflip=1" yields
    // "wb=rgb;ae=true" followed by ";vflip=1". The ! stays part of the id.
    struct {
        const char16_t* open;
        const char16_t* id;
        const char16_t* options;
    } cases[] = {
        {u"1-3005", u"1-3005", u"wb=temptint;ae=true"},
        {u"@1-3005", u"1-3005", u"wb=rgb;ae=true"},
        {u"$1-3005", u"1-3005", u"wb=rgb;ae=false"},
        {u"@1-3005;vflip=1", u"1-3005", u"wb=rgb;ae=true;vflip=1"},
        {u"1-3005;vflip=1", u"1-3005", u";vflip=1"},
        {u"\\\\?\\usb#x;eeprom", u"\\\\?\\usb#x", u";eeprom"},
        {u"!1-3005", u"!1-3005", u"wb=temptint;ae=true"},
    };
    for (const auto& c : cases) {
        std::u16string id, options;
        splitOpenString(c.open, id, options);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(options, c.options);
    }
}

TEST_F(OpenCamera, ClosedAndUnknownHandlesAreRefused)
{
    plug();
    HZedracam h = Zedracam_Open(nullptr);
    ASSERT_NE(h, nullptr);
    int32_t w = 0, hgt = 0;
    // Succeeds with the same handle and arguments as the call after the close, so the later
    // refusal is due to the close alone.
    EXPECT_EQ(Zedracam_get_Size(h, &w, &hgt), ZC_S_OK);
    Zedracam_Close(h);
    EXPECT_EQ(Zedracam_get_Size(h, &w, &hgt), ZC_E_INVALIDARG);
    // A valid address that was not handed out as a handle, so refusing it takes more than a null
    // check.
    int dummy = 0;
    EXPECT_EQ(Zedracam_get_Size(reinterpret_cast<HZedracam>(&dummy), &w, &hgt), ZC_E_INVALIDARG);
    Zedracam_Close(h); // a second close does nothing
}

TEST_F(OpenCamera, SecondOpenOfTheSameDeviceFails)
{
    auto cam = plug();
    HZedracam a = Zedracam_Open(nullptr);
    ASSERT_NE(a, nullptr);
    // The first handle is still open here, and closing it is left to the end of the test.
    EXPECT_EQ(Zedracam_Open(nullptr), nullptr);
    EXPECT_TRUE(cam->sessionOpen()) << "the failed open must not close the first camera's session";
    Zedracam_Close(a);
}

} // namespace
} // namespace zedra::test
