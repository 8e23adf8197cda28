// The synchronous grab behind stills at another resolution: one frame read on
// the caller's thread into a work buffer and turned into the caller's layout.
#include "platform/sync/Event.h"
#include "platform/time/Clock.h"
#include "sdk/core/DefectTable.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/RawPrepare.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/StillResult.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlFramePaths.h"
#include "sdk/pipeline/PlGrabSteps.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zedra {

StillResult* PlBase::SyncGrabFrame(StillResult* result, void* out, void* raw, bool defectForm, int32_t bits,
                                   void* stop, uint32_t r, const RawPrepSettings* prep)
{
    *result = StillResult{};
    if (!info_ || r >= ZEDRACAM_MAX_RES) return result;
    const int32_t w = int32_t(info_->res[r].width), h = int32_t(info_->res[r].height);
    if (w <= 0 || h <= 0) return result;
    // Sized for the largest resolution so one buffer serves every still.
    const int32_t w0 = int32_t(info_->res[0].width), h0 = int32_t(info_->res[0].height);
    const size_t need = std::max<size_t>({size_t(w0) * size_t(h0) * 2 + 256, FrontBytes(w0, h0), FrontBytes(w, h)});
    if (!stillWork_ || stillWorkBytes_ < need) {
        const size_t bytes = (need + 255) / 256 * 256;
        stillWork_ = {static_cast<uint8_t*>(std::aligned_alloc(256, bytes)), std::free};
        if (!stillWork_) return result;
        std::memset(stillWork_.get(), 0, bytes);
        stillWorkBytes_ = bytes;
    }
    uint8_t* work = stillWork_.get();
    auto* stopEv = static_cast<plat::Event*>(stop);
    for (;;) {
        uint8_t fmt = pixelFormat_;
        result->pixelFormat = fmt;
        ::FrameInfo info{};
        info.flag = ZEDRACAM_FRAMEINFO_STILL;
        const int32_t got = grabInto(work, info, w, h, stop);
        result->status = got;
        if (got < 0) return result;
        if (got == 0) {
            if (stopEv && stopEv->wait(0)) {
                result->status = 0;
                return result;
            }
            continue;
        }
        // Packed samples unpacked, GMCY to Bayer, the black-level offset and
        // scaling, as the preview's frames get them.
        if (prep) {
            RawPrepSettings still = *prep;
            still.roiW = still.roiH = 0; // a region belongs to the preview
            still.binFactor = 1;
            still.afterUnpack = nullptr; // repaired below, over the whole frame
            result->pixelFormat = fmt = prepareRawFrame(work, uint32_t(w), uint32_t(h), fmt, still).pixelFormat;
        }
        const size_t sample = pixelFormatInfo(fmt).bits > 8 ? 2 : 1;
        if (defects_ && defects_->present())
            if (const DefectList* list = defects_->DefectListFor(r, defectForm, skip != 0)) {
                if (sample == 2 && plModel_.maxBitDepth > 8 && e16_)
                    PL_DefectCorrect(e16_, list, w, h, reinterpret_cast<uint16_t*>(work), nullptr);
                else if (sample == 1 && e8_)
                    PL_DefectCorrect(e8_, list, w, h, work, nullptr);
            }
        const size_t rawBytes = size_t(w) * size_t(h) * sample;
        if (raw) std::memcpy(raw, work, rawBytes);
        if (out) {
            if (bits == 0) std::memcpy(out, work, rawBytes);
            else if (cameraPixelsToBgr24(work, uint32_t(w), uint32_t(h), fmt, static_cast<uint8_t*>(out))) {
                // Camera-formed pixels are already an image.
            } else if (sample == 1 && e8_) {
                if (PL_PipeLineSyncByte(e8_, work, out, uint8_t(bits), w, h) < 0) return result;
            } else if (sample == 2 && e16_) {
                if (PL_PipeLineSyncUshort(e16_, reinterpret_cast<uint16_t*>(work), out, uint8_t(bits), w, h) < 0)
                    return result;
            }
        }
        result->status = 1;
        // A device that fills in no frame information gets the size and a time.
        if (!info.width) {
            info.width = uint32_t(w);
            info.height = uint32_t(h);
        }
        if (!(info.flag & ZEDRACAM_FRAMEINFO_TIMESTAMP)) {
            info.timestamp = plat::nowMs() * 1000;
            info.flag |= ZEDRACAM_FRAMEINFO_TIMESTAMP;
        }
        result->info = info;
        return result;
    }
}

} // namespace zedra
