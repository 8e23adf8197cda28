// Driver of the 1600 x 1200 sensor with 8-bit register addresses, window
// registers 0x01..0x04 and a clock divider at 0x0A.
#pragma once
#include "sdk/usb/models/CModelBase.h"

namespace zedra {

class CModel12 : public CModelBase {
public:
    CModel12(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t put_ExpoTime(uint32_t us) override { return exposeAt(us, speed()); }
    int32_t exposeAt(uint32_t us, uint16_t clockIndex) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;
    int32_t openDevice() override { return bOpenUSB(true, false); }

    int32_t setFrameFormat();
    // The gain code of this sensor family (also CModel13's).
    static uint16_t gainCode(uint32_t gain);
    // The four channel gains written as one list.
    int32_t writeGains(uint16_t gain);

protected:
    bool readsDiscardFirst() const override { return false; }
    uint32_t grabBytes(int32_t width, int32_t height) const override { return uint32_t(width) * uint32_t(height); }
};

} // namespace zedra
