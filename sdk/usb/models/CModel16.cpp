/*
 * Drives three large sensors through one body of code, with their differences held in constant
 * tables. ModelHook160 is the centre of the preview: it sends window, read mode and line length
 * together, stores lineLength and has the host redo the exposure, which put_ExpoTime derives from
 * that value. Speed and skip changes therefore take effect with the next window write. Stills
 * bypass this path with fixed timing from the tables, and leaving a still marks the window pending
 * so that the preview settings return.
 */
#include "sdk/usb/models/CModel16.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/models/CModel04.h"
#include "sdk/usb/models/LineCount.h"
#include "sdk/usb/models/ModelLists.h"
#include <algorithm>

namespace zedra {

namespace {
namespace m = sensorreg::mode16;
constexpr uint32_t kClock = 96; // pixel clocks per microsecond at every speed level
constexpr int32_t kHrDeviceFailure = int32_t(0x8007001F);

// The last columns and rows of the stills follow the formula in ModelHook160: at resolution 1, 156
// + 2 * 1600 - 3 = 3353. Their line lengths are twice the width plus 6000, 5000 or 3000 by
// resolution, whatever the speed level. The initial line length is that of the full width at level
// 5: 2 * 3264 + 1972 = 8500.
constexpr LargeSensor kSensor16 = {
    {{232, 158}, {156, 104}, {96, 54}},
    {{6000, 3500, 3000, 2500, 2200, 1972}, {3000, 2500, 2000, 1500, 1200, 800}, {2500, 2000, 1600, 1300, 1000, 700}},
    {{232, 3495, 158, 2605, 3264, 2448, 12528, 2891},
     {156, 3353, 104, 2501, 1600, 1200, 8200, 1600},
     {96, 3289, 54, 2447, 800, 600, 4600, 900}},
    false,
    8500,
};
constexpr LargeSensor kSensor18 = {
    {{120, 74}, {84, 48}, {60, 28}},
    {{8000, 4000, 3500, 3000, 2500, 2024}, {5000, 3000, 2500, 1800, 1200, 812}, {3000, 2000, 1800, 1500, 1250, 756}},
    {{120, 3607, 74, 2689, 3488, 2616, 12976, 2891},
     {84, 3569, 48, 2661, 1744, 1308, 8488, 1600},
     {60, 3541, 28, 2637, 872, 654, 4744, 900}},
    false,
    9000,
};
constexpr LargeSensor kSensor20 = {
    {{72, 8}, {80, 16}, {80, 12}},
    {{6000, 4000, 3500, 3000, 2500, 1832}, {5000, 3000, 2500, 2000, 1500, 916}, {6000, 3500, 3000, 2500, 1800, 1208}},
    {{72, 3655, 8, 2755, 3584, 2748, 13168, 2891},
     {80, 3661, 16, 2761, 1792, 1374, 8584, 1600},
     {80, 3657, 12, 2741, 896, 684, 4792, 900}},
    true,
    9000,
};

// Read mode k: every pixel, one of two, one of four.
constexpr uint16_t kK[3] = {1, 3, 7};
// Rows added to the window height for the frame length; the tallest still shows the same sum, 2748
// + 143 = 2891.
constexpr uint16_t kFrameExtra[3] = {143, 226, 216};
constexpr uint16_t kBinSkipped = 0x121, kBinBinned = 0x222;
} // namespace

// lineLength starts at a usable value so that an exposure set before the first window write has a
// line to count in. The table is held by reference and must outlive the driver.
CModel1620::CModel1620(const LargeSensor& sensor, const uint8_t* resolutionIndex, const ModelInfoV2* model,
                       const UsbCfg* cfg, const char16_t* path)
    : CModelBase(resolutionIndex, 2, model, cfg, path, 4), lineLength(sensor.initialLineLength), sensor_(sensor) {}

CModel16::CModel16(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModel1620(kSensor16, resolutionIndex, model, cfg, path) {}
CModel18::CModel18(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModel1620(kSensor18, resolutionIndex, model, cfg, path) {}
CModel20::CModel20(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModel1620(kSensor20, resolutionIndex, model, cfg, path) {}

int32_t CModel1620::put_ExpoTime(uint32_t us) {
    // Binning reads two sensor rows per line: twice the line length, in 32
    // bits so a long line cannot wrap to a short one.
    uint32_t L = lineLength;
    if (res() != 0 && !skip()) L *= 2;
    // With a line length of 4000, 10000 us are 960000 clocks: 240 lines, or 120 when binning.
    return WriteReg(m::kIntegration, lineCount16(us, kClock, L));
}

uint16_t CModel1620::gainCode(uint32_t y) const {
    const uint32_t d = y * 105 / 100;
    if (!sensor_.wideGain) return CModel0406::gainCode(y);
    if (d < 127) return uint16_t(0x1000 + d);
    // The top digit is the step and the rest is d divided by it, kept below 127. A gain of 200
    // gives d = 210, too large for step 1, so step 2 codes it as 0x2000 + 105.
    for (uint32_t step = 2; step <= 7; ++step)
        if (d < 127 * step) return uint16_t(0x1000 * step + d / step);
    return 105;
}

int32_t CModel1620::put_ExpoAGain(uint16_t g) {
    const uint32_t x = g;
    // The hold spans the whole list so that the four channels change together. Blue and red get
    // 1.15 and 1.58 times the green gain.
    const uint16_t list[] = {m::kHold,      m::kOn,
                             m::kGainGreen1, gainCode(x),
                             m::kGainBlue,   gainCode(x * 115 / 100),
                             m::kGainRed,    gainCode(x * 158 / 100),
                             m::kGainGreen2, gainCode(x),
                             m::kHold,      0};
    return WriteRegList(list);
}

int32_t CModel1620::put_BinSkipMode(int32_t) {
    markWindowPending(); // read mode, window and line length go out with the next window write
    return 0;
}

// Narrow windows at the reduced resolutions meet the lower bounds: on CModel16 at resolution 2 and
// level 5, a binned window 200 wide would need 2 * 200 + 700 = 1100, but gets 200 / 2 + 1632 =
// 1732.
uint32_t CModel1620::windowLineLength(int32_t width) const {
    const uint8_t r = std::min<uint8_t>(res(), 2);
    const uint32_t W = uint32_t(std::max(width, 0));
    uint32_t L = 2 * W + sensor_.lineExtra[r][std::min<uint16_t>(speed(), 5)];
    if (r == 0) {
        L = std::max(L, 1648u);
        L = std::max(L, W / 2 + 1134);
    } else {
        L = std::max(L, skip() ? 1134u : 1132u);
        L = std::max(L, W / 2 + (skip() ? 1648u : 1632u));
    }
    // The result has to fit the 16-bit register, and ModelHook160 narrows it without a further
    // check.
    return std::min(L, 0xFFFFu);
}

int32_t CModel1620::ModelHook160(const CamRect& window) {
    const uint8_t r = std::min<uint8_t>(res(), 2);
    CamRect w = window;
    if (w.right <= w.left || w.bottom <= w.top) w = {0, 0, int32_t(resWidth(r)), int32_t(resHeight(r))};
    const int32_t W = w.right - w.left, H = w.bottom - w.top;
    // The sensor reads 1, 2 or 4 pixels per output pixel, from the sensor's offsets.
    const int32_t f = 1 << r, a = sensor_.offsets[r][0], b = sensor_.offsets[r][1];
    const bool s = skip();
    const uint16_t readMode = uint16_t(m::kReadModeStep * kK[r] + (r != 0 && !s ? m::kReadModeBinning : 0));
    const uint16_t binMode = r == 0 || s ? kBinSkipped : kBinBinned;
    const uint16_t list[] = {m::kHold,        m::kOn,
                             m::kColStart,    uint16_t(f * w.left + a),
                             m::kColEnd,      uint16_t(f * w.right + a - (f * 2 - 1)),
                             m::kRowStart,    uint16_t(f * w.top + b),
                             m::kRowEnd,      uint16_t(f * w.bottom + b - (f * 2 - 1)),
                             m::kReadMode,    readMode,
                             m::kBinningMode, binMode,
                             m::kScalingMode, 0,
                             m::kScaleM,      16,
                             m::kOutWidth,    uint16_t(W),
                             m::kOutHeight,   uint16_t(H),
                             m::kFrameLength, clampToU16(uint64_t(H) + kFrameExtra[r])};
    // This list opens the hold but does not close it, so that the line length below joins the same
    // update. A failure here is returned at the end, yet the remaining writes still go out.
    const int32_t hr = WriteRegList(list);
    const uint16_t L = uint16_t(windowLineLength(W));
    WriteReg(m::kLineLength, L);
    WriteReg(m::kHold, 0);
    // Must be stored before the host call, because the exposure computed there divides by it.
    lineLength = L;
    if (host_) host_->callExpoProcTime();
    return hr;
}

int32_t CModel1620::setFrameFormat() {
    const uint8_t r = std::min<uint8_t>(res(), 2);
    const LargeSensor::Still& t = sensor_.still[r];
    const bool binning = r != 0 && !skip();
    const uint16_t window[] = {m::kHold,   m::kOn,    m::kColStart, t.firstCol, m::kColEnd,   t.lastCol,
                               m::kRowStart, t.firstRow, m::kRowEnd, t.lastRow,
                               m::kReadMode, uint16_t(m::kReadModeStep * kK[r] + (binning ? m::kReadModeBinning : 0))};
    // The hold opened here lasts until the end of the third write. Earlier results are not
    // checked, so the list that releases the hold is still sent after a failure.
    WriteRegList(window);
    WriteReg(m::kBinningMode, binning ? kBinBinned : kBinSkipped);
    const uint16_t rest[] = {m::kScalingMode, 0,        m::kScaleM,      16,           m::kOutWidth, t.width,
                             m::kOutHeight,   t.height, m::kLineLength,  t.lineLength, m::kFrameLength, t.frameLength,
                             m::kHold,        0};
    const int32_t hr = WriteRegList(rest);
    lineLength = t.lineLength;
    return hr;
}

int32_t CModel1620::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    uint16_t id = 0;
    // A match needs the high byte alone; the low byte may vary and shows up in the trace.
    if (!pollChipId(m::kChipId, [](uint16_t v) { return (v >> 8) == m::kChipHighLarge; }, 5, 30, 0, &id)) {
        // A sensor that never names itself is not programmed blind.
        ZTRACE_ERROR("%s: chipid timeout, chipid = 0x%04hx", "StartCamera", id);
        return kHrDeviceFailure;
    }
    WriteReg(m::kSoftReset, m::kOn);
    pause(100);
    if (int32_t hr = WriteRegList(lists::kModel16Start); hr < 0) return hr;
    UpdateRoi(0, 0); // window, read mode, line length and exposure of the current settings
    return 0;
}

void CModel1620::stopCamera() {
    // The reset drops the programmed registers, which is why startCamera sends its complete list
    // on every start.
    WriteReg(m::kSoftReset, m::kOn);
    pause(100);
}

void CModel1620::stillCapture(uint8_t resolution, bool enter, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    pause(10);
    if (enter) {
        setFrameFormat();
        pause(5);
        if (host_) host_->callExpoProcTime(); // with the still's line length
    } else {
        // Nothing is restored at once: the next window write brings back the preview geometry and
        // replaces the still's lineLength.
        markWindowPending();
    }
    pause(30);
    WriteReg(m::kControl, 0x10DE);
}

} // namespace zedra
