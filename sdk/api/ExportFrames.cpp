// Frame exports: pulls and waits (through the size and record adapters),
// snaps, software triggers and flush.
#include "sdk/api/ExportSupport.h"

namespace {

using zedra::ICam;

// Brings frames from the camera to the caller through a few shared helpers. A pull picks the video
// or still queue, waits on it with a time of 0 or the caller's own, and then returns either the
// frame's size or a leading part of its record. Synchronous triggers use a similar record helper
// but no queue. The versioned exports differ mainly in the record size they pass, while snaps,
// plain triggers and flush go straight to the camera.
enum class Queue { Video, Still };

// The one place where a queue becomes a camera call. A plain pull passes 0 for waitMs, so pulls
// and waits share this path.
HRESULT waitFrame(ICam* cam, Queue q, uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, FrameInfo* info) {
    return q == Queue::Still ? cam->WaitStillImage(waitMs, buffer, bits, rowPitch, info)
                             : cam->WaitImage(waitMs, buffer, bits, rowPitch, info);
}

// Plain pulls: the frame's size goes to whichever size pointer is given.
HRESULT pullWithSize(HZedracam h, Queue q, void* buffer, int32_t bits, int32_t rowPitch, int32_t* width, int32_t* height) {
    ICam* cam = zedra::liveCam(h);
    // Without a buffer the call is a size query and needs both pointers: a null buffer with only
    // width given is refused. With a buffer, either or both may be null.
    if (!cam || (!buffer && (!width || !height))) return ZC_E_INVALIDARG;
    FrameInfo info{};
    // The record is requested even if the caller wants no size, as it is the only source of width
    // and height.
    HRESULT hr = waitFrame(cam, q, 0, buffer, bits, rowPitch, &info);
    // The size is written only on success, so after a failure the caller's variables keep their
    // old values.
    if (hr >= 0) {
        // Tested separately, because a caller with a buffer may ask for just one of the two.
        if (width) *width = static_cast<int32_t>(info.width);
        if (height) *height = static_cast<int32_t>(info.height);
    }
    return hr;
}

// The camera always fills a whole FrameInfo of ours; the caller gets the first
// `bytes` of it, and only on success.
HRESULT pullWithRecord(HZedracam h, Queue q, uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch,
                       void* callerInfo, size_t bytes) {
    ICam* cam = zedra::liveCam(h);
    // At least one destination is needed. A record without a buffer is accepted, and so is a
    // buffer without a record.
    if (!cam || (!buffer && !callerInfo)) return ZC_E_INVALIDARG;
    FrameInfo info{};
    // Passes null when the caller wants no record, so the local one is filled only if it will be
    // copied.
    HRESULT hr = waitFrame(cam, q, waitMs, buffer, bits, rowPitch, callerInfo ? &info : nullptr);
    // Correct only while each versioned record matches the start of FrameInfo byte for byte and
    // bytes is no larger than FrameInfo. A field inserted in the middle of FrameInfo would shift
    // what older callers read.
    if (hr >= 0 && callerInfo) std::memcpy(callerInfo, &info, bytes);
    return hr;
}

// The trigger counterpart of pullWithRecord, with the same rule for copying the record.
HRESULT triggerWithRecord(HZedracam h, uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch, void* callerInfo,
                          size_t bytes) {
    ICam* cam = zedra::liveCam(h);
    // Only the camera is checked. Unlike in pullWithRecord, a call with neither buffer nor record
    // goes through, so a trigger can be sent without a destination.
    if (!cam) return ZC_E_INVALIDARG;
    FrameInfo info{};
    HRESULT hr = cam->triggersync(waitMs, buffer, bits, rowPitch, callerInfo ? &info : nullptr);
    // Depends on the same layout rule as pullWithRecord: the caller's record must be a leading
    // part of FrameInfo.
    if (hr >= 0 && callerInfo) std::memcpy(callerInfo, &info, bytes);
    return hr;
}

// Every nonzero value selects the still queue, so 1 and -1 mean the same.
Queue queueOf(int32_t still) { return still ? Queue::Still : Queue::Video; }

} // namespace

ZEDRACAM_API HRESULT Zedracam_PullImage(HZedracam h, void* buffer, int32_t bits, int32_t* width, int32_t* height) {
    ZAPI_TRACE("PullImage", "%p, %p, %d, %p, %p", zedra::tp(h), buffer, bits, zedra::tp(width), zedra::tp(height));
    // Exports without a row pitch parameter pass 0 for it; the camera decides what 0 means.
    return pullWithSize(h, Queue::Video, buffer, bits, 0, width, height);
}

ZEDRACAM_API HRESULT Zedracam_PullStillImage(HZedracam h, void* buffer, int32_t bits, int32_t* width, int32_t* height) {
    ZAPI_TRACE("PullStillImage", "%p, %p, %d, %p, %p", zedra::tp(h), buffer, bits, zedra::tp(width), zedra::tp(height));
    return pullWithSize(h, Queue::Still, buffer, bits, 0, width, height);
}

