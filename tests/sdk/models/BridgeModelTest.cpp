// The bridge-chip drivers against the simulated bridge and the sensor behind
// it: start and window change (bridge halted, reloaded, sensor identified and
// started, bridge streaming), window alignment, the sensor arithmetic of both
// sensor kinds, and the mended faults (a sensor lost in a window change, zero
// and sub-unity gains, window edges that would wrap).
#include "ModelTestSupport.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/UsbProtocol.h"
#include "sdk/usb/models/BridgeSensor8.h"
#include "sdk/usb/models/CModel03.h"
#include <algorithm>

namespace zedra::test {
namespace {

namespace m = sensorreg::mode16;
namespace s8 = sensorreg::split16;
namespace br = sensorreg::bridge;
// The top bit is set, so the value is negative as int32_t and the `>= 0` checks on driver calls in
// these tests fail on it.
constexpr int32_t kDeviceFailure = int32_t(0x8007001F);
// Row numbers handed to open() to choose the simulated model, and to resolutionOf() for the frame
// sizes expected of it. kRow03Usb2 is the USB 2.0 twin of kRow03, run through the same driver
// class.
constexpr int kRow03 = 9, kRow03Usb2 = 10, kRow05 = 13, kRow07 = 17, kRow15 = 27, kRow17 = 29;

class Bridge : public ModelTestT<CBridgeModel> {
protected:
    // The bridge stream states the host sent, in order.
    std::vector<uint16_t> states() {
        std::vector<uint16_t> out;
        // A state change is an outgoing legacy-init request addressed to the state index, with the
        // new state in its value field. Reads and requests to other indexes are passed over, so a
        // test can compare the whole sequence exactly.
        for (const auto& r : sim_->requests())
            if (r.request == usbproto::kReqLegacyInit && !r.in && r.index == br::kStateIndex) out.push_back(r.value);
        return out;
    }
    // Joins a value the sensor keeps in two 8-bit registers, high byte at the lower address: 3863
    // is 0x0F in `high` and 0x17 in the next one.
    uint32_t pair(uint16_t high) { return uint32_t(sensor().reg(high)) << 8 | sensor().reg(uint16_t(high + 1)); }
};

// The window end follows from the output size: start + k * (output - 2) + 1, with k = 1, 2, 4 for
// resolutions 0, 1, 2. For the columns of resolution 1 that is 4 + 2 * 1298 + 1 = 2601. The output
// is wider than the delivered frame, and the bridge crops half the excess on the left: 1300 - 1296
// = 4 gives crop 2.
TEST_F(Bridge, Model03FullFrameAtEveryResolution) {
    struct Case {
        uint8_t r;
        uint16_t c0, c1, r0, r1, ow, oh, mode, frame, crop, line;
    };
    // Binning (skip mode 0) at the reduced resolutions; speed level 0, USB 3.0 link.
    const Case cases[] = {
        {0, 4, 2603, 4, 1955, 2600, 1952, 0x4041, 2092, 4, 2 * 5880},
        {1, 4, 2601, 4, 1953, 1300, 976, 0x48C3, 1046, 2, 20 * 3700 / 10},
        {2, 4, 2605, 4, 1957, 652, 490, 0x49C7, 530, 2, 20 * 3700 / 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.r));
        auto& d = open<CModel03>(kRow03);
        ASSERT_EQ(d.startCamera(c.r), 0);
        const std::pair<uint16_t, uint16_t> expect[] = {
            {m::kColStart, c.c0}, {m::kColEnd, c.c1},       {m::kRowStart, c.r0},  {m::kRowEnd, c.r1},
            {m::kOutWidth, c.ow}, {m::kOutHeight, c.oh},    {m::kReadMode, c.mode}, {m::kFrameLength, c.frame},
            {m::kHold, 0},        {m::kControl, 0x021C},    {m::kLineLength, c.line},
        };
        for (auto [reg, value] : expect) EXPECT_EQ(sensor().reg(reg), value) << std::hex << reg;
        EXPECT_EQ(sensor().bridgeReg(br::kCropColLow), c.crop);
        const sim::FrameGeometry g = sensor().frameGeometry();
        ASSERT_TRUE(g.programmed);
        EXPECT_EQ(g.width, resolutionOf(kRow03, c.r).width);
        EXPECT_EQ(g.height, resolutionOf(kRow03, c.r).height);
        EXPECT_EQ(states(), std::vector<uint16_t>{br::kStateLoad}) << "the device core lets the bridge stream";
        dev_.reset();
        sim::unplugAll();
    }
}

TEST_F(Bridge, Model03LineLengthBySpeedLinkAndModel) {
    auto& d = open<CModel03>(kRow03Usb2); // USB 2.0 twin: the slow factors
    ASSERT_EQ(d.startCamera(0), 0);
    EXPECT_EQ(d.lineLengthBase, 5880);
    EXPECT_EQ(sensor().reg(m::kLineLength), 25872);
    host_.resolution = 1;
    // The base is looked up again for the host's resolution, so that has to be set first. On this
    // link resolution 1 has base 3000, not the 3700 of the USB 3.0 row, which gives 13200.
    d.setFrameFormat(1296, 972, 0, 0);
    EXPECT_EQ(d.lineLength, 44 * 3000 / 10);
    dev_.reset();
    sim::unplugAll();
    auto& e = open<CModel15>(kRow15);
    host_.speed = 2;
    ASSERT_EQ(e.startCamera(2), 0);
    // Integer division drops the fraction: 35992 / 10 is 3599. The factor 22 is the one the USB
    // 2.0 row uses at speed 2.
    EXPECT_EQ(e.lineLength, 22 * 1636 / 10) << "CModel15 keeps the slow line lengths";
}

TEST_F(Bridge, Model03SkipModeReachesTheReadModeWithTheWindow) {
    auto& d = open<CModel03>(kRow03);
    ASSERT_EQ(d.startCamera(1), 0);
    EXPECT_EQ(sensor().reg(m::kReadMode), 0x48C3);
    host_.skip = true;
    EXPECT_EQ(d.put_BinSkipMode(1), 0);
    EXPECT_EQ(sensor().reg(m::kReadMode), 0x48C3) << "nothing written before the next frame";
    previewFrame();
    // Only bit 0x0800, the binning bit, differs from the earlier value. The low byte 0xC3 stays,
    // so the sensor still reads at a step of 2 and the output size does not change.
    EXPECT_EQ(sensor().reg(m::kReadMode), 0x40C3);
    EXPECT_EQ(sensor().frameGeometry().skip, 2);
}

// The sensor's column start is the mirrored x plus the border of 4: 2592 - 1000 = 1592, then 1596.
// The output width adds 8 border columns to the 1000 asked for.
TEST_F(Bridge, Model03WindowCountsItsColumnsFromTheRight) {
    auto& d = open<CModel03>(kRow03);
    ASSERT_EQ(d.startCamera(0), 0);
    CamRect w{0, 0, 1000, 1944};
    d.AlignIspRect(w);
    d.window = w;
    d.markWindowPending();
    sim_->clearRequests();
    previewFrame();
    EXPECT_EQ(sensor().reg(m::kColStart), 1596) << "x = 2592 - 1000";
    EXPECT_EQ(sensor().reg(m::kOutWidth), 1008);
    // A window change has to send the stream state itself, unlike startCamera, which stops at load
    // and leaves streaming to the device core.
    EXPECT_EQ(states(), (std::vector<uint16_t>{br::kStateHalt, br::kStateLoad, br::kStateStream}));
    const sim::FrameGeometry g = sensor().frameGeometry();
    EXPECT_TRUE(g.programmed);
    EXPECT_EQ(g.width, 1000u);
    EXPECT_GE(host_.gainCalls, 1u) << "the gain is re-applied after the reset";

    // A window past the frame's right edge is kept inside it instead of wrapping x.
    d.window = {2400, 0, 2800, 1944};
    d.markWindowPending();
    previewFrame();
    // The right edge is cut from 2800 to 2592, so the mirrored x is 0 and the start is the bare
    // border of 4. What remains is 2592 - 2400 = 192 columns. Without the cut x would be 2592 -
    // 2800 = -208.
    EXPECT_EQ(sensor().reg(m::kColStart), 4);
    EXPECT_EQ(sensor().frameGeometry().width, 192u);
}

// The count is time * 191.325 / line length, cut to a whole number: 191325 / 5880 = 32.5 gives 32.
// The integration register holds 16 bits, so a larger count is met by doubling the line length and
// halving the count.
TEST_F(Bridge, Model03ExposureDoublesTheLineForLongCounts) {
    auto& d = open<CModel03>(kRow03Usb2);
    ASSERT_EQ(d.startCamera(0), 0);
    d.lineLength = 5880;
    EXPECT_GE(d.put_ExpoTime(1000), 0);
    EXPECT_EQ(sensor().reg(m::kIntegration), 32);
    host_.speed = 2;
    d.put_Speed(2); // 22 x 5880 / 10 = 12936
    EXPECT_GE(d.put_ExpoTime(5000000), 0);
    // n is 73950, more than 65535. One doubling to 25872 brings it down to 36975, which fits.
    const uint32_t n = uint32_t(5000000 * 191.325 / 12936);
    EXPECT_EQ(d.lineLength, 2 * 12936);
    EXPECT_EQ(sensor().reg(m::kLineLength), 2 * 12936);
    EXPECT_EQ(sensor().reg(m::kIntegration), n / 2);
    EXPECT_GE(d.put_ExpoTime(1000), 0);
    EXPECT_EQ(sensor().reg(m::kIntegration), uint32_t(1000 * 191.325 / (2 * 12936))) << "the doubled line stays";
    // Twice 60000 would no longer fit the 16-bit line length register, so the driver cannot double
    // and must cap the count.
    d.lineLength = 60000;
    EXPECT_GE(d.put_ExpoTime(0xFFFFFFFFu), 0);
    EXPECT_EQ(sensor().reg(m::kIntegration), 0xFFFF) << "no line left to double: the longest count";
}

// For CModel03 the low bits hold sixteenths above unity, up to 16 for a gain of 2, and the upper
// nine bits hold the rest in 64ths, at most 511. A gain of 210 gives 210 * 64 / 200 = 67, so 67 *
// 128 + 16 = 0x2190. The other sensor's codes follow 1024 - 102400 / gain: 400 gives 768. Gains
// under 100 count as 100 in both, which also keeps zero out of the division.
TEST(BridgeGain, CodesOfBothSensors) {
    const std::pair<uint16_t, uint16_t> model03[] = {
        {100, 0x2000}, {150, 0x2008}, {199, 0x2010}, {200, 0x2010}, {201, 0x2010}, {210, 0x2190}, {300, 0x3010},
        {400, 0x4010}, {0, 0x2000}, {50, 0x2000}, {65535, 511 * 128 + 16},
    };
    for (auto [g, code] : model03) EXPECT_EQ(CModel03::gainCode(g), code) << g;
    const std::pair<uint16_t, uint16_t> sensor8[] = {{100, 0}, {200, 512}, {400, 768}, {1600, 960}, {0, 0}, {50, 0}};
    for (auto [g, code] : sensor8) EXPECT_EQ(CBridgeSensor8::gainCode(g), code) << g;
}

// Columns widen outward to multiples of 8 and rows to even numbers, then the window grows to at
// least 320 x 32. An empty rectangle means the full frame. For 2400 to 2500 the right edge becomes
// 2504, only 88 columns from the frame's end, so the left edge moves to 2504 - 320 = 2184.
TEST_F(Bridge, AlignmentGrowsNarrowWindowsTowardTheRoom) {
    auto& d = open<CModel03>(kRow03); // resolution 0: 2592 x 1944
    struct Case {
        CamRect in, out;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 2592, 1944}},
        {{13, 5, 331, 101}, {8, 4, 336, 102}},
        {{100, 100, 200, 200}, {96, 100, 416, 200}},     // more room on the right
        {{2400, 100, 2500, 110}, {2184, 100, 2504, 132}}, // less: grows to the left
        {{0, 1930, 2592, 1940}, {0, 1908, 2592, 1940}},
    };
    for (const Case& c : cases) {
        CamRect r = c.in;
        d.AlignIspRect(r);
        EXPECT_EQ(r, c.out) << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
    }
}

