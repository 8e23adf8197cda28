// Frame delivery: the back buffers, the pipeline thread, pulls, waits, stills
// from the stream, triggers, flushing and the frame-rate window.
#include "platform/time/Clock.h"
#include "sdk/api/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/StreamState.h"
#include "platform/sysinfo/SystemInfo.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlFramePaths.h"
#include "sdk/core/RawPrepare.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>
#include <cstring>

namespace zedra {

namespace {
constexpr uint32_t kFlagStill = 0x8000;
} // namespace

void BaseImpl::allocBackBuffers()
{
    StreamState& s = *st_;
    std::lock_guard lock(s.backM);
    s.outW = FrameWidth();
    s.outH = FrameHeight();
    s.outMode = pl_ ? pl_->rgbMode : 0;
    const uint32_t bits = outputBits(s.outMode);
    // Big enough for the frame turned by 90 degrees too.
    s.backBytes = std::max<size_t>(size_t(paddedPitch(s.outW, bits)) * s.outH, size_t(paddedPitch(s.outH, bits)) * s.outW);
    s.backBlocks.clear();
    s.records.clear();
    s.freeBack.clear();
    s.readyBack.clear();
    s.readyStill.clear();
    // No pull runs before the start: every still buffer is free again.
    s.stillFree.clear();
    for (auto& r : s.stillRecords) s.stillFree.push_back(r.get());
    for (uint32_t i = 0; i < backLength_; ++i) {
        AlignedBlock b = allocFrameBlock(s.backBytes);
        if (!b) break;
        auto r = std::make_unique<BackRecord>();
        r->data = b.get();
        s.freeBack.push_back(r.get());
        s.records.push_back(std::move(r));
        s.backBlocks.push_back(std::move(b));
    }
}

void BaseImpl::freeBackBuffers()
{
    StreamState& s = *st_;
    std::lock_guard lock(s.backM);
    ZTRACE_DEBUG("%s: free back buffer, %u", "stop", uint32_t(s.freeBack.size()));
    ZTRACE_DEBUG("%s: used back buffer, %u", "stop", uint32_t(s.readyBack.size()));
    s.freeBack.clear();
    s.readyBack.clear();
    s.readyStill.clear();
    s.records.clear();
    s.backBlocks.clear();
    s.pushBlock.reset();
}

bool BaseImpl::pipelineOne(FrontBuffer* fb, bool still)
{
    StreamState& s = *st_;
    ++s.pipeRuns;
    if (s.hookFn) s.hookFn(fb->block.get(), nullptr, fb->pixelFormat, s.hookCtx);
    // Frame-rate limit: stills and trigger mode are never held back.
    if (!still && s.rateLimit) {
        std::lock_guard lock(s.rateM);
        const uint64_t now = plat::nowMs();
        if (!s.samples.empty()) {
            const auto* ref = &s.samples.front();
            for (auto it = s.samples.rbegin(); it != s.samples.rend(); ++it)
                if (now - it->t >= 1000) {
                    ref = &*it;
                    break;
                }
            if (uint32_t(s.delivered - ref->delivered) * 1000u >= uint32_t(now - ref->t) * s.rateLimit) {
                s.front.returnFree(fb, false);
                s.bufferFreed.set();
                return true;
            }
        }
    }
    // Region, offset, binning and scaling in the frame's own buffer; the
    // buffers were sized at start for the whole frame, which is never smaller.
    const RawPrepSettings prep = rawPrepSettings();
    const RawPrepResult prepared = prepareRawFrame(fb->block.get(), std::min(fb->info.width, s.outW),
                                                   std::min(fb->info.height, s.outH), fb->pixelFormat, prep);
    fb->pixelFormat = prepared.pixelFormat;
    const uint32_t w = prepared.width, h = prepared.height;
    const PlRect roiRect{int32_t(prep.roiX), int32_t(prep.roiY), int32_t(prep.roiX + prep.roiW),
                         int32_t(prep.roiY + prep.roiH)};
    // The engine takes the frame's size from the region and bin factor it is given.
    const PlRect* plRoi = prepared.cropped ? &roiRect : nullptr;
    const uint8_t plBin = prepared.binned;
    const uint32_t mode = s.outMode;
    const uint32_t bits = outputBits(mode);
    const bool push = s.pushV1 || s.pushV2 || s.pushV4;
    uint8_t* dst = nullptr;
    BackRecord* rec = nullptr;
    if (push) {
        if (!s.pushBlock) {
            s.pushBlock = allocFrameBlock(std::max<size_t>(size_t(paddedPitch(w, bits)) * h, size_t(paddedPitch(h, bits)) * w));
        }
        dst = s.pushBlock.get();
    } else {
        std::unique_lock lock(s.backM);
        if (s.freeBack.empty()) {
            ++s.backOverflow;
            // A hold (interrupt_pipeline) ends the wait too; the frame then goes back first in line.
            s.backCv.wait(lock, [&] { return !s.freeBack.empty() || s.pipeState.load() != kRunRun; });
            if (s.freeBack.empty()) {
                s.front.putBackFirst(fb);
                return false;
            }
        }
        rec = s.freeBack.back();
        s.freeBack.pop_back();
        dst = rec->data;
    }
    // Raw samples to the finished image.
    const bool wide = pixelFormatInfo(fb->pixelFormat).bits > 8;
    const bool mono = model_->flag & mflag::kMono;
    bool done = false;
    const bool rawOut = store_ && store_->rawOutput;
    const uint32_t sampleBytes = wide ? 2 : 1;
    if (rawOut) {
        // Raw output: the sensor's samples as they came.
        std::memcpy(dst, fb->block.get(), size_t(w) * h * sampleBytes);
        done = true;
    }
    const FrameInfo* plInfo = &fb->info;
    if (done) {
    } else if (pl_ && pl_->engine8() && !wide && (mode == 0 || mode == 2 || mode == 3)) {
        if (mono) PL_PipeLineMonoByte(pl_->engine8(), fb->block.get(), dst, nullptr, plRoi, plBin, still, plInfo);
        else PL_PipeLineRawByte(pl_->engine8(), fb->block.get(), dst, nullptr, plRoi, plBin, still, plInfo);
        done = true;
    } else if (pl_ && pl_->engine16() && wide) {
        auto* src = reinterpret_cast<uint16_t*>(fb->block.get());
        uint16_t* d16 = (mode == 1 || mode == 4 || mode == 5) ? reinterpret_cast<uint16_t*>(dst) : nullptr;
        uint8_t* d8 = d16 ? nullptr : dst;
        if (mono) PL_PipeLineMonoUshort(pl_->engine16(), src, d8, d16, plRoi, plBin, still, plInfo);
        else PL_PipeLineRawUshort(pl_->engine16(), src, d8, d16, plRoi, plBin, still, plInfo);
        done = true;
    }
    if (!done) {
        // No engine: grey samples into the output layout.
        const uint32_t pitch = paddedPitch(w, bits);
        const uint32_t ch = bits / (mode == 1 || mode == 4 || mode == 5 ? 16 : 8);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                const uint16_t v = wide ? reinterpret_cast<const uint16_t*>(fb->block.get())[i] : fb->block.get()[i];
                for (uint32_t c = 0; c < ch; ++c) {
                    if (bits >= 48 || bits == 16) reinterpret_cast<uint16_t*>(dst + size_t(y) * pitch)[x * ch + c] = v;
                    else dst[size_t(y) * pitch + x * ch + c] = uint8_t(wide ? v >> 8 : v);
                }
            }
    }
    const uint8_t fb_format = fb->pixelFormat;
    ::FrameInfo info = fb->info;
    info.width = w;
    info.height = h;
    if (still) info.flag |= kFlagStill;
    s.front.returnFree(fb, false);
    s.bufferFreed.set();
    {
        std::lock_guard lock(s.rateM);
        ++s.delivered;
    }
    if (push) {
        const int32_t snapFlag = still ? 1 : 0;
        if (s.pushV4) s.pushV4(dst, &info, snapFlag, s.pushCtx);
        else if (s.pushV2) {
            FrameInfoV2 v2;
            std::memcpy(&v2, &info, sizeof v2);
            s.pushV2(dst, &v2, snapFlag, s.pushCtx);
        } else {
            BitmapInfoHeader hdr{};
            hdr.size = 40;
            hdr.width = int32_t(w);
            hdr.height = int32_t(h);
            hdr.planes = 1;
            hdr.bitCount = uint16_t(bits);
            hdr.imageSize = paddedPitch(w, bits) * h;
            s.pushV1(dst, &hdr, snapFlag, s.pushCtx);
        }
        return true;
    }
    {
        std::lock_guard lock(s.backM);
        rec->info = info;
        rec->raw = rawOut;
        rec->pixelFormat = fb_format;
        rec->kind = 'B';
        rec->front = nullptr;
        (still ? s.readyStill : s.readyBack).push_back(rec);
    }
    s.frameQueued.set();
    if (!still && s.syncWaiting.load()) s.triggerSync.set();
    else EvtCallback(still ? 5 : 4);
    return true;
}

