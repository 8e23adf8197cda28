// The LED light source accessory: a USB device that only opens (waiting for
// its chip id) and takes the LED request; it never streams.
#pragma once
#include "sdk/usb/SensorFamilies.h"

namespace zedra {

class CLEDLIGHTSOURCE : public CCmos {
public:
    CLEDLIGHTSOURCE(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t openAccessory();
    int32_t get_FpgaVersion(uint16_t* out) override;
};

} // namespace zedra
