// Driver of the 4096 x 3288 camera with the mode-register map and a fixed
// window, built with one of two sensors; the device tells which when it opens.
#pragma once
#include "sdk/usb/models/CModelBase.h"
#include <atomic>

namespace zedra {

class CModel22 : public CModelBase {
public:
    CModel22(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t put_ExpoTime(uint32_t us) override { return exposeAt(us, speed()); }
    int32_t exposeAt(uint32_t us, uint16_t clockIndex) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;
    int32_t put_BinSkipMode(int32_t) override;

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;
    int32_t openDevice() override;

    int32_t InitSensor();
    int32_t setFrameFormat();
    bool secondSensor() const { return get_UsbVariant() != 0; }
    uint32_t clockOf(uint16_t clockIndex) const;
    uint32_t lineLengthFor(uint16_t level) const;

    // Line length in pixel clocks as last written to the sensor; the exposure reads it.
    std::atomic<uint32_t> lineLength{4500};

protected:
    // Only the second sensor's first frame after a change is unusable.
    bool readsDiscardFirst() const override { return secondSensor(); }
    uint32_t grabBytes(int32_t width, int32_t height) const override { return uint32_t(width) * uint32_t(height); }
};

} // namespace zedra
