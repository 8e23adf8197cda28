// The camera-side image processor and stream controls of the USB device
// class, against the simulated camera's registers and memories: matrix, white
// balance, gamma blocks, statistics rectangles, level range, frame memory,
// pause, reload and the sequencer.
#include "platform/time/Clock.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/IspRegisters.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbProtocol.h"
#include "sim/SimEnv.h"
#include "sim/usb/SimUsbCamera.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace zedra::test {
namespace {

namespace ir = ispreg;
namespace up = usbproto;

// COM's E_NOTIMPL. The cast keeps the bit pattern and makes it a negative int32_t, the type the
// device methods' results are compared as.
constexpr int32_t kNotImpl = int32_t(0x80004001);

// Builds the device path under which a simulated camera is opened. The port is the last part, so
// two cameras of one product on different ports still get different paths.
std::u16string pathOf(uint16_t pid, int port)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "\\\\?\\usb#vid_0547&pid_%04x#7&2a61c0f&0&%d", pid, port);
    // The text is plain ASCII, so widening it char by char gives valid UTF-16.
    const std::string s = buf;
    return std::u16string(s.begin(), s.end());
}

// A bare USB device whose device version byte a test can set.
struct Device : CUsb {
    using CUsb::CUsb;
    // Lets a test choose between the ways a rectangle is written, which depend on this byte,
    // without simulating a device that reports it.
    void setDeviceVersion(uint8_t v) { deviceVersion_ = v; }
};

// Pairs one simulated camera with one device object. Tests act through the device and read the
// outcome from sim_, as register values or as recorded requests.
class IspDevice : public ::testing::Test {
protected:
    void SetUp() override { clock_ = std::make_unique<plat::ManualClock>(1000); }
    void TearDown() override
    {
        // The device goes first, while its camera is still plugged in and the manual clock still
        // exists.
        dev_.reset();
        sim::unplugAll();
        clock_.reset();
    }
    // Plugs in a camera and opens a device on it. row counts from 1, hence the - 1 into the model
    // table. The device is given the addresses of res_, info_ and the path, which are members so
    // that they stay valid after this returns.
    Device& open(int row, sim::SimUsbCamera::Options opts = {}, UsbCfg cfg = {})
    {
        info_ = modelTable()[size_t(row) - 1].info;
        sim_ = std::make_shared<sim::SimUsbCamera>(row, opts);
        // The port is known only once the camera is plugged in, so the path has to be built after
        // this.
        const int port = sim::plugUsb(sim_);
        path_ = pathOf(sim_->productId(), port);
        dev_ = std::make_unique<Device>(&res_, 1, &info_, &cfg, path_.c_str(), 0, false);
        EXPECT_GE(dev_->bOpenUSB(false, false), 0);
        // Drops the requests made while opening, so that a test counts just those its own calls
        // cause.
        sim_->clearRequests();
        return *dev_;
    }
    // Copies the matching requests in the order they were recorded; the gamma test relies on that
    // order.
    std::vector<sim::SimRequest> requestsOf(uint8_t code) const
    {
        std::vector<sim::SimRequest> out;
        for (const auto& r : sim_->requests())
            if (r.request == code) out.push_back(r);
        return out;
    }

    std::unique_ptr<plat::ManualClock> clock_;
    ModelInfoV2 info_{};
    uint8_t res_ = 0;
    std::shared_ptr<sim::SimUsbCamera> sim_;
    std::u16string path_;
    std::unique_ptr<Device> dev_;
};

