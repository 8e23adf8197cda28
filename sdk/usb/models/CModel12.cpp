/*
 * Sets a sensor's speed through a clock divider and horizontal blanking, with tables that tie both
 * to the line length used for exposure. startCamera loads the start list, then the window and
 * binning, then the speed. The blanking and line length depend on res() as well as the level, so a
 * change of resolution calls for both speed and exposure to be set again.
 */
#include "sdk/usb/models/CModel12.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/models/LineCount.h"
#include "sdk/usb/models/ModelLists.h"
#include <algorithm>

namespace zedra {

namespace {
namespace p = sensorreg::pll8;
constexpr uint32_t kClock = 48; // for the exposure arithmetic; 0x0A divides the sensor's clock
// The three tables belong together: a line is a base of 1969 (1495 at reduced resolution) plus the
// blanking, shifted left by the low bits of the clock control. Level 2 at full resolution gives
// (1969 + 181) * 2 = 4300. Changing one table alone makes exposures wrong.
constexpr uint16_t kLineLength[2][6] = {{9400, 4700, 4300, 2350, 2150, 2050}, {7600, 3800, 3400, 1900, 1700, 1600}};
constexpr uint16_t kHBlank[2][6] = {{381, 381, 181, 381, 181, 81}, {405, 405, 205, 405, 205, 105}};
constexpr uint16_t kClockControl[6] = {0x8002, 0x8001, 0x8001, 0x8000, 0x8000, 0x8000};
} // namespace

CModel12::CModel12(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModelBase(resolutionIndex, 2, model, cfg, path, 4) {}

int32_t CModel12::exposeAt(uint32_t us, uint16_t clockIndex) {
    const uint32_t L = kLineLength[res() == 0 ? 0 : 1][std::min<uint16_t>(clockIndex, 5)];
    return WriteReg(p::kShutter, lineCount16(us, kClock, L));
}

// 100 percent maps to 15. From 64 up the value is halved and 64 added: 500 gives d = 75 and 64 +
// 37 = 101. A d of zero gets the unity code.
uint16_t CModel12::gainCode(uint32_t y) {
    const uint32_t d = y * 15 / 100;
    if (d >= 1 && d <= 63) return uint16_t(d);
    if (d >= 64 && d <= 127) return uint16_t(64 + d / 2);
    return 15; // unity
}

int32_t CModel12::writeGains(uint16_t g) {
    const uint16_t c = uint16_t(gainCode(g) + 0x100);
    const uint16_t list[] = {p::kGainGreen1, c, p::kGainBlue, c, p::kGainRed, c, p::kGainGreen2, c};
    return WriteRegList(list);
}

int32_t CModel12::put_ExpoAGain(uint16_t g) { return writeGains(g); }

int32_t CModel12::put_Speed(uint16_t level) {
    const uint16_t s = std::min<uint16_t>(level, 5);
    // All three go out; the first failure is the answer, as a speed the
    // sensor did not take is no success.
    const int32_t results[] = {WriteReg(p::kHBlank, kHBlank[res() == 0 ? 0 : 1][s]), WriteReg(p::kVBlank, 100),
                               WriteReg(p::kClockControl, kClockControl[s])};
    for (int32_t hr : results)
        if (hr < 0) return hr;
    return 0;
}

int32_t CModel12::setFrameFormat() {
    // The window is the same at both resolutions; the reduced one differs in the binning set
    // below.
    const uint16_t window[] = {p::kRowStart, 188, p::kColStart, 256, p::kRowSize, 1199, p::kColSize, 1599};
    WriteRegList(window); // a failed write only ends the list
    const uint16_t mode = res() == 0 ? 0 : 0x11; // half resolution: bin two rows and columns
    WriteReg(p::kRowMode, mode);
    return WriteReg(p::kColMode, mode);
}

int32_t CModel12::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    if (int32_t hr = WriteRegList(lists::kModel12Start); hr < 0) return hr;
    setFrameFormat();
    if (host_) host_->setSpeed(speed(), true);
    return 0;
}

void CModel12::stopCamera() { WriteReg(p::kReset, 1); }

// Level 0 has the longest lines, so the exposure is applied again after the speed. The restart
// comes last, once the new window and binning are written.
void CModel12::stillCapture(uint8_t resolution, bool enter, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    pause(10);
    if (enter) {
        put_Speed(0);
        pause(5);
        reapplyStillExposure();
    } else if (host_) {
        host_->setSpeed(speed(), true);
    }
    setFrameFormat();
    WriteReg(p::kRestart, 1);
    pause(5);
}

} // namespace zedra
