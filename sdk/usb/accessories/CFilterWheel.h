// The filter wheel accessory: a motorised wheel of 5, 7 or 8 filter slots.
// The slot count lives in the device's EEPROM block; open restores it and
// homes the wheel.
#pragma once
#include "sdk/core/IFilterWheel.h"
#include "sdk/usb/CUsb.h"

namespace zedra {

class CFILTERWHEEL : public CUsb, public IFILTERWHEEL {
public:
    CFILTERWHEEL(const uint8_t* resolutionIndex, const ModelInfoV2* model, const UsbCfg* cfg, const char16_t* path);

    int32_t openAccessory();

    // IFILTERWHEEL
    int32_t SetPosition(int32_t position) override;
    int32_t bReadFPGA() override;
    int32_t SetSlot(int32_t count) override;
    int32_t GetSlot() override { return slots_; }
    using CUsb::bReadFPGA;

    int32_t currentSlot() const { return current_; }
    bool restored() const { return restored_; }

private:
    int32_t reset();

    int32_t slots_ = 7;
    int32_t current_ = 0;
    bool restored_ = false;
};

} // namespace zedra
