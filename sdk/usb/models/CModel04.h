// Drivers of the two sensors with mode, hold and PLL registers at 0x0100..0x030A
// and the window at 0x0344..0x034E: CModel04 (3328 x 2548) and CModel06 (3584 x 2746).
#pragma once
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/models/CModelBase.h"

namespace zedra {

// One resolution's window on the sensor.
struct ModeWindow {
    uint16_t firstCol, lastCol, firstRow, lastRow, outWidth, outHeight, frameLength, k;
};

class CModel0406 : public CModelBase {
public:
    int32_t put_ExpoTime(uint32_t us) override { return exposeAt(us, speed()); }
    int32_t exposeAt(uint32_t us, uint16_t clockIndex) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_Speed(uint16_t level) override;
    int32_t put_BinSkipMode(int32_t) override;

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;

    int32_t setLineLength();
    int32_t setFrameFormat();
    static uint16_t gainCode(uint32_t x);

    uint32_t lineLength = 14880;
    uint32_t lineLengthWritten = 14880;

protected:
    using CModelBase::CModelBase;
    virtual uint16_t lineLengthFor(uint8_t r) const = 0;
    virtual ModeWindow windowFor(uint8_t r) const = 0;
    // CModel04 waits out the PLL only after a write that went through.
    virtual bool pauseOnlyAfterGoodWrite() const = 0;
};

class CModel04 : public CModel0406 {
public:
    CModel04(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

protected:
    uint16_t lineLengthFor(uint8_t r) const override;
    ModeWindow windowFor(uint8_t r) const override;
    bool pauseOnlyAfterGoodWrite() const override { return true; }
    uint32_t grabBytes(int32_t width, int32_t height) const override;
};

class CModel06 : public CModel0406 {
public:
    CModel06(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

protected:
    uint16_t lineLengthFor(uint8_t r) const override;
    ModeWindow windowFor(uint8_t r) const override;
    bool pauseOnlyAfterGoodWrite() const override { return false; }
};

// Read mode of the mode-register sensors: k = 1 full, 3 half, 7 quarter.
inline uint16_t modeReadMode(uint16_t k, bool binning) {
    namespace m = sensorreg::mode16;
    return uint16_t(m::kReadModeBase + m::kReadModeStep * k + (binning ? m::kReadModeBinning : 0));
}

} // namespace zedra
