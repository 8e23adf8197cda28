// Drivers of the three large sensors with the mode-register map and a free
// window: CModel16 (3264 x 2448), CModel18 (3488 x 2616), CModel20 (3584 x 2748).
// Region, speed level, skip mode and the return from a still reach the sensor
// through the window write before the next preview frame.
#pragma once
#include "sdk/usb/models/CModelBase.h"
#include <atomic>

namespace zedra {

// The constants in which the three differ.
struct LargeSensor {
    uint16_t offsets[3][2];   // first column and row offsets of the window, per resolution
    uint16_t lineExtra[3][6]; // line length beyond twice the window width, per resolution and speed level
    struct Still {
        uint16_t firstCol, lastCol, firstRow, lastRow, width, height, lineLength, frameLength;
    } still[3];
    bool wideGain;            // the gain code of CModel20
    uint16_t initialLineLength;
};

class CModel1620 : public CModelBase {
public:
    int32_t put_ExpoTime(uint32_t us) override;
    int32_t put_ExpoAGain(uint16_t gain) override;
    int32_t put_BinSkipMode(int32_t) override;
    int32_t ModelHook160(const CamRect& window) override;
    bool speedThroughWindow() const override { return true; }

    int32_t startCamera(uint8_t resolution) override;
    void stopCamera() override;
    void stillCapture(uint8_t resolution, bool enter, bool isp) override;
    int32_t openDevice() override { return bOpenUSB(true, true); }

    // The whole frame at fixed timing, for stills.
    int32_t setFrameFormat();
    uint16_t gainCode(uint32_t gain) const;
    // Line length of a window of this width at the current resolution, speed and skip mode.
    uint32_t windowLineLength(int32_t width) const;

    // Line length in pixel clocks as last written to the sensor; the exposure reads it.
    std::atomic<uint16_t> lineLength;

protected:
    bool readsDiscardFirst() const override { return false; }
    CModel1620(const LargeSensor& sensor, const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg,
               const char16_t* path);
    const LargeSensor& sensor_;
};

class CModel16 : public CModel1620 {
public:
    CModel16(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);
};

class CModel18 : public CModel1620 {
public:
    CModel18(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);
};

class CModel20 : public CModel1620 {
public:
    CModel20(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);
};

} // namespace zedra
