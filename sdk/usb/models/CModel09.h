// Driver of the 1280 x 960 sensor with the 16-bit register map of CModel01,
// per-channel gains and 2 x 2 binning for its half resolution.
#pragma once
#include "sdk/usb/models/CModelBase.h"

namespace zedra {

class CModel09 : public CModelBase {
public:
    CModel09(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t put_ExpoTime(uint32_t us) override { return exposeAt(us, speed()); }
    int32_t exposeAt(uint32_t us, uint16_t clockIndex) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;
    int32_t openDevice() override { return bOpenUSB(true, true); }

    int32_t setFrameFormat();
    uint32_t lineLength(uint16_t clockIndex) const;
    // The five-bit fixed-point code of a gain factor (1.0 = 32).
    static uint16_t gainCode(double factor);

protected:
    bool readsDiscardFirst() const override { return false; }
    uint32_t grabBytes(int32_t width, int32_t height) const override { return uint32_t(width) * uint32_t(height); }
};

} // namespace zedra
