// Exposure exports: automatic exposure, exposure time and gain, their ranges
// and the exposure rectangle.
#include "sdk/api/ExportSupport.h"

using zedra::tp;

// Carries exposure settings and limits between the caller and the camera, one camera method per
// export. Only the automatic-exposure mode is range-checked here; other values and pointers go
// down as given. Setters trace their arguments first and getters stay silent. The order of limits
// is not uniform: the automatic ranges put the maximum first, the time and gain ranges the
// minimum.
ZEDRACAM_API HRESULT Zedracam_get_AutoExpoEnable(HZedracam h, int32_t* mode) { ZAPI_FORWARD(h, get_AutoExpoEnable(mode)); }

ZEDRACAM_API HRESULT Zedracam_put_AutoExpoEnable(HZedracam h, int32_t mode) {
    ZAPI_TRACE("put_AutoExpoEnable", "%p, %d", tp(h), mode);
    // Accepts 0, 1 and 2. The cast also rejects negative modes, since -1 becomes 4294967295.
    if (static_cast<uint32_t>(mode) > 2) return ZC_E_INVALIDARG;
    ZAPI_FORWARD(h, put_AutoExpoEnable(mode));
}

ZEDRACAM_API HRESULT Zedracam_get_AutoExpoTarget(HZedracam h, uint16_t* target) { ZAPI_FORWARD(h, get_AutoExpoTarget(target)); }

// The target is 16-bit, so a wider value is cut down at the call, before any check by the camera
// could see it.
ZEDRACAM_API HRESULT Zedracam_put_AutoExpoTarget(HZedracam h, uint16_t target) {
    ZAPI_TRACE("put_AutoExpoTarget", "%p, %hu", tp(h), target);
    ZAPI_FORWARD(h, put_AutoExpoTarget(target));
}

// Maximum comes before minimum and time before gain. The two times share one type, as do the two
// gains, so a swapped pair compiles and is not caught here.
ZEDRACAM_API HRESULT Zedracam_put_AutoExpoRange(HZedracam h, uint32_t maxTime, uint32_t minTime, uint16_t maxGain,
                                                uint16_t minGain) {
    ZAPI_TRACE("put_AutoExpoRange", "%p, %u %u, %hu, %u", tp(h), maxTime, minTime, maxGain, static_cast<unsigned>(minGain));
    ZAPI_FORWARD(h, put_AutoExpoRange(maxTime, minTime, maxGain, minGain));
}

// Fills its four outputs in the same order as the setter takes them, maximum first.
ZEDRACAM_API HRESULT Zedracam_get_AutoExpoRange(HZedracam h, uint32_t* maxTime, uint32_t* minTime, uint16_t* maxGain,
                                                uint16_t* minGain) {
    ZAPI_FORWARD(h, get_AutoExpoRange(maxTime, minTime, maxGain, minGain));
}

// Sets just the upper limits, time and gain together. The lower ones have their own call, so
// changing both ends this way takes two steps, where put_AutoExpoRange needs one.
ZEDRACAM_API HRESULT Zedracam_put_MaxAutoExpoTimeAGain(HZedracam h, uint32_t maxTime, uint16_t maxGain) {
    ZAPI_TRACE("put_MaxAutoExpoTimeAGain", "%p, %u, %hu", tp(h), maxTime, maxGain);
    ZAPI_FORWARD(h, put_MaxAutoExpoTimeAGain(maxTime, maxGain));
}

ZEDRACAM_API HRESULT Zedracam_get_MaxAutoExpoTimeAGain(HZedracam h, uint32_t* maxTime, uint16_t* maxGain) {
    ZAPI_FORWARD(h, get_MaxAutoExpoTimeAGain(maxTime, maxGain));
}

// The lower-limit half of the pair; it does not compare its values with the current upper limits
// here.
ZEDRACAM_API HRESULT Zedracam_put_MinAutoExpoTimeAGain(HZedracam h, uint32_t minTime, uint16_t minGain) {
    ZAPI_TRACE("put_MinAutoExpoTimeAGain", "%p, %u, %hu", tp(h), minTime, minGain);
    ZAPI_FORWARD(h, put_MinAutoExpoTimeAGain(minTime, minGain));
}

ZEDRACAM_API HRESULT Zedracam_get_MinAutoExpoTimeAGain(HZedracam h, uint32_t* minTime, uint16_t* minGain) {
    ZAPI_FORWARD(h, get_MinAutoExpoTimeAGain(minTime, minGain));
}

ZEDRACAM_API HRESULT Zedracam_get_ExpoTime(HZedracam h, uint32_t* timeUs) { ZAPI_FORWARD(h, get_ExpoTime(timeUs)); }

ZEDRACAM_API HRESULT Zedracam_put_ExpoTime(HZedracam h, uint32_t timeUs) {
    ZAPI_TRACE("put_ExpoTime", "%p, %u", tp(h), timeUs);
    ZAPI_FORWARD(h, put_ExpoTime(timeUs));
}

// Asks a different camera method from get_ExpoTime, so the two results need not be equal.
ZEDRACAM_API HRESULT Zedracam_get_RealExpoTime(HZedracam h, uint32_t* timeUs) { ZAPI_FORWARD(h, get_RealExpoTime(timeUs)); }

// Minimum comes first here, the reverse of get_AutoExpoRange, so argument lists cannot be copied
// from one to the other.
ZEDRACAM_API HRESULT Zedracam_get_ExpTimeRange(HZedracam h, uint32_t* minimum, uint32_t* maximum, uint32_t* def) {
    ZAPI_FORWARD(h, get_ExpTimeRange(minimum, maximum, def));
}

ZEDRACAM_API HRESULT Zedracam_get_ExpoAGain(HZedracam h, uint16_t* gain) { ZAPI_FORWARD(h, get_ExpoAGain(gain)); }

ZEDRACAM_API HRESULT Zedracam_put_ExpoAGain(HZedracam h, uint16_t gain) {
    ZAPI_TRACE("put_ExpoAGain", "%p, %hu", tp(h), gain);
    ZAPI_FORWARD(h, put_ExpoAGain(gain));
}

// Same order as get_ExpTimeRange, but with 16-bit outputs.
ZEDRACAM_API HRESULT Zedracam_get_ExpoAGainRange(HZedracam h, uint16_t* minimum, uint16_t* maximum, uint16_t* def) {
    ZAPI_FORWARD(h, get_ExpoAGainRange(minimum, maximum, def));
}

// The context pointer is passed on untouched. A null fn is forwarded too, not refused.
ZEDRACAM_API HRESULT Zedracam_put_ExpoCallback(HZedracam h, exposureCallback fn, void* ctx) {
    ZAPI_TRACE("put_ExpoCallback", "%p, %p, %p", tp(h), tp(fn), ctx);
    ZAPI_FORWARD(h, put_ExpoCallback(fn, ctx));
}

// The rectangle is not examined here, whether null, empty or larger than the image.
ZEDRACAM_API HRESULT Zedracam_put_AEAuxRect(HZedracam h, const RECT* rect) {
    ZAPI_TRACE("put_AEAuxRect", "%p, %p", tp(h), tp(rect));
    ZAPI_FORWARD(h, put_AEAuxRect(rect));
}

ZEDRACAM_API HRESULT Zedracam_get_AEAuxRect(HZedracam h, RECT* rect) { ZAPI_FORWARD(h, get_AEAuxRect(rect)); }
