// Colour, tone, level and processing-hook exports.
#include "sdk/api/ExportSupport.h"

using zedra::tp;

// Hands colour, tone, level and hook arguments unchanged to a camera method, with the process-mode
// pair at the end answering on its own. Several exports lead to one method: three reach AwbOnce
// and two reach AbbOnce. In the functions written out here, setters trace before they forward and
// getters do not trace. Pointers are traced as addresses and not checked, so the treatment of null
// is left to the camera.
ZEDRACAM_API HRESULT Zedracam_AwbOnce(HZedracam h, tempTintCallback fn, void* ctx) {
    ZAPI_TRACE("AwbOnce", "%p, %p, %p", tp(h), tp(fn), ctx);
    ZAPI_FORWARD(h, AwbOnce(fn, ctx));
}

// Same camera call and same trace name as Zedracam_AwbOnce, so an AwbOnce trace can come from
// either export.
ZEDRACAM_API HRESULT Zedracam_AwbOnePush(HZedracam h, tempTintCallback fn, void* ctx) {
    ZAPI_TRACE("AwbOnce", "%p, %p, %p", tp(h), tp(fn), ctx);
    ZAPI_FORWARD(h, AwbOnce(fn, ctx));
}

// Stores no initial value here: it runs the same AwbOnce call as the two exports above. Only its
// trace name differs.
ZEDRACAM_API HRESULT Zedracam_put_TempTintInit(HZedracam h, tempTintCallback fn, void* ctx) {
    ZAPI_TRACE("put_TempTintInit", "%p, %p, %p", tp(h), tp(fn), ctx);
    ZAPI_FORWARD(h, AwbOnce(fn, ctx));
}

// Takes a whiteBalanceCallback where AwbOnce takes a tempTintCallback, so the two need separate
// camera methods and their callbacks cannot be swapped.
ZEDRACAM_API HRESULT Zedracam_AwbInit(HZedracam h, whiteBalanceCallback fn, void* ctx) {
    ZAPI_TRACE("AwbInit", "%p, %p, %p", tp(h), tp(fn), ctx);
    ZAPI_FORWARD(h, AwbInit(fn, ctx));
}

// Both values travel in one call, and neither is range-checked here.
ZEDRACAM_API HRESULT Zedracam_put_TempTint(HZedracam h, int32_t temperature, int32_t tint) {
    ZAPI_TRACE("put_TempTint", "%p, %d, %d", tp(h), temperature, tint);
    ZAPI_FORWARD(h, put_TempTint(temperature, tint));
}

ZEDRACAM_API HRESULT Zedracam_get_TempTint(HZedracam h, int32_t* temperature, int32_t* tint) {
    ZAPI_FORWARD(h, get_TempTint(temperature, tint));
}

// An array parameter is a plain pointer in C++, so the 3 is not enforced: the caller must supply
// three elements.
ZEDRACAM_API HRESULT Zedracam_put_WhiteBalanceGain(HZedracam h, int32_t gain[3]) {
    ZAPI_TRACE("put_WhiteBalanceGain", "%p, %p", tp(h), tp(gain));
    ZAPI_FORWARD(h, put_WhiteBalanceGain(gain));
}

ZEDRACAM_API HRESULT Zedracam_get_WhiteBalanceGain(HZedracam h, int32_t gain[3]) { ZAPI_FORWARD(h, get_WhiteBalanceGain(gain)); }

// These gains are 16-bit while put_WhiteBalanceGain takes 32-bit ones: three elements are 6 bytes
// here and 12 there, so one buffer cannot serve both.
ZEDRACAM_API HRESULT Zedracam_put_InitWBGain(HZedracam h, const uint16_t gain[3]) {
    ZAPI_TRACE("put_InitWBGain", "%p, %p", tp(h), tp(gain));
    ZAPI_FORWARD(h, put_InitWBGain(gain));
}

ZEDRACAM_API HRESULT Zedracam_AbbOnce(HZedracam h, blackBalanceCallback fn, void* ctx) {
    ZAPI_TRACE("AbbOnce", "%p, %p, %p", tp(h), tp(fn), ctx);
    ZAPI_FORWARD(h, AbbOnce(fn, ctx));
}

