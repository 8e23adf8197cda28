#include "sdk/core/GenericCamera.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/usb/ModelFactories.h"

namespace zedra {

namespace {
UsbCfg usbCfgOf(const Implcfg& s)
{
    UsbCfg c;
    c.god = s.god();
    c.blockSizePercent = s.usbBlockSize();
    return c;
}
// The device part copies its settings, so a temporary of the constructor call will do.
const UsbCfg* addressOf(const UsbCfg& c) { return &c; }
} // namespace

GenericCamera::GenericCamera(const char16_t* id, Implcfg* store, const ModelInfoV2* model, CIo* io)
    : BaseImpl(model, store), PlBase(model, store),
      CUsb(&resolution, 1, model, addressOf(usbCfgOf(*store)), id, 4, false)
{
    bindParts(static_cast<CUsb*>(this), static_cast<CUsb*>(this), static_cast<PlBase*>(this), io);
    bindDevice(static_cast<CUsb*>(this));
    FirstOpen();
}

GenericCamera::~GenericCamera() { PlbDeleteEngines(); }

int32_t GenericCamera::OpenDevice() { return bOpenUSB(false, true); }

int32_t GenericCamera::GrabOne(void* front, int32_t width, int32_t height, void* stop)
{
    const uint32_t bytes = pixelFormatInfo(pixelFormat()).bits > 8 ? 2 : 1;
    return UsbGrabFrame(static_cast<uint8_t*>(front), static_cast<plat::Event*>(stop),
                        uint32_t(width) * uint32_t(height) * bytes, 5000);
}

ICam* GenericCamera::create(const char16_t* id, Implcfg* store, const ModelInfoV2* model)
{
    auto* cam = new GenericCamera(id, store, model);
    const int32_t hr = cam->openStatus;
    if (hr < 0) {
        // The object goes at once, so the device is released for the next open.
        ZTRACE_ERROR("%s: open failed, hr = 0x%08x", "FirstOpen", uint32_t(hr));
        static_cast<ICam*>(cam)->close();
        return nullptr;
    }
    return static_cast<ICam*>(cam);
}

// Classes without a driver of their own build the generic camera.
ModelFactory cameraClassFactory(int cls)
{
    if (ModelFactory f = modelDriverFactory(cls)) return f;
    return &GenericCamera::create;
}

} // namespace zedra
