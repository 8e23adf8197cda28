/*
 * Programs two sensors that share one register sequence and differ in window, line length and
 * transfer size. startCamera resets the sensor, loads the setup lists, then writes the window and
 * line length for res(); stopCamera resets it again. Exposure is counted in lines, so exposeAt
 * depends on the lineLength that setLineLength stores. CModel0406 holds the sequence and asks its
 * subclasses for their numbers through lineLengthFor and windowFor.
 */
#include "sdk/usb/models/CModel04.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/models/ModelLists.h"
#include <algorithm>

namespace zedra {

namespace {
namespace m = sensorreg::mode16;
// Clocks per microsecond by speed level. They follow kPll at a ratio of 1.25 (40 gives 50, 64
// gives 80), so the two tables must change together or exposures get the wrong length.
constexpr uint32_t kClock[4] = {50, 60, 70, 80};
constexpr uint16_t kPll[4] = {40, 48, 56, 64};
} // namespace

// x is a gain in percent, scaled so that 100 becomes 105. Larger values are divided down and the
// range goes into the upper bits: 100 gives 0x1069, 200 gives d = 210 and 0x10E9, 400 gives d =
// 420 and 0x11E9.
uint16_t CModel0406::gainCode(uint32_t x) {
    const uint32_t d = x * 105 / 100;
    if (d < 127) return uint16_t(0x1000 + d);
    if (d < 254) return uint16_t(0x1080 + d / 2);
    if (d < 508) return uint16_t(0x1180 + d / 4);
    if (d < 1016) return uint16_t(0x1980 + d / 8);
    if (d < 2032) return uint16_t(0x2980 + d / 8);
    return 105;
}

int32_t CModel0406::exposeAt(uint32_t us, uint16_t clockIndex) {
    uint32_t L = lineLength;
    const uint32_t clocks = us * kClock[std::min<uint16_t>(clockIndex, 3)];
    // Shorter than the sensor's fixed overhead: the shortest integration, not a wrapped count.
    uint32_t n = (L == 0 || clocks < 1010) ? 0 : (clocks - 1010) / L;
    // The integration register takes 16 bits. Halving the count while doubling the line keeps the
    // exposure nearly the same: 100000 lines of 3470 clocks become 50000 of 6940. lineLength
    // itself stays, so a later short exposure goes back to the normal line.
    while (n > 0xFFFF) {
        n >>= 1;
        L *= 2;
    }
    if (L != lineLengthWritten) {
        lineLengthWritten = L;
        WriteReg(m::kLineLength, uint16_t(L));
    }
    return WriteReg(m::kIntegration, uint16_t(n));
}

int32_t CModel0406::put_ExpoAGain(uint16_t g) {
    const uint32_t x = g;
    const uint16_t list[] = {m::kHold,     m::kOn,          m::kGainGreen1, gainCode(x),
                             m::kGainBlue, gainCode(x * 115 / 100), m::kGainRed, gainCode(x * 158 / 100),
                             m::kGainGreen2, gainCode(x),    m::kHold,       0};
    return WriteRegList(list);
}

// The stream is off while the PLL multiplier changes. A level of 4 or more leaves the multiplier
// alone but still restarts the stream, and the result is that of the restart write.
int32_t CModel0406::put_Speed(uint16_t level) {
    WriteReg(m::kStream, 0);
    if (level < 4) WriteReg(m::kPllMultiplier, kPll[level]);
    pause(20);
    const int32_t hr = WriteReg(m::kStream, m::kOn);
    if (hr >= 0 || !pauseOnlyAfterGoodWrite()) pause(30);
    return hr;
}

int32_t CModel0406::setLineLength() {
    lineLength = lineLengthFor(res());
    return WriteReg(m::kLineLength, uint16_t(lineLength));
}

int32_t CModel0406::setFrameFormat() {
    const uint8_t r = res();
    const ModeWindow w = windowFor(r);
    const bool binning = r != 0 && !skip();
    const uint16_t list[] = {m::kHold,      m::kOn,      m::kColStart,   w.firstCol,  m::kColEnd,      w.lastCol,
                             m::kRowStart,  w.firstRow,  m::kRowEnd,     w.lastRow,   m::kScalingMode, 0,
                             m::kScaleM,    16,          m::kOutWidth,   w.outWidth,  m::kOutHeight,   w.outHeight,
                             m::kReadMode,  modeReadMode(w.k, binning), m::kFrameLength, w.frameLength,
                             0x3170,        0x0071,      m::kHold,       0};
    return WriteRegList(list);
}

int32_t CModel0406::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    WriteReg(m::kSoftReset, m::kOn);
    pause(30);
    if (int32_t hr = WriteRegList(lists::kModel04Start1); hr < 0) return hr;
    if (int32_t hr = WriteRegList(lists::kModel04Start2); hr < 0) return hr;
    setFrameFormat();
    setLineLength();
    if (int32_t hr = WriteReg(m::kControl, 0x50DC); hr < 0) return hr;
    if (host_) host_->setSpeed(speed(), true);
    noteRevision();
    return 0;
}

