// The third CCmos group against its simulated sensors: the window write of the
// three large sensors (read mode, line length and exposure by resolution, speed
// and skip mode), their gain codes and still set-up, and the two-sensor camera
// with its variant query, speeds per sensor and the mended faults.
#include "ModelTestSupport.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/UsbProtocol.h"
#include "sdk/usb/models/CModel16.h"
#include "sdk/usb/models/CModel22.h"
#include <algorithm>

namespace zedra::test {
namespace {

namespace m = sensorreg::mode16;
constexpr int32_t kDeviceFailure = int32_t(0x8007001F);
constexpr int kRow16 = 28, kRow18 = 30, kRow20 = 32, kRow22 = 34;

TEST_F(ModelTest, Model16WindowOfTheHalfResolutionBinning) {
    auto& d = open<CModel16>(kRow16);
    host_.expo = 10000;
    ASSERT_EQ(d.startCamera(1), 0); // speed 0, skip off, the whole frame
    // The window spans twice the output size: (3353 - 156 + 3) / 2 = 1600 columns and (2501 - 104
    // + 3) / 2 = 1200 rows. Hold must read 0 at the end, or the sensor would still be holding back
    // the new values.
    const std::pair<uint16_t, uint16_t> expect[] = {
        {m::kColStart, 156}, {m::kColEnd, 3353},     {m::kRowStart, 104},  {m::kRowEnd, 2501},
        {m::kReadMode, 0x4C3}, {m::kBinningMode, 0x222}, {m::kOutWidth, 1600}, {m::kOutHeight, 1200},
        {m::kFrameLength, 1426}, {m::kLineLength, 6200}, {m::kHold, 0},
    };
    for (auto [reg, value] : expect) EXPECT_EQ(sensor().reg(reg), value) << std::hex << reg;
    EXPECT_EQ(d.lineLength, 6200);
    // Half the divisor is added to round to the nearest line: 966200 / 12400 gives 77. The
    // driver's lineLength field keeps the undoubled 6200.
    EXPECT_EQ(sensor().reg(m::kIntegration), (10000u * 96 + 6200) / 12400) << "binning: twice the line length";
    const sim::FrameGeometry g = sensor().frameGeometry();
    EXPECT_EQ(g.width, 1600u);
    EXPECT_EQ(g.binning, 2);
}

TEST_F(ModelTest, Model16LineLengthOfANarrowWindowHasItsFloors) {
    auto& d = open<CModel16>(kRow16);
    host_.speed = 5;
    ASSERT_EQ(d.startCamera(2), 0);
    d.window = {0, 0, 16, 16};
    // The new window reaches the registers only with the next preview frame.
    d.markWindowPending();
    previewFrame();
    EXPECT_EQ(sensor().reg(m::kLineLength), 1640) << "2 x 16 + 700 raised to 1132, then to 16 / 2 + 1632";
    EXPECT_EQ(sensor().frameGeometry().width, 16u);
    host_.skip = true;
    EXPECT_EQ(d.windowLineLength(16), 1656u) << "16 / 2 + 1648 with skip mode";
    host_.resolution = 0;
    // At full resolution the width term decides: 2 x 3264 + 1972 = 8500. Skip mode is still on,
    // but a floor of 3264 / 2 + 1648 = 3280 lies far below that.
    EXPECT_EQ(d.windowLineLength(3264), 2 * 3264u + 1972);
}

TEST_F(ModelTest, Model16StillSetUpAndItsExposure) {
    auto& d = open<CModel16>(kRow16);
    ASSERT_EQ(d.startCamera(1), 0);
    host_.expo = 100000;
    // The still switches to the full 3264 columns and a longer line, so the lines have to be
    // counted again: 100000 x 96 / 12528 = 766. Keeping the preview's count would give a different
    // exposure time.
    d.stillCapture(0, true, false);
    EXPECT_EQ(d.lineLength, 12528);
    EXPECT_EQ(sensor().reg(m::kIntegration), 766);
    EXPECT_EQ(sensor().reg(m::kReadMode), 65);
    EXPECT_EQ(sensor().frameGeometry().width, 3264u);
    // Clearing the log leaves only the writes made on the way back to preview. That is a single
    // control write, and the 1600-column window follows with the frame.
    clearWrites();
    d.stillCapture(1, false, false);
    EXPECT_EQ(writes(), (RegWrites{{m::kControl, 0x10DE}})) << "the window waits for the next preview frame";
    previewFrame();
    EXPECT_EQ(sensor().frameGeometry().width, 1600u);
}

TEST_F(ModelTest, LargeSensorGainCodes) {
    // In each row, second is the code expected for blue and third the one for red. Both green
    // channels share one code.
    struct Case {
        int row;
        uint16_t gain, green, second, third;
    } cases[] = {
        {kRow16, 100, 0x1069, 0x1078, 0x10D2}, {kRow16, 2000, 105, 105, 105}, {kRow18, 100, 0x1069, 0x1078, 0x10D2},
        {kRow20, 300, 0x3069, 0x3078, 0x407C}, {kRow20, 800, 0x7078, 105, 105},
    };
    for (const Case& c : cases) {
        // A conditional expression needs one common type, so each driver is cast to the base
        // class.
        CModelBase& d = c.row == kRow16   ? static_cast<CModelBase&>(open<CModel16>(c.row))
                        : c.row == kRow18 ? static_cast<CModelBase&>(open<CModel18>(c.row))
                                          : static_cast<CModelBase&>(open<CModel20>(c.row));
        ASSERT_EQ(d.put_ExpoAGain(c.gain), 0);
        const RegWrites w = writes();
        ASSERT_EQ(w.size(), 6u);
        // Hold has to be set before the first gain, so that the four channels change together and
        // no frame mixes old and new gains.
        EXPECT_EQ(w[0], std::make_pair(m::kHold, m::kOn));
        EXPECT_EQ(w[1], std::make_pair(m::kGainGreen1, c.green)) << "row " << c.row << " gain " << c.gain;
        EXPECT_EQ(w[2], std::make_pair(m::kGainBlue, c.second));
        EXPECT_EQ(w[3], std::make_pair(m::kGainRed, c.third));
        EXPECT_EQ(w[4], std::make_pair(m::kGainGreen2, c.green));
        sim::unplugAll();
    }
}

TEST_F(ModelTest, Model18SkipChangeReachesTheSensorWithTheNextWindow) {
    auto& d = open<CModel18>(kRow18);
    ASSERT_EQ(d.startCamera(1), 0);
    EXPECT_EQ(sensor().reg(m::kReadMode), 0x4C3);
    for (bool skip : {true, false}) {
        host_.skip = skip;
        clearWrites();
        // The argument is 0 in both rounds; the mode comes from host_.skip. The call only marks
        // the change, so the write log stays empty until the preview frame brings both mode
        // registers up to date.
        ASSERT_EQ(d.put_BinSkipMode(0), 0);
        EXPECT_TRUE(writes().empty());
        previewFrame();
        EXPECT_EQ(sensor().reg(m::kReadMode), skip ? 0xC3 : 0x4C3);
        EXPECT_EQ(sensor().reg(m::kBinningMode), skip ? 0x121 : 0x222);
        EXPECT_EQ(sensor().frameGeometry().skip, skip ? 2 : 1);
    }
}

TEST_F(ModelTest, LargeSensorStartNeedsItsChipId) {
    auto& d = open<CModel20>(kRow20);
    sensor().setChipIdSilent(true);
    EXPECT_EQ(d.startCamera(0), kDeviceFailure);
    // The start gives up after five reads, before it has written any register.
    EXPECT_EQ(sensor().chipIdReads(), 5u);
    EXPECT_TRUE(writes().empty());
}

TEST_F(ModelTest, Model22TellsItsSensorsApartAtOpen) {
    for (uint8_t variant : {0, 1}) {
        auto& d = open<CModel22>(kRow22, 0, 0x0100, variant);
        EXPECT_EQ(d.get_UsbVariant(), variant);
        ASSERT_EQ(d.startCamera(0), 0);
        // The second sensor starts two columns earlier, yet both must deliver 4096 columns.
        EXPECT_EQ(sensor().reg(m::kColStart), variant ? 286 : 288);
        // The second sensor keeps its clock list's multiplier; the first takes the one of speed 0.
        EXPECT_EQ(sensor().reg(m::kPllMultiplier), variant ? 48 : 80);
        EXPECT_EQ(sensor().reg(m::kControl), variant ? 0x001E : 0x10DE);
        EXPECT_EQ(sensor().frameGeometry().width, 4096u) << "the second sensor's extra columns are cropped";
        sim::unplugAll();
    }
}

TEST_F(ModelTest, Model22OpenFailsWhenTheVariantQueryFails) {
    // The set-up is done by hand because the variant query has to stall before openDevice runs.
    // The camera is given variant 1, so falling back to the first sensor would drive it with the
    // wrong settings.
    sim::SimUsbCamera::Options o;
    o.sensorVariant = 1;
    sim_ = std::make_shared<sim::SimUsbCamera>(kRow22, o);
    sim_->faults().stallRequest = usbproto::kReqVariant;
    const int port = sim::plugUsb(sim_);
    path_ = winUsbPath(sim_->productId(), port);
    UsbCfg cfg;
    dev_ = std::make_unique<CModel22>(&host_.resolution, modelOfRow(kRow22), &cfg, path_.c_str());
    host_.dev = dev_.get();
    dev_->setHost(&host_);
    EXPECT_EQ(dev_->openDevice(), kDeviceFailure) << "not silently the first sensor";
}

TEST_F(ModelTest, Model22SpeedsOfEachSensor) {
    auto& second = open<CModel22>(kRow22, 0, 0x0100, 1);
    host_.resolution = 1;
    ASSERT_EQ(second.put_Speed(2), 0);
    EXPECT_EQ(sensor().reg(m::kLineLength), 6600) << "binning doubles 3300";
    ASSERT_EQ(second.exposeAt(10000, 0), 0);
    EXPECT_EQ(sensor().reg(m::kIntegration), 54);
    sim_->faults().stall = true;
    EXPECT_EQ(second.put_Speed(4), kDeviceFailure) << "a line length the sensor did not take is reported";
    sim_->faults().stall = false;
    // The exposure is calculated from this field, so it must keep the value the sensor still uses.
    // Storing the refused length would make later exposure times wrong.
    EXPECT_EQ(second.lineLength, 6600u);
    sim::unplugAll();

    auto& first = open<CModel22>(kRow22);
    host_.resolution = 0;
    ASSERT_EQ(first.put_Speed(3), 0);
    EXPECT_EQ(sensor().reg(m::kPllMultiplier), 128);
    EXPECT_EQ(first.lineLength, 13000u);
    ASSERT_EQ(first.exposeAt(10000, 3), 0);
    // 10000 x 96 / 13000 is 73.8. This driver drops the fraction, where the Model16 driver rounds.
    EXPECT_EQ(sensor().reg(m::kIntegration), 73) << "96 clocks per microsecond, truncated";
    sim_->faults().stallRequest = usbproto::kReqRegWrite;
    EXPECT_EQ(first.put_Speed(5), kDeviceFailure);
    sim_->faults().stallRequest = -1;
    EXPECT_EQ(first.lineLength, 13000u) << "kept after a failed change";
}

TEST_F(ModelTest, Model22GainAndExposureLimits) {
    auto& d = open<CModel22>(kRow22);
    ASSERT_EQ(d.put_ExpoAGain(100), 0);
    EXPECT_EQ(sensor().reg(m::kGainGreen1), 0x1069);
    EXPECT_EQ(sensor().reg(m::kGainBlue), 0x204F);
    EXPECT_EQ(sensor().reg(m::kGainRed), 0x2051);
    ASSERT_EQ(d.put_ExpoAGain(800), 0);
    EXPECT_EQ(sensor().reg(m::kGainGreen1), 127);
    EXPECT_EQ(sensor().reg(m::kGainRed), 127);
    d.lineLength = 1500;
    // 2000000 x 96 / 1500 = 128000 lines, too many for a 16-bit register. Without the clamp the
    // low word alone would be written, giving a much shorter exposure.
    ASSERT_EQ(d.exposeAt(2000000, 5), 0);
    EXPECT_EQ(sensor().reg(m::kIntegration), 0xFFFF) << "128000 lines clamp";
    // A zero line length must not be used as a divisor; the expected count is 0.
    d.lineLength = 0;
    ASSERT_EQ(d.exposeAt(2000000, 5), 0);
    EXPECT_EQ(sensor().reg(m::kIntegration), 0) << "no line length: no lines";
}

TEST_F(ModelTest, Model22StartFailsWhenTheChipIdNeverAnswers) {
    auto& d = open<CModel22>(kRow22);
    sensor().setChipIdSilent(true);
    const uint64_t t0 = plat::nowMs();
    EXPECT_EQ(d.startCamera(0), kDeviceFailure);
    // The start has to keep asking for more than three seconds before it fails. The soft reset
    // must not have been written by then, as it comes only after the sensor has identified itself.
    EXPECT_GT(plat::nowMs() - t0, 3000u);
    EXPECT_FALSE(sensor().written(m::kSoftReset));
}

} // namespace
} // namespace zedra::test
