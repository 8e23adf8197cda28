// The camera object's side of the raw-frame preparation: which region,
// offset, binning and scaling apply to the frames of a start.
#include "sdk/core/BaseImpl.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/RawPrepare.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

RawPrepSettings BaseImpl::rawPrepSettings() const
{
    RawPrepSettings s;
    const uint32_t w = FrameWidth(), h = FrameHeight();
    // A region as large as the frame is no region (as get_FinalSize reports it).
    if (roiSet_ && !(roi_.w >= w && roi_.h >= h)) {
        s.roiX = roi_.x;
        s.roiY = roi_.y;
        s.roiW = roi_.w;
        s.roiH = roi_.h;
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
