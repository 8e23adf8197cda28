// Starting, stopping, pausing and restarting a camera's threads.
#include "platform/message/MessageSink.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/time/Clock.h"
#include "sdk/api/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/StreamState.h"
#include "sdk/core/Implcfg.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/core/PlBase.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/ModelTable.h"
#include "sdk/usb/UsbProtocol.h"
#include <algorithm>

namespace zedra {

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

bool BaseImpl::pullMode() const { return !st_->pushV1 && !st_->pushV2 && !st_->pushV4 && (st_->evt || st_->evtExt); }

bool BaseImpl::CheckWrongThread() const
{
    const auto self = std::this_thread::get_id();
    return st_->grabId.load() == self || st_->pipelineId.load() == self || st_->callbackId.load() == self;
}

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
    s.front.init(frontBufferCount(), s.frontSize, frontLength_);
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

HRESULT BaseImpl::setCallbackThread(bool on)
{
    if (started_) return ZC_E_UNEXPECTED;
    callbackThread_ = on;
    return ZC_S_OK;
}

} // namespace zedra
