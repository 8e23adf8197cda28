// Frame delivery: the back buffers, the pipeline thread, pulls, waits, stills
// from the stream, triggers, flushing and the frame-rate window.
#include "platform/time/Clock.h"
#include "sdk/runtime/ProcessConfig.h"
#include "sdk/runtime/Trace.h"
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
#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>

namespace zedra {

namespace {
// Set in the flag word of each frame that is delivered as a still from the video stream, by
// pipelineOne and by rawStillFromStream.
constexpr uint32_t kFlagStill = 0x8000;
constexpr uint64_t kFlagFrameMemory = 0x2000000; // model flag: frames kept in camera memory
} // namespace

// Fixes the output size and mode for the run. pipelineOne and pullBuffer read outMode from the
// stream state and not from the engine object, so the pixels in a record and the pull that
// converts them agree on the layout even if rgbMode is changed later.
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
    // Raw output hands the frame on in its front buffer: the records need no block of their own.
    const bool raw = store_ && store_->rawOutput;
    if (raw) s.backBytes = 0;
    // The queues hold bare pointers into records, so they must be emptied together with the
    // records. All of it happens under backM, which also guards the queues while frames are
    // delivered and pulled.
    s.backBlocks.clear();
    s.records.clear();
    s.freeBack.clear();
    s.readyBack.clear();
    s.readyStill.clear();
    // No pull runs before the start: every still buffer is free again.
    s.stillFree.clear();
    for (auto& r : s.stillRecords) s.stillFree.push_back(r.get());
    for (uint32_t i = 0; i < backLength_; ++i) {
        AlignedBlock b = raw ? AlignedBlock() : allocFrameBlock(s.backBytes);
        // A failed allocation ends the loop and the stream goes on with the records obtained so
        // far. In raw output the empty block is expected, so it does not count as a failure and
        // each record keeps a null data pointer.
        if (!raw && !b) break;
        auto r = std::make_unique<BackRecord>();
        r->data = b.get();
        s.freeBack.push_back(r.get());
        s.records.push_back(std::move(r));
        // The block list owns the memory while the record only borrows its address, so both have
        // to live and be cleared together.
        if (b) s.backBlocks.push_back(std::move(b));
    }
}

// Drops every queued frame and the memory behind it, so no pull may still be copying from a
// record; pullOnce counts itself in pulls for that purpose. The still records are not touched
// here: allocBackBuffers puts them back on their free list at the next start.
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
    // Released as well, because pipelineOne allocates it only when it is null and sizes it for the
    // frame in hand.
    s.pushBlock.reset();
}

namespace {
// Bit count a raw frame's bitmap header names for each pixel format.
constexpr uint16_t kRawHeaderBits[20] = {8, 10, 12, 14, 16, 12, 16, 24, 24, 8, 12, 12, 12, 11, 16, 16, 16, 16, 16, 10};

// A format outside the known table counts as one byte per sample, which matches the 8 bits that
// rawHeader falls back to.
uint32_t rawSampleBytes(uint8_t format) { return format < kPixelFormatCount ? pixelFormatInfo(format).bytes : 1; }

// The V1 header of a raw frame: raw bit count, bytes per sample x width x height.
BitmapInfoHeader rawHeader(uint8_t format, uint32_t w, uint32_t h)
{
    BitmapInfoHeader hdr{};
    hdr.size = 40;
    hdr.width = int32_t(w);
    hdr.height = int32_t(h);
    hdr.planes = 1;
    hdr.bitCount = format < 20 ? kRawHeaderBits[format] : 8;
    // Raw rows are packed without padding: 640 x 480 at two bytes per sample gives 2 * 640 * 480 =
    // 614400 bytes.
    hdr.imageSize = rawSampleBytes(format) * w * h;
    return hdr;
}

// Exactly one callback gets the frame, with V4 tried before V2 and V2 before V1. Only the V1
// callback sees the bitmap header; the others get the frame information instead.
void pushFrame(StreamState& s, const void* image, const ::FrameInfo& info, const BitmapInfoHeader& hdr, int32_t snap)
{
    if (s.pushV4) {
        s.pushV4(image, &info, snap, s.pushCtx);
    } else if (s.pushV2) {
        FrameInfoV2 v2;
        // Copies the leading bytes of the frame information, so the V2 structure has to keep the
        // same layout as the start of the full one.
        std::memcpy(&v2, &info, sizeof v2);
        s.pushV2(image, &v2, snap, s.pushCtx);
    } else if (s.pushV1) {
        s.pushV1(image, &hdr, snap, s.pushCtx);
    }
}
} // namespace

