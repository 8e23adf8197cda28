/*
 * Controls a sensor whose line length follows from the blanking that setFrameFormat writes.
 * lineLength works that length out from resolution, link and skip mode at each call, and exposeAt
 * divides by it, so none is stored. Start, speed changes and still capture set the clock through
 * writePll. A change of bin or skip mode rewrites the format and then asks the host for the
 * exposure again.
 */
#include "sdk/usb/models/CModel02.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/models/ModelLists.h"
#include <algorithm>

namespace zedra {

namespace {
namespace p = sensorreg::pll8;
constexpr uint32_t kClock[7] = {78, 81, 84, 87, 90, 93, 96};
constexpr uint16_t kPll[7] = {54, 56, 56, 58, 60, 62, 64};
} // namespace

CModel02::CModel02(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModelBase(resolutionIndex, 1, model, cfg, path, 4) {}

// Each value is 2560, 1280 or 640 plus twice the blanking from setFrameFormat: 2560 + 2 x 450 =
// 3460. Change the two together, or exposure times go wrong. No case returns 0, so exposeAt can
// divide unchecked.
uint32_t CModel02::lineLength() const {
    const bool s = skip();
    switch (res()) {
    case 0: return usb3() ? 3460 : 6560;
    case 1: return usb3() ? (s ? 2520 : 3200) : 3280;
    default: return usb3() ? (s ? 1840 : 3840) : (s ? 2040 : 3840);
    }
}

int32_t CModel02::exposeAt(uint32_t us, uint16_t clockIndex) {
    const uint64_t L = lineLength();
    uint64_t n = (uint64_t(us) * kClock[std::min<uint16_t>(clockIndex, 6)] + L / 2) / L;
    if (n > 0xFFFFFFFFull) n = 0;
    // The count is split into 4 high and 16 low bits: 138728 lines (0x21DE8) go out as 2 and
    // 0x1DE8.
    const uint16_t list[] = {p::kShutterHigh, uint16_t((n >> 16) & 0xF), p::kShutter, uint16_t(n & 0xFFFF)};
    return WriteRegList(list);
}

uint16_t CModel02::gainCode(uint32_t x) {
    const uint32_t d = x * 12 / 100;
    if (d >= 8 && d <= 63) return uint16_t(d);
    // Here bit 6 doubles the lower bits: d = 80 becomes 64 + 40 = 104. A d outside 8 to 126 gets
    // 12, the code of gain 100.
    if (d >= 64 && d <= 126) return uint16_t(64 + d / 2);
    return 12;
}

int32_t CModel02::put_ExpoAGain(uint16_t g) {
    // Blue and red get more than green: before the added 0x100, a gain of 200 gives 24 for green,
    // 33 for blue and 34 for red.
    const uint32_t x = g;
    const uint16_t list[] = {p::kGainGreen1, uint16_t(gainCode(x) + 0x100),
                             p::kGainBlue,   uint16_t(gainCode(x * 141 / 100) + 0x100),
                             p::kGainRed,    uint16_t(gainCode(x * 142 / 100) + 0x100),
                             p::kGainGreen2, uint16_t(gainCode(x) + 0x100)};
    return WriteRegList(list);
}

int32_t CModel02::writePll(uint16_t m) {
    // The multiplier fills the upper byte, 64 giving 0x4001. The wait stands between the new
    // configuration and kPllUse.
    const uint16_t list[] = {p::kPllControl, p::kPllChange, p::kPllConfig1, uint16_t(m * 256 + 1), p::kPllConfig2, 0x0007,
                             lists::kPause,  30,           p::kPllControl, p::kPllUse};
    return WriteRegList(list);
}

int32_t CModel02::put_Speed(uint16_t level) { return writePll(kPll[std::min<uint16_t>(level, 6)]); }

int32_t CModel02::setFrameFormat() {
    const bool s = skip();
    int32_t hr = 0;
    switch (res()) {
    case 0: {
        const uint16_t list[] = {p::kColSize, 0x09FF, p::kRowSize, 0x0781, p::kRowMode, 0, p::kColMode, 0, p::kHBlank, uint16_t(usb3() ? 450 : 2000)};
        hr = WriteRegList(list);
        break;
    }
    case 1: {
        const uint16_t mode = s ? 0x01 : 0x11;
        // Despite its name this value goes to kHBlank, so it lengthens each line.
        const uint16_t vblank = !usb3() ? 1000 : (s ? 620 : 960);
        const uint16_t list[] = {p::kColSize, 0x09FF, p::kRowSize, 0x077F, p::kRowMode, mode, p::kColMode, mode, p::kHBlank, vblank};
        hr = WriteRegList(list);
        break;
    }
    default: {
        const uint16_t mode = s ? 0x03 : 0x33;
        const uint16_t vblank = !s ? 1600 : (usb3() ? 600 : 700);
        const uint16_t list[] = {p::kColSize, 0x09FF, p::kRowSize, 0x077F, p::kRowMode, mode, p::kColMode, mode, p::kHBlank, vblank};
        hr = WriteRegList(list);
        break;
    }
    }
    (void)hr; // the closing write's result is the routine's
    return WriteReg(p::kVBlank, 34);
}

int32_t CModel02::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    if (int32_t hr = WriteRegList(lists::kModel02Reset); hr < 0) return hr;
    if (int32_t hr = writePll(64); hr < 0) return hr;
    if (int32_t hr = WriteRegList(lists::kModel02Tail); hr < 0) return hr;
    setFrameFormat();
    if (host_) host_->setSpeed(speed(), true);
    noteRevision();
    return 0;
}

void CModel02::stopCamera() {
    bLegacyInit(0);
    WriteRegList(lists::kModel02Stop);
}

void CModel02::stillCapture(uint8_t resolution, bool enter, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    pause(10);
    if (enter) {
        // Level 0's multiplier, set before the still exposure is applied again.
        writePll(54);
        reapplyStillExposure();
    } else if (host_) {
        host_->setSpeed(speed(), true);
    }
    setFrameFormat();
    WriteReg(p::kRestart, 1);
}

int32_t CModel02::put_BinSkipMode(int32_t) {
    // The argument is unused: setFrameFormat and lineLength ask skip(), so the mode must have
    // changed before this call.
    setFrameFormat();
    return host_ ? host_->callExpoProcTime() : 0;
}

} // namespace zedra
