// The grab thread: raw frames from the device into the front buffers, the
// classification of each grab, the no-frame timeout, and the run-state
// hand-over through which other operations hold the grab and pipeline threads.
#include "platform/thread/ThreadPriority.h"
#include "platform/time/Clock.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/PlBase.h"
#include "sdk/core/StreamState.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"
#include <chrono>

namespace zedra {

namespace {
constexpr uint32_t kFlagSeq = 0x1, kFlagTime = 0x2;

const char* runStateName(int32_t s)
{
    switch (s) {
    case kRunStop: return "stop";
    case kRunInterrupting: return "interrupting";
    case kRunInterrupted: return "interrupted";
    case kRunRun: return "run";
    default: return "na";
    }
}

// The host's sequence number and time, unless the device's frame trailer
// gave its own (the grab then flagged them).
void stampFrame(::FrameInfo& info, uint32_t w, uint32_t h, uint32_t seq)
{
    const ::FrameInfo device = info;
    info = ::FrameInfo{};
    info.width = w;
    info.height = h;
    info.seq = (device.flag & kFlagSeq) ? device.seq : seq;
    info.timestamp = (device.flag & kFlagTime) ? device.timestamp : plat::nowMs() * 1000; // µs
    info.flag = kFlagSeq | kFlagTime;
}

// Raw formats whose samples must stay below a bound: RAW10, RAW11, RAW12, RAW14.
uint32_t rawBound(uint8_t format)
{
    switch (format) {
    case 1: return 1024;
    case 13: return 2048;
    case 2: return 4096;
    case 3: return 16384;
    default: return 0;
    }
}
} // namespace

uint32_t BaseImpl::noFrameTimeoutMs() const
{
    if (noFrameTimeout_ != 1) return noFrameTimeout_;
    // Automatic: the longest exposure of the current resolution plus a margin.
    uint32_t longest = 0;
    if (pl_) {
        uint32_t lim[3];
        longest = pl_->exposureTableFor(pl_->resolution, lim) ? lim[1] : pl_->devMaxTime;
    }
    return longest / 500 + 2000;
}

void BaseImpl::checkGoodFrame(const FrontBuffer& fb)
{
    StreamState& s = *st_;
    const uint32_t bound = processConfig().assertRaw ? rawBound(fb.pixelFormat) : 0;
    if (bound && fb.block) {
        const auto* p = reinterpret_cast<const uint16_t*>(fb.block.get());
        const uint32_t w = fb.info.width, h = fb.info.height;
        if (size_t(w) * h * 2 <= fb.size)
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint16_t v = p[size_t(y) * w + x];
                    if (v >= bound) {
                        ZTRACE_ERROR("%s: %hu >= %hu", "AssertRaw", v, uint16_t(bound));
                        break; // the first of each row is enough
                    }
                }
    }
    if (fb.info.flag & kFlagSeq) {
        const uint32_t seq = fb.info.seq, last = s.lastSeq;
        // The first frame (last = all ones) counts from -1, so frame 0 is no gap.
        const bool gap = last == 0xFFFFFFFFu ? seq > 0 : seq > last && seq - last > 1;
        if (gap) s.seqGap = seq - last - 1;
        s.lastSeq = seq;
    }
}

