// Driver of the 2048 x 1534 sensor with 16-bit register addresses.
#pragma once
#include "sdk/usb/models/CModelBase.h"

namespace zedra {

class CModel01 : public CModelBase {
public:
    CModel01(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t put_ExpoTime(uint32_t us) override { return exposeAt(us, speed()); }
    // clockIndex is the speed level whose clock times the exposure; values above 2 count as 2.
    int32_t exposeAt(uint32_t us, uint16_t clockIndex) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;

    int32_t setLineLength();
    int32_t setFrameFormat();
    static uint16_t gainCode(uint16_t gain);

    // Clocks per line, twice the value setLineLength puts in the register.
    uint32_t lineLength = 2300;
    // Length at exposeAt's last line-length write; exposeAt writes that register only when its
    // length differs from this.
    uint32_t lineLengthWritten = 2300;
};

} // namespace zedra
