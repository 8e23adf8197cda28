// Driver of the 1280 x 1024 monochrome sensor with 8-bit register addresses,
// reached through register requests 0x12 and 0x13.
#pragma once
#include "sdk/usb/UsbProtocol.h"
#include "sdk/usb/models/CModelBase.h"

namespace zedra {

class CModel23 : public CModelBase {
public:
    CModel23(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    uint8_t RegReadReq() const override { return usbproto::kReqSensorRegRead; }
    uint8_t RegWriteReq() const override { return usbproto::kReqSensorRegWrite; }
    // Must be set again after put_Speed, because the line count written here covers a different
    // time once the line length changes.
    int32_t put_ExpoTime(uint32_t us) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    int32_t openDevice() override { return bOpenUSB(true, false); }
    // Static, as the code depends on the gain alone; put_ExpoAGain writes the result unchanged.
    static uint16_t gainCode(uint16_t gain);

protected:
    bool readsDiscardFirst() const override { return false; }
    // One byte a pixel, so a full 1280 x 1024 frame is 1310720 bytes; the casts keep the product
    // unsigned.
    uint32_t grabBytes(int32_t width, int32_t height) const override { return uint32_t(width) * uint32_t(height); }
};

} // namespace zedra