// Pipeline runs, and with verbose tracing the mean time of every thousand.
static void countPipelineRun(StreamState& s, uint64_t ms)
{
    // The caller passes 0 ms while verbose tracing is off. The sum is cleared every thousand runs
    // whether or not it was traced, so each mean covers its own thousand only.
    ++s.plRuns;
    s.plMsSum += ms;
    if (s.plRuns % 1000 == 0) {
        if (traceVerboseOn()) ZTRACE_VERBOSE("%s: ms = %u", "DoPipeLine", uint32_t(s.plMsSum / 1000));
        s.plMsSum = 0;
    }
}

// The mode may change while the threads read it.
static int32_t realTimeMode(PlBase* pl) { return pl ? std::atomic_ref<int32_t>(pl->realTime).load(std::memory_order_relaxed) : 0; }

// Trigger mode overrides the real-time mode: a triggered frame was asked for, so it must not be
// dropped in favour of a newer one. put_front and threadPipeline both ask here, which keeps the
// queueing and the taking of frames on the same policy.
bool BaseImpl::realTimeDrop() const { return realTimeMode(pl_) != 0 && !(dev_ && dev_->triggerMode); }

// Takes a free back buffer for the pipeline; null when the pipeline left
// run before one came free.
static BackRecord* popBackBuffer(StreamState& s)
{
    std::unique_lock lock(s.backM);
    // One stall counts as one overflow, however many 100 ms waits it takes.
    bool counted = false;
    uint32_t overflows = 0;
    while (s.freeBack.empty() && s.pipeState.load() == kRunRun) {
        if (!counted) {
            counted = true;
            ++s.backOverflow;
            ++overflows;
        }
        // Whoever frees a buffer or changes the run state wakes us; the
        // bound only guards against a wake that came before the wait.
        s.backCv.wait_for(lock, std::chrono::milliseconds(100));
    }
    BackRecord* rec = nullptr;
    // The state is tested again because the loop also ends when the run state changes. A buffer
    // may be free at that moment, but it stays on the list and the caller gets null.
    if (s.pipeState.load() == kRunRun && !s.freeBack.empty()) {
        rec = s.freeBack.back();
        s.freeBack.pop_back();
    }
    lock.unlock();
    if (overflows) ZTRACE_DEBUG("%s: back buffer overflow, %u", "pop_backbuffer", overflows);
    return rec;
}

