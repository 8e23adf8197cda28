/*
 * Runs the USB device classes against a simulated camera and compares both their return codes and
 * the control requests the camera recorded. A test usually plugs a camera of one model row, builds
 * a device on its path, opens it and then makes the calls under test; the open agrees on a link
 * key, from which the mask for register traffic is derived. Expected request lists are compared
 * whole, so an extra, missing or reordered request fails, and tests clear the log first when the
 * opening requests are not of interest. The model table and the trace flags are shared by the
 * whole process, so tests that change them put them back.
 */
#include "UsbTestSupport.h"
#include "sdk/runtime/Trace.h"
#include "sdk/runtime/TraceLog.h"
#include <filesystem>
#include <fstream>
#include <sstream>
#include "sdk/usb/CUsb.h"
#include "sdk/usb/EepromRecords.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/SensorFamilies.h"
#include "sdk/usb/UsbHandleMap.h"
#include "sdk/usb/UsbProtocol.h"
#include <cstring>
#include <functional>
#include <set>
#include <thread>

using namespace zedra;
using namespace zedra::test;
using sim::SimRequest;
using sim::SimUsbCamera;

namespace {

// HRESULTs of the form 0x8007xxxx carry a Win32 error code in their low 16 bits: 0xAA is
// ERROR_BUSY and 0x1F is 31, ERROR_GEN_FAILURE. The casts are needed because these values do not
// fit a positive int32_t.
constexpr int32_t kBusy = int32_t(0x800700AA);
constexpr int32_t kDeviceFailure = int32_t(0x8007001F);
constexpr int32_t kFileNotFound = int32_t(0x80070002);
constexpr int32_t kFail = int32_t(0x80004005);
constexpr int32_t kAccessDenied = int32_t(0x80070005);
constexpr int32_t kInvalidArg = int32_t(0x80070057);

// Rows are counted from 1, so row 5 is entry 4 of the table. The pointer leads into the shared
// table, not to a copy.
const ModelInfoV2* modelOfRow(int row) { return &modelTable()[row - 1].info; }

class CUsbTest : public SimBusTest {
protected:
    // Holding the simulator here lets a test read its request log and registers after the device
    // object has closed or gone.
    struct Plugged {
        int port;
        std::shared_ptr<SimUsbCamera> sim;
        std::u16string id;
    };
    Plugged plug(int row, SimUsbCamera::Options opts = {}, bool kernel = false) {
        auto cam = std::make_shared<SimUsbCamera>(row, opts);
        int port = sim::plugUsb(cam, kernel);
        // The two drivers use different path forms. A kernel driver path is an index and the
        // product id in hex, such as 0-3005, while the WinUSB path is built from the product id
        // and the port.
        std::u16string id = kernel ? u"0-" + hex(cam->productId()) : winUsbId(cam->productId(), port);
        return {port, cam, id};
    }
    static std::u16string hex(uint16_t v) {
        char b[8];
        std::snprintf(b, sizeof b, "%04x", v);
        // A 16-bit value printed with %04x has exactly four digits, so 0x0547 becomes 0547, and
        // the terminator is left out of the copy.
        return std::u16string(b, b + 4);
    }
    std::unique_ptr<CUsb> device(const Plugged& p, int row, UsbCfg cfg = {}) {
        // cfg is this function's own parameter, so the pointer passed here is good only until the
        // call returns. The path comes from the Plugged record.
        return std::make_unique<CUsb>(&res_, 1, modelOfRow(row), &cfg, p.id.c_str(), 4, false);
    }
    uint8_t res_ = 0;
};

TEST_F(CUsbTest, OpenPerformsTheHandshake) {
    auto p = plug(5);
    auto dev = device(p, 5);
    ASSERT_EQ(dev->bOpenUSB(true, true), 0);
    // The key differs between opens, so the expected request is built from the one the device
    // reports. It travels as the value of request 0x16, which reads two bytes back.
    const uint16_t key = dev->linkKey();
    EXPECT_EQ(p.sim->linkKey(), key);
    EXPECT_EQ(p.sim->requests(), (std::vector<SimRequest>{{true, 0x16, key, 0, 2}, {false, 0x87, 0, 0, 0}}));
    EXPECT_TRUE(p.sim->sessionOpen());
    EXPECT_EQ(dev->revision(), 0x0100);
    dev->openStatus = 0;
    dev->CloseUSB();
    EXPECT_FALSE(p.sim->sessionOpen());
    EXPECT_EQ(p.sim->requests().back(), (SimRequest{false, 0x88, 0, 0, 0}));
}

TEST_F(CUsbTest, ClosingLeavesTheFanRunningWhenTheModelSaysSo) {
    ModelEntry& row = modelTable()[36 - 1]; // fan and switchable cooler
    const std::string log = (std::filesystem::temp_directory_path() / ("zedra-usb-close-" + std::to_string(getpid()) + ".log")).string();
    // The destructor also runs when an ASSERT leaves the test early, so the changed row and trace
    // flags cannot leak into later tests. Members are initialised in declaration order, so row has
    // to stand before fan, which reads through it.
    struct Restore {
        ModelEntry& row;
        uint8_t fan = row.fanoffonclose;
        uint32_t flags = g_traceFlags;
        ~Restore() {
            traceResetForTests();
            g_traceFlags = flags;
            row.fanoffonclose = fan;
        }
    } restore{row};
    row.fanoffonclose = 0;
    g_traceFlags = kTraceDebug;
    ASSERT_EQ(traceOpenFile(std::u16string(log.begin(), log.end()).c_str()), 0);
    auto p = plug(36);
    auto dev = device(p, 36);
    ASSERT_EQ(dev->bOpenUSB(false, false), 0);
    dev->openStatus = 0;
    const uint64_t t0 = plat::nowMs();
    dev->CloseUSB();
    // The time is simulated and moves only by the waits made during the close, which allows an
    // exact comparison instead of a range.
    EXPECT_EQ(plat::nowMs() - t0, 50u); // the cooler gets its time to switch off
    EXPECT_EQ(p.sim->requests().back(), (SimRequest{false, 0x88, 0, 0, 0}));
    std::ifstream f(log);
    std::stringstream text;
    text << f.rdbuf();
    std::filesystem::remove(log);
    // The trace text is what shows the branch taken for fanoffonclose 0; the last request is the
    // same 0x88 that an ordinary close sends.
    EXPECT_NE(text.str().find("CloseUSB: fan remain"), std::string::npos) << text.str();
}

TEST_F(CUsbTest, LegacyFirmwareStartsAndWritesRegistersTheOldWay) {
    SimUsbCamera::Options o;
    o.revision = 0x0004;
    auto p = plug(21, o);
    auto dev = device(p, 21);
    ASSERT_EQ(dev->bOpenUSB(true, false), 0);
    const uint16_t key = dev->linkKey();
    // This old revision gets three 0x01 requests with index 15 and values 1, 0, 1 after the key
    // exchange, where the newer firmware gets 0x87.
    EXPECT_EQ(p.sim->requests(), (std::vector<SimRequest>{{true, 0x16, key, 0, 2},
                                                          {false, 0x01, 1, 15, 0},
                                                          {false, 0x01, 0, 15, 0},
                                                          {false, 0x01, 1, 15, 0}}));
    p.sim->clearRequests();
    ASSERT_EQ(dev->bWriteReg(0x1200, 0x0042), 0);
    const uint16_t m = usbproto::linkMask(key);
    // Address and value are masked as on newer firmware, but the old form of the write is an input
    // request that reads one byte back, hence true and length 1.
    EXPECT_EQ(p.sim->requests(), (std::vector<SimRequest>{{true, 0x0B, uint16_t(0x0042 ^ m), uint16_t(0x1200 ^ m), 1}}));
    EXPECT_EQ(p.sim->reg(0x1200), 0x0042);
    dev->openStatus = 0;
    p.sim->clearRequests();
    dev->CloseUSB();
    // The close differs too: 0x01 with value 0, then 0x17 reading two bytes, in place of 0x88.
    EXPECT_EQ(p.sim->requests(), (std::vector<SimRequest>{{false, 0x01, 0, 15, 0}, {true, 0x17, 0, 0, 2}}));
}

TEST_F(CUsbTest, RegisterTrafficIsMasked) {
    auto p = plug(7);
    auto dev = device(p, 7);
    ASSERT_EQ(dev->bOpenUSB(false, false), 0);
    // Masking is an XOR, so applying it twice restores the number. With a mask of 0x00FF, address
    // 0x1234 would travel as 0x12CB and the camera would turn it back into 0x1234.
    const uint16_t m = p.sim->mask();
    p.sim->clearRequests();
    ASSERT_EQ(dev->bWriteReg(0x1234, 0xBEEF), 0);
    EXPECT_EQ(p.sim->reg(0x1234), 0xBEEF);
    EXPECT_EQ(p.sim->requests(), (std::vector<SimRequest>{{false, 0x0B, uint16_t(0xBEEF ^ m), uint16_t(0x1234 ^ m), 0}}));

    p.sim->setReg(0x4F00, 0x0A0B);
    uint16_t v = 0;
    ASSERT_EQ(dev->bReadReg(0x4F00, &v), 0);
    EXPECT_EQ(v, 0x0A0B);
    // A read has no value to send, so the value field holds 0 ^ m, which is the mask itself; the
    // address is masked as for a write.
    EXPECT_EQ(p.sim->requests().back(), (SimRequest{true, 0x0A, m, uint16_t(0x4F00 ^ m), 2}));

    // The list holds address and value pairs, and the count passed is that of the numbers, 6 for
    // three pairs. The address 0xFFFF marks a pause instead of a register.
    const uint16_t list[] = {0x10, 1, 0xFFFF, 5, 0x11, 2};
    ASSERT_EQ(dev->bWriteRegs(list, 6), 0);
    EXPECT_EQ(p.sim->reg(0x10), 1);
    EXPECT_EQ(p.sim->reg(0x11), 2);
    EXPECT_EQ(p.sim->reg(0xFFFF), 0); // a pause, not a write

    CCmos cmos(&res_, 1, modelOfRow(7), nullptr, p.id.c_str(), 0, false);
    // The first device must let go before the next open, since a second open of the same camera is
    // refused as busy.
    dev.reset();
    ASSERT_EQ(cmos.bOpenUSB(false, false), 0);
    ASSERT_EQ(cmos.bWriteRegs(list, 6), 0);
    // The new open brought a new key, and the camera's mask has to follow it.
    EXPECT_EQ(p.sim->mask(), usbproto::linkMask(cmos.linkKey()));
}

TEST_F(CUsbTest, BulkWritesGoUnmaskedInPieces) {
    auto p = plug(38);
    CSonyCmos dev(&res_, 1, modelOfRow(38), nullptr, p.id.c_str(), 4, false);
    ASSERT_EQ(dev.bOpenUSB(false, false), 0);
    std::vector<uint16_t> pairs;
    // 1200 pairs of 4 bytes make 4800 bytes, sent as 4096 and 704. A full piece holds 1024 whole
    // pairs, so the last register checked below arrives in the second piece.
    for (uint16_t i = 0; i < 1200; ++i) {
        pairs.push_back(uint16_t(0x5000 + i));
        pairs.push_back(uint16_t(i * 3));
    }
    p.sim->clearRequests();
    ASSERT_EQ(dev.bWriteRegBulk(uint32_t(pairs.size() * 2), pairs.data()), 0);
    EXPECT_EQ(p.sim->requests(), (std::vector<SimRequest>{{false, 0xDA, 0, 0, 4096}, {false, 0xDA, 0, 0, 704}}));
    EXPECT_EQ(p.sim->reg(0x5000 + 1199), 1199 * 3);

    // 700 triples of 6 bytes make 4200 bytes. The first piece stops at 4092, which is 682 whole
    // triples, so that none is split at the 4096 limit; the remaining 18 triples take 108 bytes.
    std::vector<uint16_t> triples(3 * 700, 1);
    p.sim->clearRequests();
    ASSERT_EQ(dev.bWriteHwBulk(uint32_t(triples.size() * 2), triples.data()), 0);
    EXPECT_EQ(p.sim->requests(), (std::vector<SimRequest>{{false, 0x22, 0, 0, 4092}, {false, 0x22, 0, 0, 108}}));

    p.sim->setReg(0x0200, 0x0102);
    uint16_t v = 0;
    ASSERT_EQ(dev.bReadFPGA(0x0200, &v), 0);
    EXPECT_EQ(v, 0x0102);
}

TEST_F(CUsbTest, LinkKeyChangesPerOpenUnlessDetailTracing) {
    auto p = plug(9);
    auto keyOfOneOpen = [&] {
        // The device is destroyed when the lambda returns, which ends the open and lets the next
        // call open the same camera.
        auto dev = device(p, 9);
        EXPECT_EQ(dev->bOpenUSB(false, false), 0);
        return dev->linkKey();
    };
    std::set<uint16_t> keys;
    for (int i = 0; i < 4; ++i) keys.insert(keyOfOneOpen());
    // Two keys may happen to be equal, so the test asks for more than one distinct key among the
    // four, not for four.
    EXPECT_GT(keys.size(), 1u);
    const uint32_t saved = g_traceFlags;
    // Detail tracing fixes the key at 0, so repeated opens give the same key.
    g_traceFlags = kTraceDetail;
    EXPECT_EQ(keyOfOneOpen(), 0);
    EXPECT_EQ(keyOfOneOpen(), 0);
    g_traceFlags = saved;
}

TEST_F(CUsbTest, ExclusiveOpenAndSharedNameRead) {
    auto p = plug(11);
    auto first = device(p, 11);
    ASSERT_EQ(first->bOpenUSB(false, false), 0);
    auto second = device(p, 11);
    EXPECT_EQ(second->bOpenUSB(false, false), kBusy);
    ASSERT_EQ(first->WriteName("scope-1"), 0);
    char name[64];
    // This read by path succeeds while the first device holds the camera exclusively, and the
    // checks below show that it neither disturbs that device nor opens the camera a second time.
    EXPECT_EQ(UsbReadNameByPath(p.id.c_str(), name), 0);
    EXPECT_STREQ(name, "scope-1");
    uint16_t v;
    EXPECT_EQ(first->bReadReg(0x10, &v), 0); // undisturbed
    EXPECT_EQ(p.sim->hostOpens(), 1u);        // one device file for the process
    first.reset();
    // The object whose open was refused earlier can be opened later; a busy answer does not spoil
    // it.
    EXPECT_EQ(second->bOpenUSB(false, false), 0);
}

TEST_F(CUsbTest, KernelDriverDevicesOpenByIndexAndProductId) {
    auto p = plug(21, {}, true);
    auto dev = device(p, 21);
    ASSERT_EQ(dev->bOpenUSB(false, true), 0);
    EXPECT_TRUE(dev->kernelDriver());
    EXPECT_EQ(dev->vendorId(), 0x0547); // from the descriptor
    EXPECT_TRUE(p.sim->sessionOpen());
    // Exclusive use applies to the kernel driver path as well as to WinUSB.
    EXPECT_EQ(device(p, 21)->bOpenUSB(false, false), kBusy);
    ASSERT_EQ(dev->bWriteReg(0x20, 7), 0);
    EXPECT_EQ(p.sim->reg(0x20), 7);
}

TEST_F(CUsbTest, PathsThatDoNotParse) {
    auto p = plug(5);
    std::u16string upper = p.id;
    // Only the letters a to z are changed, 32 being the distance to their capitals. The upper-case
    // path must still open, so paths are matched without regard to case.
    for (auto& c : upper)
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    struct Case {
        std::u16string path;
        int32_t hr;
    };
    // An empty path gives the general failure, while a path that is malformed or names no present
    // device gives file not found.
    const Case cases[] = {
        {upper, 0},
        {u"\\\\?\\usb#vid_0000&pid_3005#x", kFileNotFound},
        {u"\\\\?\\usb#vid_0547&pid_0000#x", kFileNotFound},
        {u"\\\\?\\usb#nonsense", kFileNotFound},
        {u"x-y", kFileNotFound},
        {u"", kFail},
        {u"3-3005", kFileNotFound}, // no such driver device
    };
    for (const auto& c : cases) {
        CUsb d(nullptr, c.path.c_str());
        EXPECT_EQ(d.NewHandle(), c.hr) << std::string(c.path.begin(), c.path.end());
    }
}

TEST_F(CUsbTest, FaultKnobs) {
    struct Case {
        const char* name;
        std::function<void(sim::SimFaults&)> set;
        int32_t hr;
    };
    const Case cases[] = {
        {"timeout", [](sim::SimFaults& f) { f.timeout = true; }, kDeviceFailure},
        {"stall", [](sim::SimFaults& f) { f.stall = true; }, kDeviceFailure},
        {"stall one request", [](sim::SimFaults& f) { f.stallRequest = 0x0A; }, kDeviceFailure},
        {"failure without a code", [](sim::SimFaults& f) { f.garbled = true; }, kFail},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = plug(13);
        auto dev = device(p, 13);
        ASSERT_EQ(dev->bOpenUSB(false, false), 0);
        // The fault is set after the open so that the handshake succeeds and the register read is
        // the first call to meet it. The single stalled request, 0x0A, is the register read.
        c.set(p.sim->faults());
        uint16_t v;
        EXPECT_EQ(dev->bReadReg(0x10, &v), c.hr);
        // The device is released before its camera is unplugged, and the next case starts with a
        // fresh pair.
        dev.reset();
        sim::unplug(p.port);
    }
}

TEST_F(CUsbTest, BusyDeviceAndSelfCheckThatNeverPasses) {
    auto p = plug(15);
    p.sim->faults().busy = true;
    EXPECT_EQ(device(p, 15)->bOpenUSB(false, false), kBusy);
    p.sim->faults().busy = false;
    p.sim->faults().selfCheckNever8 = true;
    const uint64_t t0 = plat::nowMs();
    // The open keeps trying for a little over 2000 ms of simulated time before it gives up with
    // access denied; the upper bound of 2500 ms catches a wait that runs on.
    EXPECT_EQ(device(p, 15)->bOpenUSB(false, false), kAccessDenied);
    EXPECT_GT(plat::nowMs() - t0, 2000u);
    EXPECT_LT(plat::nowMs() - t0, 2500u);
}

TEST_F(CUsbTest, FailedTransferIsRetriedOnceThroughACopy) {
    auto p = plug(17);
    auto dev = device(p, 17);
    ASSERT_EQ(dev->bOpenUSB(false, false), 0);
    // One failure is hidden by the retry and the size comes back. With two in a row the retry
    // fails as well and the error reaches the caller, so there is exactly one retry.
    p.sim->faults().failNext = 1;
    EXPECT_EQ(dev->get_EEPROMSize(), 2048);
    p.sim->faults().failNext = 2;
    EXPECT_EQ(dev->get_EEPROMSize(), kDeviceFailure);
}

TEST_F(CUsbTest, UnpluggedDeviceIsGoneAndRaisesTheEventOnlyWhenAsked) {
    for (bool god : {false, true}) {
        auto p = plug(19);
        UsbCfg cfg;
        // This option decides whether a failed register read raises the event; the returned error
        // is the same either way.
        cfg.god = god;
        auto dev = device(p, 19, cfg);
        std::vector<uint32_t> events;
        dev->eventCallback = [&](uint32_t code, uint32_t, const void*) { events.push_back(code); };
        ASSERT_EQ(dev->bOpenUSB(false, false), 0);
        sim::unplug(p.port);
        uint8_t b[4];
        EXPECT_EQ(dev->ReadEEPROM(0, b, 4), kDeviceFailure);
        EXPECT_TRUE(events.empty()); // EEPROM requests never raise it
        uint16_t v;
        EXPECT_EQ(dev->bReadReg(0, &v), kDeviceFailure);
        // The event code is the failure HRESULT itself, as an unsigned number.
        EXPECT_EQ(events, god ? std::vector<uint32_t>{0x8007001Fu} : std::vector<uint32_t>{});
        // 31 is the Win32 code inside 0x8007001F.
        EXPECT_TRUE(dev->IsDeviceGone(31));
    }
}

TEST_F(CUsbTest, EepromTransfersGoInPieces) {
    SimUsbCamera::Options o;
    o.eepromSize = 16384;
    auto p = plug(23, o);
    auto dev = device(p, 23);
    ASSERT_EQ(dev->bOpenUSB(false, false), 0);
    std::vector<uint8_t> data(10000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    p.sim->clearRequests();
    ASSERT_EQ(dev->WriteEEPROM(100, data.data(), 10000), 10000);
    std::vector<uint8_t> back(10000);
    ASSERT_EQ(dev->ReadEEPROM(100, back.data(), 10000), 10000);
    EXPECT_EQ(back, data);
    // 10000 bytes go as 4096, 4096 and 1808, and the start address moves on by the piece before
    // it: 100, 4196, 8292. Writing and reading are cut in the same places.
    EXPECT_EQ(p.sim->requests(), (std::vector<SimRequest>{{false, 0xEE, 100, 0, 4096},
                                                          {false, 0xEE, 4196, 0, 4096},
                                                          {false, 0xEE, 8292, 0, 1808},
                                                          {true, 0xEF, 100, 0, 4096},
                                                          {true, 0xEF, 4196, 0, 4096},
                                                          {true, 0xEF, 8292, 0, 1808}}));
    // Only 16384 - 16000 = 384 bytes are left before the end of the EEPROM.
    EXPECT_EQ(dev->ReadEEPROM(16000, back.data(), 1000), 384); // short read tells the caller
}

TEST_F(CUsbTest, NameRecordRoundTrip) {
    auto p = plug(25);
    auto dev = device(p, 25);
    ASSERT_EQ(dev->bOpenUSB(false, false), 0);
    char out[64];
    EXPECT_EQ(dev->ReadName(out), int32_t(0x8000FFFF)); // blank EEPROM: no record
    // The name field has 64 bytes, terminator included, so 63 characters is the longest name. One
    // more is refused before any request is sent, as the empty log shows.
    const std::string n63(63, 'n');
    p.sim->clearRequests();
    EXPECT_EQ(dev->WriteName(std::string(64, 'n').c_str()), kInvalidArg);
    EXPECT_TRUE(p.sim->requests().empty());
    ASSERT_EQ(dev->WriteName(n63.c_str()), 0);
    ASSERT_EQ(dev->ReadName(out), 0);
    EXPECT_EQ(std::string(out), n63);
    auto e = p.sim->eeprom();
    EXPECT_EQ(std::string(e.begin(), e.begin() + 8), "$NAMEV1$");
    ASSERT_EQ(dev->WriteName(""), 0);
    // An empty name still leaves a record behind, so reading it gives 1 and not the error of a
    // blank EEPROM.
    EXPECT_EQ(dev->ReadName(out), 1); // S_FALSE

    // A record without its terminator is still read within the field.
    std::vector<uint8_t> rec(72, 'z');
    // The record is 8 marker bytes and the 64-byte field, 72 in all, with no zero in it. The
    // reader ends the text itself, which leaves 63 characters.
    std::memcpy(rec.data(), "$NAMEV1$", 8);
    p.sim->setEeprom(0, rec);
    ASSERT_EQ(dev->ReadName(out), 0);
    EXPECT_EQ(strnlen(out, 64), 63u);

    p.sim->faults().shortEeprom = true;
    EXPECT_EQ(dev->ReadName(out), int32_t(0x80004001));
}

TEST_F(CUsbTest, RecordsAtAddressZeroDoNotOverwriteEachOther) {
    auto p = plug(27);
    auto dev = device(p, 27);
    ASSERT_EQ(dev->bOpenUSB(false, false), 0);
    // The two records are told apart by their first bytes, CFBZ here and 0x58 0x57 below. Both
    // belong at address 0, as the name record does, so whichever is there first keeps the place.
    const std::vector<uint8_t> cfg = {'C', 'F', 'B', 'Z', 1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> xw = {0x58, 0x57, 1, 0, 0, 0};

    ASSERT_EQ(dev->WriteEEPROM(0, cfg.data(), uint32_t(cfg.size())), 12);
    EXPECT_EQ(dev->WriteName("mine"), kHrEepromRecordInUse);
    EXPECT_EQ(p.sim->eeprom()[0], 'C');

    p.sim->setEeprom(0, xw);
    EXPECT_EQ(dev->WriteName("mine"), kHrEepromRecordInUse);
    EXPECT_EQ(dev->WriteEEPROM(0, cfg.data(), uint32_t(cfg.size())), kHrEepromRecordInUse);
    EXPECT_EQ(p.sim->eeprom()[0], 0x58);

    // Filling 80 bytes with 0xFF makes the start blank again and covers the whole 72-byte name
    // record.
    p.sim->setEeprom(0, std::vector<uint8_t>(80, 0xFF));
    ASSERT_EQ(dev->WriteName("mine"), 0);
    EXPECT_EQ(dev->WriteEEPROM(0, cfg.data(), uint32_t(cfg.size())), kHrEepromRecordInUse);
    // Address 16 is not the start of the name record but lies inside its 72 bytes, so this write
    // would damage it and is refused too.
    EXPECT_EQ(dev->WriteEEPROM(16, cfg.data(), uint32_t(cfg.size())), kHrEepromRecordInUse);
    EXPECT_EQ(dev->WriteEEPROM(0, xw.data(), uint32_t(xw.size())), kHrEepromRecordInUse);
    EXPECT_EQ(dev->WriteEEPROM(200, cfg.data(), uint32_t(cfg.size())), 12); // elsewhere is fine
    const uint8_t raw[4] = {1, 2, 3, 4};
    EXPECT_EQ(dev->WriteEEPROM(8, raw, 4), 4); // plain bytes are the caller's business
    char out[64];
    // The raw write replaced the four letters of the name just behind the 8-byte marker. Putting
    // them back is enough, because the marker and the terminator were not touched.
    p.sim->setEeprom(8, {'m', 'i', 'n', 'e'});
    EXPECT_EQ(dev->ReadName(out), 0);
    EXPECT_STREQ(out, "mine");
}

TEST_F(CUsbTest, DefectAreaAndSerial) {
    SimUsbCamera::Options o;
    o.serial = "ZS2612161234";
    auto p = plug(29, o);
    auto dev = device(p, 29);
    ASSERT_EQ(dev->bOpenUSB(false, false), 0);
    std::vector<uint8_t> area;
    // The area is its stored length, 16 here, followed by a 32-byte serial field.
    EXPECT_EQ(dev->ReadDefect(area), 16u + 32u);
    char sn[32];
    ASSERT_EQ(dev->ReadSN(sn, sizeof sn), 0);
    EXPECT_STREQ(sn, "ZS2612161234");
    // The serial has 12 characters and needs a thirteenth byte for its terminator.
    EXPECT_EQ(dev->ReadSN(sn, 12), kFail); // does not fit the caller's buffer

    // Written blocks read back whole, across pieces.
    std::vector<uint8_t> block(9000);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i);
    // The first four bytes hold the length without the serial field, 9000 - 32 = 8968, which is
    // also the offset of that field. The 13 bytes copied there include the terminator.
    const uint32_t L = 9000 - 32;
    std::memcpy(block.data(), &L, 4);
    block[4] = '2';
    std::memcpy(block.data() + L, "ZS2612169999", 13);
    EXPECT_EQ(dev->WriteDefect(uint32_t(block.size()), block.data()), 9000);
    EXPECT_EQ(dev->ReadDefect(area), 9000u);
    EXPECT_EQ(area, block);
    ASSERT_EQ(dev->ReadSN(sn, sizeof sn), 0);
    EXPECT_STREQ(sn, "ZS2612169999");
    std::vector<uint8_t> raw(9000);
    EXPECT_EQ(dev->ReadDefectData(9000, raw.data()), 9000);
    EXPECT_EQ(raw, block);

    // A serial field with no terminator is not read past its 32 bytes.
    std::vector<uint8_t> full(32, 'A');
    p.sim->setDefectArea(L, full);
    EXPECT_EQ(dev->ReadSN(sn, sizeof sn), kFail);

    struct Case {
        uint32_t length;
        uint32_t size;
    };
    // A length of 0 or one above 4 MiB (4194304) is rejected and reads as size 0. 4194300 is
    // accepted, but adding the 32 serial bytes would pass the limit, so the size is cut to 4194304
    // and the serial cannot be read.
    for (const Case c : {Case{0, 0}, Case{4194305, 0}, Case{4194300, 4194304}}) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> head(5);
        std::memcpy(head.data(), &c.length, 4);
        head[4] = '2';
        p.sim->setDefectArea(0, head);
        EXPECT_EQ(dev->ReadDefect(area), c.size);
        EXPECT_EQ(dev->ReadSN(sn, sizeof sn), kFail);
    }
}

TEST_F(CUsbTest, GuideLedPipesAndUart) {
    auto p = plug(31);
    auto dev = device(p, 31);
    ASSERT_EQ(dev->bOpenUSB(false, false), 0);
    p.sim->clearRequests();
    ASSERT_EQ(dev->ST4PlusGuide(2, 100), 0);
    ASSERT_EQ(dev->put_LEDState(1, 2, 500), 0);
    // The guide time of 100 ms goes out as 10. The LED call packs its first two arguments into the
    // index, 1 * 256 + 2 = 258, and sends 500 as the value.
    EXPECT_EQ(p.sim->requests(), (std::vector<SimRequest>{{false, 0x84, 3, 10, 0}, {false, 0xED, 500, 258, 0}}));
    EXPECT_EQ(dev->ST4PlusGuideState(), 1) << "the pulse runs for 100 ms";
    // The pulse ends by the simulated clock, so moving it on by 100 ms is enough and the test does
    // not wait.
    clock_->advance(100);
    EXPECT_EQ(dev->ST4PlusGuideState(), 0);

    const uint8_t msg[] = {1, 2, 3};
    EXPECT_EQ(dev->write_UART(msg, 3), 3);
    EXPECT_EQ(p.sim->uartWritten(), (std::vector<uint8_t>{1, 2, 3}));
    p.sim->pushUartData({9, 8});
    uint8_t in[8];
    // The read returns with the 2 bytes that are there instead of waiting to fill all 8.
    EXPECT_EQ(dev->read_UART(in, 8), 2);
    EXPECT_EQ(in[0], 9);

    EXPECT_EQ(dev->WritePipe(3, msg, 3), 3);
    EXPECT_EQ(p.sim->pipeWritten(3), (std::vector<uint8_t>{1, 2, 3}));
    p.sim->pushPipeData(3, {7, 7, 7, 7});
    EXPECT_EQ(dev->ReadPipe(3, in, 8, nullptr), 4);

    plat::Event abort(true, false);
    int32_t result = 0;
    std::thread reader([&] { result = dev->ReadPipe(3, in, 8, &abort); });
    // The pipe is empty, so the event is what ends the read. It may be set before or after the
    // reader thread gets there, and both orders must give the same result.
    abort.set();
    // The join comes before result is looked at, which makes the plain int safe to share between
    // the two threads.
    reader.join();
    EXPECT_EQ(result, int32_t(0x8000FFFF));
}

TEST_F(CUsbTest, BlockSizeFollowsTheOpenOption) {
    auto p = plug(36);
    UsbCfg half;
    // 50 percent of this row's 0x80000 is 0x40000. The percentage applies to the device alone; the
    // table entry, index 35 for row 36, must not change.
    half.blockSizePercent = 50;
    EXPECT_EQ(device(p, 36, half)->blockSize(), 0x40000u);
    EXPECT_EQ(device(p, 36)->blockSize(), 0x80000u);
    EXPECT_EQ(modelTable()[35].blocksize, 0x80000u); // the row stays as registered
    auto dev = device(p, 36);
    ASSERT_EQ(dev->bOpenUSB(false, false), 0);
    for (uint32_t i = 0; i < dev->slotCount(); ++i) {
        ASSERT_NE(dev->slotBuffer(i), nullptr);
        // Every slot buffer has to start on a 256-byte boundary, which an ordinary allocation does
        // not promise.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(dev->slotBuffer(i)) % 256, 0u);
    }
}

} // namespace
