// The camera object's side of the raw-frame preparation: which region,
// offset, binning and scaling apply to the frames of a start.
#include "sdk/core/BaseImpl.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/RawPrepare.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

RawPrepSettings BaseImpl::rawPrepSettings() const
{
    RawPrepSettings s;
    // The region, counted from the corner of the frame the device sends: the
    // sensor window when the model's hook took one, else the whole frame. The
    // preparation cuts nothing when the region is that whole frame.
    if (dev_ && !dev_->frameRoi.empty()) {
        const CamRect& r = dev_->frameRoi;
        const bool windowed = dev_->windowInSensor && !dev_->window.empty();
        const int32_t x0 = windowed ? dev_->window.left : 0, y0 = windowed ? dev_->window.top : 0;
        if (r.left >= x0 && r.top >= y0) {
            s.roiX = uint32_t(r.left - x0);
            s.roiY = uint32_t(r.top - y0);
            s.roiW = uint32_t(r.right - r.left);
            s.roiH = uint32_t(r.bottom - r.top);
        }
    }
    if (pl_) {
        // A negative offset in the model row means none: as a byte it would
        // take most of the range away.
        if (const ModelEntry* e = pl_->modelEntry(); e && e->zerooffset > 0) s.blackOffset = uint8_t(e->zerooffset);
        s.binFactor = pl_->binning & 0x0F;
        s.binMethod = uint8_t(pl_->binning & 0xF0);
        // Packed frames get their defect repair once unpacked; the others
        // had it on the grab thread.
        s.afterUnpack = [](void* ctx, uint8_t* data, uint32_t w, uint32_t h, uint8_t format) {
            static_cast<PlBase*>(ctx)->DefectCorrectSamples(data, format, nullptr, w, h);
        };
        s.afterUnpackCtx = pl_;
    }
    s.bayer = !(model_->flag & mflag::kMono);
    s.scale16 = zeroPadding_;
    s.gmcy = model_->flag & 0x300000000ull;
    return s;
}

} // namespace zedra
