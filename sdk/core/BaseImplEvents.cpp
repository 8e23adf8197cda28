// Events of a started camera: the one place every event passes, the
// exposure and colour reports and the callback thread.
#include "platform/time/Clock.h"
#include "sdk/runtime/Trace.h"
#include "sdk/core/BaseImpl.h"
#include "sdk/core/StreamState.h"
#include "sdk/usb/ModelTable.h"
#include <cstring>
#include <vector>

namespace zedra {

// Does the bookkeeping of an event, then hands it to one receiver. Only the extended callback gets
// length and data; the plain callback and the queue carry the code alone.
void BaseImpl::EvtCallback(uint32_t code, uint32_t length, const void* data)
{
    StreamState& s = *st_;
    // A network camera's lens feedback: the code byte, then the data.
    if ((code == 3 || code == 4) && length && data && lensControl() && (model_->flag & mflag::kNetwork)) {
        ZTRACE_DEBUG("%s: af, evt = 0x%x, len = %u", "EvtCallback", code, length);
        // The block has the layout of a packet from the event pipe, type byte first, so LensEvent
        // reads both alike: code 3 with 5 data bytes becomes 6 bytes. The event still goes on to
        // the application below.
        std::vector<uint8_t> block(size_t(length) + 1);
        block[0] = uint8_t(code);
        std::memcpy(block.data() + 1, data, length);
        LensEvent(block.data(), uint32_t(block.size()));
    }
    if (code == 4) {
        const uint32_t n = ++s.evtImage;
        ZTRACE_VERBOSE("%s: evt = 0x%x(image), cnt = %u", "EvtCallback", code, n);
    } else if (code == 5) {
        const uint32_t n = ++s.evtStill;
        ZTRACE_DEBUG("%s: evt = 0x%x(still), cnt = %u", "EvtCallback", code, n);
    } else {
        ZTRACE_DEBUG("%s: evt = 0x%x, len = %u", "EvtCallback", code, length);
        // A code with a bit set in its top byte is traced as private. 0x8007001F also marks the
        // device as failed, before the application hears of it.
        if (code & 0xFF000000u) {
            ZTRACE_DEBUG("%s: 0x%x", "PrivateEvent", code);
            if (code == 0x8007001Fu) deviceFailed_ = true;
        }
    }
    eventCallback evt;
    eventCallbackExt evtExt;
    void* ctx;
    bool queued;
    {
        // The callbacks and their context are copied together, so they match, and the lock is
        // released before the call; a handler that takes evtM again does not deadlock.
        std::lock_guard lock(s.evtM);
        evt = s.evt;
        evtExt = s.evtExt;
        ctx = s.evtCtx;
        queued = s.callbackThread;
    }
    // The extended callback wins even when a callback thread is set, and runs on the raising
    // thread, where data is still valid.
    if (evtExt) {
        evtExt(code, data, length, ctx);
    } else if (queued) {
        {
            std::lock_guard lock(s.queueM);
            s.queue.push_back(code);
        }
        // Signalled after the push, so the woken thread finds the code in the queue.
        s.queueEvent.set();
    } else if (evt) {
        evt(code, ctx);
    }
}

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

void BaseImpl::onTempTint(int32_t temperature, int32_t tint)
{
    // Unlike the other reports, this one raises no event code; without a registered function it
    // does nothing.
    if (st_->tempTintFn) st_->tempTintFn(temperature, tint, st_->tempTintCtx);
}

void BaseImpl::onWhiteBalance(const int32_t gains[3])
{
    EvtCallback(6);
    if (st_->wbFn) st_->wbFn(gains, st_->wbCtx);
}

void BaseImpl::onBlackBalance(const uint16_t offsets[3])
{
    EvtCallback(8);
    if (st_->bbFn) st_->bbFn(offsets, st_->bbCtx);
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
    // Function and context change under one lock, so a reader holding hookM cannot see a new
    // function with an old context.
    std::lock_guard lock(st_->hookM);
    st_->hookFn = fn;
    st_->hookCtx = ctx;
    return ZC_S_OK;
}

// Takes one code per pass and calls the handler after queueM is released, so a handler may raise
// further events without blocking on the queue.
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
        // The wait has no timeout: a stop must set queueEvent after clearing running, or this
        // thread sleeps on.
        s.queueEvent.wait(plat::kInfinite);
    }
}

} // namespace zedra
