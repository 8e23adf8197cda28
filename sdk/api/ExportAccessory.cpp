// Accessory, guiding and auto-focus exports.
#include "sdk/api/ExportSupport.h"
#include "sdk/core/IST4.h"
#include "sdk/usb/St4Port.h"

using zedra::tp;

namespace {

constexpr uint16_t kLedBlink = 2;
constexpr uint16_t kMinBlinkPeriod = 500;

// Shared by both guide exports, so they trace under the same name. A handle that isn't live gives
// ZC_E_INVALIDARG, while a live camera without the IST4 interface gives ZC_E_NOTIMPL.
HRESULT st4Guide(HZedracam h, uint32_t direction, uint32_t durationMs) {
    ZAPI_TRACE("ST4PlusGuide", "%p, %u, %u", tp(h), direction, durationMs);
    zedra::ICam* cam = zedra::liveCam(h);
    if (!cam) return ZC_E_INVALIDARG;
    auto* st4 = zedra::queryInterface<zedra::IST4>(cam, zedra::IID_IST4);
    return st4 ? st4->ST4PlusGuide(direction, durationMs) : ZC_E_NOTIMPL;
}

// Resolves the handle with the same two error results as st4Guide, but writes no trace line.
HRESULT st4GuideState(HZedracam h) {
    zedra::ICam* cam = zedra::liveCam(h);
    if (!cam) return ZC_E_INVALIDARG;
    auto* st4 = zedra::queryInterface<zedra::IST4>(cam, zedra::IID_IST4);
    return st4 ? st4->ST4PlusGuideState() : ZC_E_NOTIMPL;
}

} // namespace

ZEDRACAM_API HRESULT Zedracam_put_LEDState(HZedracam h, uint16_t led, uint16_t state, uint16_t period) {
    ZAPI_TRACE("put_LEDState", "%p, %hu, %hu, %hu", tp(h), led, state, period);
    // Only blinking has a minimum period: a request for 100 is raised to 500, while other states
    // pass theirs on unchanged. The trace above comes first and so shows the caller's own value.
    if (state == kLedBlink && period < kMinBlinkPeriod) period = kMinBlinkPeriod;
    // ZAPI_FORWARD supplies the function's return value, so it has to stay the last statement here
    // and in the exports below.
    ZAPI_FORWARD(h, put_LEDState(led, state, period));
}

ZEDRACAM_API HRESULT Zedracam_ST4PlusGuide(HZedracam h, uint32_t direction, uint32_t durationMs) {
    return st4Guide(h, direction, durationMs);
}

ZEDRACAM_API HRESULT HandleST4PlusGuide(HZedracam h, uint32_t direction, uint32_t durationMs) {
    return st4Guide(h, direction, durationMs);
}

ZEDRACAM_API HRESULT Zedracam_ST4PlusGuideState(HZedracam h) { return st4GuideState(h); }
ZEDRACAM_API HRESULT HandleST4PlusGuideState(HZedracam h) { return st4GuideState(h); }

// These three take no camera handle, so no live-camera lookup happens. The zedra:: qualifier is
// essential: without it each function would call itself.
ZEDRACAM_API int32_t DllST4Connect(int32_t connect) { return zedra::DllST4Connect(connect); }
ZEDRACAM_API void DllST4PlusGuide(uint32_t direction, uint32_t durationMs) { zedra::DllST4PlusGuide(direction, durationMs); }
ZEDRACAM_API int32_t DllST4PlusGuideState() { return zedra::DllST4PlusGuideState(); }

ZEDRACAM_API HRESULT Zedracam_LFC(HZedracam h, int32_t action, int32_t value, void* out) {
    // Only the odd actions are traced.
    if (action & 1) ZAPI_TRACE("LFC", "%p, %d, %d", tp(h), action, value);
    // Forwarded for odd and even actions alike; out is passed along but left out of the trace.
    ZAPI_FORWARD(h, LFC(action, value, out));
}

// The getters in this group forward without tracing, unlike the setters.
ZEDRACAM_API HRESULT Zedracam_get_LensInfo(HZedracam h, LensInfo* info) { ZAPI_FORWARD(h, get_LensInfo(info)); }
ZEDRACAM_API HRESULT Zedracam_get_AFState(HZedracam h, AFState* state) { ZAPI_FORWARD(h, get_AFState(state)); }

// Mode, distance and limits go on exactly as given; no range or near/far order is checked at this
// level.
ZEDRACAM_API HRESULT Zedracam_put_AFMode(HZedracam h, uint32_t mode, int32_t fixedDistance, uint32_t nearLimit,
                                         uint32_t farLimit) {
    ZAPI_TRACE("put_AFMode", "%p, %u, %d, %u, %u", tp(h), mode, fixedDistance, nearLimit, farLimit);
    ZAPI_FORWARD(h, put_AFMode(mode, fixedDistance, nearLimit, farLimit));
}

// The rectangle isn't checked against the image size here; the camera's own put_AFRoi decides what
// it accepts.
ZEDRACAM_API HRESULT Zedracam_put_AFRoi(HZedracam h, uint32_t xOffset, uint32_t yOffset, uint32_t width, uint32_t height) {
    ZAPI_TRACE("put_AFRoi", "%p, %u, %u, %u, %u", tp(h), xOffset, yOffset, width, height);
    ZAPI_FORWARD(h, put_AFRoi(xOffset, yOffset, width, height));
}

// The four pointers are handed on without a null check at this level.
ZEDRACAM_API HRESULT Zedracam_get_AFRoi(HZedracam h, uint32_t* xOffset, uint32_t* yOffset, uint32_t* width, uint32_t* height) {
    ZAPI_FORWARD(h, get_AFRoi(xOffset, yOffset, width, height));
}

ZEDRACAM_API HRESULT Zedracam_put_AFAperture(HZedracam h, int32_t aperture) {
    ZAPI_TRACE("put_AFAperture", "%p, %d", tp(h), aperture);
    ZAPI_FORWARD(h, put_AFAperture(aperture));
}

// position is signed and passed on unclamped, so its sign reaches the camera intact.
ZEDRACAM_API HRESULT Zedracam_put_AFFMPos(HZedracam h, int32_t position) {
    ZAPI_TRACE("put_AFFMPos", "%p, %d", tp(h), position);
    ZAPI_FORWARD(h, put_AFFMPos(position));
}

ZEDRACAM_API HRESULT Zedracam_get_FocusMotor(HZedracam h, FocusMotor* motor) { ZAPI_FORWARD(h, get_FocusMotor(motor)); }
