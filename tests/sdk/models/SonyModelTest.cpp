// The Sony-sensor drivers against the simulated control logic: the open with
// its chip-id check and FPGA version, exposure (shutter line and frame length),
// gain, line length, the frame count and long-exposure mode of triggers,
// cooling, the window rules, trailers, and the mended faults.
#include "ModelTestSupport.h"
#include "sdk/usb/UsbProtocol.h"
#include "sdk/usb/models/CModel24.h"
#include "sdk/usb/models/CModel25.h"
#include "sim/usb/SimIoLines.h"
#include "sdk/runtime/Trace.h"

namespace zedra::test {
namespace {

// These are HRESULT values cast to signed integers. The failure bit makes each one negative, which
// is why the tests can accept success codes with `>= 0` and failures of unspecified kind with `<
// 0`.
constexpr int32_t kDeviceFailure = int32_t(0x8007001F);
constexpr int32_t kInvalidArg = int32_t(0x80070057);
constexpr int32_t kFail = int32_t(0x80004005);
constexpr int kRow24 = 36, kRow26 = 40;

// Tests that need a camera ready for use call the inherited open; those that check the opening
// itself call openWith, which leaves openDevice to the test. In both cases dev_ owns the driver,
// and the returned reference dies with it.
class Sony : public ModelTestT<CSonyModel> {
protected:
    // A page-0 sensor register behind the port.
    uint16_t port0(uint8_t reg) { return sensor().sonySensorReg(reg); }
    uint16_t dev(uint16_t reg) { return sim_->reg(reg); }
    // Plugs in a simulated camera with the given FPGA version and I/O lines, and builds its driver
    // without opening it, so a test can first silence the chip id or make a read fail. The camera
    // is plugged in before the path is built, because the path contains the port that plugging
    // returns.
    template <class M> M& openWith(int row, uint16_t fpga, uint32_t ioLines = 0) {
        sim::SimUsbCamera::Options o;
        o.fpgaVersion = fpga;
        o.ioLines = ioLines;
        sim_ = std::make_shared<sim::SimUsbCamera>(row, o);
        const int port = sim::plugUsb(sim_);
        path_ = winUsbPath(sim_->productId(), port);
        UsbCfg cfg;
        auto d = std::make_unique<M>(&host_.resolution, modelOfRow(row), &cfg, path_.c_str());
        // The reference is taken before the move, since d is empty afterwards.
        M& ref = *d;
        dev_ = std::move(d);
        host_.dev = dev_.get();
        dev_->setHost(&host_);
        return ref;
    }
};

// The shutter register counts from the end of the frame, so it holds the frame length minus the
// exposed lines. At line length 6400, an exposure of 1000 gives (1000 x 48 + 3200) / 6400 = 8
// lines. With the frame of 2240 lines that leaves 2232, or 0x08B8, stored low byte first.
TEST_F(Sony, Model24ShutterAndFrameLength) {
    auto& d = open<CModel24>(kRow24);
    host_.resolution = 1;
    d.lineLength = 6400;
    ASSERT_GE(d.put_ExpoTime(1000), 0);
    EXPECT_EQ(port0(0x0B), 2232 & 0xFF);
    EXPECT_EQ(port0(0x0C), 2232 >> 8);
    EXPECT_EQ(dev(0x4000), 0);
    EXPECT_EQ(dev(0x5000), 2240);
    // A count reaching the frame length - 15 stretches the frame.
    ASSERT_GE(d.put_ExpoTime(400000), 0);
    // Adding 3200, half a line, rounds to the nearest line: 3000 here. The frame grows to 3015
    // lines, so the shutter value stays at 3015 - 3000 = 15 and cannot go negative.
    const uint32_t n = (400000u * 48 + 3200) / 6400;
    EXPECT_EQ(dev(0x5000), n + 15);
    EXPECT_EQ(port0(0x0B), 15);
    host_.resolution = 3;
    EXPECT_EQ(d.shutter(1).shutter, 3736u) << "at least 8 lines at resolution 3";
    // A zero line length would otherwise be a divisor. The result is the same 3736 as for the
    // shortest exposure above.
    d.lineLength = 0;
    EXPECT_EQ(d.shutter(1000).shutter, 3744u - 8) << "no line length: the shortest exposure";
}

TEST_F(Sony, Model24LineLengthFollowsTheWindowAtFullResolution) {
    auto& d = open<CModel24>(kRow24); // USB 3.0
    ASSERT_EQ(d.startCamera(0), 0);
    EXPECT_EQ(d.lineLength, 6432u);
    EXPECT_EQ(dev(0x8000), 6432);
    // Setting formatWidth directly takes the place of a window change. put_Speed has to work the
    // line length out again from that field: 1088 columns take 1312 clocks, where the start at
    // full width gave 6432.
    d.formatWidth = 1088;
    ASSERT_GE(d.put_Speed(0), 0);
    EXPECT_EQ(d.lineLength, 1312u);
    d.formatWidth = 240;
    ASSERT_GE(d.put_Speed(3), 0);
    EXPECT_EQ(d.lineLength, 720u) << "the USB 3.0 floor";
}

TEST(SonyGain, CodesAndTheMendedZeroAndSubUnity) {
    // The using-declaration makes gainCode callable from the test. It is called as a static
    // function, so no camera is plugged in.
    struct Probe : CModel24 {
        using CModel24::gainCode;
    };
    // The codes agree with 2048 - 204800 / gain in integer division: 150 gives 2048 - 1365 = 683,
    // and 5000 gives 2048 - 40 = 2008. A gain of 50 would come out negative and 0 would divide by
    // zero, so both are expected as code 0.
    const std::pair<uint16_t, uint16_t> cases[] = {{100, 0}, {150, 683}, {200, 1024}, {5000, 2008}, {0, 0}, {50, 0}};
    for (auto [g, code] : cases) EXPECT_EQ(Probe::gainCode(g), code) << g;
}

// The choice between normal and long exposure is made at each software trigger from the host's
// exposure time, so the test changes host_.expo between triggers and never calls put_ExpoTime.
TEST_F(Sony, Model24FrameCountAndLongExposure) {
    auto& d = open<CModel24>(kRow24);
    d.triggerMode = 1;
    ASSERT_EQ(d.startCamera(2), 0);
    EXPECT_EQ(dev(0x0A00), 0) << "no frames in trigger mode";
    host_.expo = 6000000;
    ASSERT_EQ(d.SoftwareTrigger(1), 0);
    EXPECT_TRUE(d.longExposure);
    EXPECT_EQ(dev(0xB600), 1);
    EXPECT_EQ(port0(0x00), 0x10);
    // Emptying the log here means that the check below sees only what the refused trigger sent.
    sim_->clearRequests();
    EXPECT_EQ(d.SoftwareTrigger(2), kInvalidArg) << "the long-exposure mode takes one frame a trigger";
    EXPECT_TRUE(sim_->requests().empty()) << "nothing written for a count it cannot take";
    host_.expo = 1000000;
    ASSERT_EQ(d.SoftwareTrigger(3), 0);
    EXPECT_FALSE(d.longExposure);
    EXPECT_EQ(dev(0xB600), 0);
    EXPECT_EQ(dev(0x0A00), 3);
    // The field is cleared before the call, and the expected count of 0xFFFF goes with that field,
    // although the argument is 1.
    d.triggerMode = 0;
    d.put_TriggerMode(1);
    EXPECT_EQ(dev(0x0A00), 0xFFFF) << "free running again";
}

TEST_F(Sony, WindowAlignment) {
    auto& d = open<CModel24>(kRow24);
    struct Case {
        uint8_t r;
        CamRect in, out;
    };
    // At resolution 0 an empty rectangle becomes the whole frame, and each side is raised to at
    // least 240. In the third case, growing right from 5300 would end at 5540, beyond the 5440
    // columns, so the right and bottom edges stay and the others move back: 5400 - 240 = 5160 and
    // 3600 - 240 = 3360. At resolution 1 the edges only move outward, 3 to 0 and 101 to 104, and
    // an empty rectangle stays empty.
    const Case cases[] = {
        {0, {0, 0, 0, 0}, {0, 0, 5440, 3648}},
        {0, {0, 0, 100, 400}, {0, 0, 240, 400}},
        {0, {5300, 3500, 5400, 3600}, {5160, 3360, 5400, 3600}},
        {1, {3, 3, 101, 101}, {0, 0, 104, 104}}, // other resolutions: aligned only
        {1, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        host_.resolution = c.r;
        CamRect r = c.in;
        d.AlignIspRect(r);
        EXPECT_EQ(r, c.out) << int(c.r) << ": " << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
    }
}

TEST_F(Sony, Model24WindowAndLineLayout) {
    auto& d = open<CModel24>(kRow24);
    ASSERT_EQ(d.startCamera(0), 0);
    d.window = {1024, 800, 2048, 1600};
    // Changing the window field writes nothing by itself. It has to be marked pending, and the
    // next preview frame then carries it to the registers, so the checks come after previewFrame.
    d.markWindowPending();
    previewFrame();
    EXPECT_EQ(dev(0xA200), 256);
    EXPECT_EQ(dev(0xA400), 800);
    EXPECT_EQ(dev(0xA600), 1024 / 4 + 30);
    EXPECT_EQ(port0(0x6F), 800 & 0xFF);
    // Division binds tighter than the mask, so this is the low byte of (3648 - 800) / 2 = 1424,
    // which is 0x90.
    EXPECT_EQ(port0(0x71), (3648 - 800) / 2 & 0xFF);
    EXPECT_EQ(dev(0x5A00), 2) << "1024 bytes: two blocks a line";
    EXPECT_EQ(dev(0x5C00), 1600);
    EXPECT_EQ(d.vmaxHeight, 800);
    EXPECT_EQ(dev(0x0A00), 0xFFFF);
    const sim::FrameGeometry g = sensor().frameGeometry();
    EXPECT_EQ(g.width, 1024u);
    EXPECT_EQ(g.height, 800u);
    EXPECT_EQ(g.trailerBytes, 20u);
}

// The simulated cooler reaches its target at once, which lets the test read back -15 without
// waiting, and later produce an impossible temperature just by setting it as the target.
TEST_F(Sony, Model24Cooling) {
    auto& d = open<CModel24>(kRow24);
    int16_t t = 0;
    ASSERT_EQ(d.get_Temperature(&t), 0);
    EXPECT_EQ(t, 250);
    ASSERT_EQ(d.put_TECTarget(-15), 0);
    ASSERT_EQ(d.put_TECEnable(true), 0);
    EXPECT_TRUE(d.tecOn());
    ASSERT_EQ(d.get_Temperature(&t), 0);
    EXPECT_EQ(t, -15);
    uint16_t volts = 0;
    ASSERT_EQ(d.get_TecVoltage(&volts), 0);
    EXPECT_GT(volts, 0);
    ASSERT_EQ(d.put_TECTarget(-27300), 0);
    EXPECT_EQ(d.get_Temperature(&t), kFail) << "below absolute zero is no reading";
    // Stalling register writes makes the switch fail in both directions. The value -1 ends the
    // fault, and switching off must then work again.
    sim_->faults().stallRequest = usbproto::kReqRegWrite;
    EXPECT_LT(d.put_TECEnable(true), 0) << "a failed switch is reported";
    EXPECT_LT(d.put_TECEnable(false), 0);
    sim_->faults().stallRequest = -1;
    EXPECT_EQ(d.put_TECEnable(false), 0);
    EXPECT_FALSE(d.tecOn());
}

TEST_F(Sony, OpenChecksTheChipIdAndTheFpgaVersion) {
    auto& silent = openWith<CModel24>(kRow24, 0);
    sensor().setChipIdSilent(true);
    // The silent chip id must be polled for at least two seconds before the open gives up, so a
    // sensor that is slow to wake is not rejected on the first read.
    const uint64_t t0 = plat::nowMs();
    EXPECT_EQ(silent.openDevice(), kDeviceFailure);
    EXPECT_GE(plat::nowMs() - t0, 2000u);
    // The trace flags are global to the process, so the old value is put back for the tests that
    // follow. The check between uses EXPECT, not ASSERT, so the restore is reached even when it
    // fails.
    const uint32_t old = g_traceFlags.load();
    g_traceFlags = old | 0x80000;
    EXPECT_EQ(silent.openDevice(), 0) << "the trace flag accepts any id";
    g_traceFlags = old;
    // This destroys the driver that silent refers to; the reference must not be used from here on.
    dev_.reset();
    sim::unplugAll();

    auto& d = openWith<CModel26>(kRow26, 0x0610);
    ASSERT_EQ(d.openDevice(), 0);
    EXPECT_EQ(d.fpgaVersion(), 0x0610);
    uint16_t v = 0;
    EXPECT_EQ(d.get_FpgaVersion(&v), 0);
    EXPECT_EQ(v, 0x0610);
    EXPECT_NE(d.GetCaps() & 0x8, 0u) << "hardware sharpening from FPGA 0x600";
    dev_.reset();
    sim::unplugAll();

    auto& broken = openWith<CModel26>(kRow26, 0x0610);
    sensor().setFailingRead(0xFEFF);
    EXPECT_LT(broken.openDevice(), 0) << "no trailer layout without the FPGA version";
}

TEST_F(Sony, Model26TrailerFollowsTheFpgaVersion) {
    struct Case {
        uint16_t fpga;
        uint32_t trailer;
        bool seq;
    };
    // The first version lies below the change of layout and the other two above it. The longer
    // trailer has 8 more bytes, and only with it does readTrailer report a sequence number.
    for (const Case& c : {Case{0x01FF, 52, false}, Case{0x0300, 60, true}, Case{0x0600, 60, true}}) {
        SCOPED_TRACE(c.fpga);
        auto& d = openWith<CModel26>(kRow26, c.fpga);
        ASSERT_EQ(d.openDevice(), 0);
        ASSERT_EQ(d.startCamera(2), 0);
        const sim::FrameGeometry g = sensor().frameGeometry();
        EXPECT_EQ(g.width, 1824u) << "the full frame of resolution 2 whatever the window units";
        EXPECT_EQ(g.trailerBytes, c.trailer);
        std::vector<uint8_t> frame(g.frameBytes());
        sensor().finishFrame(frame.data(), uint32_t(frame.size()));
        // The second call overwrites the first trailer in the same buffer. The expected number
        // 0x10001 therefore shows that the count advances from frame to frame.
        sensor().finishFrame(frame.data(), uint32_t(frame.size()));
        TrailerInfo info;
        d.readTrailer(frame.data(), uint32_t(frame.size()), info);
        EXPECT_EQ(info.flag, c.seq ? 3u : 0u);
        if (c.seq) {
            EXPECT_EQ(info.seq, 0x10001u) << "the second frame";
        }
        dev_.reset();
        sim::unplugAll();
    }
}

TEST_F(Sony, Model26SpeedExposureAndImageControls) {
    auto& d = open<CModel26>(kRow26); // USB 3.0
    host_.speed = 2;
    ASSERT_EQ(d.startCamera(0), 0);
    EXPECT_EQ(d.lineLength, 850u);
    EXPECT_EQ(dev(0xA200), 1360);
    host_.expo = 1000;
    ASSERT_GE(d.put_ExpoTime(1000), 0);
    EXPECT_EQ(dev(0x5000), 3728);
    // The offset of 209 clocks is taken off first: (48000 - 209) / 850 = 56 whole lines, leaving
    // 3728 - 56 = 3672. For an exposure of 1, 48 - 209 would wrap around in unsigned arithmetic,
    // so the minimum of 4 lines applies.
    EXPECT_EQ(port0(0x0B), (3728 - (1000 * 48 - 209) / 850) & 0xFF);
    ASSERT_GE(d.put_ExpoTime(1), 0) << "shorter than the offset: no wrap";
    EXPECT_EQ(port0(0x0B), (3728 - 4) & 0xFF);
    ASSERT_GE(d.put_Sharpen(30), 0);
    EXPECT_EQ(dev(0xBC00), 10);
    ASSERT_GE(d.put_BlackLevel(5), 0);
    EXPECT_EQ(port0(0x45), 20);
}

// ---- CModel25, CModel27 ----------------------------------------------------

constexpr int kRow25 = 38, kRow27 = 42;

TEST_F(Sony, Model25BandwidthGivesTheLineLength) {
    auto& d = open<CModel25>(kRow25); // USB 3.0, 8 bits
    struct Case {
        uint32_t percent, line;
    };
    // The line length is 69000 / percent, made even and held to 65534, the largest even 16-bit
    // value. At 1 percent 69000 is too large, and 0 percent takes the same limit without dividing.
    for (const Case& c : {Case{100, 690}, Case{50, 1380}, Case{1, 65534}, Case{0, 65534}, Case{97, 712}}) {
        ASSERT_EQ(d.setBandwidth(c.percent, false), 0);
        EXPECT_EQ(d.lineLength, c.line) << c.percent;
        EXPECT_EQ(dev(0x0700), c.line);
    }
    // This looks at the last case, 97 percent, where 69000 / 97 = 711.3 becomes 712.
    EXPECT_EQ(d.lineLength % 2, 0u);
}

TEST_F(Sony, Model25PreciseFrameRateLengthensTheFrame) {
    auto& d = open<CModel25>(kRow25);
    ASSERT_EQ(d.setBandwidth(100, false), 0);
    host_.precise = 150;
    // Rates are in tenths of a frame per second, as 490050000 is ten times 49.005 million clocks.
    // A rate of 150 gives 490050000 / (690 x 150) = 4734 lines, more than the minimum of 3728.
    EXPECT_EQ(d.frameLength(), 4734u);
    host_.precise = 0;
    EXPECT_EQ(d.frameLength(), 3728u) << "no precise rate: the shortest frame, no division by zero";
    EXPECT_EQ(d.get_MaxFrameRate(), 490050000u / (3728u * 690));
    // The quotient is 10.8, so truncation plus one gives 11. At 10 the frame would need 71021
    // lines, more than the limit of 65520.
    EXPECT_EQ(d.get_MinFrameRate(), 490050000u / (690u * 65520) + 1);
    host_.precise = 150;
    ASSERT_GE(d.put_ExpoTime(10000), 0);
    EXPECT_EQ(dev(0x0600), 4734);
    // The exposure is about 490050 clocks, which does not fit in 16 bits, so this register holds
    // the low word alone.
    EXPECT_EQ(dev(0xEC10), uint16_t(uint64_t(10000 * 49.005)));
}

TEST_F(Sony, Model25FrameMemory) {
    auto& d = open<CModel25>(kRow25);
    // 5440 x 3648 is 0x012ED000. The size written is 0x012EE000, 4096 more, split into a low and a
    // high word.
    d.setFrameBlocks(5440, 3648);
    EXPECT_EQ(d.frameSlots, 24);
    EXPECT_EQ(dev(0xB800), 0xE000);
    EXPECT_EQ(dev(0xBA00), 0x012E);
    EXPECT_EQ(dev(0xB600), 24);
    ASSERT_EQ(d.put_Realtime(1), 0);
    EXPECT_EQ(dev(0xB600), 0);
}

TEST_F(Sony, Model25SoftwareTriggerCountsAndPulses) {
    auto& d = openWith<CModel25>(kRow25, 0, 4); // a camera with its I/O lines
    ASSERT_EQ(d.openDevice(), 0);
    d.triggerMode = 1;
    ASSERT_EQ(d.startCamera(2), 0);
    EXPECT_EQ(sim_->ioLines()->written(0xEC00), 1);
    // The count of three goes out before the pulse, and a single pulse starts the whole burst, so
    // the trigger counter reads 1 and not 3. That counter keeps adding up through the rest of the
    // test.
    ASSERT_EQ(d.SoftwareTrigger(3), 0);
    EXPECT_EQ(sim_->ioLines()->written(0xEC03), 3);
    EXPECT_EQ(sim_->ioLines()->read(0xEA86), 1) << "the pulse fired one trigger";
    // Another source without the mix: only the count is written.
    ASSERT_EQ(d.setTriggerSource(2), 0);
    sim_->clearRequests();
    ASSERT_EQ(d.SoftwareTrigger(4), 0);
    EXPECT_EQ(sim_->ioLines()->written(0xEC03), 4);
    size_t bulks = 0;
    for (const auto& r : sim_->requests()) bulks += r.request == usbproto::kReqHwBulk;
    EXPECT_EQ(bulks, 0u);
    EXPECT_EQ(sim_->ioLines()->read(0xEA86), 1) << "no pulse";
    // The source's input line triggers (rising edge, past the debounce time).
    ASSERT_EQ(d.setTriggerSource(0), 0);
    sim_->ioPulse(0, 1000);
    EXPECT_EQ(sim_->ioLines()->read(0xEA86), 2) << "the line's edge fired a trigger";
}

TEST_F(Sony, Model25Cooling) {
    auto& d = open<CModel25>(kRow25);
    ASSERT_EQ(d.put_TECTarget(-50), 0);
    ASSERT_EQ(d.put_TECEnable(true), 0);
    int16_t t = 0;
    ASSERT_EQ(d.get_Temperature(&t), 0);
    EXPECT_EQ(t, -50);
    ASSERT_EQ(d.put_Heat(3), 0);
    EXPECT_EQ(dev(0x4E00), 150);
    EXPECT_EQ(dev(0x4D00), 1);
    // Stopping the fan also switches the cooler off, so tecOn must turn false without a call to
    // put_TECEnable.
    ASSERT_EQ(d.put_Fan(0), 0);
    EXPECT_FALSE(d.tecOn());
    sim_->faults().stallRequest = usbproto::kReqRegWrite;
    EXPECT_LT(d.put_TECEnable(true), 0);
}

TEST_F(Sony, Model27ExposureHalvesLongCounts) {
    auto& d = open<CModel27>(kRow27);
    host_.resolution = 0;
    d.lineLength = 72;
    // This exposure comes to 0x100000 lines, one more than 20 bits can hold. The count is halved
    // to 0x80000 and the line doubled from 72 to 144, which keeps the exposure time the same. The
    // frame length V adds 4 lines and is spread over several registers, the top four bits in
    // 0x303A.
    ASSERT_GE(d.put_ExpoTime(0x100000), 0);
    EXPECT_EQ(sensor().sensor16(0x3036), 144) << "twice the line";
    EXPECT_EQ(sensor().sensor16(0x303B), 11);
    const uint32_t V = 0x80000 + 4;
    EXPECT_EQ(sensor().sensor16(0x3038), V & 0xFF);
    EXPECT_EQ(sensor().sensor16(0x303A), (V >> 16) & 0xF);
    // If the doubled value were kept, the next exposure would be worked out from 144 and double
    // again.
    EXPECT_EQ(d.lineLength, 72u) << "the doubled line is not kept";
}

TEST_F(Sony, Model27WindowAndStandby) {
    auto& d = open<CModel27>(kRow27);
    ASSERT_EQ(d.startCamera(1), 0);
    EXPECT_EQ(sensor().sensor16(0x3011), 0) << "row offset 0 for the full height";
    // Register 0x3000 is 0 while the sensor runs; stopCamera must set it back to 1, the standby
    // state.
    EXPECT_EQ(sensor().sensor16(0x3000), 0);
    EXPECT_EQ(sensor().frameGeometry().width, 2736u);
    EXPECT_EQ(sensor().frameGeometry().trailerBytes, 60u);
    d.stopCamera();
    EXPECT_EQ(sensor().sensor16(0x3000), 1);
}

} // namespace
} // namespace zedra::test
