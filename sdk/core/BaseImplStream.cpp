// Starting and stopping a camera's threads, the grab and pipeline loops, the
// pulls, events and callbacks.
#include "platform/message/MessageSink.h"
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
constexpr uint32_t kGrabTimeoutMs = 5000;
constexpr uint32_t kFlagSeq = 0x1, kFlagTime = 0x2, kFlagStill = 0x8000;

void stampFrame(::FrameInfo& info, uint32_t w, uint32_t h, uint32_t seq)
{
    info = ::FrameInfo{};
    info.width = w;
    info.height = h;
    info.seq = seq;
    info.timestamp = plat::nowMs() * 1000; // µs
    info.flag = kFlagSeq | kFlagTime;
}
} // namespace

bool BaseImpl::pullMode() const { return !st_->pushV1 && !st_->pushV2 && !st_->pushV4 && (st_->evt || st_->evtExt); }

bool BaseImpl::CheckWrongThread() const
{
    const auto self = std::this_thread::get_id();
    return st_->grabId.load() == self || st_->pipelineId.load() == self || st_->callbackId.load() == self;
}

// ---- events -----------------------------------------------------------------

void BaseImpl::EvtCallback(uint32_t code, uint32_t length, const void* data)
{
    StreamState& s = *st_;
    if (code == 4) {
        const uint32_t n = ++s.evtImage;
        ZTRACE_VERBOSE("%s: evt = 0x%x(image), cnt = %u", "EvtCallback", code, n);
    } else if (code == 5) {
        const uint32_t n = ++s.evtStill;
        ZTRACE_DEBUG("%s: evt = 0x%x(still), cnt = %u", "EvtCallback", code, n);
    } else {
        ZTRACE_DEBUG("%s: evt = 0x%x, len = %u", "EvtCallback", code, length);
        if (code & 0xFF000000u) {
            ZTRACE_DEBUG("%s: 0x%x", "PrivateEvent", code);
            if (code == 0x8007001Fu) deviceFailed_ = true;
        }
    }
    if (s.evtExt) {
        s.evtExt(code, data, length, s.evtCtx);
    } else if (s.callbackThread) {
        {
            std::lock_guard lock(s.queueM);
            s.queue.push_back(code);
        }
        s.queueEvent.set();
    } else if (s.evt) {
        s.evt(code, s.evtCtx);
    }
}

namespace {
// The event callback of window-message mode.
void hwndCallback(uint32_t code, void* ctx)
{
    auto* s = static_cast<StreamState*>(ctx);
    ZTRACE_VERBOSE("%s: 0x%x", "HWND_CALLBACK", code);
    if (code >= 0x1000000u) {
        ZTRACE_DEBUG("%s: 0x%x", "PrivateEvent", code);
        return;
    }
    plat::postMessage(s->window, s->message, code, 0);
}
} // namespace

void BaseImpl::onExposure()
{
    EvtCallback(1);
    if (st_->expoFn) st_->expoFn(st_->expoCtx);
}

void BaseImpl::onChrome()
{
    EvtCallback(3);
    if (st_->chromeFn) st_->chromeFn(st_->chromeCtx);
}

HRESULT BaseImpl::put_ExpoCallback(exposureCallback fn, void* ctx)
{
    st_->expoFn = fn;
    st_->expoCtx = ctx;
    return ZC_S_OK;
}

HRESULT BaseImpl::put_ChromeCallback(chromeCallback fn, void* ctx)
{
    st_->chromeFn = fn;
    st_->chromeCtx = ctx;
    return ZC_S_OK;
}

HRESULT BaseImpl::put_FrameHook(frameHookCallback fn, void* ctx)
{
    st_->hookFn = fn;
    st_->hookCtx = ctx;
    return ZC_S_OK;
}

// ---- start and stop ---------------------------------------------------------

