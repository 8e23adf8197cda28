// Driver of the 2560 x 1922 sensor with 8-bit register addresses and a PLL at 0x10..0x12.
#pragma once
#include "sdk/usb/models/CModelBase.h"

namespace zedra {

class CModel02 : public CModelBase {
public:
    CModel02(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t put_ExpoTime(uint32_t us) override { return exposeAt(us, speed()); }
    int32_t exposeAt(uint32_t us, uint16_t clockIndex) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;
    int32_t put_BinSkipMode(int32_t) override;

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;

    int32_t setFrameFormat();
    // Clocks per line for the current resolution, link and skip mode; never 0.
    uint32_t lineLength() const;
    // Takes 32 bits because the scaled gains for blue and red can pass 16: 65535 x 142 / 100 =
    // 93059.
    static uint16_t gainCode(uint32_t x);

protected:
    bool readsDiscardFirst() const override { return false; }

private:
    // The multiplier must fit in 8 bits, as it becomes the upper byte of a 16-bit register value.
    int32_t writePll(uint16_t multiplier);
};

} // namespace zedra