int32_t BaseImpl::PriPreviewFrame(FrontBuffer* fb, void* abort)
{
    StreamState& s = *st_;
    // A sensor window marked pending (a new region, or a speed, skip or still
    // change on models that write those with it) goes out before this frame is
    // read; a mark set meanwhile stays for the frame after.
    // A window the sensor refused stays pending: the next frame tries again.
    if (dev_ && !isRemote() && dev_->windowPending.exchange(0) && writeWindow() < 0) dev_->windowPending = 1;
    const uint64_t now = plat::nowMs();
    uint32_t w, h;
    SensorFrameSize(w, h);
    fb->info.flag = 0; // only this grab's trailer may flag its own sequence and time
    const int32_t r = pl_ ? pl_->GrabFrame(fb, int32_t(w), int32_t(h), abort) : -1;
    if (r > 0) {
        stampFrame(fb->info, w, h, s.hostSeq++);
        if (r == 1) {
            if (pl_) pl_->AutoExposureStep(fb); // defect repair and one exposure step
            s.lastAttemptMs = now;
            s.lastFrameMs = now;
        }
        checkGoodFrame(*fb);
        const uint32_t n = ++s.grabOk;
        ZTRACE_VERBOSE("%s: -->, %d, grab ok = %u", "PriPreviewFrame", r, n);
        return r;
    }
    if (r == 0 || r == -3) {
        if (r == -3) EvtCallback(0x85);
        s.lastAttemptMs = now;
        if (s.lastFrameMs.load() == 0) {
            s.lastFrameMs = now;
        } else if (r == 0 && !s.paused && !(dev_ && dev_->triggerMode)) {
            const uint32_t timeout = noFrameTimeout_ ? noFrameTimeoutMs() : 0;
            if (timeout && now - s.lastFrameMs.load() > timeout) {
                ZTRACE_ERROR("%s: no frame timeout, timeout = %u", "PriPreviewFrame", timeout);
                EvtCallback(0x82);
            }
        }
        const uint32_t n = ++s.grabRetry;
        ZTRACE_VERBOSE("%s: -->, %d, grab retry = %u", "PriPreviewFrame", r, n);
        return 0;
    }
    const uint32_t n = ++s.grabErr;
    ZTRACE_ERROR("%s: -->, %d, grab err = %u", "PriPreviewFrame", r, n);
    return r;
}