// The chip id is polled for about two seconds before the driver gives up. The check comes ahead of
// the soft reset, so a failed start leaves the sensor untouched.
TEST_F(Bridge, StartFailsAndWindowChangeReportsASensorThatNeverAnswers) {
    auto& d = open<CModel03>(kRow03);
    sensor().setChipIdSilent(true);
    const uint64_t t0 = plat::nowMs();
    EXPECT_EQ(d.startCamera(0), kDeviceFailure);
    EXPECT_GE(plat::nowMs() - t0, 2000u);
    EXPECT_LT(plat::nowMs() - t0, 2300u);
    EXPECT_FALSE(sensor().written(m::kSoftReset));

    sensor().setChipIdSilent(false);
    ASSERT_EQ(d.startCamera(0), 0);
    std::vector<uint32_t> events;
    d.eventCallback = [&](uint32_t code, uint32_t, const void*) { events.push_back(code); };
    // The sensor goes silent only after a good start, so the failure falls in the window change,
    // which has no return value to report it and must raise an event.
    sensor().setChipIdSilent(true);
    d.window = {0, 0, 640, 480};
    d.markWindowPending();
    sim_->clearRequests();
    clearWrites();
    previewFrame();
    EXPECT_TRUE(writes().empty()) << "nothing programmed into a sensor that does not answer";
    // The bridge is already halted and reloaded when the id check fails. No stream state follows,
    // since there is no programmed sensor behind it.
    EXPECT_EQ(states(), (std::vector<uint16_t>{br::kStateHalt, br::kStateLoad}));
    EXPECT_NE(std::find(events.begin(), events.end(), 0x80u), events.end()) << "the host hears of it";
}

