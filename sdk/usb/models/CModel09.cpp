/*
 * Runs a sensor at a fixed 48 clocks per microsecond, so its speed levels differ in line length
 * alone. startCamera goes on only after the chip has given the expected id, then resets it and
 * loads the PLL and setup lists before the window. lineLength() serves both put_Speed and
 * exposeAt, which keeps the written line and the exposure arithmetic in step as long as both use
 * the same level and resolution.
 */
#include "sdk/usb/models/CModel09.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/models/LineCount.h"
#include "sdk/usb/models/ModelLists.h"
#include <algorithm>
#include <cmath>

namespace zedra {

namespace {
namespace w = sensorreg::wide16;
constexpr uint32_t kClock = 48; // pixel clocks per microsecond at every speed level
// The first row is for full resolution, the second for the reduced one. At 48 clocks per
// microsecond a full-resolution line lasts about 54 us at level 0 and 33 us at level 5.
constexpr uint16_t kLineLength[2][6] = {{2600, 2400, 2200, 2000, 1800, 1600}, {1930, 1830, 1730, 1630, 1530, 1480}};
constexpr int32_t kHrDeviceFailure = int32_t(0x8007001F);
} // namespace

CModel09::CModel09(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModelBase(resolutionIndex, 2, model, cfg, path, 4) {}

uint32_t CModel09::lineLength(uint16_t clockIndex) const {
    return kLineLength[res() == 0 ? 0 : 1][std::min<uint16_t>(clockIndex, 5)];
}

int32_t CModel09::exposeAt(uint32_t us, uint16_t clockIndex) {
    return WriteReg(w::kIntegration, lineCount16(us, kClock, lineLength(clockIndex)));
}

// Whole and fractional parts are scaled by 32 and the remainder is cut off: 1.2 gives 32 + 6 = 38
// and 1.3 gives 32 + 9 = 41.
uint16_t CModel09::gainCode(double y) {
    const double whole = std::floor(y);
    return clampToU16(32.0 * whole + std::trunc(32.0 * (y - whole)));
}

int32_t CModel09::put_ExpoAGain(uint16_t g) {
    // The column gain goes off and the analogue bit on, whatever the sensor held.
    uint16_t v = 0;
    // Read, change and write back, so the other bits of the two registers keep their values.
    readSensorReg(w::kColumnGain, &v);
    WriteReg(w::kColumnGain, uint16_t(v & ~w::kColumnGainMask));
    readSensorReg(w::kAnalogControl, &v);
    WriteReg(w::kAnalogControl, uint16_t(v | w::kAnalogControlBit));
    // The gain comes in percent. At 100 both greens get 32, red 38 and blue 41, a fixed colour
    // balance on top of the requested gain.
    const double x = g * 0.01;
    WriteReg(w::kGainGreen1, gainCode(x));
    WriteReg(w::kGainGreen2, gainCode(x));
    WriteReg(w::kGainRed, gainCode(1.2 * x));
    return WriteReg(w::kGainBlue, gainCode(1.3 * x));
}

int32_t CModel09::put_Speed(uint16_t level) {
    // The sensor stops while its line length changes, then settles.
    const uint16_t list[] = {w::kMode, 0, w::kLineLength, uint16_t(lineLength(level)), lists::kPause, 20,
                             w::kMode, 0x0100, lists::kPause, 30};
    return WriteRegList(list);
}

// Last positions are inclusive, so at 1280 x 960 columns run 0 to 1279 and rows 2 to 961. The
// reduced window is twice the output plus two columns and rows: a 640-wide output reads columns 0
// to 1281. The control register comes last, once the window is in place.
int32_t CModel09::setFrameFormat() {
    const uint8_t r = res() == 0 ? 0 : 1;
    const uint16_t W = uint16_t(resWidth(r)), H = uint16_t(resHeight(r));
    // The half resolution reads the whole sensor and bins 2 x 2.
    const uint16_t list[] = {w::kColStart,    0,
                             w::kColEnd,      uint16_t(r == 0 ? W - 1 : 2 * W + 1),
                             w::kRowStart,    2,
                             w::kRowEnd,      uint16_t(r == 0 ? H + 1 : 2 * H + 3),
                             w::kFrameLength, 1000,
                             w::kBinning,     uint16_t(r == 0 ? 0 : w::kBinning2x2),
                             w::kControl,     0x10DC};
    return WriteRegList(list);
}

int32_t CModel09::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    uint16_t id = 0;
    if (!pollChipId(w::kChipVersion, [](uint16_t v) { return v == w::kChip1280; }, 5, 30, 0, &id)) {
        // A sensor that never names itself is not programmed blind.
        ZTRACE_ERROR("%s: chipid timeout, chipid = 0x%04hx", "StartCamera", id);
        return kHrDeviceFailure;
    }
    WriteReg(w::kControl, 0x0001); // reset
    pause(100);
    if (int32_t hr = WriteRegList(lists::kModel09Pll); hr < 0) return hr;
    if (int32_t hr = WriteRegList(lists::kModel09Setup); hr < 0) return hr;
    setFrameFormat();
    pause(10);
    if (host_) host_->setSpeed(speed(), true);
    return 0;
}

void CModel09::stopCamera() {
    WriteReg(w::kControl, 0x0001);
    pause(100);
}

// Entering selects level 0, the longest line, and then applies the exposure again because its line
// count depended on the old length. The window is rewritten on leaving too, since the resolution
// may differ.
void CModel09::stillCapture(uint8_t resolution, bool enter, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    pause(10);
    if (enter) {
        put_Speed(0);
        reapplyStillExposure();
    } else if (host_) {
        host_->setSpeed(speed(), true);
    }
    setFrameFormat();
    pause(30);
    WriteReg(w::kControl, 0x10DC);
}

} // namespace zedra