HRESULT BaseImpl::start(dataCallbackV1 dataV1, dataCallbackV2 dataV2, dataCallbackV4 dataV4, void* dataCtx,
                        eventCallback evt, eventCallbackExt evtExt, void* evtCtx, HWND window, uint32_t message)
{
    ZTRACE_DEBUG("%s: <--", "start");
    if (isAccessory()) return ZC_S_FALSE;
    if (CheckWrongThread()) return ZC_E_WRONG_THREAD;
    if (started_) {
        ZTRACE_ERROR("%s: already start", "start");
        return ZC_E_UNEXPECTED;
    }
    if (dev_ && dev_->openStatus < 0 && dev_->openStatus != ZC_E_UNEXPECTED) {
        ZTRACE_ERROR("%s: hropen = 0x%08x", "start", uint32_t(dev_->openStatus));
        return dev_->openStatus;
    }
    StreamState& s = *st_;
    {
        std::lock_guard lock(s.rateM);
        s.firstFrameMs = 0;
        s.grabbed = s.delivered = 0;
        s.samples.clear();
    }
    s.grabOk = s.grabRetry = s.grabErr = 0;
    s.seqGap = 0;
    s.lastSeq = 0xFFFFFFFFu;
    started_ = true;
    deviceFailed_ = false;
    s.pulls.exchange(0);
    s.pushV1 = dataV1;
    s.pushV2 = dataV2;
    s.pushV4 = dataV4;
    s.pushCtx = dataCtx;
    if (evt || evtExt) {
        s.evt = evt;
        s.evtExt = evtExt;
        s.evtCtx = evtCtx;
        s.window = nullptr;
        s.message = 0;
    } else if (window) {
        s.evt = hwndCallback;
        s.evtExt = nullptr;
        s.evtCtx = &s;
        s.window = window;
        s.message = message;
    }
    if (pullMode()) {
        s.expoFn = nullptr;
        s.expoCtx = nullptr;
        s.chromeFn = nullptr;
        s.chromeCtx = nullptr;
        allocBackBuffers();
        ZTRACE_DEBUG("%s: free = %u, backend = %d, size = %u", "start", uint32_t(s.freeBack.size()), int(backLength_),
                     uint32_t(s.backBytes));
    }
    if (pl_) {
        pl_->postEvent = [this](uint32_t code, uint32_t len, const void* data) { EvtCallback(code, len, data); };
    }
    const HRESULT hr = startStep(true);
    if (hr >= 0) {
        ZTRACE_DEBUG("%s: ok, hr = 0x%08x", "start", uint32_t(hr));
        return ZC_S_OK;
    }
    stop();
    ZTRACE_ERROR("%s: failed, hr = 0x%08x", "start", uint32_t(hr));
    return hr;
}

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

