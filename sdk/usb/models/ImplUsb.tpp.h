// Bodies of the joined USB camera; included by the files that instantiate it.
#pragma once
// The camera object first: the engine header declares a FrameInfo of its own
// in this namespace, which must not be what the camera object's slots see.
#include "sdk/usb/models/ImplUsb.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/pipeline/PlEngine.h"
#include <algorithm>

namespace zedra {

template <class M>
ImplUsb<M>::ImplUsb(const char16_t* id, Implcfg* store, const ModelInfoV2* model, const UsbCfg& usb, const uint8_t* linear)
    : BaseImpl(model, store), PlBase(model, store), M(&resolution, model, &usb, id), linear_(linear) {
    M::setHost(this);
    bindDevice(static_cast<CUsb*>(this));
    installLinear();
    bindParts(static_cast<CUsb*>(this), static_cast<CUsb*>(this), static_cast<PlBase*>(this), M::ioLines());
    FirstOpen();
}

template <class M> void ImplUsb<M>::installLinear() {
    // The caller's own table (put_Linear) stays installed.
    if (!linear_ || !engine8() || hasUserLinear()) return;
    engine8()->userLinear = linear_;
    ++engine8()->linearGeneration;
}

template <class M> int32_t ImplUsb<M>::initPipeLineStep1(uint8_t r) {
    installLinear();
    return PlBase::InitPipeLineStep1(r);
}

template <class M> int32_t ImplUsb<M>::SetSpeed(uint16_t level, bool force) {
    if (level > modelInfo()->maxspeed) return ZC_E_INVALIDARG;
    if (!force && level == speed) return ZC_S_FALSE;
    speed = level;
    if (M::speedThroughWindow()) {
        // The clock and blanking of the level go out with the next window
        // write, which re-applies the exposure too.
        M::markWindowPending();
        return ZC_S_OK;
    }
    if (!PlBase::started) return ZC_S_FALSE; // stored; the start writes it
    if (const int32_t hr = M::put_Speed(level); hr < 0) return hr;
    CallExpoProcTime();
    return ZC_S_OK;
}

template <class M> void ImplUsb<M>::GrabbedInfo(const void* front, int32_t width, int32_t height, ::FrameInfo& info) {
    TrailerInfo t;
    M::readTrailer(static_cast<const uint8_t*>(front), M::grabBytes(width, height), t);
    if (!t.flag) return;
    info.flag |= t.flag;
    info.seq = t.seq;
    info.timestamp = t.timestamp;
}

template <class M> bool ImplUsb<M>::highBitDepth() const {
    const uint8_t f = pixelFormat();
    return f < kPixelFormatCount && pixelFormatInfo(f).bits > 8;
}

// The device's limits bound the rate; 0 (none) stays 0, which the models read
// as no limit on the frame rate.
template <class M> int32_t ImplUsb<M>::setPrecise(uint32_t tenths) {
    const uint32_t lo = M::get_MinFrameRate(), hi = M::get_MaxFrameRate();
    if (tenths && hi >= lo) tenths = std::clamp(tenths, lo, hi);
    precise = tenths;
    return CallExpoProcTime();
}

template <class M> bool ImplUsb<M>::engineExpoTime(bool sixteen, uint32_t* us) const {
    if (sixteen ? !engine16() : !engine8()) return false;
    *us = sixteen ? engine16()->setting.expoTime : engine8()->setting.expoTime;
    return true;
}

template <class M> uint32_t ImplUsb<M>::frameBytes(int32_t width, int32_t height) const {
    const uint8_t f = pixelFormat();
    const uint32_t bytes = f < kPixelFormatCount && pixelFormatInfo(f).bits > 8 ? 2 : 1;
    return uint32_t(width) * uint32_t(height) * bytes;
}

template <class M> ICam* createUsbModel(const char16_t* id, Implcfg* store, const ModelInfoV2* model, const uint8_t* linear) {
    UsbCfg usb;
    usb.god = store->god();
    usb.blockSizePercent = store->usbBlockSize();
    usb.isp = store->ispEnable();
    usb.rawOutput = store->rawOutput ? (store->negativeRaw ? -1 : 1) : 0;
    auto* cam = new ImplUsb<M>(id, store, model, usb, linear);
    const int32_t hr = cam->openStatus;
    if (hr < 0) {
        // The object goes at once, so the device is released for the next open.
        ZTRACE_ERROR("%s: open failed, hr = 0x%08x", "FirstOpen", uint32_t(hr));
        static_cast<ICam*>(cam)->close();
        return nullptr;
    }
    return static_cast<ICam*>(cam);
}

} // namespace zedra