TEST_F(Bridge, StillRestartsBridgeAndSensorAtTheStillResolution) {
    auto& d = open<CModel07>(kRow07);
    ASSERT_EQ(d.startCamera(2), 0);
    EXPECT_EQ(sensor().frameGeometry().width, 912u);
    sim_->clearRequests();
    d.stillCapture(0, true, false);
    // The still path moves the host's resolution from 2 to 0 itself and then goes through the same
    // halt, load and stream sequence as a window change.
    EXPECT_EQ(host_.resolution, 0);
    EXPECT_EQ(states(), (std::vector<uint16_t>{br::kStateHalt, br::kStateLoad, br::kStateStream}));
    EXPECT_EQ(sensor().frameGeometry().width, 3664u);
    EXPECT_EQ(sensor().bridgeStateNow(), br::kStateStream);
}

// Here the window spans exactly the output size times the reduction: 3871 - 192 + 1 = 3680 = 2 *
// 1840 at resolution 1, and 3863 - 192 + 1 = 3672 at full size.
TEST_F(Bridge, Sensor8WindowsOfEachModel) {
    struct Case {
        int row;
        uint8_t r;
        uint32_t c0, c1, r0, r1, ow, oh;
    };
    const Case cases[] = {
        {kRow07, 0, 192, 3863, 144, 2899, 3672, 2756},
        {kRow07, 1, 192, 3871, 144, 2907, 1840, 1382},
        {kRow17, 1, 424, 3639, 318, 2733, 1608, 1208},
        {kRow17, 0, 392, 3663, 294, 2749, 3272, 2456},
        {kRow05, 1, 360, 360 + 2 * 1672 - 1, 244, 244 + 2 * 1280 - 1, 1672, 1280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " resolution " << int(c.r));
        // open() needs the concrete driver type at compile time, so the row picks the call and the
        // checks go through the common base.
        CBridgeModel* p = nullptr;
        if (c.row == kRow07) p = &open<CModel07>(c.row);
        else if (c.row == kRow17) p = &open<CModel17>(c.row);
        else p = &open<CModel05>(c.row);
        ASSERT_EQ(p->startCamera(c.r), 0);
        EXPECT_EQ(pair(s8::kColStart), c.c0);
        EXPECT_EQ(pair(s8::kColEnd), c.c1);
        EXPECT_EQ(pair(s8::kRowStart), c.r0);
        EXPECT_EQ(pair(s8::kRowEnd), c.r1);
        EXPECT_EQ(pair(s8::kOutWidth), c.ow);
        EXPECT_EQ(pair(s8::kOutHeight), c.oh);
        EXPECT_EQ(pair(s8::kOutWidth2), c.ow);
        EXPECT_EQ(sensor().reg(s8::kMode), 1);
        EXPECT_EQ(sensor().reg(0x0901), c.r == 1 ? 0x22 : 0x11);
        EXPECT_TRUE(sensor().frameGeometry().programmed);
        dev_.reset();
        sim::unplugAll();
    }
}

