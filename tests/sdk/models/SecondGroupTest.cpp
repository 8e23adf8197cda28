// The second CCmos group against its simulated sensors: exposure, gain and
// speed arithmetic in each register map, the start and still sequences, the
// free windows of CModel13 and CModel14 and the mended faults (a start without
// the chip id, a speed change that failed, line counts too long for their register).
#include "ModelTestSupport.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/UsbProtocol.h"
#include "sdk/usb/models/CModel09.h"
#include "sdk/usb/models/CModel10.h"
#include "sdk/usb/models/CModel11.h"
#include "sdk/usb/models/CModel12.h"
#include "sdk/usb/models/CModel13.h"
#include "sdk/usb/models/CModel14.h"
#include <algorithm>

namespace zedra::test {
namespace {

namespace wide = sensorreg::wide16;
namespace pll = sensorreg::pll8;
namespace paged = sensorreg::paged8;
namespace b16 = sensorreg::byte16;
// The HRESULT form of Win32 error 31. As an int32_t it is negative, which is how callers such as
// FakeHostT::setSpeed recognise a failure.
constexpr int32_t kDeviceFailure = int32_t(0x8007001F);
constexpr int kRow09 = 21, kRow10 = 22, kRow11 = 23, kRow12 = 24, kRow13 = 25, kRow14 = 26;

// True if the register was written at least once, whatever the value or position.
bool contains(const RegWrites& w, uint16_t reg) {
    return std::any_of(w.begin(), w.end(), [&](const auto& p) { return p.first == reg; });
}

// The driver reads resolution and speed from the host at each call and converts at 48 ticks per
// microsecond, rounded to the nearest line. 10000 us over a 2600-tick line is (480000 + 1300) /
// 2600 = 185 lines, and 0 us stays 0.
TEST_F(ModelTest, Model09ExposureUsesTheLineLengthOfResolutionAndClock) {
    auto& d = open<CModel09>(kRow09);
    struct Case {
        uint8_t res;
        uint16_t speed;
        uint32_t us, lines;
    } cases[] = {{1, 5, 10000, 324}, {0, 0, 10000, (480000 + 1300) / 2600}, {1, 0, 0, 0},
                 {0, 5, 4000000, 0xFFFF}}; // too long for the register: its largest count
    for (const Case& c : cases) {
        host_.resolution = c.res;
        host_.speed = c.speed;
        clearWrites();
        ASSERT_EQ(d.put_ExpoTime(c.us), 0);
        EXPECT_EQ(writes(), (RegWrites{{wide::kIntegration, uint16_t(c.lines)}})) << c.us << " us";
    }
    host_.resolution = 1;
    clearWrites();
    // The level comes from the argument, as host_.speed is still 5 from the last case. The
    // comparison also fixes the order: mode to 0, the new line length, then mode back to 0x0100.
    ASSERT_EQ(d.put_Speed(3), 0);
    EXPECT_EQ(writes(), (RegWrites{{wide::kMode, 0}, {wide::kLineLength, 1630}, {wide::kMode, 0x0100}}));
}

TEST_F(ModelTest, Model09GainWritesFixedPointChannelsAndRewritesTwoControls) {
    auto& d = open<CModel09>(kRow09);
    // Power-up: 0x30B0 = 0x1330 (column-gain bits set), 0x3EE4 = 0xD208 (bit 8 clear).
    struct Case {
        // Green is 32 for each 1.00 of gain. Red and blue carry their own ratio, applied before
        // rounding: red goes from 38 to 96 at 2.5 times the gain, while 2.5 times the rounded 38
        // would give only 95.
        uint16_t gain, green, red, blue;
    } cases[] = {{100, 32, 38, 41}, {250, 80, 96, 104}};
    for (const Case& c : cases) {
        ASSERT_EQ(d.put_ExpoAGain(c.gain), 0);
        EXPECT_EQ(sensor().reg(wide::kGainGreen1), c.green) << c.gain;
        EXPECT_EQ(sensor().reg(wide::kGainGreen2), c.green);
        EXPECT_EQ(sensor().reg(wide::kGainRed), c.red);
        EXPECT_EQ(sensor().reg(wide::kGainBlue), c.blue);
        // Just the bits 0x30 are cleared here and just bit 8 is set in the next register, with the
        // other power-up bits kept. The second gain shows that repeating the rewrite changes
        // nothing more.
        EXPECT_EQ(sensor().reg(wide::kColumnGain), 0x1300);
        EXPECT_EQ(sensor().reg(wide::kAnalogControl), 0xD308);
    }
}

TEST_F(ModelTest, Model09StartReportsASensorWithoutItsChipId) {
    auto& d = open<CModel09>(kRow09);
    ASSERT_EQ(d.startCamera(1), 0);
    EXPECT_EQ(sensor().reg(wide::kControl), 0x10DC);
    EXPECT_EQ(sensor().reg(wide::kPllMultiplier), 40);
    EXPECT_EQ(sensor().reg(wide::kBinning), wide::kBinning2x2);
    // The next open() replaces the driver, so d must not be used from there on.
    sim::unplugAll();

    auto& silent = open<CModel09>(kRow09);
    sensor().setChipIdSilent(true);
    EXPECT_EQ(silent.startCamera(0), kDeviceFailure);
    // The driver reads the id five times before it gives up.
    EXPECT_EQ(sensor().chipIdReads(), 5u);
    EXPECT_TRUE(writes().empty()) << "nothing is programmed into an unknown sensor";
}

// The still ignores the running speed level 4 and takes the 2600-tick line of level 0, so the
// exposure is recomputed: 960000 ticks give 369 lines. The return to resolution 1 restores the
// line length of level 4, 1530.
TEST_F(ModelTest, Model09StillUsesTheSlowestLineLengthAndReturns) {
    auto& d = open<CModel09>(kRow09);
    host_.speed = 4;
    host_.expo = 20000;
    host_.resolution = 1;
    ASSERT_EQ(d.startCamera(1), 0);
    d.stillCapture(0, true, false);
    EXPECT_EQ(sensor().reg(wide::kLineLength), 2600);
    EXPECT_EQ(sensor().reg(wide::kIntegration), (20000u * 48 + 1300) / 2600) << "clock index 0";
    EXPECT_EQ(sensor().frameGeometry().width, 1280u);
    d.stillCapture(1, false, false);
    EXPECT_EQ(sensor().reg(wide::kLineLength), 1530);
    EXPECT_EQ(sensor().frameGeometry().width, 640u);
}

// Expected codes stand in the order green, blue, red, as second goes to the blue register and
// third to the red. Gains 0 and 1200 do not clamp to the nearest end of the range: all four
// channels get 44, without the offsets blue and red have at 100.
TEST_F(ModelTest, Model10GainCodesAndPagedWrites) {
    auto& d = open<CModel10>(kRow10);
    struct Case {
        uint16_t gain, green, second, third;
    } cases[] = {{100, 44, 62, 60}, {300, 194, 221, 219}, {0, 44, 44, 44}, {1200, 44, 44, 44}};
    for (const Case& c : cases) {
        clearWrites();
        ASSERT_EQ(d.put_ExpoAGain(c.gain), 0);
        // The page must be selected before the four gain registers, so the order of the list
        // matters as much as its values.
        EXPECT_EQ(writes(), (RegWrites{{paged::kPage, 0},
                                       {paged::kGainGreen1, c.green},
                                       {paged::kGainBlue, c.second},
                                       {paged::kGainRed, c.third},
                                       {paged::kGainGreen2, c.green}}))
            << "gain " << c.gain;
    }
    for (const auto& r : sim_->requests()) EXPECT_NE(r.request, usbproto::kReqRegWrite) << "registers go through 0x13";
}

TEST_F(ModelTest, Model10SpeedIsARequestAndExposureFollowsItsClock) {
    auto& d = open<CModel10>(kRow10);
    for (auto [level, divider] : {std::pair<uint16_t, uint16_t>{0, 1}, {1, 2}, {2, 3}}) {
        clearWrites();
        ASSERT_EQ(d.put_Speed(level), 0);
        EXPECT_TRUE(writes().empty()) << "no register";
        EXPECT_EQ(sensor().clock(), divider) << "level " << level;
    }
    // Ticks per line at levels 0 to 2. The tick count stays at 24 per microsecond while the line
    // halves, so 100000 us becomes 358, 716 and 1432 lines.
    const uint32_t lengths[3] = {6704, 3352, 1676};
    for (uint16_t k = 0; k < 3; ++k) {
        // Exposure takes its level from the host, not from the last put_Speed, which was level 2.
        host_.speed = k;
        clearWrites();
        ASSERT_EQ(d.put_ExpoTime(100000), 0);
        EXPECT_EQ(writes(), (RegWrites{{paged::kPage, 0}, {paged::kShutter, uint16_t((2400000 + lengths[k] / 2) / lengths[k])}}));
    }
    sim_->faults().stall = true;
    EXPECT_EQ(d.put_Speed(1), kDeviceFailure) << "the request's result";
    sim_->faults().stall = false;
}

TEST_F(ModelTest, Model10StartSetsBothPagesAndTheReadMode) {
    auto& d = open<CModel10>(kRow10);
    host_.speed = 2;
    ASSERT_EQ(d.startCamera(2), 0);
    // The simulated sensor indexes registers with the page in the upper byte, so 0x0106 is
    // register 0x06 of page 1.
    EXPECT_EQ(sensor().reg(0x0100 | 0x06), 0x0010) << "page 1";
    EXPECT_EQ(sensor().reg(0x0100 | 0x9B), 0x1602);
    EXPECT_EQ(sensor().reg(paged::kReadMode), paged::kSkip4);
    EXPECT_EQ(sensor().reg(0x05), 1348);
    EXPECT_EQ(sensor().clock(), 3);
    EXPECT_TRUE(sensor().streaming()) << "the start ends in the legacy stream start";
    clearWrites();
    d.stopCamera();
    // The reset register is on page 0, so the stop selects that page first.
    EXPECT_EQ(writes(), (RegWrites{{paged::kPage, 0}, {paged::kReset, 1}}));
}

// The exposure registers hold lines times 16, and the frame length is lines plus 6 but at least
// 1000. At 6000 ticks per line, 200000 us is 9600000 ticks or 1600 lines: 1600 x 16 = 0x6400,
// frame 1606 = 0x0646. 100 us comes to about one line and is raised to 6.
TEST_F(ModelTest, Model11ExposureLinesAndFrameLength) {
    auto& d = open<CModel11>(kRow11);
    ASSERT_EQ(d.put_Speed(0), 0);
    EXPECT_EQ(d.lineLength, 6000u);
    EXPECT_EQ(sensor().reg(b16::kLineLengthHigh) << 8 | sensor().reg(b16::kLineLengthLow), 6000);
    struct Case {
        uint16_t speed;
        uint32_t us;
        uint16_t high, low, frameHigh, frameLow;
    } cases[] = {
        {0, 100, 0, 0x60, 3, 0xE8},        // shortest: 6 lines, frame 1000
        {0, 200000, 0x64, 0, 6, 0x46},     // 1600 lines, frame 1606
        {0, 2000000, 0xFF, 0xF0, 16, 5},   // 16000 lines: the registers' 4095, frame 4101
        {2, 4096000, 0xFF, 0xF0, 16, 5},   // 65536 lines: clamped, never wrapped to the shortest
    };
    for (const Case& c : cases) {
        ASSERT_EQ(d.put_Speed(c.speed), 0);
        // Cleared after the speed change, so that only the four writes of the exposure are
        // compared.
        clearWrites();
        ASSERT_EQ(d.put_ExpoTime(c.us), 0);
        EXPECT_EQ(writes(), (RegWrites{{b16::kExposureHigh, c.high},
                                       {b16::kExposureLow, c.low},
                                       {b16::kFrameLengthHigh, c.frameHigh},
                                       {b16::kFrameLengthLow, c.frameLow}}))
            << c.us << " us";
    }
    // Gain is 16 for each 1.00, split over two registers: 1600 gives 256, which is 1 in the high
    // byte and 0 in the low.
    ASSERT_EQ(d.put_ExpoAGain(100), 0);
    EXPECT_EQ(sensor().reg(b16::kGainHigh), 0);
    EXPECT_EQ(sensor().reg(b16::kGainLow), 16);
    ASSERT_EQ(d.put_ExpoAGain(1600), 0);
    EXPECT_EQ(sensor().reg(b16::kGainHigh), 1);
    EXPECT_EQ(sensor().reg(b16::kGainLow), 0);
}

TEST_F(ModelTest, Model11StartProgramsTheWindowAndEndsWithItsLastWrite) {
    auto& d = open<CModel11>(kRow11);
    ASSERT_EQ(d.startCamera(1), 0);
    const sim::FrameGeometry g = sensor().frameGeometry();
    EXPECT_EQ(g.width, 1280u);
    EXPECT_EQ(g.height, 720u);
    EXPECT_EQ(writes().back(), std::make_pair(b16::kSetupDone, uint16_t(0)));
    // The total of 149 catches a write added or dropped anywhere in the start, even where the
    // final register values would still agree.
    EXPECT_EQ(writes().size(), 1 + 121 + 2 + 10 + 8 + 2 + 4 + 1u) << "reset, set-up, clock, tuning, window, speed, exposure, last";
}

TEST_F(ModelTest, Model12GainAndSpeedReportTheirWrites) {
    auto& d = open<CModel12>(kRow12);
    // All four channels share one code. A gain of 900 does not keep the highest code but falls
    // back to the one for 100.
    for (auto [gain, code] : {std::pair<uint16_t, uint16_t>{100, 0x10F}, {500, 0x165}, {900, 0x10F}}) {
        ASSERT_EQ(d.put_ExpoAGain(gain), 0);
        for (uint16_t r : {pll::kGainGreen1, pll::kGainBlue, pll::kGainRed, pll::kGainGreen2})
            EXPECT_EQ(sensor().reg(r), code) << "gain " << gain;
    }
    host_.resolution = 1;
    clearWrites();
    ASSERT_EQ(d.put_Speed(5), 0);
    EXPECT_EQ(writes(), (RegWrites{{pll::kHBlank, 105}, {pll::kVBlank, 100}, {pll::kClockControl, 0x8000}}));
    // With the simulated device stalled the register writes fail, and put_Speed must pass that on
    // instead of returning 0.
    sim_->faults().stall = true;
    EXPECT_EQ(d.put_Speed(0), kDeviceFailure) << "a speed the sensor did not take is not S_OK";
    sim_->faults().stall = false;
}

// The preview runs at level 5, the still at the slowest clock, where a line has 9400 ticks: 480000
// ticks round to 51 lines. Returning to resolution 1 brings back both the preview clock and the
// 800-pixel width.
TEST_F(ModelTest, Model12StillTakesTheSlowestClock) {
    auto& d = open<CModel12>(kRow12);
    host_.speed = 5;
    host_.expo = 10000;
    ASSERT_EQ(d.startCamera(1), 0);
    EXPECT_EQ(sensor().frameGeometry().width, 800u);
    d.stillCapture(0, true, false);
    EXPECT_EQ(sensor().reg(pll::kClockControl), 0x8002);
    EXPECT_EQ(sensor().reg(pll::kShutter), (480000u + 4700) / 9400);
    EXPECT_EQ(sensor().frameGeometry().width, 1600u);
    EXPECT_EQ(sensor().reg(pll::kRestart), 1);
    d.stillCapture(1, false, false);
    EXPECT_EQ(sensor().reg(pll::kClockControl), 0x8000);
    EXPECT_EQ(sensor().frameGeometry().width, 800u);
}

TEST_F(ModelTest, Model13WindowWriteCarriesClockBlankingAndExposure) {
    auto& d = open<CModel13>(kRow13);
    host_.speed = 0;
    host_.expo = 100000;
    ASSERT_EQ(d.startCamera(1), 0); // writes the whole window
    const RegWrites w = writes();
    // Sizes are written as the count less one, so 1535 and 2047 mean 1536 rows and 2048 columns,
    // which the row and column modes reduce to the 1024-pixel width checked below. The shutter is
    // 4800000 ticks over 8000, or 600 lines.
    const RegWrites window = {{pll::kRowStart, 20}, {pll::kColStart, 32},  {pll::kRowSize, 1535},
                              {pll::kColSize, 2047}, {pll::kRowMode, 0x11}, {pll::kColMode, 0x11},
                              {pll::kClockControl, 0x8002}, {pll::kHBlank, 281}, {pll::kVBlank, 100},
                              {pll::kShutter, uint16_t((4800000 + 4000) / 8000)}};
    ASSERT_GE(w.size(), window.size());
    // Other start-up writes come earlier, so just the tail is compared. The size check above keeps
    // this iterator arithmetic inside the vector.
    EXPECT_EQ(RegWrites(w.end() - long(window.size()), w.end()), window) << "line length 4 x max(1305, 281 + 695 + 1024)";
    EXPECT_EQ(d.lineLength(0), 8000u);
    EXPECT_EQ(sensor().frameGeometry().width, 1024u);
}

// Left and top move down and right and bottom move up, so the rectangle can grow but not lose
// pixels. Columns 7 to 100 become 6 to 102 at resolution 2 but 6 to 100 at resolution 1, while
// resolution 0 keeps odd columns. Rows go to even numbers in all three.
TEST_F(ModelTest, Model13AlignsToTheColumnStepOfTheResolution) {
    auto& d = open<CModel13>(kRow13);
    struct Case {
        uint8_t res;
        CamRect in, out;
    } cases[] = {{2, {7, 3, 100, 51}, {6, 2, 102, 52}}, {1, {7, 3, 100, 51}, {6, 2, 100, 52}}, {0, {7, 3, 99, 51}, {7, 2, 99, 52}}};
    for (const Case& c : cases) {
        host_.resolution = c.res;
        CamRect r = c.in;
        ASSERT_EQ(d.AlignIspRect(r), 0);
        EXPECT_EQ(std::make_tuple(r.left, r.top, r.right, r.bottom), std::make_tuple(c.out.left, c.out.top, c.out.right, c.out.bottom))
            << "resolution " << int(c.res);
    }
}

TEST_F(ModelTest, Model13SpeedAndStillReturnReachTheSensorWithTheNextFrame) {
    auto& d = open<CModel13>(kRow13);
    host_.expo = 5000;
    ASSERT_EQ(d.startCamera(2), 0);
    d.window = {6, 2, 102, 52}; // an aligned region
    d.markWindowPending();
    previewFrame();
    EXPECT_EQ(sensor().frameGeometry().width, 96u);
    EXPECT_EQ(sensor().frameGeometry().height, 50u);
    // The start is in sensor columns, three for each output column at this resolution, plus an
    // offset of 36: output column 6 is register value 54.
    EXPECT_EQ(sensor().reg(pll::kColStart), 3 * 6 + 36);
    clearWrites();
    // Goes through the host because this model takes its speed with the window: setSpeed only
    // marks the window pending, and the clock, blanking and shutter follow in one write.
    ASSERT_EQ(host_.setSpeed(3, false), 0);
    EXPECT_TRUE(writes().empty()) << "nothing until the next preview frame";
    previewFrame();
    EXPECT_EQ(sensor().reg(pll::kClockControl), 0x8000);
    EXPECT_EQ(sensor().reg(pll::kHBlank), 457);
    EXPECT_EQ(sensor().reg(pll::kVBlank), 60);
    // L = max(1947, 457 + 1013 + 96) = 1947 at clock index 3.
    EXPECT_EQ(sensor().reg(pll::kShutter), (5000u * 48 + 973) / 1947);
    // Unlike a speed change, the still writes its full-size window at once. It leaves d.window
    // alone, which is why the region can return afterwards.
    d.stillCapture(0, true, false);
    EXPECT_EQ(sensor().frameGeometry().width, 2048u);
    EXPECT_EQ(sensor().reg(pll::kHBlank), 899);
    clearWrites();
    d.stillCapture(2, false, false);
    EXPECT_FALSE(contains(writes(), pll::kColSize)) << "the window waits for the next preview frame";
    previewFrame();
    EXPECT_EQ(sensor().frameGeometry().width, 96u) << "the region is back";
}

TEST_F(ModelTest, Model13LongExposureOfANarrowWindowClamps) {
    auto& d = open<CModel13>(kRow13);
    host_.speed = 5;
    ASSERT_EQ(d.startCamera(0), 0);
    d.window = {0, 0, 8, 8};
    d.markWindowPending();
    previewFrame(); // line length max(647, 153 + 369 + 8) = 647
    // 96000000 ticks over 647 exceed the 16-bit register. Cut to its low 16 bits, the count would
    // be 17305 lines, a much shorter exposure than the largest count gives.
    ASSERT_EQ(d.put_ExpoTime(2000000), 0); // 148377 lines
    EXPECT_EQ(sensor().reg(pll::kShutter), 0xFFFF) << "not the count's low 16 bits";
}

// Green keeps 0x10C at all three gains, while blue and red drop below it at 50 and rise above it
// at 100. A gain of 1000 puts all four channels back at 0x10C.
TEST_F(ModelTest, Model14GainCodes) {
    auto& d = open<CModel14>(kRow14);
    struct Case {
        uint16_t gain, green, second, third;
    } cases[] = {{50, 0x10C, 0x108, 0x108}, {100, 0x10C, 0x110, 0x111}, {1000, 0x10C, 0x10C, 0x10C}};
    for (const Case& c : cases) {
        ASSERT_EQ(d.put_ExpoAGain(c.gain), 0);
        EXPECT_EQ(sensor().reg(pll::kGainGreen1), c.green) << c.gain;
        EXPECT_EQ(sensor().reg(pll::kGainBlue), c.second) << c.gain;
        EXPECT_EQ(sensor().reg(pll::kGainRed), c.third) << c.gain;
        EXPECT_EQ(sensor().reg(pll::kGainGreen2), c.green) << c.gain;
    }
}

// Each pass starts in one mode and flips it while running, so both directions are covered.
TEST_F(ModelTest, Model14SkipModeSetsAddressModeAndBlanking) {
    auto& d = open<CModel14>(kRow14);
    host_.expo = 10000;
    for (bool skip : {true, false}) {
        host_.skip = skip;
        ASSERT_EQ(d.startCamera(2), 0);
        EXPECT_EQ(sensor().reg(pll::kRowMode), skip ? 0x03 : 0x33);
        EXPECT_EQ(sensor().reg(pll::kHBlank), skip ? 500 : 1680);
        EXPECT_EQ(sensor().frameGeometry().width, 640u);
        host_.skip = !skip; // changed while running
        // The argument is 0 in both directions, so the mode comes from the host's skip flag, which
        // has to be changed before the call.
        ASSERT_EQ(d.put_BinSkipMode(0), 0);
        EXPECT_EQ(sensor().reg(pll::kColMode), skip ? 0x33 : 0x03);
        EXPECT_EQ(d.hBlank, skip ? 1680u : 500u);
        // A line is 640 + 2 x hBlank ticks, so 1640 with skip and 4000 without. The mode change
        // must therefore rewrite the shutter too, or the same count would last a different time.
        EXPECT_EQ(sensor().reg(pll::kShutter), (10000u * CModel14::clockOf(host_.speed) + (640 + 2 * d.hBlank) / 2) / (640 + 2 * d.hBlank));
    }
}

TEST_F(ModelTest, Model14MirrorsWindowColumnsOfADeviceWithoutProductId) {
    // Derived only to reach the protected product id, which is cleared after the device has opened
    // under its real one.
    struct NoPid : CModel14 {
        using CModel14::CModel14;
        void clearProductId() { pid_ = 0; }
    };
    for (bool zero : {false, true}) {
        auto& d = open<NoPid>(kRow14);
        if (zero) d.clearProductId();
        ASSERT_EQ(d.startCamera(0), 0);
        d.window = {100, 10, 300, 50};
        d.markWindowPending();
        previewFrame();
        // Mirroring turns the right edge into the left one: columns 100 to 300 of 2592 start at
        // 2292, written as 2308 with the offset of 16. The width is unchanged, so the size
        // register holds 199 either way.
        const uint16_t left = zero ? 2592 - 300 : 100;
        EXPECT_EQ(sensor().reg(pll::kColStart), left + 16) << (zero ? "mirrored" : "as given");
        EXPECT_EQ(sensor().reg(pll::kColSize), 199);
        // An empty window stands for the whole frame.
        d.window = {};
        d.markWindowPending();
        previewFrame();
        EXPECT_EQ(sensor().reg(pll::kColStart), 16) << "the whole frame is never mirrored";
        sim::unplugAll();
    }
}

// No start has set a frame width or blanking to convert with, so even 10000 us gives a count of 0.
// Both halves of the shutter are still written, the high one first.
TEST_F(ModelTest, Model14ExposureBeforeAnyFrameFormatIsTheShortest) {
    auto& d = open<CModel14>(kRow14);
    ASSERT_EQ(d.put_ExpoTime(10000), 0);
    EXPECT_EQ(writes(), (RegWrites{{pll::kShutterHigh, 0}, {pll::kShutter, 0}}));
}

} // namespace
} // namespace zedra::test
