// The GenTL stream: start, event loop, re-queue and teardown.
#include "sdk/net/gentl/CtiEng.h"
#include "sdk/core/FrameBuffers.h"
#include "sdk/net/gentl/CtiImpl.h"
#include "sdk/net/gentl/CtiModule.h"
#include "sdk/runtime/Trace.h"

namespace zedra {

namespace tl = plat::gentl;

// Each failing step stores its status and returns, leaving the handles opened so far to the
// destructor, which still runs because the constructor itself completes. The thread is started
// last, so it cannot touch a half-built stream.
CtiEng::CtiEng(CtiImpl& owner, std::shared_ptr<CtiModule> module, FrontBuffer* const* buffers, uint32_t count)
    : owner_(owner), module_(std::move(module)), cam_(owner.camera()) {
    const char* id = cam_->id.c_str();
    ZTRACE_DEBUG("%s: id = %s", "CtiEng", id);
    const tl::Functions& fn = module_->fn;
    char streamId[256] = {};
    size_t size = sizeof streamId;
    tl::Status st = fn.DevGetDataStreamID(owner.deviceHandle(), 0, streamId, &size);
    if (st < 0) {
        ZTRACE_DEBUG("%s: DevGetDataStreamID, err = %d, id = %s", "CtiEng", st, id);
        status_ = cticam_hresult(st);
        return;
    }
    streamId[sizeof streamId - 1] = 0;
    if ((st = fn.DevOpenDataStream(owner.deviceHandle(), streamId, &stream_)) < 0) {
        ZTRACE_DEBUG("%s: DevOpenDataStream, err = %d, id = %s", "CtiEng", st, id);
        // Nulled so that the destructor does not close a stream that failed to open; event_ is
        // treated the same way below.
        stream_ = nullptr;
        status_ = cticam_hresult(st);
        return;
    }
    if ((st = fn.GCRegisterEvent(stream_, tl::kEventNewBuffer, &event_)) < 0) {
        ZTRACE_DEBUG("%s: GCRegisterEvent, err = %d, id = %s", "CtiEng", st, id);
        event_ = nullptr;
        status_ = cticam_hresult(st);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        FrontBuffer* fb = buffers[i];
        tl::Handle handle = nullptr;
        // The user pointer is the buffer's record, so a filled buffer leads straight back to it.
        st = fn.DSAnnounceBuffer(stream_, fb->block.get(), fb->size, fb, &handle);
        if (st < 0) {
            ZTRACE_DEBUG("%s: DSAnnounceBuffer, err = %d, id = %s", "CtiEng", st, id);
            status_ = cticam_hresult(st);
            return;
        }
        fn.DSQueueBuffer(stream_, handle);
        // requeue turns this back into the handle, so tag must be left alone while the stream
        // lives.
        fb->tag = reinterpret_cast<uintptr_t>(handle);
    }
    if ((st = fn.DSStartAcquisition(stream_, tl::kAcqStartDefault, tl::kInfinite)) < 0) {
        ZTRACE_DEBUG("%s: DSStartAcquisition, err = %d, id = %s", "CtiEng", st, id);
        status_ = cticam_hresult(st);
        return;
    }
    // The thread gets its own shared pointer to the flag, so it can still read it after this
    // object has gone.
    thread_ = std::thread([this, running = running_] { loop(running); });
}

CtiEng::~CtiEng() {
    ZTRACE_DEBUG("%s: id = %s", "~CtiEng", cam_->id.c_str());
    if (thread_.joinable()) {
        *running_ = false;
        // The last reference may go from a frame callback on the thread itself.
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join(); // it sees the flag within one 100 ms wait
    }
    // By now the thread has been joined, or is the one running this. The event goes before the
    // stream it was registered on, and acquisition is stopped before the stream closes.
    const tl::Functions& fn = module_->fn;
    if (event_) fn.GCUnregisterEvent(stream_, tl::kEventNewBuffer);
    if (stream_) {
        fn.DSStopAcquisition(stream_, tl::kAcqStopKill);
        fn.DSClose(stream_);
    }
}

// Needs buffers that this stream announced, since the handle is taken from tag. On failure the
// buffers before the failing one are already queued again and the rest are not.
int32_t CtiEng::requeue(FrontBuffer* const* buffers, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const tl::Status st = module_->fn.DSQueueBuffer(stream_, reinterpret_cast<tl::Handle>(uintptr_t(buffers[i]->tag)));
        if (st < 0) {
            ZTRACE_DEBUG("%s: err = %d, id = %s", "cycle", st, cam_->id.c_str());
            return cticam_hresult(st);
        }
    }
    return ZC_S_OK;
}

void CtiEng::loop(std::shared_ptr<std::atomic<bool>> running) {
    ZTRACE_DEBUG("%s: <--", "loop");
    const std::shared_ptr<CtiModule> module = module_; // this object may go while the loop runs
    const std::shared_ptr<CtiCam> cam = cam_;
    const tl::Functions& fn = module->fn;
    const tl::Handle event = event_;
    while (*running) {
        tl::NewBufferData data{};
        size_t size = sizeof data;
        const tl::Status st = fn.EventGetData(event, &data, &size, 100);
        // No frame within 100 ms is normal; going round again rereads the flag.
        if (st == tl::kTimeout) continue;
        if (st < 0) {
            ZTRACE_DEBUG("%s: EventGetData, err = %d, id = %s", "loop", st, cam->id.c_str());
            owner_.EvtCallback(0x81, 0, nullptr);
            break;
        }
        // The flag is read again because it may have been cleared during the wait. If onframe
        // drops the last reference, the loop condition then sees false and the loop ends without
        // using this object or owner_ again.
        if (data.user && *running) owner_.onframe(static_cast<FrontBuffer*>(data.user));
    }
    ZTRACE_DEBUG("%s: -->", "loop");
}

} // namespace zedra