TEST_F(IspDevice, MatrixCoefficientsInTheirRegisterForm)
{
    auto& d = open(38);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(d.IspSetMatrix(identity), 0);
    // 1.0 is stored as 1023. Indexes 0, 4 and 8, where i % 4 is 0, are the diagonal.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(sim_->reg(uint16_t(ir::kMatrix + ir::kMatrixStep * i)), i % 4 == 0 ? 1023 : 0) << i;
    // Truncated toward zero, two's complement; a coefficient beyond the
    // 16-bit range stays at its end instead of wrapping to the other sign.
    const double m[9] = {-0.5, 1.9999, -1.0005, 40.0, -40.0, 0.0004, 2.5, -2.5, 0};
    ASSERT_EQ(d.IspSetMatrix(m), 0);
    // Each value is the coefficient times 1023: -0.5 gives -511.5, cut to -511, which is 0xFE01;
    // 1.9999 gives 2045.9, cut to 2045; 40 gives 40920, held at 32767, and -40 is held at -32768,
    // which is 0x8000.
    const uint16_t want[9] = {0xFE01, 2045, uint16_t(-1023), 32767, 0x8000, 0, 2557, uint16_t(-2557), 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(sim_->reg(uint16_t(ir::kMatrix + ir::kMatrixStep * i)), want[i]) << i;
}

TEST_F(IspDevice, WhiteBalanceGainsAndTheBlackBalanceTheCameraLacks)
{
    auto& d = open(38);
    // The third gain is wider than a register: 0x10190 must arrive as 0x0190, which is 400.
    const int32_t g[3] = {300, 256, 0x10190};
    ASSERT_EQ(d.IspSetWB(g), 0);
    EXPECT_EQ(sim_->reg(ir::kWb[0]), 300);
    EXPECT_EQ(sim_->reg(ir::kWb[1]), 256);
    EXPECT_EQ(sim_->reg(ir::kWb[2]), 0x0190) << "the low 16 bits";
    const uint16_t bb[3] = {1, 2, 3};
    EXPECT_EQ(d.IspSetBB(bb), kNotImpl);
    EXPECT_EQ(d.IspSetABBRect({0, 8, 0, 8}), kNotImpl);
}

TEST_F(IspDevice, GammaTablesGoOutInBlocksOf1024Entries)
{
    struct Case {
        uint32_t depth;
        std::vector<uint16_t> indexes;
    } cases[] = {
        {12, {0x2200, 0x2400, 0x2600, 0x2800}},
        {16, {}},
        {10, {0x2200}},
        {8, {0x2200}},
    };
    // At 16 bits the 65536 entries make 64 blocks whose index rises by 1, 0x2200 to 0x223F. At 12
    // bits there are four blocks and the index rises by 0x200.
    for (uint16_t i = 0; i < 64; ++i) cases[1].indexes.push_back(uint16_t(0x2200 + i));
    for (const Case& c : cases) {
        auto& d = open(38);
        std::vector<uint16_t> table(size_t(1) << c.depth);
        // A falling table differs from the identity and has no repeated entry, so swapped or
        // shifted blocks show up in the comparison.
        for (size_t i = 0; i < table.size(); ++i) table[i] = uint16_t(table.size() - 1 - i);
        // The entries are 16 bits wide at every depth, 8 included; the byte pointer is just the
        // parameter's type.
        ASSERT_EQ(d.IspSetGamma(reinterpret_cast<const uint8_t*>(table.data()), c.depth), 0) << c.depth;
        const auto sent = requestsOf(up::kReqGammaBlock);
        ASSERT_EQ(sent.size(), c.indexes.size()) << c.depth;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].index, c.indexes[i]) << c.depth;
            // 1024 entries of two bytes. The 8-bit table has 256 entries and still goes out as
            // 2048 bytes.
            EXPECT_EQ(sent[i].length, 2048) << "a short table is padded to a whole block";
            EXPECT_FALSE(sent[i].in);
        }
        if (c.depth == 12) {
            EXPECT_EQ(sim_->gammaTable(), table) << "the 12-bit camera holds the table as sent";
        }
        // The next case opens a new pair, so this one is taken down here in the same order as in
        // TearDown.
        dev_.reset();
        sim::unplugAll();
    }
}

TEST_F(IspDevice, StatisticsRectanglesAsListOrBulk)
{
    auto& d = open(38);
    // x 101, width 400, y 30 from the bottom, height 200: x and width in units of 4.
    ASSERT_EQ(d.IspSetAWBRect({101, 400, 30, 200}), 0);
    // The arguments run x, width, y, height, but the registers run x, y, width, height. 101 / 4 is
    // cut to 25 and 400 / 4 is 100, while the row values are not scaled.
    EXPECT_EQ(sim_->reg(ir::kAwbRect[0]), 25);
    EXPECT_EQ(sim_->reg(ir::kAwbRect[1]), 30);
    EXPECT_EQ(sim_->reg(ir::kAwbRect[2]), 100);
    EXPECT_EQ(sim_->reg(ir::kAwbRect[3]), 200);
    EXPECT_TRUE(requestsOf(up::kReqRegBulk).empty()) << "device version 0: masked single writes";
    // From here the same kind of call must take the bulk path: one request of 16 bytes for the
    // four registers.
    d.setDeviceVersion(51);
    sim_->clearRequests();
    ASSERT_EQ(d.IspSetAERect({8, 16, 4, 12}), 0);
    const auto bulk = requestsOf(up::kReqRegBulk);
    ASSERT_EQ(bulk.size(), 1u);
    EXPECT_EQ(bulk[0].length, 16);
    EXPECT_EQ(sim_->reg(ir::kAeRect[0]), 2);
    EXPECT_EQ(sim_->reg(ir::kAeRect[1]), 4);
    EXPECT_EQ(sim_->reg(ir::kAeRect[2]), 4);
    EXPECT_EQ(sim_->reg(ir::kAeRect[3]), 12);
}

