// Starting, stopping, pausing and restarting a camera's threads.
#include "platform/message/MessageSink.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/thread/ThreadPriority.h"
#include "platform/time/Clock.h"
#include "sdk/runtime/CpuPolicy.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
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
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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
    return st_->grabId.load() == self || st_->pipelineId.load() == self || st_->callbackId.load() == self ||
           st_->eventId.load() == self;
}

// Some devices cannot deliver every format at every resolution: a start in
// such a format is refused, unless the store's "god" option lets us pick one.
HRESULT BaseImpl::checkExcludedFormat()
{
    if (!dev_ || !pl_) return ZC_S_OK;
    CamByteList excluded;
    dev_->get_ExcludedFormats(excluded);
    const uint8_t* first = excluded.values;
    const uint8_t* last = first + std::min<uint16_t>(excluded.count, 8);
    auto listed = [&](uint8_t f) { return std::find(first, last, f) != last; };
    const uint8_t fmt = pl_->pixelFormat();
    if (!listed(fmt)) return ZC_S_OK;
    if (!store_ || !store_->god()) {
        ZTRACE_ERROR("%s: checkepf failed, pixelformat = %s, res = %hhu", "start", pixelFormatInfo(fmt).name,
                     pl_->resolution);
        return ZC_E_NOTIMPL;
    }
    for (uint8_t f = 0; f < kPixelFormatCount; ++f) {
        if (!pl_->formatSupported(f) || listed(f)) continue;
        ZTRACE_DEBUG("%s: %s", "EpfPixelFormat", pixelFormatInfo(f).name);
        pl_->setPixelFormat(f);
        if (pl_->hasEngine()) pl_->PlbNew();
        break;
    }
    return ZC_S_OK;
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
    if (const HRESULT hr = checkExcludedFormat(); hr < 0) return hr;
    StreamState& s = *st_;
    {
        std::lock_guard lock(s.rateM);
        s.firstFrameMs = 0;
        s.grabbed = s.delivered = 0;
        s.samples.clear();
    }
    s.grabOk = s.grabRetry = s.grabErr = 0;
    s.seqGap = 0;
    s.tempTintFn = nullptr;
    s.tempTintCtx = nullptr;
    s.wbFn = nullptr;
    s.wbCtx = nullptr;
    s.lastSeq = 0xFFFFFFFFu;
    started_ = true;
    deviceFailed_ = false;
    s.pulls.exchange(0);
    s.pushV1 = dataV1;
    s.pushV2 = dataV2;
    s.pushV4 = dataV4;
    s.pushCtx = dataCtx;
    if (evt || evtExt) {
        std::lock_guard lock(s.evtM);
        s.evt = evt;
        s.evtExt = evtExt;
        s.evtCtx = evtCtx;
        s.window = nullptr;
        s.message = 0;
    } else if (window) {
        std::lock_guard lock(s.evtM);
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
    // The reports of the processing settings and of the device come back here.
    if (pl_) {
        pl_->postEvent = [this](uint32_t code, uint32_t len, const void* data) { EvtCallback(code, len, data); };
        pl_->exposureChanged = [this] { onExposure(); };
        pl_->chromeChanged = [this] { onChrome(); };
        pl_->ffcChanged = [this] { EvtCallback(9); };
        pl_->dfcChanged = [this] { EvtCallback(10); };
        pl_->fpncChanged = [this] { EvtCallback(15); };
    }
    // A network device got its event function at open (it raises events from its own threads).
    if (dev_ && !isRemote())
        dev_->eventCallback = [this](uint32_t code, uint32_t len, const void* data) { EvtCallback(code, len, data); };
    const HRESULT hr = startStep(true);
    if (hr >= 0) {
        ZTRACE_DEBUG("%s: ok, hr = 0x%08x", "start", uint32_t(hr));
        return ZC_S_OK;
    }
    stop();
    ZTRACE_ERROR("%s: failed, hr = 0x%08x", "start", uint32_t(hr));
    return hr;
}

namespace {
// Runs a camera thread with its priority set and its kernel id known, so the
// priority option can reach it while it runs.
template <class F> void runWithPriority(std::atomic<int32_t>& tid, int32_t level, F&& body)
{
    const int32_t self = int32_t(plat::currentThreadId());
    tid = self;
    if (const int32_t err = plat::setThreadPriority(self, level))
        ZTRACE_DEBUG("%s: priority = %d, errno = %d", "SetThreadPriority", level, err);
    body();
    tid = 0;
}
} // namespace

// The device's region of interest goes out again: at a start when the device
// holds one (the model's start programmed the whole frame), and whenever a new
// one is pending, the whole frame included.
HRESULT BaseImpl::resendRegion()
{
    if (!dev_ || isRemote()) return ZC_S_OK;
    const bool pending = dev_->windowPending.exchange(0);
    if (!pending && dev_->window.empty() && dev_->roiList.empty()) return ZC_S_OK;
    return writeWindow();
}

void BaseImpl::reapplyPrecise()
{
    if (pl_ && (model_->flag & mflag::bit(38))) pl_->SetPrecise(pl_->preciseMode ? pl_->precise : pl_->PreciseMax());
}

HRESULT BaseImpl::writeWindow()
{
    const HRESULT hr = dev_->roiList.empty()
                           ? dev_->bWriteRoi(dev_->window)
                           : dev_->bWriteRoiN(dev_->roiList.data(), uint32_t(dev_->roiList.size()), dev_->window);
    if (hr < 0) ZTRACE_ERROR("%s: hr = 0x%08x", "writeWindow", uint32_t(hr));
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
    s.syncWaiting = false;
    s.swTrigger = 0;
    s.lastFrameMs = s.lastAttemptMs = 0;
    s.hostSeq = 0;
    s.frontOverflow = s.backOverflow = s.pipeRuns = s.pullImage = s.pullStill = 0;
    const uint8_t fmt = pl_ ? pl_->pixelFormat() : 0;
    const uint32_t bytes = pixelFormatInfo(fmt).bits > 8 ? 2 : 1;
    s.frontSize = FrameWidth() * FrameHeight() * bytes;
    // A model may read more than the pixels (extra rows, a trailer byte).
    if (pl_) s.frontSize = std::max(s.frontSize, pl_->FrontBytes(int32_t(FrameWidth()), int32_t(FrameHeight())));
    s.front.init(frontBufferCount(), s.frontSize, frontLength_);
    ZTRACE_DEBUG("%s: num = %d, size = %u", "init_frontbuffer", int(s.front.count()), s.frontSize);
    // The pages the first frame writes (the first front buffer and the back
    // buffer the pipeline takes first) are mapped on a thread of their own
    // while the sensor's start sequence pauses and the first frame comes, so
    // the first picture waits for fewer of them.
    // A network transport writes every front buffer from its receive thread,
    // inside the system's copy of each packet: a page first touched there
    // holds the receive up while the socket fills, so all of them are mapped
    // (after the first frame's).
    if (s.prefault.joinable()) s.prefault.join();
    if (startCamera) {
        std::vector<std::pair<uint8_t*, size_t>> blocks;
        if (FrontBuffer* front = s.front.buffer(0)) blocks.emplace_back(front->block.get(), front->size);
        {
            std::lock_guard lock(s.backM);
            if (!s.backBlocks.empty()) blocks.emplace_back(s.backBlocks.back().get(), s.backBytes);
        }
        if (isRemote())
            for (uint32_t i = 1; i < s.front.count(); ++i)
                blocks.emplace_back(s.front.buffer(i)->block.get(), s.front.buffer(i)->size);
        try {
            s.prefault = std::jthread([blocks = std::move(blocks)] {
                for (const auto& [p, n] : blocks) prefaultBlock(p, n);
            });
        } catch (const std::system_error&) {
            // Then the first frame maps them itself.
        }
    }
    s.bufferFreed.set();
    s.frameGrabbed.reset();
    s.triggerEvent.reset();
    s.triggerSync.reset();
    s.queueEvent.reset();
    s.grabInterrupt.reset();
    s.stopEvent.reset();
    s.grabAck.reset();
    s.grabResume.reset();
    s.pipeResume.reset();
    if (startCamera) {
        cpu_powrprof(1, uint32_t(model_->flag), store_ ? store_->cpuLatency() : processConfig().cpuLatency);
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
        SetDdrRealtime();
        if (pl_) {
            pl_->started = true;
            // Band workers of the engine for this run (the engine decides
            // whether the model and the processor count call for them).
            if (pl_->engine8()) PL_Start(pl_->engine8(), plat::logicalProcessorCount());
            if (pl_->engine16()) PL_Start(pl_->engine16(), plat::logicalProcessorCount());
        }
        if (const HRESULT rw = resendRegion(); rw < 0) return rw;
        // Processor defaults, frame rate, cooling and the like for this run.
        if (pl_) pl_->ApplyDeviceSettings(testPattern_);
        if (dev_) {
            hr = dev_->PreStart();
            if (hr < 0) {
                ZTRACE_ERROR("%s: firstpush = 0x%08x", "startStep", uint32_t(hr));
                return hr;
            }
        }
        if (usb_ && !isRemote()) {
            // External and software trigger together need the camera told so.
            if ((usb_->GetCaps() & 0x2) && usb_->triggerMode == 2) usb_->bWriteReg(0xEC29, usb_->triggerSubMode ? 1 : 0);
            if (usb_->revision() >= usbproto::kCurrentFirmwareRevision) {
                ZTRACE_DEBUG("%s", "bNewStart");
                hr = usb_->VenReq({false, usbproto::kReqStreamStart, 0, 0}, nullptr, 0, nullptr, true);
            } else {
                hr = usb_->bLegacyInit(3);
            }
            if (hr < 0) return hr;
        }
    } else if (dev_ && dev_->windowPending) {
        if (const HRESULT rw = resendRegion(); rw < 0) return rw;
        // The line length follows the window: a precise frame rate goes out again.
        reapplyPrecise();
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
    {
        std::lock_guard lock(s.evtM);
        s.callbackThread = callbackThread_ && (s.evt || s.evtExt);
    }
    const int32_t priority = threadPriority_;
    try {
        if (!isRemote()) {
            s.grabState = kRunRun;
            s.grab = std::thread([this, priority] { runWithPriority(st_->grabTid, priority, [this] { threadGrab(); }); });
        }
        s.pipeState = kRunRun;
        if (s.pushV1 || s.pushV2 || s.pushV4 || s.evt || s.evtExt) {
            s.pipelineLive = true;
            s.pipeline = std::thread([this, priority] {
                runWithPriority(st_->pipelineTid, priority, [this] { threadPipeline(); });
                st_->pipelineLive = false;
            });
        }
    } catch (const std::system_error&) {
        s.pipelineLive = false;
        return ZC_E_FAIL;
    }
    if (s.callbackThread) {
        try {
            s.callback = std::thread([this] { threadCallback(); });
        } catch (const std::system_error&) {
            std::lock_guard lock(s.evtM);
            s.callbackThread = false; // events then go out directly
        }
    }
    if (wantsEventThread()) {
        if (model_->flag & mflag::bit(37)) s.lastFocus = dev_ ? dev_->get_FocusPos() : 0;
        try {
            s.event = std::thread([this] { threadEvent(); });
        } catch (const std::system_error&) {
            ZTRACE_ERROR("%s: no event thread", "startStep"); // hardware events are then lost, frames are not
        }
    }
    if (dev_ && isRemote()) {
        // The transport fills the front buffers from its own thread.
        std::vector<FrontBuffer*> buffers;
        for (uint32_t i = 0; i < s.front.count(); ++i) buffers.push_back(s.front.buffer(i));
        const int32_t hr = dev_->StartAcquisition(buffers.data(), uint32_t(buffers.size()));
        if (hr < 0) {
            ZTRACE_ERROR("%s: hr = 0x%08x", "startStep", uint32_t(hr));
            return hr;
        }
        if (hr == 1) {
            ZTRACE_DEBUG("%s: cycl = %s", "startStep", "true");
            // A device that fills the buffers in turn gets each one back as it is freed.
            s.front.setCyclic([this](FrontBuffer* const* b, uint32_t n) {
                for (uint32_t i = 0; i < n; ++i) dev_->AnnounceBuffers(b + i, 1);
            });
        }
    }
    // A frame grabber's start sets no frame rate of its own (the USB and
    // Ethernet ones came with the device settings above).
    if (startCamera && (model_->flag & mflag::kGrabber)) reapplyPrecise();
    ZTRACE_DEBUG("%s: hr = 0x%08x", "startStep", 0u);
    return ZC_S_OK;
}

void BaseImpl::stopThread()
{
    StreamState& s = *st_;
    s.eventRunning = s.running = false;
    s.pipeState = kRunStop;
    s.grabState = kRunStop;
    s.swTrigger = 0;
    s.bufferFreed.set();
    s.frameGrabbed.set();
    s.triggerEvent.set();
    s.triggerSync.set();
    s.queueEvent.set();
    {
        std::lock_guard lock(s.backM);
    }
    s.backCv.notify_all();
    s.grabInterrupt.set();
    s.stopEvent.set();
    s.frameQueued.set();
}

void BaseImpl::stopStep()
{
    ZTRACE_DEBUG("%s: <--", "stopStep");
    StreamState& s = *st_;
    stopThread();
    // The kernel driver's pipe read knows no stop: the camera sends a packet.
    if (s.event.joinable() && usb_ && !isRemote() && dev_ && dev_->IsOpened()) dev_->FeedPipe(2);
    for (std::thread* t : {&s.grab, &s.pipeline, &s.callback, &s.event}) {
        if (!t->joinable()) continue;
        ZTRACE_VERBOSE("%s: begin to join thread", "stopStep");
        t->join();
        ZTRACE_VERBOSE("%s: finish to join thread", "stopStep");
    }
    if (s.prefault.joinable()) s.prefault.join(); // before the buffers go
    s.grabId = s.pipelineId = s.callbackId = s.eventId = std::thread::id{};
    running_ = false;
    // A pull copies outside the lock: the buffers go only once none is inside.
    if (pullMode()) {
        ZTRACE_VERBOSE("%s: begin to wait pull, %d", "stopStep", s.pulls.load());
        while (s.pulls.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ZTRACE_VERBOSE("%s: fini to wait pull, %d", "stopStep", s.pulls.load());
    }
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
    // A network device stops filling the buffers before they go.
    if (dev_ && isRemote()) dev_->StartAcquisition(nullptr, 0);
    s.front.fini();
    ZTRACE_DEBUG("%s: evt image = %u, pull image ok = %u, evt still = %u, pull still ok = %u, pipeline = %u, "
                 "front(grab) overflow = %u, back(pipeline) overflow = %u",
                 "stopStep", s.evtImage.load(), s.pullImage.load(), s.evtStill.load(), s.pullStill.load(),
                 s.pipeRuns.load(), s.frontOverflow.load(), s.backOverflow.load());
    if (isRemote() && dev_ && traceDebugOn()) {
        uint8_t stat[56] = {};
        if (dev_->GetProperty("stat", stat, sizeof stat) >= 0) {
            uint64_t recv, back, fwd;
            uint32_t total, discard, ack;
            std::memcpy(&recv, stat, 8);
            std::memcpy(&fwd, stat + 8, 8);
            std::memcpy(&back, stat + 16, 8);
            std::memcpy(&total, stat + 24, 4);
            std::memcpy(&discard, stat + 28, 4);
            std::memcpy(&ack, stat + 32, 4);
            trace_printf("%s: eth recv = %llu, backwardlost = %llu, forwardlost = %llu, total = %u, discard = %u, ack = %u",
                         "stopStep", (unsigned long long)recv, (unsigned long long)back, (unsigned long long)fwd, total,
                         discard, ack);
        }
    }
    if (!isRemote())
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
    cpu_powrprof(0, uint32_t(model_->flag), store_ ? store_->cpuLatency() : processConfig().cpuLatency);
    SaveSettings();
    if (pl_) {
        ZTRACE_DEBUG("%s", "Fini");
        pl_->started = false;
        pl_->hwIspActive = false;
        if (pl_->engine8()) PL_Stop(pl_->engine8());
        if (pl_->engine16()) PL_Stop(pl_->engine16());
    }
    // The settings reach the store's medium only when asked for.
    if (saveOnStop_ && store_ && store_->mode() && store_->hasTree()) {
        const int32_t hr = store_->dump(dev_);
        if (hr < 0) ZTRACE_ERROR("%s: dump, hr = 0x%08x", "stop", uint32_t(hr));
    }
    ZTRACE_DEBUG("%s: StopCamera", "stop");
    StopCamera();
    if (usb_ && !isRemote()) {
        if (usb_->revision() >= usbproto::kCurrentFirmwareRevision) {
            ZTRACE_DEBUG("%s: %s", "stop", "bNewStop");
            usb_->VenReq({false, usbproto::kReqStreamStop, 0, 0}, nullptr, 0, nullptr, false);
        } else {
            // Older firmware: fan and cooler off, then the device closes; the
            // next start opens it again.
            if (model_->flag & mflag::kFan) usb_->put_Fan(0);
            if ((model_->flag & mflag::kTec) && (model_->flag & 0x80)) usb_->put_TECEnable(false);
            usb_->CloseUSB();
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
    // Held between frames, so a frame is never half read across the change.
    const bool onGrab = st_->grabId.load() == std::this_thread::get_id();
    if (!onGrab) interrupt_grab(true);
    st_->paused = want;
    paused_ = want;
    st_->lastFrameMs = 0;
    if (!onGrab) interrupt_grab(false);
    return ZC_S_OK;
}

HRESULT BaseImpl::setCallbackThread(bool on)
{
    if (started_) return ZC_E_UNEXPECTED;
    callbackThread_ = on;
    return ZC_S_OK;
}

void BaseImpl::SaveSettings()
{
    if (!store_ || !store_->hasTree()) return;
    if (pl_ && model_->preview > 1) {
        store_->putByte("PreviewSize", pl_->resolution);
        if (model_->still > 1) store_->putByte("StillSize", still_);
    }
    if (dev_) {
        CamTable values;
        dev_->get_ResTable(values);
        if (values.count > 1) {
            // The factors of the named binning, which first open looks up by value.
            store_->putUInt("BinValue", uint32_t(dev_->binH) << 8 | dev_->binV);
            CamTable methods;
            dev_->get_BinTable(methods);
            if (methods.count > 1) store_->putByte("BinMethod", dev_->binMethod);
        }
    }
    if (pl_) pl_->FlushCfg();
}

HRESULT BaseImpl::SetDdrRealtime()
{
    if (!(model_->flag & 0x2000000ull)) return ZC_E_NOTIMPL;
    int32_t ae = 0;
    if (pl_) pl_->get_AutoExpoEnable(&ae);
    const int32_t mode = pl_ ? pl_->realTime : 0;
    const bool trigger = dev_ && dev_->triggerMode;
    const bool on = mode == 1 || mode == -1 || ddrDepth_ == 1 || (!trigger && ae != 0);
    ZTRACE_DEBUG("%s: %d", "SetDdrRealtime", int(on));
    return dev_ ? dev_->put_Realtime(on ? 1 : 0) : ZC_E_UNEXPECTED;
}

} // namespace zedra