// Another name for Zedracam_AbbOnce, down to the trace text.
ZEDRACAM_API HRESULT Zedracam_AbbOnePush(HZedracam h, blackBalanceCallback fn, void* ctx) {
    ZAPI_TRACE("AbbOnce", "%p, %p, %p", tp(h), tp(fn), ctx);
    ZAPI_FORWARD(h, AbbOnce(fn, ctx));
}

// Uses the same element type and count as the getter, so an array filled by the getter can be
// passed back here.
ZEDRACAM_API HRESULT Zedracam_put_BlackBalance(HZedracam h, uint16_t offset[3]) {
    ZAPI_TRACE("put_BlackBalance", "%p, %p", tp(h), tp(offset));
    ZAPI_FORWARD(h, put_BlackBalance(offset));
}

ZEDRACAM_API HRESULT Zedracam_get_BlackBalance(HZedracam h, uint16_t offset[3]) { ZAPI_FORWARD(h, get_BlackBalance(offset)); }

// Only the address of the rectangle is traced, so its coordinates do not show in the trace.
ZEDRACAM_API HRESULT Zedracam_put_AWBAuxRect(HZedracam h, const RECT* rect) {
    ZAPI_TRACE("put_AWBAuxRect", "%p, %p", tp(h), tp(rect));
    ZAPI_FORWARD(h, put_AWBAuxRect(rect));
}

ZEDRACAM_API HRESULT Zedracam_get_AWBAuxRect(HZedracam h, RECT* rect) { ZAPI_FORWARD(h, get_AWBAuxRect(rect)); }

ZEDRACAM_API HRESULT Zedracam_put_ABBAuxRect(HZedracam h, const RECT* rect) {
    ZAPI_TRACE("put_ABBAuxRect", "%p, %p", tp(h), tp(rect));
    ZAPI_FORWARD(h, put_ABBAuxRect(rect));
}

ZEDRACAM_API HRESULT Zedracam_get_ABBAuxRect(HZedracam h, RECT* rect) { ZAPI_FORWARD(h, get_ABBAuxRect(rect)); }

// The property name is the macro's only argument, so what each of these lines defines depends on
// its exact spelling.
ZAPI_INT_PROPERTY(Hue)
ZAPI_INT_PROPERTY(Saturation)
ZAPI_INT_PROPERTY(Brightness)
ZAPI_INT_PROPERTY(Contrast)
ZAPI_INT_PROPERTY(Gamma)
ZAPI_INT_PROPERTY(Chrome)
ZAPI_INT_PROPERTY(Negative)
ZAPI_INT_PROPERTY(VignetEnable)
ZAPI_INT_PROPERTY(VignetAmountInt)
ZAPI_INT_PROPERTY(VignetMidPointInt)

ZEDRACAM_API HRESULT Zedracam_put_ChromeCallback(HZedracam h, chromeCallback fn, void* ctx) {
    ZAPI_TRACE("put_ChromeCallback", "%p, %p, %p", tp(h), tp(fn), ctx);
    ZAPI_FORWARD(h, put_ChromeCallback(fn, ctx));
}

// Both table pointers go down together and no length goes with them. The table sizes are therefore
// an agreement between caller and camera, and the choice between the 8-bit and the 16-bit table is
// not made here.
ZEDRACAM_API HRESULT Zedracam_put_Linear(HZedracam h, const uint8_t* values8, const uint16_t* values16) {
    ZAPI_TRACE("put_Linear", "%p, %p, %p", tp(h), tp(values8), tp(values16));
    ZAPI_FORWARD(h, put_Linear(values8, values16));
}

// Has the same parameters as put_Linear but a separate camera method, so mixing up the two
// compiles without a warning.
ZEDRACAM_API HRESULT Zedracam_put_Curve(HZedracam h, const uint8_t* values8, const uint16_t* values16) {
    ZAPI_TRACE("put_Curve", "%p, %p, %p", tp(h), tp(values8), tp(values16));
    ZAPI_FORWARD(h, put_Curve(values8, values16));
}