void CModel0406::stopCamera() {
    bLegacyInit(0);
    pause(10);
    WriteReg(m::kSoftReset, m::kOn);
    pause(30);
    pause(20);
}

// Entering drops to the lowest PLL multiplier, which makes a line last longer, so the still
// exposure is applied again after it. setLineLength comes first because exposeAt divides by
// lineLength.
void CModel0406::stillCapture(uint8_t resolution, bool enter, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    pause(10);
    setLineLength();
    if (enter) {
        WriteReg(m::kStream, 0);
        WriteReg(m::kPllMultiplier, kPll[0]);
        pause(20);
        const int32_t hr = WriteReg(m::kStream, m::kOn);
        if (hr >= 0 || !pauseOnlyAfterGoodWrite()) pause(30);
        reapplyStillExposure();
    } else if (host_) {
        host_->setSpeed(speed(), true);
    }
    setFrameFormat();
    pause(30);
    WriteReg(m::kControl, 0x10DE);
}

// The argument is ignored: the mode is read through skip(). The line length can change with it
// (CModel04 on USB 3 uses 2040 when skipping, 3400 when not), hence the exposure call at the end.
int32_t CModel0406::put_BinSkipMode(int32_t) {
    WriteReg(m::kStream, 0);
    WriteReg(m::kHold, m::kOn);
    setFrameFormat();
    setLineLength();
    WriteReg(m::kHold, 0);
    WriteReg(m::kStream, m::kOn);
    return host_ ? host_->callExpoProcTime() : 0;
}

CModel04::CModel04(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModel0406(resolutionIndex, 1, model, cfg, path, 4) {}

uint16_t CModel04::lineLengthFor(uint8_t r) const {
    if (r == 0) return usb3() ? 3470 : 7800;
    return usb3() ? (skip() ? 2040 : 3400) : 4000;
}

// First and last positions are inclusive: 3399 - 72 + 1 = 3328 columns.
ModeWindow CModel04::windowFor(uint8_t r) const {
    if (r == 0) return usb3() ? ModeWindow{72, 3399, 8, 2555, 3328, 2548, 2800, 1} : ModeWindow{72, 3399, 8, 2557, 3328, 2550, 2800, 1};
    return usb3() ? ModeWindow{72, 3397, 8, 2549, 1664, 1272, 1500, 3} : ModeWindow{72, 3397, 8, 2557, 1664, 1276, 1500, 3};
}

// On USB 2 the transfer carries the extra rows that windowFor sets there: 2548 + 2 = 2550 at full
// size, 1272 + 4 = 1276 at width 1664. Both places must change together.
uint32_t CModel04::grabBytes(int32_t width, int32_t height) const {
    const uint32_t w = uint32_t(width), h = uint32_t(height);
    const uint32_t n = usb3() ? w * h : w * (h + (w == 1664 ? 4 : 2));
    return n + (grabExtraByte_ ? 1 : 0);
}

CModel06::CModel06(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModel0406(resolutionIndex, 1, model, cfg, path, 4) {}

uint16_t CModel06::lineLengthFor(uint8_t r) const {
    switch (r) {
    case 0: return usb3() ? 3720 : 8000;
    case 1: return usb3() ? (skip() ? 2040 : 3400) : 4200;
    default: return usb3() ? (skip() ? 1200 : 1700) : 2100;
    }
}

ModeWindow CModel06::windowFor(uint8_t r) const {
    switch (r) {
    case 0: return {72, 3655, 8, 2753, 3584, 2746, 3000, 1};
    case 1: return {72, 3653, 8, 2749, 1792, 1372, 1600, 3};
    default: return {72, 3649, 8, 2721, 896, 680, 1000, 7};
    }
}

} // namespace zedra
