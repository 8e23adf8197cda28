// The grab thread: raw frames from the device into the front buffers.
#include "platform/time/Clock.h"
#include "sdk/api/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/StreamState.h"
#include "sdk/core/PlBase.h"
#include "sdk/usb/Cam.h"
#include "sdk/usb/ModelTable.h"

namespace zedra {

namespace {
constexpr uint32_t kFlagSeq = 0x1, kFlagTime = 0x2;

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
        int32_t r = pl_ ? pl_->GrabFrame(fb, int32_t(FrameWidth()), int32_t(FrameHeight()), &s.stopEvent) : -1;
        if (r > 0) {
            stampFrame(fb->info, FrameWidth(), FrameHeight(), seq++);
            if (r == 1 && pl_) pl_->AutoExposureStep(fb); // defect repair and one exposure step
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
            s.front.deliver(fb, realTimeDrop());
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

} // namespace zedra