// The camera gets a bare pointer, so the caller must provide all nine doubles.
ZEDRACAM_API HRESULT Zedracam_put_ColorMatrix(HZedracam h, const double matrix[9]) {
    ZAPI_TRACE("put_ColorMatrix", "%p, %p", tp(h), tp(matrix));
    ZAPI_FORWARD(h, put_ColorMatrix(matrix));
}

// Four elements are expected in each array. Both have the same type, so swapped low and high
// arguments still compile.
ZEDRACAM_API HRESULT Zedracam_put_LevelRange(HZedracam h, uint16_t low[4], uint16_t high[4]) {
    ZAPI_TRACE("put_LevelRange", "%p, %p, %p", tp(h), tp(low), tp(high));
    ZAPI_FORWARD(h, put_LevelRange(low, high));
}

ZEDRACAM_API HRESULT Zedracam_get_LevelRange(HZedracam h, uint16_t low[4], uint16_t high[4]) {
    ZAPI_FORWARD(h, get_LevelRange(low, high));
}

// Adds a mode and a rectangle to the plain level range; all four go down in a single call.
ZEDRACAM_API HRESULT Zedracam_put_LevelRangeV2(HZedracam h, uint16_t mode, const RECT* roi, uint16_t low[4], uint16_t high[4]) {
    ZAPI_TRACE("put_LevelRangeV2", "%p, %hu, %p, %p, %p", tp(h), mode, tp(roi), tp(low), tp(high));
    ZAPI_FORWARD(h, put_LevelRangeV2(mode, roi, low, high));
}

ZEDRACAM_API HRESULT Zedracam_get_LevelRangeV2(HZedracam h, uint16_t* mode, RECT* roi, uint16_t low[4], uint16_t high[4]) {
    ZAPI_FORWARD(h, get_LevelRangeV2(mode, roi, low, high));
}

ZEDRACAM_API HRESULT Zedracam_LevelRangeAuto(HZedracam h) {
    ZAPI_TRACE("LevelRangeAuto", "%p", tp(h));
    ZAPI_FORWARD(h, LevelRangeAuto());
}

// The histogram is handed over through the callback, not through an out parameter, so the return
// value only reports on the request.
ZEDRACAM_API HRESULT Zedracam_GetHistogram(HZedracam h, histogramCallback fn, void* ctx) { ZAPI_FORWARD(h, GetHistogram(fn, ctx)); }
ZEDRACAM_API HRESULT Zedracam_GetHistogramV2(HZedracam h, histogramCallback fn, void* ctx) { ZAPI_FORWARD(h, GetHistogramV2(fn, ctx)); }

ZEDRACAM_API HRESULT Zedracam_put_Demosaic(HZedracam h, demosaicCallback fn, void* ctx) {
    ZAPI_TRACE("put_Demosaic", "%p, %p, %p", tp(h), tp(fn), ctx);
    ZAPI_FORWARD(h, put_Demosaic(fn, ctx));
}

// A null fn is forwarded like any other value, here and in put_Demosaic.
ZEDRACAM_API HRESULT Zedracam_put_Process(HZedracam h, processCallback fn, void* ctx) {
    ZAPI_TRACE("put_Process", "%p, %p, %p", tp(h), tp(fn), ctx);
    ZAPI_FORWARD(h, put_Process(fn, ctx));
}

// Kept for hosts that still call it: accepts anything and changes nothing.
ZEDRACAM_API HRESULT Zedracam_put_ProcessMode(HZedracam, int32_t) { return ZC_S_OK; }

// Reports 0 whatever was set before, because the setter stores nothing: after setting 3, this
// still gives 0. The handle is not looked at, and a null mode is skipped with success.
ZEDRACAM_API HRESULT Zedracam_get_ProcessMode(HZedracam, int32_t* mode) {
    if (mode) *mode = 0;
    return ZC_S_OK;
}
