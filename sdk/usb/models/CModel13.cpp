#include "sdk/usb/models/CModel13.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/models/CModel12.h"
#include "sdk/usb/models/LineCount.h"
#include "sdk/usb/models/ModelLists.h"
#include <algorithm>

namespace zedra {

namespace {
namespace p = sensorreg::pll8;
constexpr uint32_t kClock = 48;

// Per resolution: blanking added to the window width, and the shortest line.
constexpr uint16_t kLineExtra[3] = {369, 695, 1013}, kLineMin[3] = {647, 1305, 1947};

struct Blanking {
    uint16_t h, v;
};
// By speed level: the clock control and the blanking at each resolution.
constexpr uint16_t kClockControl[6] = {0x8002, 0x8001, 0x8001, 0x8000, 0x8000, 0x8000};
constexpr Blanking kBlanking[6][3] = {
    {{153, 100}, {281, 100}, {257, 60}}, {{353, 150}, {181, 100}, {357, 50}}, {{153, 100}, {81, 50}, {257, 40}},
    {{553, 200}, {281, 150}, {457, 60}}, {{353, 150}, {181, 100}, {357, 50}}, {{153, 100}, {81, 50}, {257, 40}},
};

// Window geometry per resolution: the sensor reads f rows and columns per
// output pixel, from these offsets; the address mode bins them.
struct Geometry {
    int32_t f, rowOffset, colOffset;
    uint16_t mode;
};
constexpr Geometry kGeometry[3] = {{1, 20, 32, 0}, {2, 20, 32, 0x11}, {3, 22, 36, 0x22}};
} // namespace

CModel13::CModel13(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModelBase(resolutionIndex, 2, model, cfg, path, 4) {}

uint32_t CModel13::lineLength(uint16_t clockIndex) const {
    const uint8_t r = std::min<uint8_t>(res(), 2);
    uint32_t L = std::max<uint32_t>(kLineMin[r], uint32_t(hBlank) + kLineExtra[r] + windowWidth);
    // The slower clock dividers stretch the line.
    if (clockIndex == 0) L *= 4;
    else if (clockIndex <= 2) L *= 2;
    return L;
}

int32_t CModel13::exposeAt(uint32_t us, uint16_t clockIndex) {
    return WriteReg(p::kShutter, lineCount16(us, kClock, lineLength(clockIndex)));
}

int32_t CModel13::put_ExpoAGain(uint16_t g) {
    const uint16_t c = uint16_t(CModel12::gainCode(g) + 0x100);
    const uint16_t list[] = {p::kGainGreen1, c, p::kGainBlue, c, p::kGainRed, c, p::kGainGreen2, c};
    return WriteRegList(list);
}

int32_t CModel13::AlignIspRect(CamRect& rect) {
    // Rows stay in colour pairs; columns follow the read-out's column step.
    const int32_t a = res() == 1 ? 2 : res() == 2 ? 6 : 1;
    rect.top -= rect.top & 1;
    rect.bottom += rect.bottom & 1;
    rect.left -= rect.left % a;
    rect.right += (a - rect.right % a) % a;
    return 0;
}

int32_t CModel13::ModelHook160(const CamRect& window) {
    const uint8_t r = std::min<uint8_t>(res(), 2);
    CamRect w = window;
    if (w.right <= w.left || w.bottom <= w.top) w = {0, 0, int32_t(resWidth(r)), int32_t(resHeight(r))};
    const int32_t W = w.right - w.left, H = w.bottom - w.top;
    const Geometry& g = kGeometry[r];
    const uint16_t list[] = {p::kRowStart, uint16_t(g.f * w.top + g.rowOffset),
                             p::kColStart, uint16_t(g.f * w.left + g.colOffset),
                             p::kRowSize,  uint16_t(g.f * H - 1),
                             p::kColSize,  uint16_t(g.f * W - 1),
                             p::kRowMode,  g.mode,
                             p::kColMode,  g.mode};
    const int32_t hr = WriteRegList(list);
    // The clock and blanking of the current speed level come with every window.
    const uint16_t s = std::min<uint16_t>(speed(), 5);
    const Blanking b = kBlanking[s][r];
    WriteReg(p::kClockControl, kClockControl[s]);
    WriteReg(p::kHBlank, b.h);
    WriteReg(p::kVBlank, b.v);
    hBlank = b.h;
    windowWidth = uint16_t(W);
    if (host_) host_->callExpoProcTime();
    return hr;
}

int32_t CModel13::setFrameFormat() {
    const uint8_t r = std::min<uint8_t>(res(), 2);
    const uint16_t mode = kGeometry[r].mode;
    const bool third = r == 2;
    const uint16_t list[] = {p::kRowStart,     uint16_t(third ? 22 : 20),
                             p::kColStart,     uint16_t(third ? 36 : 32),
                             p::kRowSize,      uint16_t(third ? 1529 : 1535),
                             p::kColSize,      uint16_t(third ? 2039 : 2047),
                             p::kRowMode,      mode,
                             p::kColMode,      mode,
                             p::kClockControl, 0x8002};
    WriteRegList(list); // a failed write only ends the list
    const Blanking b = r == 0 ? Blanking{899, 100} : Blanking{349, 150};
    WriteReg(p::kHBlank, b.h);
    const int32_t hr = WriteReg(p::kVBlank, b.v);
    hBlank = b.h;
    // The output width of the still, as the window write would store it.
    windowWidth = uint16_t(resWidth(r));
    return hr;
}

int32_t CModel13::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    if (int32_t hr = WriteRegList(lists::kModel13Start); hr < 0) return hr;
    UpdateRoi(0, 0); // window, clock, blanking and exposure of the current settings
    return 0;
}

void CModel13::stopCamera() { WriteReg(p::kReset, 1); }

void CModel13::stillCapture(uint8_t resolution, bool enter, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    pause(10);
    if (enter) {
        setFrameFormat();
        pause(5);
        reapplyStillExposure();
        WriteReg(p::kRestart, 1);
    } else {
        // The preview window, clock and blanking go out before the next preview frame.
        markWindowPending();
    }
    pause(20);
}

} // namespace zedra
