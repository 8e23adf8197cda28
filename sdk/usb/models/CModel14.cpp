/*
 * Turns resolution, skip mode, speed level and region into register writes for one sensor. The
 * window writers leave hBlank and windowWidth behind, and exposeAt converts microseconds into
 * lines from those two and the clock of a level, so a change of geometry, blanking or clock calls
 * for a new exposure. ModelHook160 and put_BinSkipMode ask the host for it themselves, while
 * setFrameFormat leaves it to its callers.
 */
#include "sdk/usb/models/CModel14.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/models/LineCount.h"
#include "sdk/usb/models/ModelLists.h"
#include <algorithm>

namespace zedra {

namespace {
namespace p = sensorreg::pll8;
struct Pll {
    uint16_t m, p;
    uint32_t clock; // pixel clocks per microsecond
};
// The clock is 12 * m / p: level 1 gives 12 * 20 / 8 = 30. writePll sends m and p while exposeAt
// counts with the clock, so the three must change together.
constexpr Pll kPll[7] = {{24, 12, 24}, {20, 8, 30}, {24, 9, 32}, {24, 8, 36}, {20, 6, 40}, {28, 8, 42}, {16, 4, 48}};
constexpr uint16_t kVBlank = 48;
} // namespace

CModel14::CModel14(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModelBase(resolutionIndex, 2, model, cfg, path, 4) {}

uint32_t CModel14::clockOf(uint16_t level) { return kPll[std::min<uint16_t>(level, 6)].clock; }

// Skipping alters blanking and address mode, but neither f (sensor rows and columns per output
// pixel) nor the offsets, so put_BinSkipMode can leave the window registers alone.
CModel14::Mode CModel14::mode() const {
    const bool s = skip();
    switch (res()) {
    case 0: return {468, 0, 1, 54, 16};
    case 1: return {s ? 640u : 1860u, uint16_t(s ? 0x01 : 0x11), 2, 66, 32};
    default: return {s ? 500u : 1680u, uint16_t(s ? 0x03 : 0x33), 4, 66, 32};
    }
}

int32_t CModel14::writePll(uint16_t level) {
    // Level 0 sends 24 * 256 + 1 = 0x1801 and 12 - 1 = 11; a level above 6 uses the last entry, as
    // in clockOf.
    const Pll& q = kPll[std::min<uint16_t>(level, 6)];
    // The PLL is bypassed while it changes and used once it has locked.
    const uint16_t list[] = {p::kPllControl, p::kPllChange, p::kPllConfig1, uint16_t(q.m * 256 + 1), p::kPllConfig2,
                             uint16_t(q.p - 1), lists::kPause, 30, p::kPllControl, p::kPllUse};
    return WriteRegList(list);
}

int32_t CModel14::put_Speed(uint16_t level) { return writePll(level); }

int32_t CModel14::exposeAt(uint32_t us, uint16_t clockIndex) {
    WriteReg(p::kShutterHigh, 0);
    // Before the first frame format the line length is 0: 0 lines.
    const uint32_t L = windowWidth + 2 * hBlank;
    // A window 2592 wide with blanking 468 has lines of 3528 clocks, so 10000 us at clock 48 are
    // 480000 clocks or about 136 lines.
    return WriteReg(p::kShutter, lineCount16(us, clockOf(clockIndex), L));
}

uint16_t CModel14::gainCode(uint32_t y) {
    // A gain of 100 gives d = 12, used as it is; 600 gives d = 72, coded as 64 + 36 = 100.
    const uint32_t d = y * 12 / 100;
    if (d >= 8 && d <= 63) return uint16_t(d);
    if (d >= 64 && d <= 119) return uint16_t(64 + d / 2);
    return 12; // unity
}

int32_t CModel14::put_ExpoAGain(uint16_t g) {
    const uint32_t x = g;
    const uint16_t list[] = {p::kGainGreen1, uint16_t(gainCode(x) + 0x100),
                             p::kGainBlue,   uint16_t(gainCode(x * 141 / 100) + 0x100),
                             p::kGainRed,    uint16_t(gainCode(x * 142 / 100) + 0x100),
                             p::kGainGreen2, uint16_t(gainCode(x) + 0x100)};
    return WriteRegList(list);
}

int32_t CModel14::AlignIspRect(CamRect& rect) {
    // The rectangle grows outward to whole steps: at resolution 2, columns 13..21 become 8..24.
    const int32_t a = res() == 1 ? 4 : res() == 2 ? 8 : 2;
    rect.top -= rect.top & 1;
    rect.bottom += rect.bottom & 1;
    rect.left -= rect.left % a;
    rect.right += (a - rect.right % a) % a;
    return 0;
}

int32_t CModel14::setFrameFormat() {
    const Mode m = mode();
    const uint16_t W = uint16_t(resWidth(res())), H = uint16_t(resHeight(res()));
    hBlank = m.hBlank;
    const uint16_t list[] = {p::kRowStart, uint16_t(m.rowOffset), p::kColStart, uint16_t(m.colOffset),
                             p::kRowSize,  uint16_t(m.f * H - 1), p::kColSize,  uint16_t(m.f * W - 1),
                             p::kRowMode,  m.addressMode,         p::kColMode,  m.addressMode,
                             p::kHBlank,   uint16_t(m.hBlank),    p::kVBlank,   kVBlank};
    const int32_t hr = WriteRegList(list);
    windowWidth = W;
    return hr;
}

int32_t CModel14::ModelHook160(const CamRect& window) {
    const int32_t W = int32_t(resWidth(res())), H = int32_t(resHeight(res()));
    CamRect w = window;
    if (w.right <= w.left || w.bottom <= w.top) {
        w = {0, 0, W, H};
    } else if (productId() == 0) {
        // A device without a product id reads its columns mirrored.
        w.left = W - window.right;
        // Both edges come from the untouched window, as w.left has already changed: 100..500 of
        // 2592 becomes 2092..2492.
        w.right = W - window.left;
    }
    const Mode m = mode();
    const int32_t ww = w.right - w.left, wh = w.bottom - w.top;
    const uint16_t list[] = {p::kRowStart, uint16_t(m.f * w.top + m.rowOffset), p::kColStart, uint16_t(m.f * w.left + m.colOffset),
                             p::kRowSize,  uint16_t(m.f * wh - 1),              p::kColSize,  uint16_t(m.f * ww - 1),
                             p::kRowMode,  m.addressMode,                       p::kColMode,  m.addressMode,
                             p::kHBlank,   uint16_t(hBlank),                    p::kVBlank,   kVBlank};
    // The blanking sent is the stored one, so setFrameFormat or put_BinSkipMode must have run
    // before the first window write.
    const int32_t hr = WriteRegList(list);
    windowWidth = uint32_t(ww);
    if (host_) host_->callExpoProcTime();
    return hr;
}

int32_t CModel14::put_BinSkipMode(int32_t) {
    const Mode m = mode();
    hBlank = m.hBlank;
    WriteReg(p::kRowMode, m.addressMode);
    WriteReg(p::kColMode, m.addressMode);
    WriteReg(p::kHBlank, uint16_t(m.hBlank));
    return host_ ? host_->callExpoProcTime() : 0;
}

int32_t CModel14::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    if (int32_t hr = WriteRegList(lists::kModel14Start); hr < 0) return hr;
    setFrameFormat();
    if (host_) host_->setSpeed(speed(), true);
    return 0;
}

void CModel14::stopCamera() { WriteRegList(lists::kModel14Stop); }

void CModel14::stillCapture(uint8_t resolution, bool enter, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    pause(10);
    setFrameFormat();
    if (enter) {
        // The slowest clock is set past the host: speed() is not changed here, and the way back
        // uses it to restore the preview clock.
        writePll(0);
        reapplyStillExposure();
    } else if (host_) {
        host_->setSpeed(speed(), true);
    }
    WriteReg(p::kRestart, 1);
}

} // namespace zedra
