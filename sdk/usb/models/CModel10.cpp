/*
 * Controls a sensor with paged registers, where page 0 is selected before the shutter, gain and
 * window registers are written. The speed is not a sensor register: put_Speed sends a clock
 * request to the device, and exposeAt accounts for it by choosing a line length for the same
 * level. startCamera loads the start list, sets the window and skipping, and ends with
 * bLegacyInit.
 */
#include "sdk/usb/models/CModel10.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/UsbProtocol.h"
#include "sdk/usb/models/LineCount.h"
#include "sdk/usb/models/ModelLists.h"
#include <algorithm>

namespace zedra {

namespace {
namespace p = sensorreg::paged8;
constexpr uint32_t kClock = 24;
// Line lengths are in units of the fixed kClock, so a faster divider shows as a shorter line: 6704
// / 24 is about 279 us, 3352 half of that. Levels from 2 up share the last entry here and the last
// divider in put_Speed.
constexpr uint32_t kLineLength[3] = {6704, 3352, 1676}; // by clock divider
} // namespace

CModel10::CModel10(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModelBase(resolutionIndex, 2, model, cfg, path, 4) {}

uint8_t CModel10::RegReadReq() const { return usbproto::kReqSensorRegRead; }
uint8_t CModel10::RegWriteReq() const { return usbproto::kReqSensorRegWrite; }

int32_t CModel10::exposeAt(uint32_t us, uint16_t clockIndex) {
    WriteReg(p::kPage, 0);
    return WriteReg(p::kShutter, lineCount16(us, kClock, kLineLength[std::min<uint16_t>(clockIndex, 2)]));
}

// 100 percent maps to 44. Higher values are halved or quartered and offset to mark the range: 300
// gives d = 132 and 128 + 66 = 194, 600 gives d = 264 and 384 + 66 = 450. A d of zero gets the
// unity code.
uint16_t CModel10::gainCode(uint32_t y) {
    const uint32_t d = y * 44 / 100;
    if (d >= 1 && d <= 127) return uint16_t(d);
    if (d >= 128 && d <= 255) return uint16_t(128 + d / 2);
    if (d >= 256 && d <= 511) return uint16_t(384 + d / 4);
    return 44; // unity
}

int32_t CModel10::put_ExpoAGain(uint16_t g) {
    const uint32_t x = g;
    const uint16_t list[] = {p::kPage,      0,
                             p::kGainGreen1, gainCode(x),
                             p::kGainBlue,   gainCode(x * 141 / 100),
                             p::kGainRed,    gainCode(x * 138 / 100),
                             p::kGainGreen2, gainCode(x)};
    return WriteRegList(list);
}

int32_t CModel10::put_Speed(uint16_t level) {
    // The clock divider is the device's, chosen by the request's index.
    const uint16_t divider = level == 0 ? 1 : level == 1 ? 2 : 3;
    return VenReq({false, p::kReqClock, 0, divider}, nullptr, 0, nullptr, true);
}

int32_t CModel10::startCamera(uint8_t resolution) {
    if (host_) host_->initPipeLineStep1(resolution);
    if (int32_t hr = WriteRegList(lists::kModel10Start); hr < 0) return hr;
    const uint16_t window[] = {p::kPage, 0, p::kRowStart, 8, p::kRowSize, 1024, p::kColSize, 1280};
    WriteRegList(window); // a failed write only ends the list
    // The reduced resolutions read one of two or four rows and columns.
    static constexpr uint16_t kMode[3] = {0, p::kSkip2, p::kSkip4}, kBlank[3] = {388, 1028, 1348};
    // The blanking makes up for the skipped columns: 1280 + 388, 640 + 1028 and 320 + 1348 are
    // each 1668. Row time therefore stays the same, which is why kLineLength has no entry per
    // resolution.
    const uint8_t r = std::min<uint8_t>(res(), 2);
    WriteReg(p::kReadMode, kMode[r]);
    WriteReg(p::kHBlank, kBlank[r]);
    if (host_) host_->setSpeed(speed(), true);
    pause(400);
    return bLegacyInit(3);
}

void CModel10::stopCamera() {
    WriteReg(p::kPage, 0);
    WriteReg(p::kReset, 1);
}

} // namespace zedra