// Takes charge of fb: every path returns it to the free pool, puts it back at the head of the
// ready queue or attaches it to a back record. The result is true when the frame was used up,
// which includes a frame held back by the rate limit, and false when no output buffer could be
// had. threadPipeline counts off a requested still only on true.
bool BaseImpl::pipelineOne(FrontBuffer* fb, bool still, bool rawStill)
{
    StreamState& s = *st_;
    ++s.pipeRuns;
    const bool trig = dev_ && dev_->triggerMode;
    // Frame-rate limit: stills and trigger mode are never held back.
    if (!still && !trig && s.rateLimit) {
        bool refused = false;
        {
            std::lock_guard lock(s.rateM);
            const uint64_t now = plat::nowMs();
            if (!s.samples.empty()) {
                const auto& ref = s.rateReference(now);
                // Compares without dividing: frames since the reference sample times 1000 against
                // elapsed milliseconds times the limit. With a limit of 10 and a reference 1000 ms
                // old, 10 delivered frames give 10000 >= 10000 and the frame is refused, while 9
                // give 9000 and it passes.
                refused = uint32_t(s.delivered - ref.delivered) * 1000u >= uint32_t(now - ref.t) * s.rateLimit;
            }
        }
        if (refused) {
            // The hook sees the frames the limit holds back too.
            if (const auto [hook, ctx] = s.frameHook(); hook) hook(fb->block.get(), nullptr, fb->pixelFormat, ctx);
            // The delivered count stays as it is for a refused frame, so the passing time alone
            // lets a later frame through.
            s.front.returnFree(fb, false);
            return true;
        }
    }
    // Region, offset, binning and scaling in the frame's own buffer; the
    // buffers were sized at start for the whole frame, which is never smaller.
    // The camera's own level range rides behind the frame as it came.
    if (pl_ && (model_->flag & mflag::kMono) && (model_->flag & mflag::bit(41))) pl_->LevelRangeFromFrame(fb);
    const RawPrepSettings prep = rawPrepSettings();
    // Works in place, so anything that needs the frame as the camera sent it has to run before
    // this call. The size is capped to outW and outH because the output buffers were sized from
    // those.
    const RawPrepResult prepared = prepareRawFrame(fb->block.get(), std::min(fb->info.width, s.outW),
                                                   std::min(fb->info.height, s.outH), fb->pixelFormat, prep);
    // Later choices, such as the wide test and the raw header, go by the format after preparation
    // and not by the one the camera sent.
    fb->pixelFormat = prepared.pixelFormat;
    uint32_t w = prepared.width, h = prepared.height;
    const PlRect roiRect{int32_t(prep.roiX), int32_t(prep.roiY), int32_t(prep.roiX + prep.roiW),
                         int32_t(prep.roiY + prep.roiH)};
    // The engine takes the frame's size from the region and bin factor it is given.
    const PlRect* plRoi = prepared.cropped ? &roiRect : nullptr;
    const uint8_t plBin = prepared.binned;
    const uint32_t mode = s.outMode;
    const uint32_t bits = outputBits(mode);
    const bool push = s.pushV1 || s.pushV2 || s.pushV4;
    const bool rawOut = store_ && store_->rawOutput;
    // A raw still leaves here, before the frame hook, the back buffer and the delivered count, so
    // it does not use up any of the rate limit.
    if (rawStill) return rawStillFromStream(fb, w, h);
    if (const auto [hook, ctx] = s.frameHook(); hook && !rawOut) {
        const RECT hookRoi{roiRect.left, roiRect.top, roiRect.right, roiRect.bottom};
        hook(fb->block.get(), plRoi ? &hookRoi : nullptr, fb->pixelFormat, ctx);
    }
    uint8_t* dst = nullptr;
    BackRecord* rec = nullptr;
    if (push && rawOut) {
        dst = fb->block.get(); // the callback gets the samples where they are
    } else if (push) {
        // Allocated at the first pushed frame and reused for the following ones until
        // freeBackBuffers releases it. Raw output never gets here, since it hands out the front
        // buffer.
        if (!s.pushBlock) {
            // Large enough for the frame in either orientation.
            const size_t outBytes =
                std::max(size_t(paddedPitch(w, bits)) * h, size_t(paddedPitch(h, bits)) * w);
            s.pushBlock = allocFrameBlock(outBytes);
            if (!s.pushBlock) {
                ZTRACE_ERROR("%s: %d", "GrabError", -1);
                s.front.returnFree(fb, false);
                // threadPipeline tests grabStatus before the stop state, so on its next pass it
                // still reports the failure, with a null frame to the push callback and event
                // 0x80, and then ends.
                s.grabStatus = -1;
                stopThread();
                return false;
            }
        }
        dst = s.pushBlock.get();
    } else {
        rec = popBackBuffer(s);
        if (!rec) {
            // Back to the head of the queue, so the frame keeps its place in the order and is
            // processed first if the pipeline resumes.
            s.front.putBackFirst(fb);
            return false;
        }
        dst = rec->data;
    }
    {
        // Counted only once the frame has somewhere to go. A frame put back for want of a buffer
        // would otherwise count twice. The lock is the one the rate limit and get_FrameRateEx read
        // the count under.
        std::lock_guard lock(s.rateM);
        ++s.delivered;
    }
    // Raw samples to the finished image.
    const bool wide = pixelFormatInfo(fb->pixelFormat).bits > 8;
    const bool mono = model_->flag & mflag::kMono;
    bool done = false;
    // Raw output: the sensor's samples as they came, in the front buffer,
    // which the push or the pull gives back.
    if (rawOut) done = true;
    const FrameInfo* plInfo = &fb->info;
    const bool timing = traceVerboseOn();
    const uint64_t t0 = timing ? plat::nowMs() : 0;
    // Samples of up to 8 bits need the 8-bit engine and one of the modes 0, 2 or 3; wider samples
    // go to the 16-bit engine in any mode. Whatever matches neither case falls through to the
    // plain grey copy below.
    if (done) {
    } else if (pl_ && pl_->engine8() && !wide && (mode == 0 || mode == 2 || mode == 3)) {
        if (mono) {
            PL_PipeLineMonoByte(pl_->engine8(), fb->block.get(), dst, nullptr, plRoi, plBin, still, plInfo);
        } else if (cameraPixelsToBgr24(fb->block.get(), w, h, fb->pixelFormat, dst)) {
            // Camera-formed pixels: the engine works on the output block, with the frame beside it.
            PL_PipeLineRgbByte(pl_->engine8(), dst, plRoi, plBin, fb->block.get(), plInfo, still, plInfo);
        } else {
            PL_PipeLineRawByte(pl_->engine8(), fb->block.get(), dst, nullptr, plRoi, plBin, still, plInfo);
        }
        done = true;
    } else if (pl_ && pl_->engine16() && wide) {
        auto* src = reinterpret_cast<uint16_t*>(fb->block.get());
        // Modes 1, 4 and 5 store 16 bits per channel. Exactly one of d16 and d8 is set, and that
        // tells the engine which output to write.
        uint16_t* d16 = (mode == 1 || mode == 4 || mode == 5) ? reinterpret_cast<uint16_t*>(dst) : nullptr;
        uint8_t* d8 = d16 ? nullptr : dst;
        if (mono) PL_PipeLineMonoUshort(pl_->engine16(), src, d8, d16, plRoi, plBin, still, plInfo);
        else PL_PipeLineRawUshort(pl_->engine16(), src, d8, d16, plRoi, plBin, still, plInfo);
        done = true;
    }
    if (done && !rawOut) countPipelineRun(s, timing ? plat::nowMs() - t0 : 0);
    if (!done) {
        // No engine: grey samples into the output layout.
        const uint32_t pitch = paddedPitch(w, bits);
        // Channels per pixel: 48 bits in a 16-bit mode gives 48 / 16 = 3, and 24 bits in an 8-bit
        // mode gives 24 / 8 = 3. The grey value is repeated in each channel.
        const uint32_t ch = bits / (mode == 1 || mode == 4 || mode == 5 ? 16 : 8);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                // Source rows are packed while output rows are padded, so the two are indexed
                // separately. When a wide sample goes to an 8-bit channel only its high byte is
                // kept: 0x1234 becomes 0x12.
                const uint16_t v = wide ? reinterpret_cast<const uint16_t*>(fb->block.get())[i] : fb->block.get()[i];
                for (uint32_t c = 0; c < ch; ++c) {
                    if (bits >= 48 || bits == 16) reinterpret_cast<uint16_t*>(dst + size_t(y) * pitch)[x * ch + c] = v;
                    else dst[size_t(y) * pitch + x * ch + c] = uint8_t(wide ? v >> 8 : v);
                }
            }
    }
    // A turned image (90 or 270 degrees) has width and height exchanged.
    if (!rawOut && pl_ && pl_->IsRotated()) std::swap(w, h);
    // The format and the frame information are copied out now, because the front buffer may be
    // refilled as soon as it is returned below.
    const uint8_t fb_format = fb->pixelFormat;
    ::FrameInfo info = fb->info;
    info.width = w;
    info.height = h;
    if (still) info.flag |= kFlagStill;
    // The image is finished in its own block by now, so the front buffer goes back before the
    // delivery and a slow callback does not keep it from the grabbing side. Raw output still needs
    // the samples and keeps it.
    if (!rawOut) s.front.returnFree(fb, false);
    if (push) {
        // The run state may have changed while the image was computed. The callback is then not
        // called, but the frame still counts as used up.
        if (s.pipeState.load() != kRunRun) {
            if (rawOut) s.front.returnFree(fb, false);
            return true;
        }
        BitmapInfoHeader hdr{};
        if (rawOut) {
            hdr = rawHeader(fb_format, w, h);
        } else {
            hdr.size = 40;
            hdr.width = int32_t(w);
            hdr.height = int32_t(h);
            hdr.planes = 1;
            hdr.bitCount = uint16_t(bits);
            hdr.imageSize = paddedPitch(w, bits) * h;
        }
        ZTRACE_VERBOSE("%s: callback enter", "thread_pipeline");
        pushFrame(s, dst, info, hdr, still ? 1 : 0);
        ZTRACE_VERBOSE("%s: callback leave", "thread_pipeline");
        // Only after the callback has returned, since the image pointer it was given is this front
        // buffer.
        if (rawOut) s.front.returnFree(fb, false);
        return true;
    }
    {
        std::lock_guard lock(s.backM);
        // Negative real-time mode: only the newest finished frame waits for a pull.
        if (!still && realTimeMode(pl_) < 0 && !trig) {
            // Records that were not pulled in time go back to the free list, along with the front
            // buffer a raw one holds. Stills have a queue of their own and are not discarded here.
            while (!s.readyBack.empty()) {
                BackRecord* old = s.readyBack.back();
                s.readyBack.pop_back();
                if (old->front) s.front.returnFree(old->front, false);
                old->front = nullptr;
                s.freeBack.push_back(old);
            }
        }
        rec->info = info;
        rec->raw = rawOut;
        rec->pixelFormat = fb_format;
        // Tells pullBuffer which free list the record belongs to: 'S' goes back to the still
        // buffers, any other value to the back buffers.
        rec->kind = 'B';
        rec->front = rawOut ? fb : nullptr;
        (still ? s.readyStill : s.readyBack).push_back(rec);
    }
    // Wakes WaitImage and WaitStillImage. It is set after the record is queued and the lock
    // released, so a woken pull can find the frame.
    s.frameQueued.set();
    const bool stopping = s.pipeState.load() == kRunStop;
    // While triggersync waits, its own event is signalled in place of the image callback, so the
    // frame is announced to that one caller. Otherwise event 5 announces a still and event 4 a
    // video frame, and neither is sent once a stop has begun.
    if (!still && s.syncWaiting.load()) s.triggerSync.set();
    else if (!stopping) EvtCallback(still ? 5 : 4);
    return true;
}