// Differs from Zedracam_PullImage only in passing on the caller's row pitch instead of 0.
ZEDRACAM_API HRESULT Zedracam_PullImageWithRowPitch(HZedracam h, void* buffer, int32_t bits, int32_t rowPitch,
                                                    int32_t* width, int32_t* height) {
    ZAPI_TRACE("PullImageWithRowPitch", "%p, %p, %d, %d, %p, %p", zedra::tp(h), buffer, bits, rowPitch,
               zedra::tp(width), zedra::tp(height));
    return pullWithSize(h, Queue::Video, buffer, bits, rowPitch, width, height);
}

ZEDRACAM_API HRESULT Zedracam_PullStillImageWithRowPitch(HZedracam h, void* buffer, int32_t bits, int32_t rowPitch,
                                                         int32_t* width, int32_t* height) {
    ZAPI_TRACE("PullStillImageWithRowPitch", "%p, %p, %d, %d, %p, %p", zedra::tp(h), buffer, bits, rowPitch,
               zedra::tp(width), zedra::tp(height));
    return pullWithSize(h, Queue::Still, buffer, bits, rowPitch, width, height);
}

ZEDRACAM_API HRESULT Zedracam_PullImageV2(HZedracam h, void* buffer, int32_t bits, FrameInfoV2* info) {
    ZAPI_TRACE("PullImageV2", "%p, %p, %d, %p", zedra::tp(h), buffer, bits, zedra::tp(info));
    // The size must belong to the type of info. The helper sees only a void pointer, so a larger
    // record's size here would write past the caller's structure.
    return pullWithRecord(h, Queue::Video, 0, buffer, bits, 0, info, sizeof(FrameInfoV2));
}

ZEDRACAM_API HRESULT Zedracam_PullStillImageV2(HZedracam h, void* buffer, int32_t bits, FrameInfoV2* info) {
    ZAPI_TRACE("PullStillImageV2", "%p, %p, %d, %p", zedra::tp(h), buffer, bits, zedra::tp(info));
    return pullWithRecord(h, Queue::Still, 0, buffer, bits, 0, info, sizeof(FrameInfoV2));
}

ZEDRACAM_API HRESULT Zedracam_PullImageWithRowPitchV2(HZedracam h, void* buffer, int32_t bits, int32_t rowPitch,
                                                      FrameInfoV2* info) {
    ZAPI_TRACE("PullImageWithRowPitchV2", "%p, %p, %d, %d, %p", zedra::tp(h), buffer, bits, rowPitch, zedra::tp(info));
    return pullWithRecord(h, Queue::Video, 0, buffer, bits, rowPitch, info, sizeof(FrameInfoV2));
}

// Goes through the public export, so its calls appear in the trace under PullImageWithRowPitchV2.
ZEDRACAM_API HRESULT DllPullImageWithRowPitchV2(HZedracam h, void* buffer, int32_t bits, int32_t rowPitch,
                                                FrameInfoV2* info) {
    return Zedracam_PullImageWithRowPitchV2(h, buffer, bits, rowPitch, info);
}

ZEDRACAM_API HRESULT Zedracam_PullStillImageWithRowPitchV2(HZedracam h, void* buffer, int32_t bits, int32_t rowPitch,
                                                           FrameInfoV2* info) {
    ZAPI_TRACE("PullStillImageWithRowPitchV2", "%p, %p, %d, %d, %p", zedra::tp(h), buffer, bits, rowPitch,
               zedra::tp(info));
    return pullWithRecord(h, Queue::Still, 0, buffer, bits, rowPitch, info, sizeof(FrameInfoV2));
}

// From V3 on, one export serves both queues and still selects between them. It comes before bits,
// and both are int32_t, so swapping them compiles.
ZEDRACAM_API HRESULT Zedracam_PullImageV3(HZedracam h, void* buffer, int32_t still, int32_t bits, int32_t rowPitch,
                                          FrameInfoV3* info) {
    ZAPI_TRACE("PullImageV3", "%p, %p, %d, %d, %d, %p", zedra::tp(h), buffer, still, bits, rowPitch, zedra::tp(info));
    return pullWithRecord(h, queueOf(still), 0, buffer, bits, rowPitch, info, sizeof(FrameInfoV3));
}

ZEDRACAM_API HRESULT DllPullImageV3(HZedracam h, void* buffer, int32_t still, int32_t bits, int32_t rowPitch,
                                    FrameInfoV3* info) {
    return Zedracam_PullImageV3(h, buffer, still, bits, rowPitch, info);
}

ZEDRACAM_API HRESULT Zedracam_PullImageV4(HZedracam h, void* buffer, int32_t still, int32_t bits, int32_t rowPitch,
                                          FrameInfoV4* info) {
    ZAPI_TRACE("PullImageV4", "%p, %p, %d, %d, %d, %p", zedra::tp(h), buffer, still, bits, rowPitch, zedra::tp(info));
    // Same path as V3 with a V4 size, which makes the helper copy the part of the record that V4
    // covers.
    return pullWithRecord(h, queueOf(still), 0, buffer, bits, rowPitch, info, sizeof(FrameInfoV4));
}

