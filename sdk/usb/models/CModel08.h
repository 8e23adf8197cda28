// Driver of the 4096 x 3286 sensor (mode-register map) that answers with a
// chip id and exists in two variants told apart by the USB product id.
#pragma once
#include "sdk/usb/models/CModelBase.h"

namespace zedra {

class CModel08 : public CModelBase {
public:
    CModel08(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    uint8_t get_UsbVariant() const override { return secondVariant(); }
    int32_t put_ExpoTime(uint32_t us) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;
    int32_t put_BinSkipMode(int32_t) override;

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;

    int32_t InitSensor();
    int32_t setupPll();
    int32_t setFrameFormat();
    uint16_t lineLengthFor(uint16_t speed, uint8_t r) const;
    bool secondVariant() const;
    static uint16_t gainCode(uint32_t x);

    uint32_t lineLength = 4500;
    uint32_t lineLengthWritten = 4500;

protected:
    uint32_t grabBytes(int32_t width, int32_t height) const override { return uint32_t(width) * uint32_t(height); }
};

} // namespace zedra
