// Sensor and device control exports, including the options, which with a null
// handle read and set the process-wide simulated loss rates.
#include "sdk/api/ExportSupport.h"
#include "sdk/runtime/ProcessConfig.h"

using zedra::tp;

namespace {

// Passes sensor and device settings to the camera behind the handle, except for options with a
// null handle, which are answered here. Those go to putGlobalOption and getGlobalOption, which
// accept just the two loss options and keep their rates in processConfig. kMaxLossRate is the
// highest accepted value for either rate.
constexpr uint32_t kMaxLossRate = 10000;

// Tests the option and then the value, and stores only after both pass, so a refused call leaves
// the old rates in place.
HRESULT putGlobalOption(uint32_t option, int32_t value) {
    if (option != ZEDRACAM_OPTION_GVSPLOST && option != ZEDRACAM_OPTION_GVCPLOST) return ZC_E_INVALIDARG;
    // The cast lets one comparison catch negative values too: -1 becomes 4294967295 and is
    // refused, while 10000 itself is accepted.
    if (static_cast<uint32_t>(value) > kMaxLossRate) return ZC_E_INVALIDARG;
    // Loses nothing, since the check above allows at most 10000. Before that check, 65536 would
    // turn into 0 and pass.
    const auto rate = static_cast<uint16_t>(value);
    if (option == ZEDRACAM_OPTION_GVSPLOST) {
        zedra::processConfig().gvspLost = rate;
        ZTRACE_DEBUG("%s: GvspLost = %hu", "GlobalOpton", rate);
    } else {
        zedra::processConfig().gvcpLost = rate;
        ZTRACE_DEBUG("%s: GvcpLost = %hu", "GlobalOpton", rate);
    }
    return ZC_S_OK;
}

// The option is tested before the pointer, so an unknown option with a null pointer gives
// ZC_E_INVALIDARG, not ZC_E_POINTER.
HRESULT getGlobalOption(uint32_t option, int32_t* value) {
    if (option != ZEDRACAM_OPTION_GVSPLOST && option != ZEDRACAM_OPTION_GVCPLOST) return ZC_E_INVALIDARG;
    if (!value) return ZC_E_POINTER;
    *value = option == ZEDRACAM_OPTION_GVSPLOST ? zedra::processConfig().gvspLost.load()
                                                : zedra::processConfig().gvcpLost.load();
    return ZC_S_OK;
}

} // namespace

ZEDRACAM_API HRESULT Zedracam_put_Speed(HZedracam h, uint16_t speed) {
    ZAPI_TRACE("put_Speed", "%p, %hu", tp(h), speed);
    ZAPI_FORWARD(h, put_Speed(speed));
}

ZEDRACAM_API HRESULT Zedracam_get_Speed(HZedracam h, uint16_t* speed) { ZAPI_FORWARD(h, get_Speed(speed)); }
// The maximum is the return value itself, so the caller has no separate status to test.
ZEDRACAM_API int32_t Zedracam_get_MaxSpeed(HZedracam h) { ZAPI_FORWARD(h, get_MaxSpeed()); }
ZEDRACAM_API int32_t Zedracam_get_FanMaxSpeed(HZedracam h) { ZAPI_FORWARD(h, get_FanMaxSpeed()); }

ZAPI_INT_PROPERTY(HZ)
ZAPI_INT_PROPERTY(Mode)
ZAPI_INT_PROPERTY(VFlip)
ZAPI_INT_PROPERTY(HFlip)
ZAPI_INT_PROPERTY(RealTime)

ZEDRACAM_API HRESULT Zedracam_put_Temperature(HZedracam h, int16_t target) {
    // The cast affects only the trace, where a target of -50 shows as 65486. The camera receives
    // the signed value.
    ZAPI_TRACE("put_Temperature", "%p, %hu", tp(h), static_cast<uint16_t>(target));
    ZAPI_FORWARD(h, put_Temperature(target));
}

ZEDRACAM_API HRESULT Zedracam_get_Temperature(HZedracam h, int16_t* temperature) { ZAPI_FORWARD(h, get_Temperature(temperature)); }

ZEDRACAM_API HRESULT Zedracam_get_FrameRate(HZedracam h, uint32_t* frames, uint32_t* timeMs, uint32_t* totalFrames) {
    ZAPI_FORWARD(h, get_FrameRate(frames, timeMs, totalFrames));
}

ZEDRACAM_API HRESULT Zedracam_put_Option(HZedracam h, uint32_t option, int32_t value) {
    ZAPI_TRACE("put_Option", "%p, 0x%02x, %d", tp(h), option, value);
    // Null has a meaning of its own here, so it must be caught before the forward, which expects a
    // camera.
    if (!h) return putGlobalOption(option, value);
    ZAPI_FORWARD(h, put_Option(option, value));
}

ZEDRACAM_API HRESULT Zedracam_get_Option(HZedracam h, uint32_t option, int32_t* value) {
    if (!h) return getGlobalOption(option, value);
    ZAPI_FORWARD(h, get_Option(option, value));
}

// A shortcut for option 95. It calls the camera directly, not Zedracam_put_Option, so a null
// handle never reaches the process-wide options. The value is not reduced to 0 or 1.
ZEDRACAM_API HRESULT DllIspEnable(HZedracam h, int32_t enable) { ZAPI_FORWARD(h, put_Option(95, enable)); }

ZEDRACAM_API HRESULT Zedracam_IoControl(HZedracam h, uint32_t ioLine, uint32_t type, int32_t inValue, int32_t* outValue) {
    ZAPI_TRACE("IoControl", "%p, %u, 0x%08x, %d, %p", tp(h), ioLine, type, inValue, tp(outValue));
    ZAPI_FORWARD(h, IoControl(ioLine, type, inValue, outValue));
}

ZEDRACAM_API HRESULT Zedracam_put_SelfTrigger(HZedracam h, const SelfTrigger* settings) {
    ZAPI_TRACE("put_SelfTrigger", "%p", tp(h));
    // Refused before the handle is used, so null settings give this error even when the handle is
    // bad as well.
    if (!settings) return ZC_E_INVALIDARG;
    ZAPI_FORWARD(h, put_SelfTrigger(settings));
}

ZEDRACAM_API HRESULT Zedracam_get_SelfTrigger(HZedracam h, SelfTrigger* settings) {
    if (!settings) return ZC_E_INVALIDARG;
    ZAPI_FORWARD(h, get_SelfTrigger(settings));
}

ZEDRACAM_API HRESULT DllSetHwEvent(HZedracam h, uint32_t event, int32_t enable) { ZAPI_FORWARD(h, SetHwEvent(event, enable)); }
