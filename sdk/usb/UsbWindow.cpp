// The sensor window of a USB camera: aligning a requested region to what the
// sensor can read out, writing it through the model's window hooks, and
// writing the stored one again. A written window raises event 11; a window
// the sensor refused is returned as the failure it was.
#include "sdk/runtime/Trace.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

namespace {
constexpr uint64_t kFlagHwLevelRange = mflag::bit(41);
constexpr uint32_t kEventWindow = 11;
} // namespace

int32_t CUsb::AlignIspRect(CamRect& rect) {
    if (!(modelFlags() & mflag::kRoi)) {
        rect = {}; // the sensor reads whole frames; the region is cut on the host
        return 0;
    }
    // Even edges keep the colour pattern: left and top down, right and bottom up.
    rect.left -= rect.left & 1;
    rect.top -= rect.top & 1;
    rect.right += rect.right & 1;
    rect.bottom += rect.bottom & 1;
    return 0;
}

// The model's answer: E_NOTIMPL (no window of its own) is no failure; a
// refused write is returned and raises no event, as the window did not change.
int32_t CUsb::windowWritten(int32_t hookResult) {
    windowInSensor = hookResult != kHrNotImpl;
    if (hookResult < 0 && hookResult != kHrNotImpl) return hookResult;
    EvtCallback(kEventWindow);
    return 0;
}

int32_t CUsb::bWriteRoi(const CamRect& w) {
    ZTRACE_DEBUG("%s: %d, %d, %d, %d", "bWriteRoi", w.left, w.top, w.right, w.bottom);
    // The camera's level range is measured over the window: off while it changes.
    const bool levelRange = modelFlags() & kFlagHwLevelRange;
    if (levelRange) bEnableLevelRange(false);
    const int32_t hr = ModelHook160(w);
    if (levelRange) {
        bWriteLevelRange(0xFFFF, nullptr, nullptr, nullptr);
        bEnableLevelRange(true);
    }
    return windowWritten(hr);
}

int32_t CUsb::bWriteRoiN(const CamRect* rects, uint32_t count, const CamRect& w) {
    ZTRACE_DEBUG("%s: real = [%d, %d, %d, %d]", "bWriteRoi", w.left, w.top, w.right, w.bottom);
    for (uint32_t i = 0; rects && i < count; ++i)
        ZTRACE_DEBUG("%s: %u = [%d, %d, %d, %d]", "bWriteRoi", i, rects[i].left, rects[i].top, rects[i].right,
                     rects[i].bottom);
    const bool levelRange = modelFlags() & kFlagHwLevelRange;
    if (levelRange) bEnableLevelRange(false);
    const int32_t hr = multiWindowHook(rects, count, w);
    if (levelRange) {
        bWriteLevelRange(0xFFFF, nullptr, nullptr, nullptr);
        bEnableLevelRange(true);
    }
    return windowWritten(hr);
}

void CUsb::UpdateRoi(int32_t width, int32_t height) {
    // The bridge restarts its frame count on every window write: skip one that changes nothing.
    const CamRect w = window;
    if (!bridge_ || w.right - w.left != width || w.top + height != w.bottom) bWriteRoi(w);
    windowPending = 0;
}

} // namespace zedra
