/*
 * Carries the steps the camera drivers share: opening and resetting the device, polling for a chip
 * id, reading frames and setting exposure again for stills. A frame read runs from grabOne, which
 * sizes it through grabBytes, to readFrame and on to the USB transport. Sizes and exposure limits
 * come from the host object, with fallbacks while none is set. The template bodies live here, so
 * each device family must be instantiated at the end.
 */
#include "sdk/usb/models/CModelBase.h"
#include "platform/time/Clock.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/models/FrameRead.h"
#include <type_traits>

namespace zedra {

// The bridge family always reads its frames with the bridge's block arithmetic.
template <class F>
ModelDriver<F>::ModelDriver(const uint8_t* resolutionIndex, uint8_t bulkEndpoint, const ModelInfoV2* model,
                            const UsbCfg* cfg, const char16_t* path, uint32_t slots)
    : F(resolutionIndex, bulkEndpoint, model, cfg, path, slots, std::is_base_of_v<C2630, F>) {}

template <class F> void ModelDriver<F>::pause(uint32_t ms) { plat::sleepMs(ms); }

template <class F> uint32_t ModelDriver<F>::resWidth(uint8_t r) const {
    const ModelEntry* e = entry();
    return e && e->restable ? e->restable[r].width : 0;
}

template <class F> uint32_t ModelDriver<F>::resHeight(uint8_t r) const {
    const ModelEntry* e = entry();
    return e && e->restable ? e->restable[r].height : 0;
}

template <class F> int32_t ModelDriver<F>::readSensorReg(uint16_t reg, uint16_t* value) {
    uint8_t b[3] = {};
    const uint16_t m = mask();
    // The register goes out XORed with the mask, which travels in the same request: with mask
    // 0x00FF, register 0xFF00 is sent as 0xFFFF.
    const int32_t hr = this->VenReq({true, this->RegReadReq(), m, uint16_t(reg ^ m)}, b, 3, nullptr, true);
    *value = hr < 0 ? 0 : uint16_t(b[0] << 8 | b[1]);
    return hr;
}

template <class F> bool ModelDriver<F>::pollChipId(uint16_t reg, bool (*accept)(uint16_t), uint32_t reads, uint32_t pauseMs,
                            uint32_t timeoutMs, uint16_t* last) {
    const uint64_t start = plat::nowMs();
    for (uint32_t n = 1;; ++n) {
        uint16_t id = 0;
        const int32_t hr = readSensorReg(reg, &id);
        *last = hr < 0 ? 0xFFFF : id;
        // Tested before the limits, so a good id on the last allowed read still counts, and at
        // least one read happens however short the timeout.
        if (hr >= 0 && accept(id)) return true;
        if ((reads && n >= reads) || (timeoutMs && plat::nowMs() - start > timeoutMs)) return false;
        pause(pauseMs);
    }
}

template <class F> int32_t ModelDriver<F>::openDevice() {
    const int32_t hr = this->bOpenUSB(false, false);
    if (hr < 0) return hr;
    this->ResetPort();
    pause(50);
    return 0;
}

template <class F> uint32_t ModelDriver<F>::grabBytes(int32_t width, int32_t height) const {
    const uint32_t n = host_ ? host_->frameBytes(width, height) : uint32_t(width) * uint32_t(height);
    return n + (grabExtraByte_ ? 1 : 0);
}

template <class F> int32_t ModelDriver<F>::readFrame(uint8_t* data, plat::Event* stop, uint32_t bytes, uint32_t timeoutMs) {
    return usbGrabFrame(*this, data, stop, bytes, timeoutMs);
}

template <class F> int32_t ModelDriver<F>::grabOne(const ModelFrame& frame, int32_t width, int32_t height, plat::Event* stop) {
    int attempts = frame.discardFirst && readsDiscardFirst() ? 2 : 1;
    int32_t r = 0;
    while (attempts-- > 0) {
        const uint32_t bytes = grabBytes(width, height);
        // A triggered frame may come at any time, so that read has no time limit. Otherwise the
        // longest exposure plus 3 s is allowed: 2,000,000 us gives 5000 ms.
        const uint32_t timeout = this->triggerMode ? kWaitForever : (host_ ? host_->maxExpoTimeUs() : 0) / 1000 + 3000;
        // A second read overwrites the first in the same buffer, which is how the first frame is
        // discarded.
        r = readFrame(frame.data, stop, bytes, timeout);
        if (r <= 0) break; // nothing in time, or a failure: no second read
    }
    return r;
}

template <class F> void ModelDriver<F>::ispInit() {
    if (traceDebugOn()) trace_printf("%s = %s", "IspEnWB", "true");
    CUsb::bWriteReg(0xFC00, 1);
    if (traceDebugOn()) trace_printf("%s = %s", "IspEnMatrix", "true");
    CUsb::bWriteReg(0xF800, 1);
}

template <class F> void ModelDriver<F>::reapplyStillExposure() {
    if (!host_) return;
    uint32_t t = 0;
    if (host_->engineExpoTime(false, &t)) exposeAt(t, 0);
    const uint8_t depth = modelEntryOf(this->model) ? modelEntryOf(this->model)->maxbitdepth : 8;
    // The 16-bit engine's exposure goes last and so stays in force on deeper models; without a
    // model entry the depth counts as 8 and this step is skipped.
    if (depth > 8 && host_->engineExpoTime(true, &t)) exposeAt(t, 0);
}

template class ModelDriver<CCmos>;
template class ModelDriver<C2630>;
template class ModelDriver<CSonyCmos>;

} // namespace zedra
