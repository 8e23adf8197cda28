// The camera object of an accessory: the device core joined with the
// accessory's USB device class D and plain processing settings. An accessory
// never streams, so its sensor hooks do nothing; D opens the device.
#pragma once
#include "sdk/core/BaseImpl.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/CUsb.h"

namespace zedra {

// What D needs: a constructor (resolution index, model, USB settings, path)
// and openAccessory().
template <class D> class AccessoryCamera final : public BaseImpl, public PlBase, public D {
public:
    AccessoryCamera(const char16_t* id, Implcfg* store, const ModelInfoV2* model, const UsbCfg& usb)
        : BaseImpl(model, store), PlBase(model, store), D(&resolution, model, &usb, id)
    {
        bindParts(static_cast<CUsb*>(this), static_cast<CUsb*>(this), static_cast<PlBase*>(this), nullptr);
        bindDevice(static_cast<CUsb*>(this));
        FirstOpen();
    }
    ~AccessoryCamera() override { PlbDeleteEngines(); }

    int32_t StartCamera(uint32_t) override { return 0; }
    int32_t StopCamera() override { return 0; }
    int32_t OpenDevice() override { return D::openAccessory(); }
    bool get_UsbOption() override { return this->bridge_; }
};

} // namespace zedra
