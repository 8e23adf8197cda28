// The model factories of the four accessories (rows 1 to 4 of the model table).
#include "sdk/runtime/Trace.h"
#include "sdk/core/Implcfg.h"
#include "sdk/usb/ModelFactories.h"
#include "sdk/usb/accessories/AccessoryCamera.h"
#include "sdk/usb/accessories/CFilterWheel.h"
#include "sdk/usb/accessories/CFwUpdator.h"
#include "sdk/usb/accessories/CLFC.h"
#include "sdk/usb/accessories/CLedLightSource.h"
#include <memory>

namespace zedra {

namespace {
template <class D> ICam* make(const char16_t* id, Implcfg* store, const ModelInfoV2* model)
{
    UsbCfg usb;
    usb.god = store->god();
    usb.blockSizePercent = store->usbBlockSize();
    // The allocation goes again when the constructor throws.
    auto cam = std::make_unique<AccessoryCamera<D>>(id, store, model, usb);
    if (const int32_t hr = cam->openStatus; hr < 0) {
        // The object goes at once, so the device is released for the next open.
        ZTRACE_ERROR("%s: open failed, hr = 0x%08x", "FirstOpen", uint32_t(hr));
        static_cast<ICam*>(cam.release())->close();
        return nullptr;
    }
    return static_cast<ICam*>(cam.release());
}
} // namespace

ModelFactory accessoryFactory(int row)
{
    switch (row) {
    case 1: return &make<CLEDLIGHTSOURCE>;
    case 2: return &make<CFwUpdator>;
    case 3: return &make<CLFC>;
    case 4: return &make<CFILTERWHEEL>;
    default: return nullptr;
    }
}

} // namespace zedra
