// Driver of the 1280 x 960 sensor whose 16-bit register addresses hold bytes:
// wide values go to a high and a low register.
#pragma once
#include "sdk/usb/models/CModelBase.h"
#include <atomic>

namespace zedra {

class CModel11 : public CModelBase {
public:
    CModel11(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t put_ExpoTime(uint32_t us) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    int32_t openDevice() override { return bOpenUSB(false, false); }

    // Line length in pixel clocks as written to the sensor; set by the speed.
    std::atomic<uint32_t> lineLength{1800};

protected:
    bool readsDiscardFirst() const override { return false; }
    uint32_t grabBytes(int32_t width, int32_t height) const override { return uint32_t(width) * uint32_t(height); }
};

} // namespace zedra
