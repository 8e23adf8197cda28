// Slots every USB camera answers: named properties, flash operations, HDR and
// readout registers, the lens register, I/O-line registers, the ISP start,
// and the multi-region helpers.
#include "ModelTestSupport.h"
#include "sdk/usb/CIoUsbLines.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/RoiN.h"
#include <cstring>

namespace zedra::test {
namespace {

// Checks what a plain CUsb device answers to its callers and which registers or requests reach the
// simulated camera. openDevice plugs in a simulator, opens the device on it and clears the request
// log, so a test sees only its own traffic. Tests then preset or read registers through sim_, and
// use its stall fault to see how a failed transfer comes back. The region tests at the end need no
// device: they pass rectangles straight to the merge and split helpers.
constexpr int32_t kNotImpl = int32_t(0x80004001);
constexpr int32_t kInvalidArg = int32_t(0x80070057);
constexpr int32_t kPending = int32_t(0x8000000A);

class DeviceSlots : public ModelTest {
protected:
    // A bare USB device of row 5, with the model flags and capabilities the test needs.
    struct Device : CUsb {
        using CUsb::CUsb;
        // Can be changed after the open, because GetCaps returns the current value on every call.
        uint32_t caps = 0;
        uint32_t GetCaps() const override { return caps; }
    };
    // The simulator is plugged in before the path is built, because the path contains the port it
    // was given. The row is copied into info_ so that extra flags do not alter the shared model
    // table.
    Device& openDevice(uint64_t extraFlags = 0, UsbCfg cfg = {}) {
        info_ = *modelOfRow(5);
        info_.flag |= extraFlags;
        sim_ = std::make_shared<sim::SimUsbCamera>(5);
        const int port = sim::plugUsb(sim_);
        path_ = winUsbPath(sim_->productId(), port);
        usb_ = std::make_unique<Device>(&res_, 1, &info_, &cfg, path_.c_str(), 0, false);
        // EXPECT rather than ASSERT, since the ASSERT macros need a function that returns void.
        EXPECT_GE(usb_->bOpenUSB(false, false), 0);
        sim_->clearRequests();
        return *usb_;
    }
    void TearDown() override {
        // The device goes first, while info_ and res_, whose addresses it was given, still exist.
        usb_.reset();
        ModelTest::TearDown();
    }
    ModelInfoV2 info_{};
    uint8_t res_ = 0;
    std::unique_ptr<Device> usb_;
};

TEST_F(DeviceSlots, IdentityPropertiesAnswerWithoutTraffic) {
    auto& d = openDevice();
    uint16_t v = 0;
    ASSERT_EQ(d.GetProperty("pid", &v, 2), 0);
    EXPECT_EQ(v, 0x3005);
    ASSERT_EQ(d.GetProperty("vid", &v, 2), 0);
    EXPECT_EQ(v, 0x0547);
    EXPECT_EQ(d.GetProperty("revision", nullptr, 0), 0x0100);
    EXPECT_TRUE(sim_->requests().empty());
    EXPECT_EQ(d.GetProperty("Name", &v, 2), kNotImpl) << "names compare exactly";
    EXPECT_EQ(d.GetProperty("pid", &v, 1), kInvalidArg) << "never written past the caller's length";
    EXPECT_EQ(d.PutProperty("pid", "x", 1), kNotImpl);
}

TEST_F(DeviceSlots, OemIdAndMcuVersionReadTheirRegisters) {
    auto& d = openDevice(0x10000);
    uint32_t oem = 0;
    EXPECT_EQ(d.GetProperty("oemid", &oem, 4), kNotImpl) << "without capability 0x80000";
    d.caps = 0x80000;
    // 0xF700 holds the high half and 0xF500 the low half. With 0x9999 in both, the property counts
    // as absent.
    sim_->setReg(0xF700, 0x1234);
    sim_->setReg(0xF500, 0x5678);
    ASSERT_EQ(d.GetProperty("oemid", &oem, 4), 0);
    EXPECT_EQ(oem, 0x12345678u);
    sim_->setReg(0xF700, 0x9999);
    sim_->setReg(0xF500, 0x9999);
    EXPECT_EQ(d.GetProperty("oemid", &oem, 4), kNotImpl);

    // The low byte of a register comes first in the text: 0x0201 gives "1.2", 0x1803 gives "3" and
    // the year digits 0x18 = 24, and 0x1F05 gives month 5 and day 0x1F = 31.
    sim_->setReg(0xFD00, 0x0201);
    sim_->setReg(0xFB00, 0x1803);
    sim_->setReg(0xF900, 0x1F05);
    char text[32] = {};
    ASSERT_EQ(d.GetProperty("mcuversion", text, sizeof text), 0);
    EXPECT_STREQ(text, "1.2.3.20240531");
    EXPECT_EQ(sim_->reg(0x4F00), 1);
    for (uint16_t r : {0xFD00, 0xFB00, 0xF900}) sim_->setReg(r, 0x9999);
    EXPECT_EQ(d.GetProperty("mcuversion", text, sizeof text), kNotImpl);
}

TEST_F(DeviceSlots, McuVersionNeedsTheModelFlag) {
    auto& d = openDevice();
    char text[32];
    EXPECT_EQ(d.GetProperty("mcuversion", text, sizeof text), kNotImpl);
}

TEST_F(DeviceSlots, VersionTextsAreTerminatedInsideSixteenBytes) {
    auto& d = openDevice();
    char text[16];
    // The filler exposes a missing terminator, since the text would run on into the x bytes.
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(d.GetProperty("fwversion", text, sizeof text), 0);
    EXPECT_STREQ(text, "3.1.7");
    ASSERT_EQ(d.GetProperty("hwversion", text, sizeof text), 0);
    EXPECT_STREQ(text, "2.0");
    // Eight bytes would hold "3.1.7", yet they are refused: the check does not depend on the text
    // at hand.
    EXPECT_EQ(d.GetProperty("fwversion", text, 8), kInvalidArg);
    sim_->faults().stall = true;
    EXPECT_EQ(d.GetProperty("fwversion", text, sizeof text), int32_t(0x8007001F));
}

TEST_F(DeviceSlots, FlashOperations) {
    auto& d = openDevice();
    uint8_t buf[1024];
    // Positive answers are results, not errors. 0x01000001 answers like 1, so the top byte does
    // not change this answer, and 2 answers with the length passed in.
    const std::pair<uint32_t, int32_t> cases[] = {{0, 0},          {1, 0x10000},       {0x01000001, 0x10000}, {2, 1024},
                                                  {3, 0},          {4, kInvalidArg},   {5, kInvalidArg},      {6, kInvalidArg},
                                                  {84, 3000},      {7, kInvalidArg}};
    for (auto [action, answer] : cases) EXPECT_EQ(d.RwcFlash(action, 0, 1024, buf), answer) << "action " << action;
    sim_->setReg(0x2E00, 1);
    EXPECT_EQ(d.RwcFlash(3, 0, 0, nullptr), kPending) << "busy while the flag register is set";
}

TEST_F(DeviceSlots, HdrReadoutAndLensRegisters) {
    auto& d = openDevice();
    // 100 is raised to 128, while 7 arrives as given.
    ASSERT_EQ(d.put_HdrKB(100, 7), 0);
    EXPECT_EQ(sim_->reg(0x1F0C), 128);
    EXPECT_EQ(sim_->reg(0x1F0D), 7);
    ASSERT_EQ(d.put_HdrThreshold(300), 0);
    EXPECT_EQ(sim_->reg(0x1F0E), 300);
    ASSERT_EQ(d.put_ReadoutMode(0x1203), 0);
    EXPECT_EQ(sim_->reg(0x2F03), 0x03);
    sim_->clearRequests();
    ASSERT_EQ(d.WriteLensReg(0x0021, 0x1A5), 0);
    const auto reqs = sim_->requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].request, 0x94);
    // Value and index travel XORed with a mask, so a second XOR recovers them. 0x1A5 arrives as
    // 0xA5, without the bits above the low byte.
    EXPECT_EQ(uint16_t(reqs[0].value ^ sim_->mask()), 0xA5);
    EXPECT_EQ(uint16_t(reqs[0].index ^ sim_->mask()), 0x0021);
}