void BaseImpl::threadPipeline()
{
    ZTRACE_DEBUG("%s: <--", "thread_pipeline");
    StreamState& s = *st_;
    s.pipelineId = std::this_thread::get_id();
    for (;;) {
        if (s.grabStatus.load() < 0) {
            if (s.pushV1) s.pushV1(nullptr, nullptr, 0, s.pushCtx);
            else if (s.pushV2) s.pushV2(nullptr, nullptr, 0, s.pushCtx);
            else if (s.pushV4) s.pushV4(nullptr, nullptr, 0, s.pushCtx);
            EvtCallback(s.grabStatus.load() == -2 ? 0x81 : 0x80);
            break;
        }
        if (s.pipeState.load() == kRunStop) break;
        int32_t expect = kRunInterrupting;
        if (s.pipeState.compare_exchange_strong(expect, kRunInterrupted) || s.pipeState == kRunInterrupted) {
            plat::waitAny({&s.stopEvent}, 2);
            continue;
        }
        StillRequest req;
        if (takeStill(&req)) {
            stillGrab(req);
            continue;
        }
        FrontBuffer* fb = s.front.takeReady();
        if (!fb) {
            plat::waitAny({&s.frameGrabbed, &s.stopEvent}, 1000);
            continue;
        }
        bool still = false;
        int32_t want = s.snapsWanted.load();
        while (want > 0 && !s.snapsWanted.compare_exchange_weak(want, want - 1)) {
        }
        still = want > 0;
        if (!pipelineOne(fb, still)) continue;
    }
    ZTRACE_DEBUG("%s: -->", "thread_pipeline");
}