// Delivers the prepared samples without running the engine. It returns true on every path, so even
// a frame that finds no still buffer counts towards the request and the request comes to an end.
bool BaseImpl::rawStillFromStream(FrontBuffer* fb, uint32_t w, uint32_t h)
{
    StreamState& s = *st_;
    const uint8_t format = fb->pixelFormat;
    ::FrameInfo info = fb->info;
    info.width = w;
    info.height = h;
    info.flag |= kFlagStill;
    const size_t bytes = size_t(rawSampleBytes(format)) * w * h;
    if (s.pushV1 || s.pushV2 || s.pushV4) {
        pushFrame(s, fb->block.get(), info, rawHeader(format, w, h), 1);
        s.front.returnFree(fb, false);
        return true;
    }
    // The prepared samples go into a still buffer, so the front buffer is
    // free again at once.
    BackRecord* rec = takeStillRecord();
    if (rec) {
        // The copy is limited to the size of a still buffer, so a larger frame is cut off and does
        // not run past the end.
        std::memcpy(rec->data, fb->block.get(), std::min(bytes, stillBytes()));
        rec->info = info;
        rec->pixelFormat = format;
        rec->raw = true;
        rec->kind = 'S';
        rec->front = nullptr;
    }
    s.front.returnFree(fb, false);
    if (!rec) return true; // no memory: this frame of the request is skipped
    {
        std::lock_guard lock(s.backM);
        s.readyStill.push_back(rec);
    }
    s.frameQueued.set();
    if (s.pipeState.load() != kRunStop) EvtCallback(5);
    return true;
}