TEST_F(DeviceSlots, IoLineRegisters) {
    auto& d = openDevice();
    CIoUsbLines io(d);
    ASSERT_EQ(io.put(64, 2, 9), 0);
    EXPECT_EQ(sim_->reg(0xEC79), 9);
    ASSERT_EQ(io.put(66, 3, 4), 0);
    EXPECT_EQ(sim_->reg(0xEC7D), 4);
    int32_t v = 0;
    // The number used for reading is one below the number used for writing: 63 returns the 9
    // stored through 64, as 61 does for 62 further down.
    ASSERT_EQ(io.get(63, 2, &v), 0);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(io.put(62, 4, 1), kInvalidArg);
    EXPECT_EQ(io.put(62, 0, 1), kInvalidArg);
    sim_->faults().stall = true;
    EXPECT_LT(io.put(62, 1, 5), 0);
    sim_->faults().stall = false;
    ASSERT_EQ(io.get(61, 1, &v), 0);
    EXPECT_EQ(v, 0) << "a failed write keeps the stored value";
}

TEST_F(DeviceSlots, IspSetupFollowsTheIspAndRawSettings) {
    struct Case {
        int32_t isp, raw;
        uint16_t on;
    } cases[] = {{0, 0, 1}, {0, 1, 0}, {0, -1, 1}, {1, 1, 1}, {-1, 0, 0}};
    // With isp 0 the raw setting decides, and of the values tried only raw 1 turns 0xF200 off. isp
    // 1 wins over raw 1, and isp -1 turns it off even with raw 0.
    for (const Case& c : cases) {
        UsbCfg cfg;
        cfg.isp = c.isp;
        cfg.rawOutput = c.raw;
        auto& d = openDevice(0, cfg);
        ASSERT_EQ(d.IspSetup(2, 5), 0);
        EXPECT_EQ(sim_->reg(0xF200), c.on) << "isp " << c.isp << " raw " << c.raw;
        EXPECT_EQ(sim_->reg(0xFA00), 1);
        EXPECT_EQ(sim_->reg(0xF400), 2);
        EXPECT_EQ(sim_->reg(0xF600), 5);
        usb_.reset();
        sim::unplugAll();
    }
}

