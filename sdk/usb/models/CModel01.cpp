/*
 * Runs a sensor whose exposure is counted in lines, timed by a PLL that the speed level sets.
 * setLineLength picks the base length for link and resolution, put_Speed the PLL multiplier, and
 * exposeAt turns a time into lines from that length and the level's clock. A still capture
 * switches to the slowest clock and, on leaving, hands the speed back to the host.
 */
#include "sdk/usb/models/CModel01.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/models/ModelLists.h"
#include <algorithm>

namespace zedra {

namespace {
namespace w = sensorreg::wide16;
constexpr uint32_t kClock[3] = {80, 90, 98}; // pixel clocks per microsecond, by speed level
// Each multiplier is 1.5 times the clock at the same index (120 for 80). exposeAt relies on the
// two tables agreeing.
constexpr uint16_t kPll[3] = {120, 135, 147};
} // namespace

CModel01::CModel01(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModelBase(resolutionIndex, 1, model, cfg, path, 4) {}

int32_t CModel01::setLineLength() {
    const uint16_t v = usb3() ? 1150 : (res() == 0 ? 3000 : 1500);
    lineLength = 2u * v;
    return WriteReg(w::kLineLength, v);
}

// Lines are us x clock / L, rounded, or 0 for a zero L. A count too large for the register is
// halved while the line doubles: 5 s at 80 clocks and L = 2300 gives 173913 lines, then 86956,
// then 43478 with L = 9200, written as 4600.
int32_t CModel01::exposeAt(uint32_t us, uint16_t clockIndex) {
    uint64_t L = lineLength;
    uint64_t n = 0;
    if (L) {
        n = (uint64_t(us) * kClock[std::min<uint16_t>(clockIndex, 2)] + L / 2) / L;
        if (n > 0xFFFFFFFFull) n = 0;
    }
    while (n > 0xFFFF) {
        n >>= 1;
        L *= 2;
    }
    if (L != lineLengthWritten) {
        lineLengthWritten = uint32_t(L);
        WriteReg(w::kLineLength, uint16_t(L / 2));
    }
    return WriteReg(w::kIntegration, uint16_t(n));
}

uint16_t CModel01::gainCode(uint16_t g) {
    struct Step {
        uint16_t below;
        uint16_t code;
    };
    static constexpr Step kSteps[] = {{104, 6},  {108, 7},  {113, 8},  {118, 9},  {123, 10}, {130, 11},
                                      {137, 12}, {144, 13}, {153, 14}, {162, 15}, {173, 16}, {186, 18},
                                      {200, 20}, {217, 22}, {236, 24}, {260, 26}, {289, 28}};
    // The first bound above g decides, so the steps must stay ascending: 103 gives 6, 104 gives 7,
    // 289 and more give 30.
    for (const Step& s : kSteps)
        if (g < s.below) return s.code;
    return 30;
}

int32_t CModel01::put_ExpoAGain(uint16_t gain) { return WriteReg(w::kGlobalGain, gainCode(gain)); }

int32_t CModel01::put_Speed(uint16_t level) {
    WriteReg(w::kControl, 0x10D8);
    pause(100);
    WriteReg(w::kPllMultiplier, kPll[std::min<uint16_t>(level, 2)]);
    pause(100);
    return WriteReg(w::kControl, 0x10DC);
}

int32_t CModel01::setFrameFormat() {
    const bool full = res() == 0;
    // At full resolution, columns 134 to 2181 and rows 6 to 1539 make 2048 x 1534 pixels, ends
    // included.
    const uint16_t list[] = {w::kColIncrement, uint16_t(full ? 1 : 3),       w::kRowIncrement, uint16_t(full ? 1 : 3),
                             w::kColStart,     134,                          w::kColEnd,       uint16_t(full ? 2181 : 2179),
                             w::kRowStart,     6,                            w::kRowEnd,       uint16_t(full ? 1539 : 1543),
                             w::kFrameLength,  uint16_t(full ? 1560 : 800), w::kReadMode,     0,
                             w::kControl,      0x10DE,                       lists::kPause,    10};
    return WriteRegList(list);
}

int32_t CModel01::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    if (int32_t hr = WriteStartList(lists::kModel01Start, lists::kModel01StartWords); hr < 0) return hr;
    // From here on a failed write is not reported; the start still returns 0.
    setFrameFormat();
    setLineLength();
    if (host_) host_->setSpeed(speed(), true);
    noteRevision();
    return 0;
}

void CModel01::stopCamera() {
    bLegacyInit(0);
    pause(10);
    WriteReg(w::kControl, 0x10C8);
    pause(20);
}

void CModel01::stillCapture(uint8_t resolution, bool enter, bool) {
    if (host_) host_->setCurrentResolution(resolution);
    pause(10);
    setLineLength();
    if (enter) {
        WriteReg(w::kControl, 0x10D8);
        pause(100);
        // Level 0's multiplier, in place before the still exposure is applied again.
        WriteReg(w::kPllMultiplier, kPll[0]);
        pause(100);
        WriteReg(w::kControl, 0x10DC);
        pause(5);
        reapplyStillExposure();
    } else if (host_) {
        host_->setSpeed(speed(), true);
    }
    setFrameFormat();
    pause(20);
}

} // namespace zedra
