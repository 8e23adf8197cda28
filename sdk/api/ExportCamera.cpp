// Opening, starting, stopping and closing a camera. The open exports register
// every handle they return; close removes it before the camera goes away.
#include "sdk/api/ExportSupport.h"
#include "sdk/devices/OpenCamera.h"

namespace {

// Turns calls on a handle into calls on one camera object. Opening puts the new camera in the
// registry before its handle goes out, and closing looks it up there again. The start exports all
// make the same nine-argument start call: each fills its own slots and leaves the others null or
// zero, so the filled slots select window messages, events or pushed frames. Required arguments
// are checked before the call is forwarded.
void ignoreEvent(uint32_t, void*) {}

// Registers first and converts second, so the handle is already known by the time the caller can
// use or close it.
HZedracam registered(zedra::ICam* cam) {
    zedra::registerCamera(cam);
    return zedra::toHandle(cam);
}

} // namespace

ZEDRACAM_API HZedracam Zedracam_Open(const zwchar* id) {
    ZAPI_TRACE("Open", "%ls", zedra::TraceText(id).c_str());
    return registered(zedra::openCamera(id));
}

ZEDRACAM_API HZedracam DllOpen(const zwchar* id) {
    ZAPI_TRACE("Open", "%ls", zedra::TraceText(id).c_str());
    return registered(zedra::openCamera(id));
}

ZEDRACAM_API HZedracam Zedracam_OpenByIndex(uint32_t index) {
    ZAPI_TRACE("OpenByIndex", "%u", index);
    return registered(zedra::openCameraByIndex(index));
}

ZEDRACAM_API void Zedracam_Close(HZedracam h) {
    ZAPI_TRACE("Close", "%p", zedra::tp(h));
    // The lookup has to come before unregisterCamera, because the pointer is still needed for
    // close() after the handle has left the registry.
    zedra::ICam* cam = zedra::liveCam(h);
    // Only the caller that takes the handle out of the registry closes it.
    if (cam && zedra::unregisterCamera(h)) cam->close();
}

ZEDRACAM_API HRESULT Zedracam_StartPullModeWithWndMsg(HZedracam h, HWND window, uint32_t message) {
    ZAPI_TRACE("StartPullModeWithWndMsg", "%p, %p, %u", zedra::tp(h), window, message);
    // Null and 0 are what the other start exports pass for no window message, so neither could
    // select this mode.
    if (!window || message == 0) return ZC_E_INVALIDARG;
    ZAPI_FORWARD(h, start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, window, message));
}

ZEDRACAM_API HRESULT Zedracam_StartPullModeWithCallback(HZedracam h, eventCallback fn, void* ctx) {
    ZAPI_TRACE("StartPullModeWithCallback", "%p, %p, %p", zedra::tp(h), zedra::tp(fn), ctx);
    // A null fn becomes ignoreEvent, so start still finds its event slot filled. The context goes
    // in the seventh argument, which belongs to events; the fourth belongs to frame callbacks.
    ZAPI_FORWARD(h, start(nullptr, nullptr, nullptr, nullptr, fn ? fn : ignoreEvent, nullptr, ctx, nullptr, 0));
}

// Makes the same start call and writes the same trace name as Zedracam_StartPullModeWithCallback,
// so a trace does not tell the two apart.
ZEDRACAM_API HRESULT DllStartPullModeWithCallback(HZedracam h, eventCallback fn, void* ctx) {
    ZAPI_TRACE("StartPullModeWithCallback", "%p, %p, %p", zedra::tp(h), zedra::tp(fn), ctx);
    ZAPI_FORWARD(h, start(nullptr, nullptr, nullptr, nullptr, fn ? fn : ignoreEvent, nullptr, ctx, nullptr, 0));
}

ZEDRACAM_API HRESULT DllStartPullModeWithCallbackExt(HZedracam h, eventCallbackExt fn, void* ctx) {
    ZAPI_TRACE_AS("DllStartPullModeWithCallbackExt", "%p, %p, %p", zedra::tp(h), zedra::tp(fn), ctx);
    // There is no ignoreEvent for the extended signature, so a null callback is refused here
    // instead of replaced.
    if (!fn) return ZC_E_INVALIDARG;
    ZAPI_FORWARD(h, start(nullptr, nullptr, nullptr, nullptr, nullptr, fn, ctx, nullptr, 0));
}

ZEDRACAM_API HRESULT Zedracam_StartPushMode(HZedracam h, dataCallbackV1 fn, void* ctx) {
    ZAPI_TRACE("StartPushMode", "%p, %p, %p", zedra::tp(h), zedra::tp(fn), ctx);
    if (!fn) return ZC_E_INVALIDARG;
    ZAPI_FORWARD(h, start(fn, nullptr, nullptr, ctx, nullptr, nullptr, nullptr, nullptr, 0));
}

ZEDRACAM_API HRESULT Zedracam_StartPushModeV2(HZedracam h, dataCallbackV2 fn, void* ctx) {
    ZAPI_TRACE("StartPushModeV2", "%p, %p, %p", zedra::tp(h), zedra::tp(fn), ctx);
    if (!fn) return ZC_E_INVALIDARG;
    ZAPI_FORWARD(h, start(nullptr, fn, nullptr, ctx, nullptr, nullptr, nullptr, nullptr, 0));
}

ZEDRACAM_API HRESULT Zedracam_StartPushModeV3(HZedracam h, dataCallbackV2 fn, void* ctx, eventCallback evt, void* evtCtx) {
    ZAPI_TRACE("StartPushModeV3", "%p, %p, %p, %p, %p", zedra::tp(h), zedra::tp(fn), ctx, zedra::tp(evt), evtCtx);
    if (!fn) return ZC_E_INVALIDARG;
    // Only fn is required. A null evt goes to start as it is, without the ignoreEvent replacement
    // used in pull mode.
    ZAPI_FORWARD(h, start(nullptr, fn, nullptr, ctx, evt, nullptr, evtCtx, nullptr, 0));
}

ZEDRACAM_API HRESULT Zedracam_StartPushModeV4(HZedracam h, dataCallbackV4 fn, void* ctx, eventCallback evt, void* evtCtx) {
    ZAPI_TRACE("StartPushModeV4", "%p, %p, %p, %p, %p", zedra::tp(h), zedra::tp(fn), ctx, zedra::tp(evt), evtCtx);
    if (!fn) return ZC_E_INVALIDARG;
    // The V4 callback has a slot of its own, the third; V1 uses the first and V2 and V3 share the
    // second.
    ZAPI_FORWARD(h, start(nullptr, nullptr, fn, ctx, evt, nullptr, evtCtx, nullptr, 0));
}

ZEDRACAM_API HRESULT Zedracam_Stop(HZedracam h) {
    ZAPI_TRACE("Stop", "%p", zedra::tp(h));
    ZAPI_FORWARD(h, stop());
}

ZEDRACAM_API HRESULT Zedracam_Pause(HZedracam h, int32_t pause) {
    ZAPI_TRACE("Pause", "%p, %d", zedra::tp(h), pause);
    // Every nonzero value is reduced to 1, so a caller passing 5 pauses with 1.
    ZAPI_FORWARD(h, pause(pause ? 1 : 0));
}