// ---- pulls ------------------------------------------------------------------

HRESULT BaseImpl::pullBuffer(bool still, void* buffer, int32_t bits, int32_t rowPitch, ::FrameInfo* info)
{
    StreamState& s = *st_;
    const uint32_t mode = s.outMode;
    int32_t outBits = 0;
    const bool raw = store_ && store_->rawOutput;
    if (!still && !raw) {
        outBits = checkBits(bits, mode);
        if (!outBits) return ZC_E_INVALIDARG;
    }
    auto& q = still ? s.readyStill : s.readyBack;
    BackRecord* rec = nullptr;
    {
        std::lock_guard lock(s.backM);
        if (q.empty()) return ZC_E_PENDING;
        if (!buffer) {
            if (info) *info = q.front()->info;
            return ZC_S_OK;
        }
        rec = q.front();
        q.pop_front();
    }
    HRESULT hr = ZC_S_OK;
    if (still && !rec->raw) {
        outBits = checkBits(bits, mode);
        if (!outBits) hr = ZC_E_INVALIDARG;
    }
    if (rec->raw) {
        const uint32_t rowBytes = rec->info.width * (pixelFormatInfo(rec->pixelFormat).bits > 8 ? 2 : 1);
        const uint32_t pitch = rowPitch == 0 || rowPitch == -1 ? rowBytes : uint32_t(std::max(rowPitch, 0));
        if (pitch < rowBytes) {
            ZTRACE_ERROR("%s: E_OUTOFMEMORY, rowpitch = %d", "pullbuffer", rowPitch);
            hr = ZC_E_OUTOFMEMORY;
        } else {
            if (info) *info = rec->info;
            auto* out = static_cast<uint8_t*>(buffer);
            if (pitch == rowBytes) std::memcpy(out, rec->data, size_t(rowBytes) * rec->info.height);
            else
                for (uint32_t y = 0; y < rec->info.height; ++y)
                    std::memcpy(out + size_t(y) * pitch, rec->data + size_t(y) * rowBytes, rowBytes);
        }
    } else if (hr >= 0) {
        const uint32_t pitch = pullPitch(outBits, rec->info.width, rowPitch);
        if (!pitch) {
            ZTRACE_ERROR("%s: E_OUTOFMEMORY, rowpitch = %d", "pullbuffer", rowPitch);
            hr = ZC_E_OUTOFMEMORY;
        } else {
            if (info) *info = rec->info;
            convertOutput(rec->data, mode, rec->info.width, rec->info.height, static_cast<uint8_t*>(buffer), outBits,
                          pitch);
        }
    }
    {
        std::lock_guard lock(s.backM);
        (rec->kind == 'S' ? s.stillFree : s.freeBack).push_back(rec);
    }
    s.backCv.notify_all();
    if (hr >= 0) ++(still ? s.pullStill : s.pullImage);
    return hr;
}

