// The sensor window of a USB camera: aligning a requested region, writing it
// through the model's hook and writing the stored one again.
#include "sdk/runtime/Trace.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

int32_t CUsb::AlignIspRect(CamRect& rect) {
    if (!(modelFlags() & mflag::kRoi)) {
        rect = {};
        return 0;
    }
    // Even edges keep the colour pattern: left and top down, right and bottom up.
    rect.left -= rect.left & 1;
    rect.top -= rect.top & 1;
    rect.right += rect.right & 1;
    rect.bottom += rect.bottom & 1;
    return 0;
}

int32_t CUsb::bWriteRoi(const CamRect& w) {
    ZTRACE_DEBUG("%s: %d, %d, %d, %d", "bWriteRoi", w.left, w.top, w.right, w.bottom);
    const int32_t hr = windowHook(w);
    EvtCallback(11); // the device core learns of the new window
    return hr;
}

void CUsb::UpdateRoi(int32_t width, int32_t height) {
    const CamRect w = window;
    if (!bridge_ || w.right - w.left != width || w.top + height != w.bottom) bWriteRoi(w);
    windowPending = 0;
}

} // namespace zedra
