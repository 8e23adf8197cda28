// Drivers of the 2592 x 1944 sensor with 16-bit registers behind the bridge
// chip (CModel03 on USB 3.0 rows, CModel15 on a USB 2.0 row): read mode by
// resolution, binning or skipping, the window counted from the right edge.
#pragma once
#include "sdk/usb/models/BridgeModel.h"

namespace zedra {

class CModel03 : public CBridgeModel {
public:
    CModel03(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t put_ExpoTime(uint32_t us) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;
    // The skip mode reaches the sensor with the next window write.
    int32_t put_BinSkipMode(int32_t) override;

    void setFrameFormat(uint16_t width, uint16_t height, uint16_t x, uint16_t y) override;
    static uint16_t gainCode(uint16_t percent);

    uint16_t lineLength = 5880;     // last value of the line-length register
    uint16_t lineLengthBase = 5880; // of the current frame format, before the speed factor

protected:
    // CModel15's USB 2.0 row runs the same line lengths on any link.
    virtual bool fastLinkTiming() const { return usb3(); }
    BridgeList listKind() const override { return BridgeList::Sensor16; }
    uint16_t reg275A() const override { return 0x03; }
    bool pollChipId(bool loud, int32_t* hr) override;
    int32_t startSensor(uint16_t w, uint16_t h) override;
    void restartSensor(uint16_t w, uint16_t h, uint16_t x, uint16_t y) override;
    uint16_t windowColumn(const CamRect& w, uint16_t frameWidth) const override {
        return uint16_t(frameWidth - w.right);
    }

private:
    int32_t loadSensor();
};

class CModel15 : public CModel03 {
public:
    using CModel03::CModel03;

protected:
    bool fastLinkTiming() const override { return false; }
};

} // namespace zedra
