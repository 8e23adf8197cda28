/*
 * Drives a camera that may carry either of two sensors, and openDevice must find out which before
 * anything is programmed, since clocks, line lengths, setup lists and window all branch on
 * secondSensor(). startCamera resets and sets up the sensor, applies the speed level and then
 * sends the run list. put_Speed stores the line length that exposeAt divides by, so the speed has
 * to be applied before an exposure can be right. Frames are whole at each resolution, and
 * setFrameFormat leaves the stream stopped for its callers to restart.
 */
#include "sdk/usb/models/CModel22.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/UsbProtocol.h"
#include "sdk/usb/models/CModel08.h"
#include "sdk/usb/models/LineCount.h"
#include "sdk/usb/models/ModelLists.h"
#include <algorithm>

namespace zedra {

namespace {
namespace m = sensorreg::mode16;
constexpr int32_t kHrDeviceFailure = int32_t(0x8007001F);
constexpr uint32_t kClockFirst[6] = {60, 84, 84, 96, 96, 96};
constexpr uint32_t kClockSecond = 36;
// Tied to kClockFirst, which is three quarters of the multiplier: 112 gives 84. Change both
// together, or exposures are counted with the wrong clock.
constexpr uint16_t kMultiplierFirst[6] = {80, 112, 112, 128, 128, 128};
// Levels that share a clock differ by their lines: 1 and 2 both run at 84, with 13000 and 11000
// clocks at resolution 0.
constexpr uint16_t kLineFirst[6][3] = {{13000, 6000, 3500}, {13000, 6000, 3500}, {11000, 5500, 3000},
                                       {13000, 6000, 3500}, {11000, 5500, 3000}, {10500, 5300, 2800}};
// With its clock fixed, the second sensor gains speed through shorter lines alone.
constexpr uint16_t kLineSecond[6][3] = {{6600, 4200, 3000}, {5700, 3600, 2700}, {5400, 3300, 2400},
                                        {5100, 3000, 2100}, {4800, 2700, 1800}, {4500, 2400, 1500}};
} // namespace

CModel22::CModel22(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModelBase(resolutionIndex, 2, model, cfg, path, 4) {}

int32_t CModel22::openDevice() {
    if (int32_t hr = bOpenUSB(true, true); hr < 0) return hr;
    uint8_t b = 0;
    uint32_t got = 0;
    const int32_t hr = VenReq({true, usbproto::kReqVariant, 0, 0}, &b, 1, &got, true);
    if (hr < 0 || got != 1) {
        // Programming the wrong sensor's lists would leave a silent camera:
        // an open that cannot tell which sensor it has fails.
        ZTRACE_ERROR("%s: variant query failed, hr = 0x%08x", "OpenDevice", uint32_t(hr));
        // A request can succeed without delivering the byte; b would then still be 0 and pass for
        // the first sensor, so that case gets an error code of its own.
        return hr < 0 ? hr : kHrDeviceFailure;
    }
    variant_ = b ? 1 : 0;
    return 0;
}

uint32_t CModel22::clockOf(uint16_t k) const { return secondSensor() ? kClockSecond : kClockFirst[std::min<uint16_t>(k, 5)]; }

int32_t CModel22::exposeAt(uint32_t us, uint16_t clockIndex) {
    const uint32_t L = lineLength;
    // At clock 96 and a line length of 13000, 10000 us give 73.8 and so 73 lines. The double keeps
    // the product from overflowing 32 bits, and a line length still at 0 gives 0 lines.
    const double n = L ? double(us) * clockOf(clockIndex) / L : 0.0; // truncated, not rounded
    return WriteReg(m::kIntegration, clampToU16(n));
}

int32_t CModel22::put_ExpoAGain(uint16_t g) {
    const uint32_t x = g;
    const uint16_t list[] = {m::kHold,      m::kOn,
                             m::kGainGreen1, CModel08::gainCode(x),
                             m::kGainBlue,   CModel08::gainCode(x * 1515 / 1000),
                             m::kGainRed,    CModel08::gainCode(x * 156 / 100),
                             m::kGainGreen2, CModel08::gainCode(x),
                             m::kHold,      0};
    return WriteRegList(list);
}

// On the second sensor the result depends on the skip mode: level 5 at resolution 1 is 2400 when
// skipping and 4800 when binning. A change of skip mode therefore needs the speed applied again.
uint32_t CModel22::lineLengthFor(uint16_t level) const {
    const uint16_t s = std::min<uint16_t>(level, 5);
    const uint8_t r = std::min<uint8_t>(res(), 2);
    if (!secondSensor()) return kLineFirst[s][r];
    // Binning reads two sensor rows per line.
    return uint32_t(kLineSecond[s][r]) * (r != 0 && !skip() ? 2 : 1);
}

int32_t CModel22::put_Speed(uint16_t level) {
    const uint32_t L = lineLengthFor(level);
    if (secondSensor()) {
        // A line length the sensor did not take is reported, and not assumed.
        if (int32_t hr = WriteReg(m::kLineLength, uint16_t(L)); hr < 0) return hr;
        pause(20);
    } else {
        // The first sensor changes its multiplier with the stream stopped and gets a pause before
        // it runs again. The list ends with the stream on, even if it was off before the call.
        const uint16_t list[] = {m::kStream,     0,
                                 m::kPllMultiplier, kMultiplierFirst[std::min<uint16_t>(level, 5)],
                                 m::kLineLength, uint16_t(L),
                                 lists::kPause,  30,
                                 m::kStream,     m::kOn};
        if (int32_t hr = WriteRegList(list); hr < 0) return hr;
    }
    // Reached after a successful write, so exposeAt keeps counting with the previous length if the
    // sensor refused the new one.
    lineLength = L;
    return 0;
}

int32_t CModel22::setFrameFormat() {
    const uint8_t r = std::min<uint8_t>(res(), 2);
    const bool second = secondSensor();
    const uint16_t c0 = second ? 286 : 288;
    static constexpr uint16_t kWidth[3] = {4096, 2048, 1024}, kHeight[3] = {3288, 1644, 822};
    // Each end is the full span less 1, 3 or 7, the span being 4096 columns or 3288 rows: at
    // resolution 1 the last row is 32 + 3288 - 3 = 3317.
    static constexpr uint16_t kLastColOff[3] = {4095, 4093, 4089}, kLastRow[3] = {3319, 3317, 3313};
    static constexpr uint16_t kFrameLength[3] = {3434, 1800, 980}, kK[3] = {1, 3, 7};
    uint16_t width = kWidth[r], lastCol = uint16_t(c0 + kLastColOff[r]);
    if (second) {
        // The second sensor reads four more columns; the device crops them by the resolution.
        if (revision() >= usbproto::kCurrentFirmwareRevision) {
            VenReq({false, usbproto::kReqSensorMode, r, 0}, nullptr, 0, nullptr, true);
        } else {
            // Older firmware gets the same request in the form that returns a byte; the byte is
            // fetched but not evaluated.
            uint8_t ack = 0;
            VenReq({true, usbproto::kReqSensorMode, r, 0}, &ack, 1, nullptr, true);
        }
        width += 4;
        lastCol += 4;
    }
    const bool binning = r != 0 && !skip();
    // The stream goes off here and is not turned on again in this method, nor is the line length
    // written. Callers have to supply both.
    const uint16_t window[] = {m::kStream,   0,        m::kHold,   m::kOn,  m::kColStart, c0,
                               m::kColEnd,   lastCol,  m::kRowStart, 32,    m::kRowEnd,   kLastRow[r]};
    WriteRegList(window);
    uint16_t readMode = uint16_t(m::kReadModeStep * kK[r]);
    // The second sensor selects binning inside the read mode, while the first uses a different
    // flag and a separate binning register.
    if (second) readMode |= uint16_t(m::kReadModeBase | (binning ? m::kReadModeBinning : 0));
    else if (binning) readMode |= m::kReadModeBinningWide;
    WriteReg(m::kReadMode, readMode);
    if (!second) WriteReg(m::kBinningMode, r == 0 || skip() ? 0x111 : 0x212);
    const uint16_t rest[] = {m::kScalingMode, 0,          m::kScaleM,      16,              m::kOutWidth, width,
                             m::kOutHeight,   kHeight[r], m::kFrameLength, kFrameLength[r], m::kHold,     0};
    return WriteRegList(rest);
}

int32_t CModel22::InitSensor() {
    uint16_t id = 0xFFFF;
    if (!pollChipId(m::kChipId, [](uint16_t v) { return (v >> 8) == m::kChipHigh4096; }, 0, 50, 3000, &id)) {
        ZTRACE_ERROR("%s: chipid timeout, chipid = 0x%04hx", "InitSensor", id);
        return kHrDeviceFailure;
    }
    const bool second = secondSensor();
    WriteReg(m::kSoftReset, m::kOn);
    pause(100);
    // The reset has cleared the sensor, so setup comes before the clock list and the frame format.
    // Each list fits one of the two sensors.
    if (int32_t hr = second ? WriteRegList(lists::kModel22SetupSecond) : WriteRegList(lists::kModel22SetupFirst); hr < 0)
        return hr;
    if (int32_t hr = WriteReg(m::kStream, 0); hr < 0) return hr;
    WriteReg(m::kHold, m::kOn);
    pause(10);
    if (second) {
        WriteRegList(lists::kModel22ClockSecond); // a failed write only ends the list
    } else if (int32_t hr = WriteRegList(lists::kModel22ClockFirst); hr < 0) {
        return hr;
    }
    WriteReg(m::kHold, 0);
    pause(20);
    setFrameFormat();
    WriteReg(m::kControl, second ? 0x001E : 0x10DE);
    pause(30);
    return 0;
}

int32_t CModel22::put_BinSkipMode(int32_t) {
    WriteReg(m::kStream, 0);
    pause(10);
    setFrameFormat();
    // Comes after the frame format, which does not touch the line length. The explicit stream
    // start below is still needed, because put_Speed restarts the stream on the first sensor
    // alone.
    if (host_) host_->setSpeed(speed(), true); // the line length of the new mode, and the exposure
    WriteReg(m::kStream, m::kOn);
    pause(10);
    return host_ ? host_->callExpoProcTime() : 0;
}

int32_t CModel22::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    if (int32_t hr = InitSensor(); hr < 0) return hr;
    // InitSensor sets no lineLength, so this has to come before the camera can expose correctly.
    if (host_) host_->setSpeed(speed(), true);
    if (int32_t hr = WriteRegList(lists::kModel22Run); hr < 0) return hr;
    return 0;
}

void CModel22::stopCamera() {
    WriteReg(m::kSoftReset, m::kOn);
    pause(100);
}

void CModel22::stillCapture(uint8_t resolution, bool enter, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    pause(10);
    if (enter) {
        // Goes to the sensor directly and leaves speed() alone, so the way back can restore the
        // preview level. The resolution is switched beforehand because the line length depends on
        // it.
        put_Speed(0);
        reapplyStillExposure();
    } else if (host_) {
        host_->setSpeed(speed(), true);
    }
    // This stops the stream that put_Speed may just have started, so the stream write below has to
    // stay last.
    setFrameFormat();
    pause(100);
    WriteReg(m::kStream, m::kOn);
    pause(100);
}

} // namespace zedra
