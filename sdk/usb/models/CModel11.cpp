/*
 * Splits wide values over pairs of byte registers, high part first. put_Speed picks a line length
 * and keeps it in lineLength, and put_ExpoTime divides by that value, so the exposure has to be
 * set again after a speed change. startCamera resets the sensor, loads three lists in order,
 * writes the output size and marks the setup as finished with its last write.
 */
#include "sdk/usb/models/CModel11.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/models/LineCount.h"
#include "sdk/usb/models/ModelLists.h"
#include <algorithm>

namespace zedra {

namespace {
namespace b = sensorreg::byte16;
constexpr uint32_t kClock = 48;
constexpr uint32_t kMinLines = 6;       // the sensor integrates at least this long
constexpr uint32_t kMinFrameLines = 1000;
constexpr uint32_t kFrameOverhead = 6;  // frame lines beyond the integration
} // namespace

CModel11::CModel11(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModelBase(resolutionIndex, 2, model, cfg, path, 4) {}

// At 48 clocks per microsecond the lines last 87.5 us at level 1, 62.5 us at level 2 and 125 us at
// other levels. 6000 is 0x1770 and goes out as 0x17 and 0x70.
int32_t CModel11::put_Speed(uint16_t level) {
    const uint32_t L = level == 1 ? 4200 : level == 2 ? 3000 : 6000;
    lineLength = L;
    WriteReg(b::kLineLengthHigh, uint16_t(L >> 8));
    return WriteReg(b::kLineLengthLow, uint16_t(L & 0xFF));
}

int32_t CModel11::put_ExpoTime(uint32_t us) {
    // The count is clamped into what the registers hold (not cut to its low
    // bits, which could turn a long exposure into a short one); the frame
    // grows with it.
    const uint64_t n = std::clamp<uint64_t>(roundedLines(us, kClock, lineLength), kMinLines, b::kMaxLines);
    const uint32_t F = std::max<uint32_t>(kMinFrameLines, uint32_t(n) + kFrameOverhead);
    // The line count sits four bits up in its register pair. 1500 lines go out as 0x5D and 0xC0,
    // and the frame becomes 1506 lines, or 0x05 and 0xE2. At 80 lines the frame stays at its
    // minimum of 1000.
    const uint16_t list[] = {b::kExposureHigh,    uint16_t((n >> 4) & 0xFF), b::kExposureLow,    uint16_t((n & 0xF) << 4),
                             b::kFrameLengthHigh, uint16_t(F >> 8),          b::kFrameLengthLow, uint16_t(F & 0xFF)};
    return WriteRegList(list);
}

int32_t CModel11::put_ExpoAGain(uint16_t g) {
    // 100 percent gives 16 and 2000 percent gives 320, sent as 1 and 0x40. The largest input gives
    // 10485, which still fits the two bytes.
    const uint32_t v = uint32_t(g) * 16 / 100; // sixteenths
    WriteReg(b::kGainHigh, uint16_t(v >> 8));
    return WriteReg(b::kGainLow, uint16_t(v & 0xFF));
}

int32_t CModel11::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    WriteReg(b::kSoftReset, 1);
    pause(10);
    if (int32_t hr = WriteRegList(lists::kModel11Setup); hr < 0) return hr;
    if (int32_t hr = WriteRegList(lists::kModel11Clock); hr < 0) return hr;
    if (int32_t hr = WriteRegList(lists::kModel11Tune); hr < 0) return hr;
    // A width of 1280 is sent as 5 and 0, a height of 960 as 3 and 0xC0.
    const uint16_t W = uint16_t(resWidth(res())), H = uint16_t(resHeight(res()));
    const uint16_t window[] = {b::kOutWidthHigh,  uint16_t(W >> 8), b::kOutWidthLow,  uint16_t(W & 0xFF),
                               b::kOutHeightHigh, uint16_t(H >> 8), b::kOutHeightLow, uint16_t(H & 0xFF),
                               b::kColStartHigh,  0,                b::kColStartLow,  3,
                               b::kRowStartHigh,  0,                b::kRowStartLow,  3};
    WriteRegList(window);
    if (host_) host_->setSpeed(speed(), true);
    return WriteReg(b::kSetupDone, 0);
}

void CModel11::stopCamera() {
    WriteReg(b::kSoftReset, 1);
    pause(10);
}

} // namespace zedra