TEST_F(IspDevice, LevelRangeRecord)
{
    auto& d = open(38); // colour: every pair addresses register 0, read by position
    // All eight levels differ, so a swapped channel or a low exchanged with a high would be seen.
    const uint16_t low[4] = {1, 2, 3, 4}, high[4] = {200, 201, 202, 203};
    ASSERT_EQ(d.bWriteLevelRange(0, nullptr, low, high), 0);
    auto rec = sim_->levelRangeRecord();
    ASSERT_TRUE(rec);
    // First the mode, then low and high in turn for the four channels, then x, y, width and height
    // of the window. With no window set it is the full 5440 x 3648 frame, and the rest is zero.
    const uint16_t want[17] = {0, 1, 200, 2, 201, 3, 202, 4, 203, 0, 0, 5440, 3648, 0, 0, 0, 0};
    for (int k = 0; k < 17; ++k) {
        EXPECT_EQ((*rec)[size_t(k)].first, 0) << k;
        EXPECT_EQ((*rec)[size_t(k)].second, want[k]) << k;
    }
    // A window of its own, its columns aligned to the level range's step of 4.
    d.levelRangeWindow = {3, 10, 103, 60};
    ASSERT_EQ(d.bWriteLevelRange(0xFFFF, nullptr, nullptr, nullptr), 0);
    rec = sim_->levelRangeRecord();
    EXPECT_EQ((*rec)[0].second, 0xFFFF);
    EXPECT_EQ((*rec)[1].second, 0) << "no levels given";
    // The window is left 3, top 10, right 103, bottom 60. The left edge moves up to 4 and the
    // width becomes 96, so columns 4 to 100 stay inside the window asked for. Rows are not
    // aligned: 60 - 10 = 50.
    EXPECT_EQ((*rec)[9].second, 4);
    EXPECT_EQ((*rec)[10].second, 10);
    EXPECT_EQ((*rec)[11].second, 96);
    EXPECT_EQ((*rec)[12].second, 50);
    ASSERT_EQ(d.bEnableLevelRange(true), 0);
    EXPECT_EQ(sim_->reg(ir::kLevelRangeOn), 1);
}

TEST_F(IspDevice, MonochromeLevelRangeNamesItsRegisters)
{
    auto& d = open(35);
    const uint16_t low[4] = {1, 2, 3, 40}, high[4] = {200, 201, 202, 230};
    ASSERT_EQ(d.bWriteLevelRange(2, nullptr, low, high), 0);
    const auto rec = sim_->levelRangeRecord();
    ASSERT_TRUE(rec);
    for (int k = 0; k < 17; ++k) EXPECT_EQ((*rec)[size_t(k)].first, ir::kDefaultLevels[k]) << k;
    EXPECT_EQ((*rec)[0].second, 2);
    // Here the lows come first and the highs after them, not in turn as for colour, and all four
    // take the last array entry, 40 and 230.
    for (int k = 1; k <= 4; ++k) EXPECT_EQ((*rec)[size_t(k)].second, 40) << "the grey channel's low";
    for (int k = 5; k <= 8; ++k) EXPECT_EQ((*rec)[size_t(k)].second, 230);
    EXPECT_EQ((*rec)[11].second, 1280);
    EXPECT_EQ((*rec)[12].second, 1024);
}