TEST(RoiMerge, SideBySideRegionsMakeOneFrame) {
    const CamRect rects[] = {{0, 10, 100, 60}, {100, 10, 300, 60}, {300, 10, 600, 60}};
    CamRect merged{};
    // Widths add up where the columns differ: 100 + 200 + 300 = 600. The three rectangles share
    // the rows 10 to 60, so their height counts once.
    ASSERT_EQ(MergeRoiN(merged, rects, 3, 1, 1, 1, 1), 0);
    EXPECT_EQ(merged.left, 0);
    EXPECT_EQ(merged.right, 600);
    EXPECT_EQ(merged.top, 10);
    EXPECT_EQ(merged.bottom, 60);

    // The merge closes gaps: 64 + 64 = 128 columns, not the outer edge 192, and 32 + 64 = 96 rows.
    const CamRect stacked[] = {{0, 0, 64, 32}, {128, 32, 192, 96}}; // distinct columns and rows
    merged = {};
    ASSERT_EQ(MergeRoiN(merged, stacked, 2, 0, 0, 0, 0), 0) << "a step of 0 is no constraint";
    EXPECT_EQ(merged.right, 128);
    EXPECT_EQ(merged.bottom, 96);

    struct Bad {
        CamRect a, b;
        uint32_t xAlign;
    } bad[] = {
        {{0, 0, 100, 50}, {50, 60, 150, 90}, 1}, // overlapping columns, different rows
        {{0, 0, 100, 50}, {100, 0, 201, 50}, 2}, // right edge off the alignment
        {{0, 0, 100, 50}, {200, 0, 150, 50}, 1}, // inverted
    };
    for (const Bad& c : bad) {
        const CamRect two[] = {c.a, c.b};
        CamRect m{};
        EXPECT_EQ(MergeRoiN(m, two, 2, c.xAlign, 1, 1, 1), kInvalidArg);
        EXPECT_EQ(m.right, 0) << "merged untouched on failure";
    }
    CamRect untouched{1, 2, 3, 4};
    // With a count of 0 no array is needed, and the target keeps its old values.
    EXPECT_EQ(MergeRoiN(untouched, nullptr, 0, 1, 1, 1, 1), 0);
    EXPECT_EQ(untouched.right, 3);
}

TEST(RoiSplit, GridsSplitIntoColumnsAndRows) {
    std::vector<CamRect> grid;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) grid.push_back({c * 100, r * 50, c * 100 + 80, r * 50 + 40});
    std::vector<Span> cols, rows;
    ASSERT_EQ(RoiN::Split(grid.data(), uint32_t(grid.size()), cols, rows), 0);
    EXPECT_EQ(cols, (std::vector<Span>{{0, 80}, {100, 180}, {200, 280}}));
    EXPECT_EQ(rows, (std::vector<Span>{{0, 40}, {50, 90}}));

    std::vector<CamRect> five;
    // Five cells touch two columns and three rows, which is a grid of six, so the split is refused
    // for the missing cell.
    for (int i = 0; i < 5; ++i) five.push_back({(i % 2) * 100, (i / 2) * 50, (i % 2) * 100 + 80, (i / 2) * 50 + 40});
    EXPECT_EQ(RoiN::Split(five.data(), 5, cols, rows), kInvalidArg);

    std::vector<CamRect> nine;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) nine.push_back({c * 100, r * 50, c * 100 + 80, r * 50 + 40});
    // Passing first shows that the later refusal comes from the moved cell alone. Index 7 is 2 * 3
    // + 1, and at 104 to 184 it no longer matches its column, 100 to 180.
    ASSERT_EQ(RoiN::Split(nine.data(), 9, cols, rows), 0);
    nine[7].left += 4; // third row, second column moved
    nine[7].right += 4;
    EXPECT_EQ(RoiN::Split(nine.data(), 9, cols, rows), kInvalidArg);
}

} // namespace
} // namespace zedra::test