// The order of the tests in the loop matters: a failure is reported before a stop is obeyed, an
// interruption is acknowledged before new work is taken, and a still request is picked up before
// the pause test. Every wait returns to the top, so the state is read afresh before a frame is
// touched.
void BaseImpl::threadPipeline()
{
    ZTRACE_DEBUG("%s: <--", "thread_pipeline");
    StreamState& s = *st_;
    s.pipelineId = std::this_thread::get_id();
    // The snap request served from the video stream and its frames still to come.
    StillRequest fromStream;
    uint32_t stillsLeft = 0;
    for (;;) {
        if (s.grabStatus.load() < 0) {
            if (s.pushV1) s.pushV1(nullptr, nullptr, 0, s.pushCtx);
            else if (s.pushV2) s.pushV2(nullptr, nullptr, 0, s.pushCtx);
            else if (s.pushV4) s.pushV4(nullptr, nullptr, 0, s.pushCtx);
            // A status of -2 is announced as event 0x81, any other negative status as 0x80.
            EvtCallback(s.grabStatus.load() == -2 ? 0x81 : 0x80);
            break;
        }
        if (s.pipeState.load() == kRunStop) break;
        int32_t expect = kRunInterrupting;
        // The exchange acknowledges the request: whoever asked can see kRunInterrupted and know
        // that this thread holds no frame. The second test covers a later pass on which the state
        // is already interrupted and the exchange therefore fails.
        if (s.pipeState.compare_exchange_strong(expect, kRunInterrupted) || s.pipeState == kRunInterrupted) {
            // Held until interrupt_pipeline(false) or the stop.
            plat::waitAny({&s.stopEvent, &s.pipeResume}, plat::kInfinite);
            continue;
        }
        // A new request is taken only when the frames of the previous one are all delivered, so
        // fromStream stays valid for the whole count.
        if (stillsLeft == 0) {
            StillRequest req;
            if (takeStill(&req)) {
                if (req.count == 0) continue;
                // If the video stream can serve the request, the next req.count frames are marked
                // as stills. Otherwise stillGrab does the work here on the pipeline thread, and no
                // video frame is processed until it returns.
                if (stillFromStream(req)) {
                    fromStream = req;
                    stillsLeft = req.count;
                } else {
                    stillGrab(req);
                    continue;
                }
            }
        }
        if (s.paused.load()) {
            // Frames grabbed before the pause are not shown after it.
            s.front.readyToFree();
            plat::waitAny({&s.frameGrabbed, &s.stopEvent}, 1000);
            continue;
        }
        // In real-time operation the newest frame is taken so that the display does not lag;
        // otherwise frames come from the ready queue in turn.
        FrontBuffer* fb = realTimeDrop() ? s.front.takeNewest() : s.front.takeReady();
        if (!fb) {
            plat::waitAny({&s.frameGrabbed, &s.stopEvent}, 1000);
            continue;
        }
        const bool still = stillsLeft > 0;
        // Counted down only when the frame was used up. If it was put back for want of a buffer,
        // the same frame comes round again as a still.
        if (pipelineOne(fb, still, still && fromStream.raw) && still) --stillsLeft;
    }
    ZTRACE_DEBUG("%s: -->", "thread_pipeline");
}

// ---- pulls ------------------------------------------------------------------