HRESULT BaseImpl::pullOnce(bool still, void* buffer, int32_t bits, int32_t rowPitch, ::FrameInfo* info)
{
    StreamState& s = *st_;
    // Counted before the running test, so a stop that frees the buffers
    // waits for us or we see it stopped.
    ++s.pulls;
    HRESULT hr;
    if (!s.running || !s.eventRunning || !started_) {
        ZTRACE_DEBUG("%s: unexpected", still ? "pullstillimage" : "pullimage");
        hr = ZC_E_UNEXPECTED;
    } else {
        hr = pullBuffer(still, buffer, bits, rowPitch, info);
    }
    --s.pulls;
    return hr;
}

namespace {
// Repeats a pull that answers E_PENDING until a frame is queued or the time
// is up; the wait is on the frame-queued event rather than a polling sleep.
HRESULT waitPull(uint32_t waitMs, const char* name, plat::Event& queued, const std::function<HRESULT()>& pull)
{
    HRESULT hr = pull();
    if (waitMs == 0 || hr != ZC_E_PENDING) return hr;
    const uint64_t end = plat::nowMs() + waitMs;
    while (hr == ZC_E_PENDING) {
        const uint64_t now = plat::nowMs();
        if (now >= end) {
            ZTRACE_DEBUG("%s: timeout, %u", name, waitMs);
            return ZC_E_TIMEOUT;
        }
        queued.wait(uint32_t(end - now));
        hr = pull();
    }
    return hr;
}
} // namespace

HRESULT BaseImpl::WaitImage(uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, ::FrameInfo* info)
{
    return waitPull(waitMs, "WaitImage", st_->frameQueued, [&] { return pullOnce(false, buffer, bits, rowPitch, info); });
}

HRESULT BaseImpl::WaitStillImage(uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, ::FrameInfo* info)
{
    return waitPull(waitMs, "WaitStillImage", st_->frameQueued, [&] { return pullOnce(true, buffer, bits, rowPitch, info); });
}

HRESULT BaseImpl::snap(uint32_t resolutionIndex, uint32_t count, int32_t raw)
{
    ZTRACE_DEBUG("%s: %u, %u", "snap", resolutionIndex, count);
    if (count == 0) return ZC_E_INVALIDARG;
    if (!started_) return ZC_E_UNEXPECTED;
    if (dev_ && dev_->triggerMode) {
        ZTRACE_ERROR("%s: cannot snap in trigger mode", "snap");
        return ZC_E_UNEXPECTED;
    }
    if (!pullMode() && !(st_->pushV1 || st_->pushV2 || st_->pushV4)) return ZC_E_UNEXPECTED;
    // The preview resolution comes from the video stream; others need a still grab.
    const uint32_t preview = pl_ ? pl_->resolution : 0;
    if (resolutionIndex == 0xEEEEEEEEu) resolutionIndex = model_->still ? still_ : preview;
    if (resolutionIndex != 0xFFFFFFFFu && resolutionIndex != preview) return queueStill(resolutionIndex, count, raw != 0);
    st_->snapsWanted += int32_t(count);
    return ZC_S_OK;
}

HRESULT BaseImpl::trigger(uint16_t count)
{
    ZTRACE_VERBOSE("%s: %hu", "trigger", count);
    if ((model_->flag & 0x200000ull) && count > 1) {
        ZTRACE_ERROR("%s: single trigger, num = %hu", "trigger", count);
        return ZC_E_INVALIDARG;
    }
    if (!started_) return ZC_E_UNEXPECTED;
    if (!dev_ || !dev_->triggerMode) {
        ZTRACE_ERROR("%s: must trigger mode", "trigger");
        return ZC_E_UNEXPECTED;
    }
    if (model_->flag & 0x180000ull) {
        const int32_t hr = dev_->SoftwareTrigger(count);
        if (hr < 0) ZTRACE_ERROR("%s: failed, hr = 0x%08x", "trigger", uint32_t(hr));
        return hr;
    }
    Flush();
    st_->swTrigger = count == 0xFFFF ? 0x7FFFFFFF : int32_t(count);
    st_->triggerEvent.set();
    return ZC_S_OK;
}

