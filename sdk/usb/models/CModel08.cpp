/*
 * Drives a sensor whose speed levels change the line length while the PLL setup stays fixed.
 * startCamera runs InitSensor, which waits for the chip id, resets, loads the variant's registers,
 * sets up the PLL and writes the window; the stream is switched on last. secondVariant() selects
 * the clock rate, PLL values and window. put_Speed stores the line length that put_ExpoTime later
 * divides by, so an exposure is right only for the speed in force when it was written.
 */
#include "sdk/usb/models/CModel08.h"
#include "platform/time/Clock.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/models/ModelLists.h"
#include <cmath>

namespace zedra {

namespace {
namespace m = sensorreg::mode16;
// The HRESULT form of Win32 error 31 (ERROR_GEN_FAILURE). It is negative, so the hr < 0 checks
// catch it.
constexpr int32_t kHrDeviceFailure = int32_t(0x8007001F);
} // namespace

CModel08::CModel08(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModelBase(resolutionIndex, 1, model, cfg, path, 4) {}

bool CModel08::secondVariant() const { return usbproto::isSecondSensorVariant(productId()); }

// Turns microseconds into clocks, takes off the fixed overhead and divides by the line length. For
// 10000 us on the first variant with 4500-clock lines: 958300 - 1340 = 956960 clocks, which gives
// 212 lines.
int32_t CModel08::put_ExpoTime(uint32_t us) {
    const double k = secondVariant() ? 99.0 : 95.83;
    uint32_t L = lineLength;
    const double clocks = double(us) * k - 1340.0;
    // Shorter than the sensor's fixed overhead: the shortest integration.
    double lines = (L == 0 || clocks <= 0) ? 0.0 : std::trunc(clocks / L);
    // Casting a double beyond the uint32_t range is undefined behaviour, so such a count becomes 0
    // before the cast.
    uint32_t n = lines > 4294967295.0 ? 0 : uint32_t(lines);
    // Halving the count and doubling the line keeps their product, and so the exposure, nearly
    // unchanged until the count fits 16 bits. lineLength keeps the value set by the speed, so the
    // stretch does not carry over to the next exposure.
    while (n > 0xFFFF) {
        n >>= 1;
        L *= 2;
    }
    if (L != lineLengthWritten) {
        WriteReg(m::kLineLength, uint16_t(L));
        lineLengthWritten = L;
    }
    return WriteReg(m::kIntegration, uint16_t(n));
}

// The top digit of the code is the divisor applied to d: a gain of 100 gives 0x1069, 200 gives
// 0x2069, 300 gives 0x3069 and 400 gives 0x4069.
uint16_t CModel08::gainCode(uint32_t x) {
    const uint32_t d = x * 105 / 100;
    if (d < 127) return uint16_t(0x1000 + d);
    if (d < 254) return uint16_t(0x2000 + d / 2);
    if (d < 381) return uint16_t(0x3000 + d / 3);
    if (d < 508) return uint16_t(0x4000 + d / 4);
    return 127;
}

int32_t CModel08::put_ExpoAGain(uint16_t g) {
    const uint32_t x = g;
    const uint16_t list[] = {m::kHold,     m::kOn,          m::kGainGreen1, gainCode(x),
                             m::kGainBlue, gainCode(x * 115 / 100), m::kGainRed, gainCode(x * 158 / 100),
                             m::kGainGreen2, gainCode(x),    m::kHold,       0};
    return WriteRegList(list);
}

// Higher levels have shorter or equal lines, and USB 2 lines are longer than USB 3 ones. An r
// above 1 counts as quarter resolution, the one case where skip() matters; the variant matters
// there too, but just on USB 3. The check on s keeps the table index in range.
uint16_t CModel08::lineLengthFor(uint16_t s, uint8_t r) const {
    if (s > 3) return 4500;
    const bool sk = skip();
    const bool v2 = secondVariant();
    if (usb3()) {
        static constexpr uint16_t kFull[4] = {5700, 5100, 4800, 4500}, kHalf[4] = {3600, 3000, 2700, 2400};
        if (r == 0) return kFull[s];
        if (r == 1) return kHalf[s];
        static constexpr uint16_t kQuarterSkip[2][4] = {{2400, 2100, 1950, 1800}, {2400, 2100, 1800, 1500}};
        static constexpr uint16_t kQuarter[2][4] = {{3300, 3000, 2400, 2400}, {3300, 3000, 2700, 2400}};
        return sk ? kQuarterSkip[v2][s] : kQuarter[v2][s];
    }
    static constexpr uint16_t kFull[4] = {15000, 13200, 12300, 11400}, kHalf[4] = {8700, 7800, 6900, 6000};
    static constexpr uint16_t kQuarterSkip[4] = {7200, 6300, 5400, 4500};
    if (r == 0) return kFull[s];
    if (r == 1) return kHalf[s];
    return sk ? kQuarterSkip[s] : kHalf[s];
}

// The stored lengths change after the write has succeeded, so a failed write leaves put_ExpoTime
// working with the old line. The integration register is not touched: its count now stands for a
// different time until the exposure is set again.
int32_t CModel08::put_Speed(uint16_t level) {
    const uint16_t v = lineLengthFor(level, res());
    if (int32_t hr = WriteReg(m::kLineLength, v); hr < 0) return hr;
    pause(20);
    lineLength = lineLengthWritten = v;
    return 0;
}

// Leaves the stream off, and startCamera turns it on at the end. The first variant has separate
// PLL values for USB 3 and USB 2, while the second uses one set for both.
int32_t CModel08::setupPll() {
    if (int32_t hr = WriteReg(m::kStream, 0); hr < 0) return hr;
    WriteReg(m::kHold, m::kOn);
    const bool v2 = secondVariant();
    const uint16_t second[] = {0x0300, 4, 0x0302, 1, 0x0308, 12, 0x030A, 1, 0x0304, 8, 0x0306, 66};
    const uint16_t firstUsb3[] = {0x0300, 4, 0x0302, 1, 0x0308, 8, 0x030A, 1, 0x0304, 6, 0x0306, 115};
    const uint16_t firstUsb2[] = {0x0300, 8, 0x0302, 2, 0x0308, 8, 0x030A, 4, 0x0304, 4, 0x0306, 128};
    const int32_t hr = WriteRegList(v2 ? second : usb3() ? firstUsb3 : firstUsb2);
    if (hr < 0) return hr;
    pause(5);
    WriteReg(m::kHold, 0);
    pause(20);
    return 0;
}

// The last column follows from the first: 288 + 4095 = 4383 gives 4096 columns, and on the second
// variant 286 + 4095 + 4 = 4385 gives 4100. The list switches the stream off and does not restart
// it; startCamera and put_BinSkipMode do that afterwards.
int32_t CModel08::setFrameFormat() {
    const uint8_t r = res() > 2 ? 2 : res();
    const bool v2 = secondVariant();
    const uint16_t c0 = v2 ? 286 : 288;
    static constexpr uint16_t kLastColOff[3] = {4095, 4093, 4089}, kLastRow[3] = {3317, 3317, 3313};
    static constexpr uint16_t kWidth[3] = {4096, 2048, 1024}, kHeight[3] = {3286, 1644, 822};
    static constexpr uint16_t kFrameLength[3] = {3432, 1844, 1000}, kK[3] = {1, 3, 7};
    const uint16_t extra = v2 ? 4 : 0;
    const uint16_t outWidth = uint16_t(kWidth[r] + extra);
    if (v2) {
        // The device is told the line width as well: 4100 / 4 - 3 = 1022 at full resolution. It
        // must follow outWidth.
        bWriteAccReg(0, uint16_t(outWidth / 4 - 3));
        pause(30);
    }
    const bool binning = r != 0 && !skip();
    const uint16_t list[] = {m::kStream,      0,        m::kHold,       m::kOn,      m::kColStart,    c0,
                             m::kColEnd,      uint16_t(c0 + kLastColOff[r] + extra), m::kRowStart, 32,
                             m::kRowEnd,      kLastRow[r], m::kScalingMode, 0,         m::kScaleM,      16,
                             m::kOutWidth,    outWidth, m::kOutHeight,  kHeight[r],  m::kReadMode,
                             uint16_t(m::kReadModeBase + m::kReadModeStep * kK[r] + (binning ? m::kReadModeBinning : 0)),
                             m::kFrameLength, kFrameLength[r], m::kHold,  0};
    return WriteRegList(list);
}

int32_t CModel08::InitSensor() {
    uint16_t chipId = 0xFFFF;
    // The high byte of the id is what has to match, so chips that differ in the low byte are
    // accepted. Nothing is written to the sensor before this succeeds.
    if (!pollChipId(m::kChipId, [](uint16_t v) { return (v >> 8) == m::kChipHigh4096; }, 0, 50, 3000, &chipId)) {
        ZTRACE_ERROR("%s: chipid timeout, chipid = 0x%04hx", "InitSensor", chipId);
        return kHrDeviceFailure;
    }
    WriteReg(m::kSoftReset, m::kOn);
    pause(30);
    const uint16_t first[] = {0x0112, 0x0C0C, 0x301A, 0x0010, 0x3064, 0x0805, 0x31AE, 0x0301};
    const uint16_t second[] = {0x0100, 0x0000, 0x31C6, 0x8006, 0x0112, 0x0C0C, 0x31C0, 0x06DB,
                               0x3140, 0x2214, 0x304A, 0x0010, lists::kPause, 30};
    const bool v2 = secondVariant();
    if (int32_t hr = v2 ? WriteRegList(second) : WriteRegList(first); hr < 0) return hr;
    if (int32_t hr = setupPll(); hr < 0) return hr;
    setFrameFormat();
    WriteReg(m::kControl, v2 ? 0x001E : 0x10DE);
    pause(30);
    return 0;
}

int32_t CModel08::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    if (secondVariant()) {
        bLegacyInit(3);
        pause(30);
    }
    if (int32_t hr = InitSensor(); hr < 0) return hr;
    if (host_) host_->setSpeed(speed(), true);
    const uint16_t list[] = {m::kStream, 0, lists::kPause, 10, m::kStream, m::kOn, lists::kPause, 10};
    if (int32_t hr = WriteRegList(list); hr < 0) return hr;
    return 0;
}

void CModel08::stopCamera() {
    bLegacyInit(0);
    pause(10);
    WriteReg(m::kStream, 0);
    pause(20);
}

// Level 0 has the longest lines for a given resolution, so the still exposure is applied after
// put_Speed has stored the new length.
void CModel08::stillCapture(uint8_t resolution, bool enter, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    pause(10);
    if (enter) {
        put_Speed(0);
        reapplyStillExposure();
    } else if (host_) {
        host_->setSpeed(speed(), true);
    }
    setFrameFormat();
    pause(100);
    WriteReg(m::kControl, secondVariant() ? 0x001E : 0x10DE);
    pause(100);
}

// The new mode comes from skip(), not from the argument. The speed is set again because
// quarter-resolution lines depend on it: at level 0 on USB 2 they are 7200 clocks when skipping
// and 8700 when not.
int32_t CModel08::put_BinSkipMode(int32_t) {
    WriteReg(m::kStream, 0);
    setFrameFormat();
    if (host_) host_->setSpeed(speed(), true);
    WriteReg(m::kStream, m::kOn);
    return host_ ? host_->callExpoProcTime() : 0;
}

} // namespace zedra