// The figures fit 168 clocks per microsecond, rounded to the nearest line: 10000 * 168 / 16656 =
// 100.9 gives 101. The count is never under 8, and the frame is the count plus 22 lines but at
// least 2508 at this resolution.
TEST_F(Bridge, Sensor8ExposureShiftsLongFrames) {
    auto& d = open<CModel17>(kRow17);
    host_.speed = 2;
    ASSERT_EQ(d.startCamera(0), 0);
    EXPECT_EQ(d.lineLength, 16656);
    struct Case {
        uint32_t us, lines, frame;
        uint16_t shift;
    };
    const Case at0[] = {{10000, 101, 2508, 0}, {2000000, 20173, 20195, 0}, {0, 8, 2508, 0}};
    for (const Case& c : at0) {
        EXPECT_GE(d.put_ExpoTime(c.us), 0);
        EXPECT_EQ(pair(s8::kIntegration), c.lines) << c.us;
        EXPECT_EQ(pair(s8::kFrameLength), c.frame) << c.us;
        EXPECT_EQ(sensor().reg(s8::kShiftA), c.shift);
    }
    ASSERT_EQ(d.startCamera(2), 0);
    EXPECT_EQ(d.lineLength, 4100);
    EXPECT_GE(d.put_ExpoTime(2000000), 0);
    // 2000000 * 168 / 4100 is 81951 lines, too many for 16 bits. Count and frame length are both
    // halved, to 40975 and (81951 + 22) / 2 = 40986, and the shift registers take 1 to make up for
    // it.
    EXPECT_EQ(pair(s8::kIntegration), 40975u);
    EXPECT_EQ(pair(s8::kFrameLength), 40986u);
    EXPECT_EQ(sensor().reg(s8::kShiftA), 1);
    EXPECT_EQ(sensor().reg(s8::kShiftB), 1);
    EXPECT_EQ(sensor().reg(s8::kHold), 0);
    d.lineLength = 0;
    EXPECT_EQ(d.exposure(1000).lines, 8u) << "no line length: the shortest exposure, no division";
}