HRESULT BaseImpl::triggersync(uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, ::FrameInfo* info)
{
    ZTRACE_VERBOSE("%s: waitms = %u, bits = %d, rowpitch = %d", "triggersync", waitMs, bits, rowPitch);
    if (!buffer) return ZC_E_POINTER;
    StreamState& s = *st_;
    if (!s.running || !started_) {
        ZTRACE_ERROR("%s: unexpected", "triggersync");
        return ZC_E_UNEXPECTED;
    }
    if (!pullMode()) {
        ZTRACE_ERROR("%s: must pull mode", "triggersync");
        return ZC_E_UNEXPECTED;
    }
    Flush();
    s.syncWaiting = true;
    s.triggerSync.reset();
    HRESULT hr;
    if (trigger(1) >= 0) {
        uint32_t wait = waitMs;
        if (waitMs == 0) {
            uint32_t us = 0;
            if (pl_) pl_->get_ExpoTime(&us);
            const ModelEntry* e = modelEntryOf(model_);
            const uint64_t factor = e ? e->triggertimeout[0] : 0, offset = e ? e->triggertimeout[1] : 0;
            const uint64_t ms = (uint64_t(us) * factor + 50) / 100;
            wait = uint32_t(std::min<uint64_t>((ms > 0xFFFFFFFFull ? 0 : ms) + offset, 0xFFFFFFFEull));
        }
        // The pipeline may still be signalling a frame queued (and already
        // pulled) before this call: a wake with nothing to pull waits on.
        const uint64_t end = plat::nowMs() + wait;
        for (;;) {
            s.triggerSync.wait(wait);
            hr = pullOnce(false, buffer, bits, rowPitch, info);
            if (hr != ZC_E_PENDING) break;
            const uint64_t now = plat::nowMs();
            if (now >= end) break;
            if (wait != plat::kInfinite) wait = uint32_t(end - now);
        }
    } else {
        hr = pullOnce(false, buffer, bits, rowPitch, info);
    }
    s.syncWaiting = false;
    if (hr == ZC_E_PENDING) hr = ZC_E_TIMEOUT;
    if (hr < 0) ZTRACE_ERROR("%s: failed, hr = 0x%08x", "triggersync", uint32_t(hr));
    return hr;
}

HRESULT BaseImpl::Flush()
{
    if (!started_) return ZC_S_OK;
    StreamState& s = *st_;
    uint32_t back = 0;
    const uint32_t front = s.front.readyToFree();
    {
        std::lock_guard lock(s.backM);
        while (!s.readyBack.empty()) {
            s.freeBack.push_back(s.readyBack.back());
            s.readyBack.pop_back();
            ++back;
        }
    }
    s.backCv.notify_all();
    s.bufferFreed.set();
    ZTRACE_DEBUG("%s: front = %u, back = %u", "flush", front, back);
    return HRESULT(front + back);
}

void BaseImpl::setFrameRateLimit(uint32_t fps)
{
    std::lock_guard lock(st_->rateM);
    st_->rateLimit = fps;
}

HRESULT BaseImpl::get_FrameRate(uint32_t* frames, uint32_t* timeMs, uint32_t* total)
{
    if (!frames && !timeMs && !total) return ZC_E_POINTER;
    uint32_t f, t, tot, df, dt;
    get_FrameRateEx(&f, &t, &tot, &df, &dt);
    if (frames) *frames = f;
    if (timeMs) *timeMs = t;
    if (total) *total = tot;
    return ZC_S_OK;
}

HRESULT BaseImpl::get_FrameRateEx(uint32_t* frames, uint32_t* timeMs, uint32_t* total, uint32_t* dFrames,
                                  uint32_t* dTotal)
{
    StreamState& s = *st_;
    std::lock_guard lock(s.rateM);
    const uint64_t now = plat::nowMs();
    uint32_t f = s.grabbed, d = s.delivered;
    uint64_t t = s.firstFrameMs ? now - s.firstFrameMs : 1;
    if (!s.samples.empty()) {
        const auto* ref = &s.samples.front();
        for (auto it = s.samples.rbegin(); it != s.samples.rend(); ++it)
            if (now - it->t >= 1000) {
                ref = &*it;
                break;
            }
        if (now - ref->t > 500) {
            f = s.grabbed - ref->grabbed + 1;
            d = s.delivered - ref->delivered + 1;
            t = now - ref->t;
        }
    }
    if (!t) t = 1;
    if (frames) *frames = f;
    if (timeMs) *timeMs = uint32_t(t);
    if (total) *total = s.grabbed;
    if (dFrames) *dFrames = d;
    if (dTotal) *dTotal = s.delivered;
    return ZC_S_OK;
}

} // namespace zedra