ZEDRACAM_API HRESULT DllPullImageV4(HZedracam h, void* buffer, int32_t still, int32_t bits, int32_t rowPitch,
                                    FrameInfoV4* info) {
    return Zedracam_PullImageV4(h, buffer, still, bits, rowPitch, info);
}

ZEDRACAM_API HRESULT Zedracam_WaitImageV3(HZedracam h, uint32_t waitMs, void* buffer, int32_t still, int32_t bits,
                                          int32_t rowPitch, FrameInfoV3* info) {
    ZAPI_TRACE("WaitImageV3", "%p, %u, %p, %d, %d, %d, %p", zedra::tp(h), waitMs, buffer, still, bits, rowPitch,
               zedra::tp(info));
    // The only change from PullImageV3 is that the caller's waitMs takes the place of 0.
    return pullWithRecord(h, queueOf(still), waitMs, buffer, bits, rowPitch, info, sizeof(FrameInfoV3));
}

ZEDRACAM_API HRESULT Zedracam_WaitImageV4(HZedracam h, uint32_t waitMs, void* buffer, int32_t still, int32_t bits,
                                          int32_t rowPitch, FrameInfoV4* info) {
    ZAPI_TRACE("WaitImageV4", "%p, %u, %p, %d, %d, %d, %p", zedra::tp(h), waitMs, buffer, still, bits, rowPitch,
               zedra::tp(info));
    return pullWithRecord(h, queueOf(still), waitMs, buffer, bits, rowPitch, info, sizeof(FrameInfoV4));
}

// Takes the full FrameInfo and gives the caller's own pointer to the camera, with no local copy.
// What it holds after a failure is therefore up to the camera, unlike in the versioned pulls.
ZEDRACAM_API HRESULT DllPullImageExt(HZedracam h, void* buffer, int32_t still, int32_t bits, int32_t rowPitch,
                                     FrameInfo* info) {
    ZAPI_TRACE_AS("DllPullImageExt", "%p, %p, %d, %d, %d, %p", zedra::tp(h), buffer, still, bits, rowPitch,
                  zedra::tp(info));
    ICam* cam = zedra::liveCam(h);
    // Repeats the destination test of pullWithRecord, since this path goes around that helper.
    if (!cam || (!buffer && !info)) return ZC_E_INVALIDARG;
    return waitFrame(cam, queueOf(still), 0, buffer, bits, rowPitch, info);
}

ZEDRACAM_API HRESULT Zedracam_Snap(HZedracam h, uint32_t resolutionIndex) {
    ZAPI_TRACE("Snap", "%p, %u", zedra::tp(h), resolutionIndex);
    // A single snap is a count of 1 with the last argument 0, the same call SnapN makes for a
    // count of 1.
    ZAPI_FORWARD(h, snap(resolutionIndex, 1, 0));
}

ZEDRACAM_API HRESULT Zedracam_SnapN(HZedracam h, uint32_t resolutionIndex, uint32_t count) {
    ZAPI_TRACE("SnapN", "%p, %u, %u", zedra::tp(h), resolutionIndex, count);
    ZAPI_FORWARD(h, snap(resolutionIndex, count, 0));
}

ZEDRACAM_API HRESULT Zedracam_SnapR(HZedracam h, uint32_t resolutionIndex, uint32_t count) {
    ZAPI_TRACE("SnapR", "%p, %u, %u", zedra::tp(h), resolutionIndex, count);
    // Sets the last argument to 1, which is all that separates it from SnapN.
    ZAPI_FORWARD(h, snap(resolutionIndex, count, 1));
}

// The count is 16-bit, so 65536 would arrive as 0.
ZEDRACAM_API HRESULT Zedracam_Trigger(HZedracam h, uint16_t count) {
    ZAPI_TRACE("Trigger", "%p, %hu", zedra::tp(h), count);
    ZAPI_FORWARD(h, trigger(count));
}

// Has no still parameter, because triggersync is called directly and no queue is chosen.
ZEDRACAM_API HRESULT Zedracam_TriggerSync(HZedracam h, uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch,
                                          FrameInfoV3* info) {
    ZAPI_TRACE("TriggerSync", "%p, %u, %p, %d, %d, %p", zedra::tp(h), waitMs, buffer, bits, rowPitch, zedra::tp(info));
    return triggerWithRecord(h, waitMs, buffer, bits, rowPitch, info, sizeof(FrameInfoV3));
}

ZEDRACAM_API HRESULT Zedracam_TriggerSyncV4(HZedracam h, uint32_t waitMs, void* buffer, int32_t bits, int32_t rowPitch,
                                            FrameInfoV4* info) {
    ZAPI_TRACE("TriggerSyncV4", "%p, %u, %p, %d, %d, %p", zedra::tp(h), waitMs, buffer, bits, rowPitch, zedra::tp(info));
    // Must pass the V4 size along with the V4 pointer; with the V3 size, any V4 fields beyond it
    // would stay unwritten.
    return triggerWithRecord(h, waitMs, buffer, bits, rowPitch, info, sizeof(FrameInfoV4));
}

ZEDRACAM_API HRESULT Zedracam_Flush(HZedracam h) {
    ZAPI_TRACE("Flush", "%p", zedra::tp(h));
    ZAPI_FORWARD(h, Flush());
}