HRESULT BaseImpl::pullBuffer(bool still, void* buffer, int32_t bits, int32_t rowPitch, ::FrameInfo* info)
{
    // A null buffer makes the call a peek: it reports the information of the oldest frame and
    // leaves it queued. With a buffer the record leaves the queue, even if the copy then fails.
    StreamState& s = *st_;
    const uint32_t mode = s.outMode;
    int32_t outBits = 0;
    const bool raw = store_ && store_->rawOutput;
    if (!still && !raw) {
        // Checked before anything is dequeued, so a wrong bit count does not cost the caller a
        // video frame. For stills the check has to wait, because only the record itself tells
        // whether it holds raw samples, which ignore the bit count.
        outBits = checkBits(bits, mode);
        if (!outBits) return ZC_E_INVALIDARG;
    }
    auto& q = still ? s.readyStill : s.readyBack;
    BackRecord* rec = nullptr;
    {
        std::lock_guard lock(s.backM);
        if (q.empty()) {
            if (!buffer) ZTRACE_VERBOSE("%s: pending", "peekbuffer");
            return ZC_E_PENDING;
        }
        if (!buffer) {
            if (info) *info = q.front()->info;
            return ZC_S_OK;
        }
        rec = q.front();
        // Once off the queue the record belongs to this call alone, so the copy can run without
        // the lock and the pipeline can go on queueing frames.
        q.pop_front();
    }
    HRESULT hr = ZC_S_OK;
    if (still && !rec->raw) {
        outBits = checkBits(bits, mode);
        if (!outBits) hr = ZC_E_INVALIDARG;
    }
    if (rec->raw) {
        const uint32_t rowBytes = rec->info.width * rawSampleBytes(rec->pixelFormat);
        // A pitch of 0 or -1 means packed rows, and other negative values become 0 and fail the
        // test below. For 640 samples of two bytes rowBytes is 1280: a pitch of 1300 is copied row
        // by row and 1000 is refused.
        const uint32_t pitch = rowPitch == 0 || rowPitch == -1 ? rowBytes : uint32_t(std::max(rowPitch, 0));
        if (pitch < rowBytes) {
            ZTRACE_ERROR("%s: E_OUTOFMEMORY, rowpitch = %d", "pullbuffer", rowPitch);
            hr = ZC_E_OUTOFMEMORY;
        } else {
            if (info) *info = rec->info;
            auto* out = static_cast<uint8_t*>(buffer);
            // In raw output the samples are still in the front buffer the record holds; a raw
            // still was copied into the record's own data.
            const uint8_t* src = rec->front ? rec->front->block.get() : rec->data;
            if (pitch == rowBytes) std::memcpy(out, src, size_t(rowBytes) * rec->info.height);
            else
                for (uint32_t y = 0; y < rec->info.height; ++y)
                    std::memcpy(out + size_t(y) * pitch, src + size_t(y) * rowBytes, rowBytes);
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
    // A frame delivered in its front buffer gives the buffer back for the next one.
    if (FrontBuffer* fb = std::exchange(rec->front, nullptr)) s.front.returnFree(fb, false);
    {
        std::lock_guard lock(s.backM);
        (rec->kind == 'S' ? s.stillFree : s.freeBack).push_back(rec);
    }
    // popBackBuffer may be waiting for the record just freed.
    s.backCv.notify_all();
    ++(still ? s.pullStill : s.pullImage);
    if (hr < 0) ZTRACE_ERROR("%s: failed, 0x%08x", still ? "pullstillimage" : "pullimage", uint32_t(hr));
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
    // Reached on both paths, and only after pullBuffer has finished with the record and its
    // memory.
    --s.pulls;
    return hr;
}

namespace {
// Repeats a pull that answers E_PENDING until a frame is queued or the time
// is up; the wait is on the frame-queued event rather than a polling sleep.
HRESULT waitPull(uint32_t waitMs, const char* name, plat::Event& queued, const std::function<HRESULT()>& pull)
{
    HRESULT hr = pull();
    // With a wait of 0 this is a single attempt. Results other than pending, failures included,
    // are returned at once.
    if (waitMs == 0 || hr != ZC_E_PENDING) return hr;
    const uint64_t end = plat::nowMs() + waitMs;
    while (hr == ZC_E_PENDING) {
        const uint64_t now = plat::nowMs();
        if (now >= end) {
            ZTRACE_DEBUG("%s: timeout, %u", name, waitMs);
            return ZC_E_TIMEOUT;
        }
        // Video frames and stills share this event, so a wake may be for the other kind. The pull
        // is then pending again and the loop waits for the time that remains, not for the full
        // period.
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
    if (count == 0 || count > kMaxSnapCount) return ZC_E_INVALIDARG;
    if (!started_) return ZC_E_UNEXPECTED;
    if (dev_ && dev_->triggerMode) {
        ZTRACE_ERROR("%s: cannot snap in trigger mode", "snap");
        return ZC_E_UNEXPECTED;
    }
    // A still needs somewhere to go: either pull mode or one of the push callbacks.
    if (!pullMode() && !(st_->pushV1 || st_->pushV2 || st_->pushV4)) return ZC_E_UNEXPECTED;
    // The preview resolution comes from the video stream; others need a still grab.
    const uint32_t preview = pl_ ? pl_->resolution : 0;
    // 0xEEEEEEEE selects the still resolution on models that have stills and the preview
    // resolution on the others; 0xFFFFFFFF always selects the preview. Any other value passes
    // through unchanged.
    if (resolutionIndex == 0xEEEEEEEEu) resolutionIndex = model_->still ? still_ : preview;
    else if (resolutionIndex == 0xFFFFFFFFu) resolutionIndex = preview;
    return queueStill(resolutionIndex, count, raw != 0);
}

HRESULT BaseImpl::trigger(uint16_t count)
{
    ZTRACE_VERBOSE("%s: %hu", "trigger", count);
    // Models with this flag accept one trigger at a time.
    if ((model_->flag & 0x200000ull) && count > 1) {
        ZTRACE_ERROR("%s: single trigger, num = %hu", "trigger", count);
        return ZC_E_INVALIDARG;
    }
    if (!started_) return ZC_E_UNEXPECTED;
    if (!dev_ || !dev_->triggerMode) {
        ZTRACE_ERROR("%s: must trigger mode", "trigger");
        return ZC_E_UNEXPECTED;
    }
    // On these models the device takes the whole count itself, so neither the flush nor the event
    // below is used.
    if (model_->flag & 0x180000ull) {
        const int32_t hr = dev_->SoftwareTrigger(count);
        if (hr < 0) ZTRACE_ERROR("%s: failed, hr = 0x%08x", "trigger", uint32_t(hr));
        return hr;
    }
    // Clears out older frames first, so that what arrives afterwards belongs to this trigger.
    flush(3, true);
    // Stored before the event is set, so the thread that wakes finds the count in place. 0xFFFF
    // becomes 0x7FFFFFFF, in effect no limit, and 5 stays 5.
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
    // Value 2 empties only the host queues and leaves the camera's memory alone. A setting of 1
    // flushes without holding the threads, a larger one holds them meanwhile, and 0 skips the
    // flush.
    if (const uint32_t f = processConfig().flushTriggerSync) flush(2, f > 1);
    // Set before the trigger is fired, or a fast frame would be announced through the event
    // callback and this call would not be woken. The reset after it clears a signal left from an
    // earlier frame.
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
            // The default wait grows with the exposure time: 20000 with a factor of 1 and an
            // offset of 500 gives (20000 + 50) / 100 = 200, and a wait of 700. A product beyond 32
            // bits counts as 0, which leaves only the offset, and the cap keeps the sum below
            // 0xFFFFFFFF.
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
            // An infinite wait must stay infinite; any other is shortened to what is left before
            // the deadline.
            if (wait != plat::kInfinite) wait = uint32_t(end - now);
        }
    } else {
        // The trigger was refused, so there is nothing to wait for. A frame that is already queued
        // is still handed over; otherwise the pending result becomes a timeout below.
        hr = pullOnce(false, buffer, bits, rowPitch, info);
    }
    s.syncWaiting = false;
    if (hr == ZC_E_PENDING) hr = ZC_E_TIMEOUT;
    if (hr < 0) ZTRACE_ERROR("%s: failed, hr = 0x%08x", "triggersync", uint32_t(hr));
    return hr;
}

// Bit 0 of value empties the camera's frame memory and bit 1 the host queues, so 3 does both. The
// result is negative if the camera refuses, in which case the host queues stay as they were.
// Otherwise it is the number of frames dropped: 2 waiting for the pipeline and 3 for a pull return
// 5.
HRESULT BaseImpl::flush(int32_t value, bool interrupt)
{
    if (!started_) return 0;
    ZTRACE_DEBUG("%s: %d, interrupt = %d", "flush", value, int(interrupt));
    if ((value & 1) && (model_->flag & kFlagFrameMemory) && dev_) {
        ZTRACE_DEBUG("%s: ddrflush", "flush");
        const int32_t hr = dev_->DdrFlush();
        if (hr < 0) return hr;
    }
    if (!(value & 2)) return 0;
    StreamState& s = *st_;
    uint32_t front = 0, back = 0;
    if (pullMode()) {
        // Held threads neither queue nor take a frame while the queue empties.
        const bool grabHeld = interrupt && interrupt_grab(true);
        if (interrupt) interrupt_pipeline(true);
        front = s.front.readyToFree();
        if (interrupt) interrupt_pipeline(false);
        // Released only if the hold was reported as taken, and after the pipeline has been let go.
        if (grabHeld) interrupt_grab(false);
    }
    {
        // Only video frames are dropped; finished stills stay in their queue for the caller who
        // asked for them.
        std::lock_guard lock(s.backM);
        while (!s.readyBack.empty()) {
            BackRecord* r = s.readyBack.back();
            s.readyBack.pop_back();
            if (r->front) s.front.returnFree(r->front, false);
            r->front = nullptr;
            s.freeBack.push_back(r);
            ++back;
        }
    }
    // A pipeline stalled in popBackBuffer can go on with the records just freed.
    s.backCv.notify_all();
    ZTRACE_DEBUG("%s: front = %u, back = %u", "flush", front, back);
    return HRESULT(front + back);
}

HRESULT BaseImpl::Flush() { return flush(3, true); }

HRESULT BaseImpl::put_RealTime(int32_t mode)
{
    ZTRACE_DEBUG("%s: %d", "put_RealTime", mode);
    if (mode < -2 || mode > 2) return ZC_E_INVALIDARG;
    if (!pl_) return ZC_E_UNEXPECTED;
    if (pl_->realTime == mode) return ZC_S_FALSE;
    // Stored atomically because the streaming threads read it through realTimeMode without a lock.
    std::atomic_ref<int32_t>(pl_->realTime).store(mode, std::memory_order_relaxed);
    // The camera's frame memory follows the mode while the camera runs.
    if ((model_->flag & kFlagFrameMemory) && started_) return SetDdrRealtime();
    return ZC_S_OK;
}

uint32_t BaseImpl::framesWaitingForPipeline() const { return st_->front.readyCount(); }

// Stills waiting in their own queue are not included.
uint32_t BaseImpl::framesWaitingForPull() const
{
    std::lock_guard lock(st_->backM);
    return uint32_t(st_->readyBack.size());
}

uint32_t BaseImpl::frontBufferCount() const
{
    // In raw output a front buffer stays attached to its record until the frame is pulled, so the
    // pool grows by the number of records to keep the grabbing side supplied: 4 front and 3 back
    // buffers make 7.
    const uint32_t n = frontLength_ + ((store_ && store_->rawOutput) ? backLength_ : 0);
    return std::min<uint32_t>(n, 1024);
}

// Keeps the window that the rate limit and get_FrameRateEx measure against. Samples are at least
// 100 ms apart and at most 11 are kept, so a full window spans a second or more.
void BaseImpl::countGrabbed()
{
    StreamState& s = *st_;
    std::lock_guard lock(s.rateM);
    const uint64_t now = plat::nowMs();
    if (!s.firstFrameMs) s.firstFrameMs = now;
    ++s.grabbed;
    if (s.samples.empty() || now - s.samples.back().t >= 100) {
        s.samples.push_back({now, s.grabbed, s.delivered});
        if (s.samples.size() > 11) s.samples.pop_front();
    }
}

// With null it takes an empty buffer from the free pool; with a pointer it claims a buffer that a
// device has already filled, whose header is therefore not reset. The caller gets the buffer to
// itself and hands it back through put_front.
FrontBuffer* BaseImpl::get_front(FrontBuffer* buffer)
{
    StreamState& s = *st_;
    FrontBuffer* fb = nullptr;
    if (buffer) {
        // A device that fills buffers on its own names the one it filled.
        if (s.front.unlink(buffer)) fb = buffer;
    } else {
        fb = s.front.takeFree();
        if (fb) fb->resetHeader();
    }
    if (!fb) {
        // The latch counts a run of failed attempts as one overflow. It opens again with the next
        // buffer obtained.
        if (!buffer && !s.overflowLatch) {
            s.overflowLatch = true;
            ++s.frontOverflow;
            ZTRACE_DEBUG("%s: front buffer overflow, %u", "get_front", s.frontOverflow.load());
        }
        return nullptr;
    }
    s.overflowLatch = false;
    if (pl_) pl_->PrepareFrontBuffer(fb); // format, windows, cleared frame information
    return fb;
}

// Ends what get_front began. A bad frame goes straight back to the free pool and is left out of
// the grabbed count; a good one is counted and queued for the pipeline under the current drop
// policy.
void BaseImpl::put_front(FrontBuffer* buffer, bool good)
{
    if (!buffer) return;
    StreamState& s = *st_;
    if (!good) {
        s.front.returnFree(buffer, true);
        return;
    }
    countGrabbed();
    s.front.deliver(buffer, realTimeDrop());
}

// A limit of 0 switches the check in pipelineOne off.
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
    // The fallback covers the whole time since the first frame, or 1 ms when none has arrived yet.
    uint64_t t = s.firstFrameMs ? now - s.firstFrameMs : 1;
    if (!s.samples.empty()) {
        const auto& ref = s.rateReference(now);
        if (now - ref.t > 500) {
            // Used once the reference sample is more than 500 ms old, so that the rate follows
            // recent frames. With 50 grabbed at the reference, 80 now and 1000 ms between them,
            // the result is 31 frames in 1000 ms.
            f = s.grabbed - ref.grabbed + 1;
            d = s.delivered - ref.delivered + 1;
            t = now - ref.t;
        }
    }
    // Keeps a caller that divides by the time from dividing by zero.
    if (!t) t = 1;
    if (frames) *frames = f;
    if (timeMs) *timeMs = uint32_t(t);
    if (total) *total = s.grabbed;
    if (dFrames) *dFrames = d;
    if (dTotal) *dTotal = s.delivered;
    return ZC_S_OK;
}

} // namespace zedra
