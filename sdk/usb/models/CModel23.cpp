/*
 * Turns exposure, gain and speed settings into single register writes, the shutter counted in
 * lines whose length put_Speed sets, and starts the sensor from a fixed list.
 */
#include "sdk/usb/models/CModel23.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/models/ModelLists.h"

namespace zedra {

namespace {
namespace m = sensorreg::mono8;
} // namespace

CModel23::CModel23(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path)
    : CModelBase(resolutionIndex, 2, model, cfg, path, 4) {}

int32_t CModel23::put_ExpoTime(uint32_t us) {
    const uint64_t t = us;
    // Rounds to the nearest line: 10000 us at speed 1 gives 240776 / 1553 = 155.
    uint64_t n = speed() == 1 ? (t * 24 + 776) / 1553 : (t * 24 + 1488) / 2977;
    if (n > 0xFFFFFFFFull) n = 0;
    return WriteReg(m::kShutter, uint16_t(n));
}

uint16_t CModel23::gainCode(uint16_t g) {
    // Gain percent over five: 100 gives 20, sent as it is; 200 gives 40, sent as 64 + 20 = 84;
    // from 310 up the code stays 96.
    const uint32_t d = uint32_t(g) * 20 / 100;
    if (d >= 1 && d <= 31) return uint16_t(d);
    if (d <= 61) return uint16_t(64 + d / 2);
    return 96;
}

int32_t CModel23::put_ExpoAGain(uint16_t gain) { return WriteReg(m::kGain, gainCode(gain)); }

int32_t CModel23::put_Speed(uint16_t level) {
    VenReq({false, m::kReqClock, 0, 0}, nullptr, 0, nullptr, true);
    return WriteReg(m::kHBlank, level == 0 ? 1472 : 48);
}

int32_t CModel23::startCamera(uint8_t) {
    if (host_) host_->initPipeLineStep1(0);
    if (int32_t hr = WriteRegList(lists::kModel23Start); hr < 0) return hr;
    if (host_) host_->setSpeed(speed(), true);
    pause(50);
    bLegacyInit(3);
    return 0;
}

void CModel23::stopCamera() { WriteReg(m::kControl, 3); }

} // namespace zedra