HRESULT BaseImpl::startStep(bool startCamera)
{
    ZTRACE_DEBUG("%s: startcamera = %s", "startStep", startCamera ? "1" : "0");
    StreamState& s = *st_;
    s.snapsWanted = 0;
    {
        std::lock_guard lock(s.stillM);
        s.stillQueue.clear();
        s.stillPending = false;
    }
    s.frontOverflow = s.backOverflow = s.pipeRuns = s.pullImage = s.pullStill = 0;
    const uint8_t fmt = pl_ ? pl_->pixelFormat() : 0;
    const uint32_t bytes = pixelFormatInfo(fmt).bits > 8 ? 2 : 1;
    s.frontSize = FrameWidth() * FrameHeight() * bytes;
    // A model may read more than the pixels (extra rows, a trailer byte).
    if (pl_) s.frontSize = std::max(s.frontSize, pl_->FrontBytes(int32_t(FrameWidth()), int32_t(FrameHeight())));
    s.front.init(frontLength_, s.frontSize);
    ZTRACE_DEBUG("%s: num = %d, size = %u", "init_frontbuffer", int(s.front.count()), s.frontSize);
    s.bufferFreed.set();
    s.frameGrabbed.reset();
    s.queueEvent.reset();
    s.grabInterrupt.reset();
    s.stopEvent.reset();
    if (startCamera) {
        int32_t hr = EnsureOpen();
        if (hr < 0) {
            ZTRACE_ERROR("%s: hropen = 0x%08x", "startStep", uint32_t(hr));
            return hr;
        }
        hr = StartCamera(pl_ ? pl_->resolution : 0); // the preview resolution: stills switch over themselves
        if (hr < 0) {
            ZTRACE_ERROR("%s: startcamera = 0x%08x", "startStep", uint32_t(hr));
            return hr;
        }
        if (dev_) {
            hr = dev_->PreStart();
            if (hr < 0) {
                ZTRACE_ERROR("%s: firstpush = 0x%08x", "startStep", uint32_t(hr));
                return hr;
            }
        }
        if (usb_ && !isRemote()) {
            if (usb_->revision() >= usbproto::kCurrentFirmwareRevision) {
                ZTRACE_DEBUG("%s", "bNewStart");
                hr = usb_->VenReq({false, usbproto::kReqStreamStart, 0, 0}, nullptr, 0, nullptr, true);
            } else {
                hr = usb_->bLegacyInit(3);
            }
            if (hr < 0) return hr;
        }
        if (pl_) {
            pl_->started = true;
            // Band workers of the engine for this run (the engine decides
            // whether the model and the processor count call for them).
            if (pl_->engine8()) PL_Start(pl_->engine8(), plat::logicalProcessorCount());
            if (pl_->engine16()) PL_Start(pl_->engine16(), plat::logicalProcessorCount());
        }
    }
    if (s.pushV1 || s.pushV2 || s.pushV4) {
        // Push mode: the scratch block follows the geometry of this start.
        s.outW = FrameWidth();
        s.outH = FrameHeight();
        s.outMode = pl_ ? pl_->rgbMode : 0;
        s.pushBlock.reset();
    }
    s.eventRunning = s.running = true;
    running_ = true;
    s.grabStatus = 1;
    s.callbackThread = callbackThread_ && (s.evt || s.evtExt);
    try {
        if (!isRemote()) {
            s.grabState = kRunRun;
            s.grab = std::thread([this] { threadGrab(); });
        }
        s.pipeState = kRunRun;
        if (s.pushV1 || s.pushV2 || s.pushV4 || s.evt || s.evtExt) s.pipeline = std::thread([this] { threadPipeline(); });
    } catch (const std::system_error&) {
        return ZC_E_FAIL;
    }
    if (s.callbackThread) {
        try {
            s.callback = std::thread([this] { threadCallback(); });
        } catch (const std::system_error&) {
            s.callbackThread = false; // events then go out directly
        }
    }
    ZTRACE_DEBUG("%s: hr = 0x%08x", "startStep", 0u);
    return ZC_S_OK;
}

void BaseImpl::stopThread()
{
    StreamState& s = *st_;
    s.eventRunning = s.running = false;
    s.pipeState = kRunStop;
    s.grabState = kRunStop;
    s.bufferFreed.set();
    s.frameGrabbed.set();
    s.queueEvent.set();
    {
        std::lock_guard lock(s.backM);
    }
    s.backCv.notify_all();
    s.grabInterrupt.set();
    s.stopEvent.set();
    s.frameQueued.set();
    s.triggerEvent.set();
    s.triggerSync.set();
    s.swTrigger = 0;
}