TEST_F(IspDevice, StreamControls)
{
    auto& d = open(38);
    ASSERT_EQ(d.DdrFlush(), 0);
    const auto flush = requestsOf(up::kReqDdrFlush);
    ASSERT_EQ(flush.size(), 1u);
    EXPECT_FALSE(flush[0].in);
    EXPECT_EQ(sim_->reg(ir::kDdrFlush), 0) << "the gate is closed again";
    ASSERT_EQ(d.put_Realtime(0x101), 0);
    EXPECT_EQ(sim_->reg(ir::kRealtime), 1);
    ASSERT_EQ(d.put_TestPattern(3), 0);
    EXPECT_EQ(sim_->reg(ir::kTestPattern), 3);
    // The register holds one less than the number given.
    ASSERT_EQ(d.put_SequencerNumber(4), 0);
    EXPECT_EQ(sim_->reg(ir::kSequencerNumber), 3);
    // Other bits are set on purpose: the getter must still answer a plain 1.
    sim_->setReg(ir::kSequencerMode, 0x0103);
    int32_t on = 0;
    ASSERT_EQ(d.get_SequencerMode(&on), 0);
    EXPECT_EQ(on, 1);
    // Reload arms the next frame only in trigger mode.
    sim_->setReg(ir::kReload, 7);
    // The 7 put there beforehand shows that a reload outside trigger mode writes 0 and does not
    // just leave the register alone.
    ASSERT_EQ(d.Reload(), 0);
    EXPECT_EQ(sim_->reg(ir::kReload), 0);
    d.triggerMode = 1;
    ASSERT_EQ(d.Reload(), 0);
    EXPECT_EQ(sim_->reg(ir::kReload), 1);
    sim_->clearRequests();
    ASSERT_EQ(d.Pause(true), 0);
    const auto pause = requestsOf(up::kReqPause);
    ASSERT_EQ(pause.size(), 1u);
    EXPECT_EQ(pause[0].value, 1);
    EXPECT_EQ(pause[0].index, 1);
}

TEST_F(IspDevice, LegacyFirmwareCannotPauseAndFlushesWithAnInRequest)
{
    sim::SimUsbCamera::Options o;
    // An older revision than the simulator's default, which selects the legacy behaviour checked
    // below.
    o.revision = 0x00F0;
    auto& d = open(38, o);
    // 1 is neither the 0 of a completed call nor a negative error, and no request may go out.
    EXPECT_EQ(d.Pause(true), 1);
    EXPECT_TRUE(requestsOf(up::kReqPause).empty());
    ASSERT_EQ(d.DdrFlush(), 0);
    const auto flush = requestsOf(up::kReqDdrFlush);
    ASSERT_EQ(flush.size(), 1u);
    EXPECT_TRUE(flush[0].in);
}

TEST_F(IspDevice, IspSwitchFollowsTheOwnersChoiceAtEachUse)
{
    UsbCfg cfg;
    cfg.rawOutput = 1;
    auto& d = open(38, {}, cfg);
    ASSERT_EQ(d.IspSetup(1, 2), 0);
    EXPECT_EQ(sim_->reg(ir::kEnable), 0) << "raw output from creation: off";
    bool raw = false;
    // Once set, this condition decides in place of the creation setting. It reads raw by
    // reference, so changing the variable is enough for the next IspSetup to follow.
    d.ispCondition = [&] { return !raw; };
    ASSERT_EQ(d.IspSetup(1, 2), 0);
    EXPECT_EQ(sim_->reg(ir::kEnable), 1);
    raw = true;
    ASSERT_EQ(d.IspSetup(1, 2), 0);
    EXPECT_EQ(sim_->reg(ir::kEnable), 0);
}

TEST_F(IspDevice, FailuresAreReturned)
{
    auto& d = open(38);
    // Set after open, which needs working requests; from here on the calls must hand back a
    // negative result.
    sim_->faults().stall = true;
    const double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_LT(d.IspSetMatrix(m), 0);
    const int32_t g[3] = {256, 256, 256};
    EXPECT_LT(d.IspSetWB(g), 0);
    std::vector<uint16_t> t(4096);
    EXPECT_LT(d.IspSetGamma(reinterpret_cast<const uint8_t*>(t.data()), 12), 0);
    EXPECT_LT(d.DdrFlush(), 0);
    EXPECT_LT(d.bWriteLevelRange(0, nullptr, nullptr, nullptr), 0);
}

} // namespace
} // namespace zedra::test
