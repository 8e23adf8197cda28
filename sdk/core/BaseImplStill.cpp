// Stills at a resolution other than the preview's (or needing the camera's
// image processor in another state than the stream): the pipeline thread
// holds the grab thread, switches the sensor over, grabs the frames on its
// own thread, delivers them as stills (event 5) and switches back.
#include "platform/sync/Event.h"
#include "platform/time/Clock.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/RawPrepare.h"
#include "sdk/core/StillResult.h"
#include "sdk/core/StreamState.h"
#include "sdk/usb/CUsb.h"
#include <algorithm>
#include <cstring>
#include <thread>

namespace zedra {

namespace {
constexpr uint64_t kFlagCameraIsp = 0x40000;
constexpr uint64_t kFlagFrameMemory = 0x2000000;
} // namespace

StillResult* BaseImpl::ProcessStillFrame(StillResult* result, bool isp, void* out, int32_t bits, void* stop, uint32_t r)
{
    if (!pl_) {
        *result = StillResult{};
        return result;
    }
    const RawPrepSettings prep = rawPrepSettings();
    return pl_->SyncGrabFrame(result, out, nullptr, isp, bits, stop, r, &prep);
}

HRESULT BaseImpl::queueStill(uint32_t resolution, uint32_t count, bool raw)
{
    if (resolution != (pl_ ? pl_->resolution : 0u)) {
        if (model_->still == 0) return ZC_E_NOTIMPL;
        if (resolution >= model_->still || resolution >= model_->preview) return ZC_E_INVALIDARG;
    }
    StreamState& s = *st_;
    std::lock_guard lock(s.stillM);
    s.stillQueue.push_back({resolution, count, raw});
    s.stillPending = true;
    s.frameGrabbed.set(); // wake the pipeline thread
    return ZC_S_OK;
}

bool BaseImpl::takeStill(StillRequest* req)
{
    StreamState& s = *st_;
    if (!s.stillPending.load()) return false;
    std::lock_guard lock(s.stillM);
    if (s.stillQueue.empty()) {
        s.stillPending = false;
        return false;
    }
    *req = s.stillQueue.front();
    s.stillQueue.pop_front();
    s.stillPending = !s.stillQueue.empty();
    return true;
}

bool BaseImpl::holdGrab()
{
    StreamState& s = *st_;
    const bool held = interrupt_grab(true);
    // Frames of the preview size still queued are not stills.
    while (FrontBuffer* fb = s.front.takeReady()) s.front.returnFree(fb, false);
    s.bufferFreed.set();
    s.lastFrameMs = 0; // the still's frames take their own time
    return held;
}

void BaseImpl::releaseGrab() { interrupt_grab(false); }

size_t BaseImpl::stillBytes() const
{
    // One size for every still buffer: the largest resolution in any layout,
    // either way round.
    const uint32_t w = model_->res[0].width, h = model_->res[0].height;
    const uint32_t bits = outputBits(st_->outMode);
    return std::max({size_t(paddedPitch(w, bits)) * h, size_t(paddedPitch(h, bits)) * w, size_t(w) * h * 8});
}

BackRecord* BaseImpl::takeStillRecord()
{
    StreamState& s = *st_;
    {
        std::lock_guard lock(s.backM);
        if (!s.stillFree.empty()) {
            BackRecord* rec = s.stillFree.back();
            s.stillFree.pop_back();
            return rec;
        }
    }
    AlignedBlock b = allocFrameBlock(stillBytes());
    if (!b) return nullptr;
    auto r = std::make_unique<BackRecord>();
    r->data = b.get();
    r->kind = 'S';
    BackRecord* rec = r.get();
    std::lock_guard lock(s.backM);
    s.stillRecords.push_back(std::move(r));
    s.stillBlocks.push_back(std::move(b));
    return rec;
}

void BaseImpl::leaveStill(uint32_t preview, bool flushMemory)
{
    ZTRACE_DEBUG("%s: StillCapture: %hhu, leave", "still_grab", uint8_t(preview));
    StillCapture(preview, false, false);
    // A camera that applies the region itself gets the preview's window back.
    if (usb_ && (model_->flag & mflag::kRoi)) usb_->UpdateRoi(int32_t(FrameWidth()), int32_t(FrameHeight()));
    // Frames its memory took with the processor switched for the still are not the stream's.
    if (flushMemory && dev_ && (model_->flag & kFlagFrameMemory)) {
        ZTRACE_DEBUG("%s: ddrflush", "still_grab");
        dev_->DdrFlush();
    }
}

bool BaseImpl::stillNeedsIsp(bool raw) const
{
    return !(raw && (model_->flag & kFlagCameraIsp) && ispSwitchable());
}

bool BaseImpl::stillFromStream(const StillRequest& req) const
{
    if (req.resolution != (pl_ ? pl_->resolution : 0u)) return false;
    // Only a camera with its own image processor has a processor state that
    // a still can need other than the stream's.
    if (!(model_->flag & kFlagCameraIsp) || !pl_) return true;
    return stillNeedsIsp(req.raw) == pl_->IspCondition();
}

void BaseImpl::stillGrab(const StillRequest& req)
{
    StreamState& s = *st_;
    ZTRACE_DEBUG("%s: size = %hhu, num = %u", "still_grab", uint8_t(req.resolution), req.count);
    if (!holdGrab()) {
        releaseGrab();
        return;
    }
    const bool isp = stillNeedsIsp(req.raw);
    const uint32_t preview = pl_ ? pl_->resolution : 0;
    // At the preview resolution a still grab means the processor was switched for it.
    const bool switched = req.resolution == preview;
    ZTRACE_DEBUG("%s: StillCapture: res = %hhu, isp = %s, enter", "still_grab", uint8_t(req.resolution),
                 isp ? "true" : "false");
    StillCapture(req.resolution, true, req.raw);
    const bool raw = req.raw || (store_ && store_->rawOutput);
    const uint32_t mode = s.outMode;
    const int32_t bits = raw ? 0 : int32_t(outputBits(mode));
    const bool push = s.pushV1 || s.pushV2 || s.pushV4;
    bool left = false;
    for (uint32_t n = 0; n < req.count && s.grabState.load() != kRunStop && s.pipeState.load() == kRunRun; ++n) {
        BackRecord* rec = takeStillRecord();
        if (!rec) continue; // no memory: this frame is skipped
        StillResult res;
        ProcessStillFrame(&res, isp, rec->data, bits, &s.stopEvent, req.resolution);
        if (req.count == 1) {
            leaveStill(preview, switched);
            left = true;
        }
        if (res.status < 1) {
            ZTRACE_ERROR("%s: ret = %d", "still_grab", res.status);
            std::lock_guard lock(s.backM);
            s.stillFree.push_back(rec);
            if (res.status < 0) {
                ZTRACE_ERROR("%s: %d", "GrabError", res.status);
                s.grabStatus = res.status;
                s.grabState = kRunStop;
                s.pipeState = kRunStop;
                s.backCv.notify_all();
            }
            break;
        }
        ZTRACE_DEBUG("%s: ret = %d", "still_grab", res.status);
        ::FrameInfo info = res.info;
        info.flag |= 0x8000;
        // A turned image (90 or 270 degrees) has width and height exchanged.
        if (!raw && pl_ && pl_->IsRotated()) std::swap(info.width, info.height);
        if (push) {
            if (s.pushV4) s.pushV4(rec->data, &info, 1, s.pushCtx);
            else if (s.pushV2) {
                FrameInfoV2 v2;
                std::memcpy(&v2, &info, sizeof v2);
                s.pushV2(rec->data, &v2, 1, s.pushCtx);
            } else {
                BitmapInfoHeader hdr{};
                hdr.size = 40;
                hdr.width = int32_t(info.width);
                hdr.height = int32_t(info.height);
                hdr.planes = 1;
                hdr.bitCount = uint16_t(raw ? pixelFormatInfo(res.pixelFormat).bits : uint32_t(bits));
                hdr.imageSize = raw ? info.width * info.height * (hdr.bitCount > 8 ? 2 : 1)
                                    : paddedPitch(info.width, uint32_t(bits)) * info.height;
                s.pushV1(rec->data, &hdr, 1, s.pushCtx);
            }
            std::lock_guard lock(s.backM);
            s.stillFree.push_back(rec);
            continue;
        }
        {
            std::lock_guard lock(s.backM);
            rec->info = info;
            rec->pixelFormat = res.pixelFormat;
            rec->raw = raw;
            rec->kind = 'S';
            rec->front = nullptr;
            s.readyStill.push_back(rec);
        }
        s.frameQueued.set();
        EvtCallback(5);
    }
    if (!left) leaveStill(preview, switched);
    releaseGrab();
}

} // namespace zedra