void BaseImpl::stopStep()
{
    ZTRACE_DEBUG("%s: <--", "stopStep");
    StreamState& s = *st_;
    stopThread();
    for (std::thread* t : {&s.grab, &s.pipeline, &s.callback})
        if (t->joinable()) t->join();
    s.grabId = s.pipelineId = s.callbackId = std::thread::id{};
    running_ = false;
    // A pull copies outside the lock: the buffers go only once none is inside.
    while (s.pulls.load() > 0) std::this_thread::yield();
    s.pulls = 0;
    {
        std::lock_guard lock(s.backM);
        while (!s.readyBack.empty()) {
            BackRecord* r = s.readyBack.back();
            s.readyBack.pop_back();
            r->front = nullptr;
            s.freeBack.push_back(r);
        }
        s.readyStill.clear();
        for (auto& r : s.records) {
            r->front = nullptr;
            if (r->kind == 'S' || r->kind == 'N') r->kind = 'B';
        }
    }
    {
        std::lock_guard lock(s.queueM);
        s.queue.clear();
    }
    s.front.fini();
    ZTRACE_DEBUG("%s: evt image = %u, pull image ok = %u, evt still = %u, pull still ok = %u, pipeline = %u, "
                 "front(grab) overflow = %u, back(pipeline) overflow = %u",
                 "stopStep", s.evtImage.load(), s.pullImage.load(), s.evtStill.load(), s.pullStill.load(),
                 s.pipeRuns.load(), s.frontOverflow.load(), s.backOverflow.load());
    ZTRACE_DEBUG("%s: grab ok = %u, retry = %u, err = %u, sequencegap = %u, directretry = %u, badpacket = %u",
                 "stopStep", s.grabOk.load(), s.grabRetry.load(), s.grabErr.load(), s.seqGap,
                 usb_ ? usb_->frameRetries() : 0u, usb_ ? usb_->badPackets() : 0u);
    ZTRACE_DEBUG("%s: -->", "stopStep");
}

HRESULT BaseImpl::stop()
{
    if (isAccessory() || !started_) return ZC_S_OK;
    if (CheckWrongThread()) {
        ZTRACE_ERROR("%s: wrong thread", "stop");
        return ZC_E_WRONG_THREAD;
    }
    ZTRACE_DEBUG("%s: <--", "stop");
    stopStep();
    if (pl_) {
        ZTRACE_DEBUG("%s", "Fini");
        pl_->started = false;
        pl_->hwIspActive = false;
        if (pl_->engine8()) PL_Stop(pl_->engine8());
        if (pl_->engine16()) PL_Stop(pl_->engine16());
    }
    StopCamera();
    if (usb_ && !isRemote()) {
        if (usb_->revision() >= usbproto::kCurrentFirmwareRevision) {
            ZTRACE_DEBUG("%s: %s", "stop", "bNewStop");
            usb_->VenReq({false, usbproto::kReqStreamStop, 0, 0}, nullptr, 0, nullptr, false);
        } else {
            usb_->bLegacyFini();
        }
    }
    freeBackBuffers();
    started_ = false;
    ZTRACE_DEBUG("%s: -->", "stop");
    return ZC_S_OK;
}

HRESULT BaseImpl::RestartInPlace(const std::function<HRESULT()>& change)
{
    if (CheckWrongThread()) return ZC_E_WRONG_THREAD;
    if (!started_) return change();
    stopStep();
    HRESULT hr = change();
    if (pullMode()) allocBackBuffers(); // the geometry may have changed
    const HRESULT hs = startStep(false);
    // A restart that did not get the threads going again is a failure.
    if (hs < 0) {
        ZTRACE_ERROR("%s: restart failed, hr = 0x%08x", "RestartInPlace", uint32_t(hs));
        return hs;
    }
    return hr;
}

HRESULT BaseImpl::pause(int32_t p)
{
    ZTRACE_DEBUG("%s: %d", "pause", p);
    if (!started_) return ZC_E_UNEXPECTED;
    const bool want = p != 0;
    if (st_->paused == want) return ZC_S_FALSE;
    if (dev_) dev_->Pause(want);
    st_->paused = want;
    paused_ = want;
    return ZC_S_OK;
}

// ---- threads ----------------------------------------------------------------