TEST_F(Bridge, Sensor8LineLengthHasItsMinimum) {
    auto& d = open<CModel05>(kRow05); // USB 3.0 link
    host_.speed = 2;
    ASSERT_EQ(d.startCamera(1), 0);
    // Set by hand to get under the limit: 2 * width + 2280 reaches 3000 at a width of 360, so only
    // narrower formats are raised.
    d.formatWidth = 320;
    EXPECT_GE(d.put_Speed(2), 0);
    EXPECT_EQ(d.lineLength, 3000) << "2 x 320 + 2280 = 2920 is raised to the minimum";
    EXPECT_EQ(pair(s8::kLineLength), 3000u);
}

TEST_F(Bridge, Sensor8ChipIdMismatchAndTheTraceFlagThatSkipsIt) {
    auto& d = open<CModel17>(kRow17);
    sensor().setChipIdSilent(true); // answers 0
    const uint64_t t0 = plat::nowMs();
    EXPECT_EQ(d.startCamera(0), kDeviceFailure);
    EXPECT_GE(plat::nowMs() - t0, 2000u);
    const uint32_t old = g_traceFlags.load();
    // The flag is global to the process, so the old value is put back at the end. The checks in
    // between are EXPECTs, which let a failing run still reach that line.
    g_traceFlags = old | 0x80000;
    const uint64_t t1 = plat::nowMs();
    EXPECT_EQ(d.startCamera(0), 0);
    EXPECT_EQ(plat::nowMs() - t1 < 1000, true) << "the first poll ends the check";
    g_traceFlags = old;
}

} // namespace
} // namespace zedra::test
