// The other drivers of the group: their clocks, exposure and gain arithmetic,
// frame formats, speed changes and start and stop sequences.
#include "ModelTestSupport.h"
#include "sdk/usb/models/CModel02.h"
#include "sdk/usb/models/CModel04.h"
#include "sdk/usb/models/CModel08.h"
#include "sdk/usb/models/CModel23.h"

namespace zedra::test {
namespace {

constexpr int32_t kDeviceFailure = int32_t(0x8007001F);

TEST_F(ModelTest, Model02SpeedProgramsPllAndExposureUsesItsClock) {
    auto& d = open<CModel02>(7);
    host_.running = true;
    host_.resolution = 0; // USB 3.0 line length 3460
    struct Case {
        uint16_t speed, multiplier;
        uint32_t clock;
    } cases[] = {{0, 54, 78}, {1, 56, 81}, {2, 56, 84}, {6, 64, 96}};
    for (const Case& c : cases) {
        host_.speed = c.speed;
        ASSERT_EQ(d.put_Speed(c.speed), 0);
        EXPECT_EQ(sensor().reg(0x11), c.multiplier * 256 + 1);
        EXPECT_EQ(sensor().reg(0x10), 0x0053);
        ASSERT_EQ(d.put_ExpoTime(100000), 0);
        // Adding 1730, half the line length, rounds to the nearest line. At speed 6, 9600000 /
        // 3460 = 2774.6 becomes 2775.
        const uint32_t n = (100000u * c.clock + 1730) / 3460;
        EXPECT_EQ(sensor().reg(0x09), n & 0xFFFF) << "speed " << c.speed;
    }
}

TEST_F(ModelTest, Model02LongExposureSplitsTheLineCount) {
    auto& d = open<CModel02>(8); // USB 2.0 twin: line length 6560 at resolution 0
    host_.speed = 0;
    // n = 0x12345 lines: t = n * 6560 / 78
    const uint32_t t = uint32_t((uint64_t(0x12345) * 6560 + 77) / 78);
    clearWrites();
    ASSERT_EQ(d.put_ExpoTime(t), 0);
    EXPECT_EQ(writes(), (RegWrites{{0x08, 0x1}, {0x09, 0x2345}}));
}

// The code starts from d = gain * 12 / 100, cut to a whole number, with two of the colours first
// raised to 141% and 142%. Large values are stored as 64 + d / 2, so an odd d loses its last bit:
// 101 gives 64 + 50 = 114. A d below the range falls back to 12, the code of gain 100.
TEST_F(ModelTest, Model02GainWritesFourColourCodes) {
    auto& d = open<CModel02>(7);
    clearWrites();
    ASSERT_EQ(d.put_ExpoAGain(100), 0);
    // d = 12, 16 (141%), 17 (142%), 12
    EXPECT_EQ(writes(), (RegWrites{{0x2B, 0x10C}, {0x2C, 0x110}, {0x2D, 0x111}, {0x2E, 0x10C}}));
    ASSERT_EQ(d.put_ExpoAGain(600), 0); // d = 72 -> 64 + 36; 141%: d = 101 -> 114; 142%: 102 -> 115
    EXPECT_EQ(sensor().reg(0x2B), 0x100 + 100);
    EXPECT_EQ(sensor().reg(0x2C), 0x100 + 114);
    EXPECT_EQ(sensor().reg(0x2D), 0x100 + 115);
    ASSERT_EQ(d.put_ExpoAGain(50), 0); // d = 6: out of range, code 12
    EXPECT_EQ(sensor().reg(0x2B), 0x100 + 12);
}

// Register 0x0104 is set before the gain writes and cleared after them, so they take effect
// together. The code starts from d = gain * 105 / 100: 100 gives 0x1000 + 105 = 0x1069, and 200
// gives 210, stored as half with 0x80 added.
TEST_F(ModelTest, Model04GainCodesAndHold) {
    auto& d = open<CModel04>(11);
    clearWrites();
    ASSERT_EQ(d.put_ExpoAGain(100), 0);
    const RegWrites w = writes();
    ASSERT_EQ(w.size(), 6u);
    EXPECT_EQ(w.front(), std::make_pair(uint16_t(0x0104), uint16_t(0x0100)));
    EXPECT_EQ(w.back(), std::make_pair(uint16_t(0x0104), uint16_t(0)));
    EXPECT_EQ(sensor().reg(0x3056), 0x1069);
    // Here d would be 2100, which no range covers, and the code falls back to the bare 105.
    ASSERT_EQ(d.put_ExpoAGain(2000), 0);
    EXPECT_EQ(sensor().reg(0x3056), 105);
    ASSERT_EQ(d.put_ExpoAGain(200), 0); // d = 210 -> 0x1080 + 105
    EXPECT_EQ(sensor().reg(0x3056), 0x1080 + 105);
}

TEST_F(ModelTest, Model04ExposureShorterThanTheOverheadIsTheShortest) {
    auto& d = open<CModel04>(11);
    host_.speed = 0;
    // Both fields get the same value, so the exposure finds no line length waiting to be written
    // and its own register is the only write.
    d.lineLength = d.lineLengthWritten = 3470;
    clearWrites();
    ASSERT_EQ(d.put_ExpoTime(10), 0); // 10 * 50 < 1010
    EXPECT_EQ(writes(), (RegWrites{{0x3012, 0}}));
    // The fixed overhead of 1010 clocks comes off before the division, and the fraction is
    // dropped: 1440.6 gives 1440. For times shorter than the overhead the difference would be
    // negative, hence the count of 0 above.
    ASSERT_EQ(d.put_ExpoTime(100000), 0); // (5000000 - 1010) / 3470 = 1440
    EXPECT_EQ(sensor().reg(0x3012), 1440);
}

TEST_F(ModelTest, Model08ExposureShorterThanTheOverheadIsTheShortest) {
    auto& d = open<CModel08>(19);
    d.lineLength = d.lineLengthWritten = 4500;
    // 13 is the last whole microsecond under the overhead: 14 * 95.83 is already 1341.6.
    ASSERT_EQ(d.put_ExpoTime(13), 0); // 13 * 95.83 < 1340
    EXPECT_EQ(sensor().reg(0x3012), 0);
    ASSERT_EQ(d.put_ExpoTime(100000), 0); // (9583000 - 1340) / 4500 = 2129.2
    EXPECT_EQ(sensor().reg(0x3012), 2129);
}

// Unlike the bridge drivers, which wait for the next frame, this one applies the skip mode at
// once: streaming off, registers held, window and line length rewritten, streaming on. Exposure is
// counted in lines, so the same 20000 microseconds needs a new count once the line length has
// changed.
TEST_F(ModelTest, Model04SkipModeChangeRewritesWindowAndLineLengthThenExposure) {
    auto& d = open<CModel04>(11);
    host_.expo = 20000;
    ASSERT_EQ(d.startCamera(1), 0);
    EXPECT_EQ(sensor().reg(0x3040), 0x200 + 65 * 3 + 0x400) << "binning while the skip mode is off";
    host_.skip = true;
    clearWrites();
    ASSERT_EQ(d.put_BinSkipMode(1), 0);
    const RegWrites w = writes();
    ASSERT_GE(w.size(), 4u);
    EXPECT_EQ(w[0], std::make_pair(uint16_t(0x0100), uint16_t(0)));
    EXPECT_EQ(w[1], std::make_pair(uint16_t(0x0104), uint16_t(0x0100)));
    EXPECT_EQ(w.back().first, 0x3012) << "the exposure is re-applied last";
    // Only the 0x400 binning bit is gone. The 65 * 3 part sets the step for both directions and
    // stays, so the frame keeps its size.
    EXPECT_EQ(sensor().reg(0x3040), 0x200 + 65 * 3);
    EXPECT_EQ(sensor().reg(0x300C), 2040);
    EXPECT_EQ(sensor().reg(0x0100), 0x0100);
    EXPECT_EQ(sensor().frameGeometry().skip, 2);
}

TEST_F(ModelTest, SpeedChangeReportsAFailedWrite) {
    // Both mode-register models answer the result of the stream-on write.
    for (int row : {11, 15}) {
        // The casts give both branches one type, the shared base, while open() still gets the
        // concrete driver.
        auto& d = row == 11 ? static_cast<CModel0406&>(open<CModel04>(row)) : static_cast<CModel0406&>(open<CModel06>(row));
        EXPECT_EQ(d.put_Speed(2), 0);
        EXPECT_EQ(sensor().reg(0x0306), 56);
        sim_->faults().stall = true;
        EXPECT_EQ(d.put_Speed(1), kDeviceFailure) << "row " << row;
        sim_->faults().stall = false;
        sim::unplugAll();
    }
}

TEST_F(ModelTest, Model04ReadsTheUsb2FrameWithItsExtraRows) {
    // Stands in for the transfer: it records how many bytes grabOne asks for and reports success
    // without touching the buffer, so a one-byte buffer is enough.
    struct Reader : CModel04 {
        using CModel04::CModel04;
        uint32_t bytes = 0;
        int32_t readFrame(uint8_t*, plat::Event*, uint32_t n, uint32_t) override {
            bytes = n;
            return 1;
        }
    };
    struct Case {
        int row;
        int32_t w, h;
        uint32_t bytes;
    } cases[] = {{12, 1664, 1272, 1664u * 1276 + 1}, {12, 3328, 2548, 3328u * 2550 + 1}, {11, 1664, 1272, 1664u * 1272 + 1}};
    uint8_t buf[1];
    for (const Case& c : cases) {
        auto& d = open<Reader>(c.row);
        ASSERT_EQ(d.startCamera(0), 0);
        d.grabOne({buf, false}, c.w, c.h, nullptr);
        EXPECT_EQ(d.bytes, c.bytes) << c.w << " on row " << c.row;
        sim::unplugAll();
    }
}

// The top digit is a range that divides d = gain * 105 / 100 to fit the low bits: 130 gives 136,
// halved to 68, so 0x2000 + 68 = 0x2044, and 300 gives 315 / 3 = 105. Past the last range the code
// is 127.
TEST_F(ModelTest, Model08GainCodes) {
    auto& d = open<CModel08>(19);
    const std::pair<uint16_t, uint16_t> cases[] = {{100, 0x1069}, {130, 0x2044}, {300, 0x3000 + 105}, {400, 0x4000 + 105}, {500, 127}};
    for (auto [gain, code] : cases) {
        ASSERT_EQ(d.put_ExpoAGain(gain), 0);
        EXPECT_EQ(sensor().reg(0x3056), code) << "gain " << gain;
    }
}

TEST_F(ModelTest, Model08LineLengthFollowsVariantSpeedResolutionAndSkip) {
    struct Case {
        int row;
        uint16_t pid, speed;
        uint8_t res;
        bool skip;
        uint16_t length;
    } cases[] = {
        {19, 0x3013, 2, 2, true, 1950}, {19, 0x3113, 2, 2, true, 1800}, {19, 0x3113, 2, 2, false, 2700},
        {19, 0x3013, 0, 0, false, 5700}, {20, 0x3014, 0, 0, false, 15000}, {20, 0x3114, 3, 2, true, 4500},
        {20, 0x3014, 1, 2, false, 7800}, {19, 0x3013, 4, 1, false, 4500},
    };
    for (const Case& c : cases) {
        auto& d = open<CModel08>(c.row, c.pid);
        EXPECT_EQ(bool(d.get_UsbVariant()), c.pid == 0x3113 || c.pid == 0x3114);
        // put_Speed picks the line length from the host's resolution and skip mode as well as the
        // speed, so both are set first. With 0x3113 at speed 2 and resolution 2, binning needs
        // 2700 and skipping 1800.
        host_.resolution = c.res;
        host_.skip = c.skip;
        ASSERT_EQ(d.put_Speed(c.speed), 0);
        EXPECT_EQ(sensor().reg(0x300C), c.length) << "pid " << c.pid << " speed " << c.speed << " res " << int(c.res);
        EXPECT_EQ(d.lineLength, c.length);
        sim::unplugAll();
    }
}

// This driver polls for the id for about three seconds, longer than the two of the bridge drivers,
// and gives up before the first setup write.
TEST_F(ModelTest, Model08StartFailsWhenTheChipIdNeverAnswers) {
    auto& d = open<CModel08>(19);
    sensor().setChipIdSilent(true);
    const uint64_t t0 = plat::nowMs();
    EXPECT_EQ(d.startCamera(0), kDeviceFailure);
    const uint64_t waited = plat::nowMs() - t0;
    EXPECT_GT(waited, 3000u);
    EXPECT_LT(waited, 3200u);
    EXPECT_FALSE(sensor().written(0x0103)) << "nothing is programmed without the chip id";
}

TEST_F(ModelTest, Model08SecondVariantProgramsTheBridgeAndItsOwnPll) {
    auto& d = open<CModel08>(19, 0x3113);
    ASSERT_EQ(d.startCamera(1), 0);
    // The bridge takes its column count in groups of four less three: 2052 / 4 - 3 = 510. It has
    // to agree with the output width in 0x034C.
    EXPECT_EQ(sensor().bridgeColumns(), 2052 / 4 - 3);
    EXPECT_EQ(sensor().reg(0x034C), 2052);
    EXPECT_EQ(sensor().reg(0x0344), 286);
    EXPECT_EQ(sensor().reg(0x0306), 66);
    EXPECT_EQ(sensor().reg(0x301A), 0x001E);
    EXPECT_EQ(sensor().reg(0x0100), 0x0100) << "streaming after the start";
}

TEST_F(ModelTest, Model23GainExposureAndSpeed) {
    auto& d = open<CModel23>(35);
    // With d = gain * 20 / 100, values up to 31 are the code itself and from 32 on it is 64 + d /
    // 2. So 155 gives 31, but 160 gives 32 and the code 80.
    const std::pair<uint16_t, uint16_t> gains[] = {{100, 20}, {3, 64}, {200, 84}, {400, 96}, {155, 31}, {160, 80}};
    for (auto [gain, code] : gains) {
        ASSERT_EQ(d.put_ExpoAGain(gain), 0);
        EXPECT_EQ(sensor().reg(0x35), code) << "gain " << gain;
    }
    host_.speed = 1;
    ASSERT_EQ(d.put_ExpoTime(10000), 0);
    EXPECT_EQ(sensor().reg(0x09), (10000u * 24 + 776) / 1553);
    // Changing the host's speed alone is enough: the exposure reads it on each call and moves from
    // line length 1553 to 2977. Both divisions round to the nearest line.
    host_.speed = 0;
    ASSERT_EQ(d.put_ExpoTime(10000), 0);
    EXPECT_EQ(sensor().reg(0x09), (10000u * 24 + 1488) / 2977);
    ASSERT_EQ(d.put_Speed(0), 0);
    // This register holds the line length less 1505: 2977 - 1505 = 1472 here and 1553 - 1505 = 48
    // at speed 1.
    EXPECT_EQ(sensor().reg(0x05), 1472);
    ASSERT_EQ(d.put_Speed(1), 0);
    EXPECT_EQ(sensor().reg(0x05), 48);
    for (const auto& r : sim_->requests()) EXPECT_NE(r.request, 0x0B) << "registers go through 0x13";
}

TEST_F(ModelTest, Model23StopsWithOneWriteAndHasNoStillProgramming) {
    auto& d = open<CModel23>(35);
    ASSERT_EQ(d.startCamera(0), 0);
    clearWrites();
    d.stillCapture(0, true, false);
    d.stillCapture(0, false, false);
    EXPECT_TRUE(writes().empty());
    sim_->clearRequests();
    d.stopCamera();
    EXPECT_EQ(writes(), (RegWrites{{0x00, 3}}));
    // Counts raw USB requests, not just register writes, so a stray read during the stop would
    // fail here too.
    EXPECT_EQ(sim_->requests().size(), 1u);
}

} // namespace
} // namespace zedra::test