void BaseImpl::threadGrab()
{
    ZTRACE_DEBUG("%s: <--", "thread_grab");
    StreamState& s = *st_;
    s.grabId = std::this_thread::get_id();
    uint32_t seq = 0;
    while (s.grabState.load() != kRunStop) {
        int32_t expect = kRunInterrupting;
        const bool held = s.grabState.compare_exchange_strong(expect, kRunInterrupted);
        if (held) s.grabHeld.set();
        if (held || s.grabState == kRunInterrupted || s.paused) {
            plat::Event* evs[] = {&s.stopEvent, &s.grabInterrupt, &s.grabWake};
            plat::waitAny(evs, 3, 2);
            continue;
        }
        // Software trigger: one frame per trigger taken; none left, wait.
        const bool swTrig = dev_ && dev_->triggerMode && !(model_->flag & 0x180000ull);
        bool tookTrigger = false;
        if (swTrig) {
            if (s.swTrigger.fetch_sub(1) - 1 < 0) {
                s.swTrigger.fetch_add(1);
                plat::Event* evs[] = {&s.triggerEvent, &s.stopEvent, &s.grabInterrupt};
                plat::waitAny(evs, 3, plat::kInfinite);
                continue;
            }
            tookTrigger = true;
        }
        FrontBuffer* fb = s.front.takeFree();
        if (!fb) {
            if (tookTrigger) s.swTrigger.fetch_add(1);
            if (!s.overflowLatch) {
                s.overflowLatch = true;
                ++s.frontOverflow;
                ZTRACE_DEBUG("%s: front buffer overflow, %u", "thread_grab", s.frontOverflow.load());
            }
            plat::Event* evs[] = {&s.bufferFreed, &s.stopEvent};
            plat::waitAny(evs, 2, plat::kInfinite);
            continue;
        }
        s.overflowLatch = false;
        fb->pixelFormat = pl_ ? pl_->pixelFormat() : 0;
        int32_t r = pl_ ? pl_->GrabOne(fb->block.get(), int32_t(FrameWidth()), int32_t(FrameHeight()), &s.stopEvent) : -1;
        if (r > 0) {
            stampFrame(fb->info, FrameWidth(), FrameHeight(), seq++);
            ++s.grabOk;
            {
                std::lock_guard lock(s.rateM);
                const uint64_t now = plat::nowMs();
                if (!s.firstFrameMs) s.firstFrameMs = now;
                ++s.grabbed;
                if (s.samples.empty() || now - s.samples.back().t >= 100) {
                    s.samples.push_back({now, s.grabbed, s.delivered});
                    if (s.samples.size() > 11) s.samples.pop_front();
                }
            }
            s.front.deliver(fb);
            s.frameGrabbed.set();
        } else if (r == 0 || r == -3) {
            ++s.grabRetry;
            if (tookTrigger) s.swTrigger.fetch_add(1);
            if (r == -3) EvtCallback(0x85);
            s.front.returnFree(fb, true);
        } else {
            ++s.grabErr;
            s.front.returnFree(fb, true);
            ZTRACE_ERROR("%s: %d", "GrabError", r);
            s.grabStatus = r;
            // The pipeline thread reports the error; the callback thread
            // stays to deliver it.
            s.grabState = kRunStop;
            s.pipeState = kRunStop;
            s.frameGrabbed.set();
            s.backCv.notify_all();
            break;
        }
    }
    ZTRACE_DEBUG("%s: -->", "thread_grab");
}

void BaseImpl::threadCallback()
{
    StreamState& s = *st_;
    s.callbackId = std::this_thread::get_id();
    for (;;) {
        uint32_t code = 0;
        bool have = false;
        {
            std::lock_guard lock(s.queueM);
            if (!s.queue.empty()) {
                code = s.queue.front();
                s.queue.pop_front();
                have = true;
            }
        }
        if (have) {
            if (s.evt) s.evt(code, s.evtCtx);
            else if (s.evtExt) s.evtExt(code, nullptr, 0, s.evtCtx);
            continue;
        }
        if (!s.running) break; // drained: nothing raised before the stop is lost
        s.queueEvent.wait(plat::kInfinite);
    }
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
            s.backCv.wait(lock, [&] { return !s.freeBack.empty() || s.pipeState.load() == kRunStop; });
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

HRESULT BaseImpl::setCallbackThread(bool on)
{
    if (started_) return ZC_E_UNEXPECTED;
    callbackThread_ = on;
    return ZC_S_OK;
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
