// The firmware-updater accessory: a USB device that opens (waiting for its
// chip id) and is then driven through the camera object's update interface.
#pragma once
#include "sdk/usb/SensorFamilies.h"

namespace zedra {

class CFwUpdator : public CCmos {
public:
    CFwUpdator(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t openAccessory();
    int32_t get_FpgaVersion(uint16_t* out) override;
};

} // namespace zedra