void BaseImpl::threadGrab()
{
    ZTRACE_DEBUG("%s: <--", "thread_grab");
    StreamState& s = *st_;
    s.grabId = std::this_thread::get_id();
    for (;;) {
        int32_t expect = kRunInterrupting;
        if (s.grabState.compare_exchange_strong(expect, kRunInterrupted)) s.grabAck.set();
        const int32_t state = s.grabState.load();
        if (state == kRunStop) break;
        if (state == kRunInterrupted) {
            plat::waitAny({&s.stopEvent, &s.grabResume}, plat::kInfinite);
            continue;
        }
        if (s.paused) {
            plat::waitAny({&s.stopEvent, &s.grabInterrupt, &s.grabResume}, plat::kInfinite);
            continue;
        }
        // Software trigger: one frame per trigger taken; none left, wait.
        const bool swTrig = dev_ && dev_->triggerMode && !(model_->flag & 0x180000ull);
        bool tookTrigger = false;
        if (swTrig) {
            if (s.swTrigger.fetch_sub(1) - 1 < 0) {
                s.swTrigger.fetch_add(1);
                plat::waitAny({&s.triggerEvent, &s.stopEvent, &s.grabInterrupt}, plat::kInfinite);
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
            plat::waitAny({&s.bufferFreed, &s.stopEvent, &s.grabInterrupt}, plat::kInfinite);
            continue;
        }
        s.overflowLatch = false;
        fb->pixelFormat = pl_ ? pl_->pixelFormat() : 0;
        fb->info = ::FrameInfo{};
        // The interrupt event aborts a read in progress, so a hold is never
        // longer than one block.
        const int32_t r = PriPreviewFrame(fb, &s.grabInterrupt);
        if (r > 0) {
            countGrabbed();
            s.front.deliver(fb, realTimeDrop());
            s.frameGrabbed.set();
        } else if (r == 0) {
            if (tookTrigger) s.swTrigger.fetch_add(1);
            s.front.returnFree(fb, true);
        } else {
            s.front.returnFree(fb, true);
            ZTRACE_ERROR("%s: %d", "GrabError", r);
            s.grabStatus = r;
            // Every thread but the callback thread ends: the pipeline thread
            // reports the error, and the callback thread stays to deliver it
            // until stop. Pulls answer E_UNEXPECTED from now on.
            s.eventRunning = false;
            s.grabState = kRunStop;
            s.pipeState = kRunStop;
            s.stopEvent.set();
            s.frameGrabbed.set();
            {
                std::lock_guard lock(s.backM);
            }
            s.backCv.notify_all();
            break;
        }
    }
    s.grabAck.set(); // an interrupt waiting for us ends
    ZTRACE_DEBUG("%s: -->", "thread_grab");
}

bool BaseImpl::interrupt_grab(bool enter)
{
    StreamState& s = *st_;
    if (isRemote()) return dev_ ? dev_->QueryStream(enter) : false;
    if (s.grabId.load() == std::this_thread::get_id()) {
        ZTRACE_DEBUG("%s: ignore, wrong thread", "interrupt_grab");
        return false;
    }
    ZTRACE_VERBOSE("%s: <--, enter = %d, eloop = %s", "interrupt_grab", int(enter), runStateName(s.grabState.load()));
    if (!enter) {
        int32_t expect = kRunInterrupted;
        if (s.grabState.compare_exchange_strong(expect, kRunRun)) {
            s.grabInterrupt.reset();
            s.grabResume.set();
        }
        return true;
    }
    int32_t expect = kRunRun;
    if (!s.grabState.compare_exchange_strong(expect, kRunInterrupting)) {
        ZTRACE_VERBOSE("%s: <--, false, eloop = %s", "interrupt_grab", runStateName(expect));
        return false;
    }
    // Wake the grab thread wherever it waits: a read in progress, a free
    // buffer, a trigger.
    s.grabInterrupt.set();
    s.bufferFreed.set();
    if (dev_ && dev_->triggerMode) s.triggerEvent.set();
    while (s.grabState.load() == kRunInterrupting) {
        plat::waitAny({&s.grabAck, &s.stopEvent}, plat::kInfinite);
        if (s.stopEvent.isSet()) break;
    }
    const int32_t now = s.grabState.load();
    const bool held = now == kRunInterrupted;
    ZTRACE_VERBOSE("%s: <--, %s, eloop = %s", "interrupt_grab", held ? "true" : "false", runStateName(now));
    return held;
}

void BaseImpl::interrupt_pipeline(bool enter)
{
    StreamState& s = *st_;
    if (s.pipelineId.load() == std::this_thread::get_id()) {
        ZTRACE_DEBUG("%s: ignore, wrong thread", "interrupt_pipeline");
        return;
    }
    ZTRACE_VERBOSE("%s: <--, enter = %d, eloop = %s", "interrupt_pipeline", int(enter),
                   runStateName(s.pipeState.load()));
    if (enter) {
        int32_t expect = kRunRun;
        if (s.pipeState.compare_exchange_strong(expect, kRunInterrupting)) {
            s.frameGrabbed.set();
            {
                std::lock_guard lock(s.backM);
            }
            s.backCv.notify_all();
            // The pipeline thread acknowledges at the top of its loop; its
            // waits are bounded, so polling the state is enough here.
            while (s.pipeState.load() == kRunInterrupting && s.pipelineLive.load() && !s.stopEvent.isSet())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else {
        int32_t expect = kRunInterrupted;
        if (s.pipeState.compare_exchange_strong(expect, kRunRun)) s.pipeResume.set();
    }
    ZTRACE_VERBOSE("%s: -->, eloop = %s", "interrupt_pipeline", runStateName(s.pipeState.load()));
}

void BaseImpl::ApplyThreadPriority()
{
    StreamState& s = *st_;
    for (std::atomic<int32_t>* tid : {&s.grabTid, &s.pipelineTid}) {
        const int32_t t = tid->load();
        if (!t) continue;
        if (const int32_t err = plat::setThreadPriority(t, threadPriority_))
            ZTRACE_DEBUG("%s: priority = %d, errno = %d", "ApplyThreadPriority", threadPriority_, err);
    }
}

} // namespace zedra
