#include "sdk/core/GenericCamera.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/usb/CIoUsb.h"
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

// The I/O lines of the USB cameras that have them count time in ticks of
// this clock (per microsecond), and their lines 2 and 3 change direction.
constexpr double kIoClock = 49.005;
constexpr uint8_t kSoftwareSource = 5;
constexpr uint16_t kRegTriggerOn = 0xEC00, kRegSoftwarePulse = 0xEC0A, kRegTriggerMix = 0xEC29;
} // namespace

GenericCamera::GenericCamera(const char16_t* id, Implcfg* store, const ModelInfoV2* model, CIo* io)
    : BaseImpl(model, store), PlBase(model, store),
      CUsb(&resolution, 1, model, addressOf(usbCfgOf(*store)), id, 4, false)
{
    if (!io && model->ioctrol) {
        ownIo_ = std::make_unique<CIoUsb>(*static_cast<CUsb*>(this), kIoClock, true);
        io = ownIo_.get();
    }
    bindParts(static_cast<CUsb*>(this), static_cast<CUsb*>(this), static_cast<PlBase*>(this), io);
    bindDevice(static_cast<CUsb*>(this));
    FirstOpen();
}

GenericCamera::~GenericCamera() { PlbDeleteEngines(); }

int32_t GenericCamera::OpenDevice() { return bOpenUSB(false, true); }

// The camera logic's trigger registers for the trigger-mode byte: on, the
// source (the software for mode 1) and whether external triggers mix with
// software ones; off, free running.
int32_t GenericCamera::applyTriggerMode()
{
    if (triggerMode == 1) ownIo_->put_TriggerSource(kSoftwareSource);
    if (triggerMode) {
        if (const int32_t hr = ownIo_->setTriggerSource(ownIo_->triggerSource()); hr < 0) return hr;
    }
    if (const int32_t hr = CUsb::bWriteReg(kRegTriggerOn, triggerMode ? 1 : 0); hr < 0) return hr;
    return CUsb::bWriteReg(kRegTriggerMix, triggerMode == 2 && triggerSubMode ? 1 : 0);
}

int32_t GenericCamera::StartCamera(uint32_t) { return ownIo_ && triggerMode ? applyTriggerMode() : 0; }

// Option 11 while started: the device reads the new mode from its record.
void GenericCamera::put_TriggerMode(int32_t)
{
    if (ownIo_) applyTriggerMode();
}

// n frames on the next trigger; the pulse itself when the software is the
// source or external triggers mix with software ones.
int32_t GenericCamera::SoftwareTrigger(uint16_t count)
{
    if (!ownIo_) return kHrNotImpl;
    // All frames from now on (free running), or back to waiting for triggers.
    if (count == 0xFFFF || count == 0) return CUsb::bWriteReg(kRegTriggerOn, count == 0 ? 1 : 0);
    if (const int32_t hr = ownIo_->putTriggerCount(count); hr < 0) return hr;
    if (ownIo_->triggerSource() != kSoftwareSource && !triggerSubMode) return 0;
    for (uint16_t v : {0, 1, 0})
        if (const int32_t hr = CUsb::bWriteReg(kRegSoftwarePulse, v); hr < 0) return hr;
    return 0;
}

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
