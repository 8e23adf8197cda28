// The panel controls of the library camera, each mapped onto a library call.
#include "app/camera/ZvUCamera.h"

#include "app/camera/ZvCameraHost.h"
#include "app/camera/LibraryCalls.h"
#include "app/view/ZvVideoView.h"

#include <QMetaObject>

using camera_detail::api;
using camera_detail::ok;

// Carries the camera panel's controls to the library. A typical slot returns at once while handle
// is null, records the new value in currentParams, passes it on through sdkHr or putOption, and
// emits sendEvent so that other parts can follow. The status of most library calls is not looked
// at, so currentParams holds what was asked for, not what the camera confirmed. The default
// buttons replay initialParams by the same route. One-push white balance ends on a library thread
// and comes back to currentParams through a queued call.
void ZvUCamera::onExpTimeValueChanged(int v)
{
    if (!handle)
        return;
    currentParams[P_ExposureTime].value = v;
    emit sendEvent(EVT_EXPOSURE_TIME, v);
    sdkHr(api().cam_put_ExpoTime, handle, unsigned(v));
}

// The value is narrowed to 16 bits for the library, while currentParams and the event keep the
// full int, so the caller has to stay within 0 to 65535 for the three to agree.
void ZvUCamera::onExpTgtValueChanged(int v)
{
    if (!handle)
        return;
    currentParams[P_AutoExposureTarget].value = v;
    emit sendEvent(EVT_EXPOSURE_TARGET, v);
    sdkHr(api().cam_put_AutoExpoTarget, handle, (unsigned short)v);
}

void ZvUCamera::onExpGainValueChanged(int v)
{
    if (!handle)
        return;
    currentParams[P_ExposureAGain].value = v;
    emit sendEvent(EVT_GAIN, v);
    sdkHr(api().cam_put_ExpoAGain, handle, (unsigned short)v);
}

void ZvUCamera::onAutoExpStateChanged(int state)
{
    if (!handle)
        return;
    // Qt numbers check states 0 unchecked, 1 partial and 2 checked, so a partial state counts as
    // off here.
    const bool on = state == 2; // a check box's checked state
    currentParams[P_AutoExposureEnable].value = on;
    sdkHr(api().cam_put_AutoExpoEnable, handle, int(on));
    // The cast gives null when the current view is of another kind or there is none; the rectangle
    // is then left alone, but the setting has already been stored and sent.
    if (auto* live = dynamic_cast<ZvVideoView*>(cameraHost()->currentView()))
        live->setAuxRectHidden(AUX_AUTO_EXPOSURE, !on);
}

namespace {

// Ties a parameter entry, its event and its library function together, so that the single slots
// and the reset in onColorDftClicked work from the same table and cannot drift apart.
struct ColourSetter {
    int entry;
    eEvent event;
    // A pointer to a member of the function table: api().*fn picks the function out at call time.
    // One type serves for the five setters because they share put_Hue's signature.
    sdkt::put_Hue SdkApi::*fn;
};

constexpr ColourSetter kHue{P_Hue, EVT_HUE, &SdkApi::cam_put_Hue};
constexpr ColourSetter kSaturation{P_Saturation, EVT_SATURATION, &SdkApi::cam_put_Saturation};
constexpr ColourSetter kBrightness{P_Brightness, EVT_BRIGHTNESS, &SdkApi::cam_put_Brightness};
constexpr ColourSetter kContrast{P_Contrast, EVT_CONTRAST, &SdkApi::cam_put_Contrast};
constexpr ColourSetter kGamma{P_Gamma, EVT_GAMMA, &SdkApi::cam_put_Gamma};

} // namespace

// Writes one member function per colour control from a single body. With kHue, a value of 30 is
// stored under P_Hue, passed to cam_put_Hue and announced as EVT_HUE. Here the event follows the
// library call, whereas the exposure slots emit it first.
#define ZV_COLOUR_SLOT(slot, setter)                                                                              \
    void ZvUCamera::slot(int v)                                                                                   \
    {                                                                                                             \
        if (!handle)                                                                                              \
            return;                                                                                               \
        currentParams[setter.entry].value = v;                                                                    \
        sdkHr(api().*setter.fn, handle, v);                                                                       \
        emit sendEvent(setter.event, v);                                                                          \
    }
ZV_COLOUR_SLOT(onHueValueChanged, kHue)
ZV_COLOUR_SLOT(onSatValueChanged, kSaturation)
ZV_COLOUR_SLOT(onBriValueChanged, kBrightness)
ZV_COLOUR_SLOT(onContrastValueChanged, kContrast)
ZV_COLOUR_SLOT(onGammaValueChanged, kGamma)
#undef ZV_COLOUR_SLOT

void ZvUCamera::onColorDftClicked(bool)
{
    if (!handle)
        return;
    // Puts the five initial values back one at a time, each with its own event, as if the user had
    // moved the controls.
    for (const ColourSetter& s : {kHue, kSaturation, kBrightness, kContrast, kGamma}) {
        const int v = int(initialParams[s.entry].value);
        currentParams[s.entry].value = v;
        sdkHr(api().*s.fn, handle, v);
        emit sendEvent(s.event, v);
    }
    // Sent last, when currentParams already holds the five restored values, so a panel that
    // rereads them sees no mixture of old and new.
    emit sendEvent(EVT_PANEL_REFRESH, 3);
}

void ZvUCamera::onWBTempValueChanged(int v)
{
    if (!handle)
        return;
    // The library takes temperature and tint in one call, so the tint must be known to change the
    // temperature. It starts from the last stored value, which stands in if the read below leaves
    // it untouched.
    int temp = 0, tint = int(currentParams[P_WhiteBalanceTint].value);
    sdkHr(api().cam_get_TempTint, handle, &temp, &tint);
    currentParams[P_WhiteBalanceTemp].value = v;
    // With a tint of 1000 read back, moving the temperature to 5000 sends the pair 5000, 1000.
    sdkHr(api().cam_put_TempTint, handle, v, tint);
    emit sendEvent(EVT_WB_TEMP, v);
}

void ZvUCamera::onWBTintValueChanged(int v)
{
    if (!handle)
        return;
    // The mirror of onWBTempValueChanged: here the temperature is the half that has to be carried
    // over unchanged.
    int temp = int(currentParams[P_WhiteBalanceTemp].value), tint = 0;
    sdkHr(api().cam_get_TempTint, handle, &temp, &tint);
    currentParams[P_WhiteBalanceTint].value = v;
    sdkHr(api().cam_put_TempTint, handle, temp, v);
    emit sendEvent(EVT_WB_TINT, v);
}

void ZvUCamera::onWBClicked(bool)
{
    // The call only starts the measurement; the result arrives in whiteBalanceDone, which gets
    // this object back as its context. The camera object must therefore still exist when the
    // callback runs.
    if (handle)
        sdkHr(api().cam_AwbOnce, handle, &ZvUCamera::whiteBalanceDone, static_cast<void*>(this));
}

void ZvUCamera::whiteBalanceDone(int temperature, int tint, void* context)
{
    auto* self = static_cast<ZvUCamera*>(context);
    if (!self)
        return;
    // Library thread: only signals and a queued call reach the camera.
    emit self->sendEvent(EVT_WB_TINT, tint);
    emit self->sendEvent(EVT_WB_TEMP, temperature);
    // Runs storeWhiteBalance on the thread that owns the object, so currentParams is not written
    // from the library's thread. The numbers are captured by value because this function has
    // returned by then, and Qt drops the queued call if the object is destroyed first.
    QMetaObject::invokeMethod(self, [self, temperature, tint] { self->storeWhiteBalance(temperature, tint); },
                              Qt::QueuedConnection);
}

// Emits nothing, since whiteBalanceDone has already sent both events. Those events can arrive
// before this runs, so a receiver should use the values they carry and not reread currentParams.
void ZvUCamera::storeWhiteBalance(int temperature, int tint)
{
    currentParams[P_WhiteBalanceTint].value = tint;
    currentParams[P_WhiteBalanceTemp].value = temperature;
}

void ZvUCamera::onWBDftClicked(bool)
{
    if (!handle)
        return;
    const int temp = int(initialParams[P_WhiteBalanceTemp].value);
    const int tint = int(initialParams[P_WhiteBalanceTint].value);
    // Both halves are known here, so no read from the library is needed before the put.
    sdkHr(api().cam_put_TempTint, handle, temp, tint);
    currentParams[P_WhiteBalanceTemp].value = temp;
    currentParams[P_WhiteBalanceTint].value = tint;
    emit sendEvent(EVT_WB_TINT, tint);
    emit sendEvent(EVT_WB_TEMP, temp);
    emit sendEvent(EVT_PANEL_REFRESH, 2);
}

// Changes channels first to last, both included, by read, modify and write. The put takes the
// whole array, so it is read first to keep the other channels at the camera's own values.
#define ZV_BB_SLOT(slot, first, last)                                                                             \
    void ZvUCamera::slot(int v)                                                                                   \
    {                                                                                                             \
        if (!handle)                                                                                              \
            return;                                                                                               \
        sdkHr(api().cam_get_BlackBalance, handle, blackBalance);                                                  \
        for (int i = first; i <= last; ++i)                                                                       \
            blackBalance[i] = (unsigned short)v;                                                                  \
        sdkHr(api().cam_put_BlackBalance, handle, blackBalance);                                                  \
    }
// Channels are 0 red, 1 green and 2 blue. From 5, 5, 5 a green value of 12 sends 5, 12, 5, while
// the grey slot with 12 sends 12, 12, 12.
ZV_BB_SLOT(onBBRedValueChanged, 0, 0)
ZV_BB_SLOT(onBBGreenValueChanged, 1, 1)
ZV_BB_SLOT(onBBBlueValueChanged, 2, 2)
ZV_BB_SLOT(onBBGrayValueChanged, 0, 2)
#undef ZV_BB_SLOT

void ZvUCamera::onBBClicked(bool)
{
    if (handle)
        sdkHr(api().cam_AbbOnce, handle, blackBalanceCallback(nullptr), static_cast<void*>(this));
}

void ZvUCamera::onBlackBlanceValueChanged(int v)
{
    if (handle)
        putOption(21, v);
}

void ZvUCamera::onLightFrequencyClicked(int index, bool)
{
    // An index of -1 names no choice and is dropped before it can reach currentParams or the
    // library.
    if (!handle || index == -1)
        return;
    currentParams[P_PowerFrequency].value = index;
    sdkHr(api().cam_put_HZ, handle, index);
}

// Reads the three options afresh and sends them in one signal. It has no handle check of its own;
// the two slots below that call it make that check first.
void ZvUCamera::emitPreciseFrameRate()
{
    emit preciseFramerate(getOption(50, 0), getOption(44, 0), getOption(45, 0));
}

void ZvUCamera::onFrameSpeedLevelChanged(int v)
{
    if (!handle)
        return;
    currentParams[P_FrameSpeed].value = v;
    sdkHr(api().cam_put_Speed, handle, (unsigned short)v);
    // Must follow the put, so that the rates read back belong to the new speed.
    emitPreciseFrameRate();
}

void ZvUCamera::onBandWidthValueChanged(int v)
{
    if (!handle)
        return;
    // 0x80004005 is E_FAIL. Only that status suppresses the signal; after another failure code the
    // rates are still read and sent.
    if (sdkHr(api().cam_put_Option, handle, 46u, v) == HRESULT(0x80004005))
        return;
    emitPreciseFrameRate();
}

void ZvUCamera::onPFRValueChange(int v)
{
    if (handle)
        putOption(45, v);
}

void ZvUCamera::onColorModeClicked(int mode, bool)
{
    if (!handle)
        return;
    // Swaps 0 and 1: button 0 stores and sends grey 1, button 1 sends grey 0.
    const int grey = mode ^ 1;
    currentParams[P_MonochromeEnable].value = grey;
    sdkHr(api().cam_put_Chrome, handle, grey);
    emit sendEvent(EVT_COLOR_MODE, grey);
}

void ZvUCamera::onSubsampleClicked(int mode, bool)
{
    if (!handle || mode == -1)
        return;
    currentParams[P_BinSkip].value = mode;
    sdkHr(api().cam_put_Mode, handle, mode);
}

void ZvUCamera::onBitdepthClicked(int mode, bool)
{
    if (!handle || mode == -1)
        return;
    currentParams[P_BitDepth].value = mode;
    putOption(6, mode);
    // The call's return value is itself used as the depth, not as a status. The last argument
    // tells the receiver what the second one is: a depth mode here, a pixel format code in
    // onSetPixelFormat.
    emit getBitdepth(sdkHr(api().cam_get_MaxBitDepth, handle), mode, false);
}

void ZvUCamera::onShowPixelFormatName()
{
    if (!handle)
        return;
    int count = 0;
    // Index -1 asks for the number of formats; from 0 up the same call returns the code of one
    // format.
    if (!ok(sdkHr(api().cam_get_PixelFormatSupport, handle, int8_t(-1), &count)))
        return;
    pixelFormats.clear();
    // The index travels as int8_t, so the loop ends at 126 at the latest.
    for (int i = 0; i < count && i < 127; ++i) {
        int code = 0;
        if (!ok(sdkHr(api().cam_get_PixelFormatSupport, handle, int8_t(i), &code)))
            break;
        pixelFormats.append(code);
        const char* name = sdkCall(api().cam_get_PixelFormatName, static_cast<const char*>(nullptr), code);
        // A format without a name is still announced, as an empty one. This keeps the receiver's
        // rows in step with pixelFormats, whose index onSetPixelFormat takes.
        emit setPixelFormatName(name ? name : "");
    }
    emit setPrePixelFormat(getOption(26, 0));
}

void ZvUCamera::onSetPixelFormat(int index)
{
    // The list is filled by onShowPixelFormatName; while it is empty, no index passes this test.
    if (!handle || index < 0 || index >= pixelFormats.size())
        return;
    const int code = pixelFormats[index];
    putOption(26, code);
    emit getBitdepth(sdkHr(api().cam_get_MaxBitDepth, handle), code, true);
}

void ZvUCamera::onGainClicked(int mode, bool)
{
    if (!handle || mode == -1)
        return;
    currentParams[P_ConversionGain].value = mode;
    putOption(25, mode);
}

void ZvUCamera::onVFlipClicked(bool on)
{
    if (!handle)
        return;
    currentParams[P_VFlip].value = on;
    sdkHr(api().cam_put_VFlip, handle, int(on));
    // Comes last, when currentParams and the library have both been given the new orientation.
    refreshAuxRects();
}

void ZvUCamera::onHFlipClicked(bool on)
{
    if (!handle)
        return;
    currentParams[P_HFlip].value = on;
    sdkHr(api().cam_put_HFlip, handle, int(on));
    refreshAuxRects();
}

void ZvUCamera::onSharpnessValueChanged(int v)
{
    // A parameter not marked valid is ignored altogether: nothing is sent, stored or announced.
    if (!handle || !currentParams[P_Sharpness].valid)
        return;
    putSharpness(v);
    currentParams[P_Sharpness].value = v;
    emit sendEvent(EVT_SHARPNESS, v);
}

void ZvUCamera::onDenoiseValueChanged(int v)
{
    if (!handle || !currentParams[P_Denoise].valid)
        return;
    putOption(53, v);
    currentParams[P_Denoise].value = v;
    emit sendEvent(EVT_DENOISE, v);
}

void ZvUCamera::onMiscDftClicked()
{
    if (!handle)
        return;
    // Sharpness and denoise are reset independently, so a camera with only one of them still gets
    // that one restored.
    if (currentParams[P_Sharpness].valid) {
        const int v = int(initialParams[P_Sharpness].value);
        putSharpness(v);
        currentParams[P_Sharpness].value = v;
        emit sendEvent(EVT_SHARPNESS, v);
    }
    if (currentParams[P_Denoise].valid) {
        const int v = int(initialParams[P_Denoise].value);
        putOption(53, v);
        currentParams[P_Denoise].value = v;
        emit sendEvent(EVT_DENOISE, v);
    }
    // For tone mapping, shutter mode and demosaic only an event goes out; this slot puts no option
    // for them. The last two are announced whatever the parameters say.
    if (currentParams[P_ToneMapping].valid)
        emit sendEvent(EVT_TONE_MAPPING, 2);
    emit sendEvent(EVT_SHUTTER_MODE, 0);
    emit sendEvent(EVT_DEMOSAIC, 0);
}

// This slot and the four after it hand the value straight to an option and keep no copy in
// currentParams.
void ZvUCamera::onEnableLowNoise(int v) { if (handle) putOption(56, v); }
void ZvUCamera::onSetAntiShutter(int v) { if (handle) putOption(75, v); }
void ZvUCamera::onDebayerCbbIndexChanged(int v) { if (handle) putOption(18, v); }
void ZvUCamera::onToneMappingCbbIndexChanged(int v) { if (handle) putOption(10, v); }
void ZvUCamera::onShutterCbbIndexChanged(int v) { if (handle) putOption(58, v); }

void ZvUCamera::onFocusValueChanged(int v)
{
    const ZvParamEntry& e = currentParams[P_FocusPosition];
    // Both limits are allowed values. A position outside them is dropped, not clamped, and the
    // stored one stays as it was.
    if (!handle || v < e.minimum || v > e.maximum)
        return;
    currentParams[P_FocusPosition].value = v;
    putOption(36, v);
}

void ZvUCamera::onLightValueChanged(int v)
{
    const ZvParamEntry& e = currentParams[P_LightValue];
    if (!handle || v < e.minimum || v > e.maximum)
        return;
    currentParams[P_LightValue].value = v;
    putOption(67, v);
}

void ZvUCamera::onFanSpeedLevelChanged(int v)
{
    if (!handle || !currentParams[P_FanSpeedValue].valid)
        return;
    currentParams[P_FanSpeedValue].value = v;
    putOption(7, v);
}

void ZvUCamera::onHeatLevelChanged(int v)
{
    if (!handle || !currentParams[P_HeatValue].valid)
        return;
    currentParams[P_HeatValue].value = v;
    putOption(55, v);
}

void ZvUCamera::onTecStatusChanged(bool on, int t)
{
    if (!handle || !currentParams[P_TecSwitch].valid)
        return;
    currentParams[P_TecSwitch].value = on;
    if (on) {
        // The switch goes on before the target is sent. Switching off leaves the stored target in
        // currentParams.
        putOption(8, 1);
        currentParams[P_TargetTemperature].value = int64_t(t) * 10;
        // The target is held and sent in tenths: t = -15 becomes -150. The short limits t to about
        // 3276 either way.
        sdkHr(api().cam_put_Temperature, handle, short(t * 10));
    } else {
        putOption(8, 0);
    }
}

void ZvUCamera::onTecTempChanged(int t)
{
    // The test is on valid, not on the switch's value, so a new target is stored and sent even
    // while the switch is off.
    if (!handle || !currentParams[P_TecSwitch].valid)
        return;
    currentParams[P_TargetTemperature].value = int64_t(t) * 10;
    sdkHr(api().cam_put_Temperature, handle, short(t * 10));
}

void ZvUCamera::onCaptureFfc(int n)
{
    if (!handle)
        return;
    // The count shares the option with onFfcEnabled's on and off; a top byte of 0xFF marks it as a
    // count. For n = 10 the option is 0xFF00000A. It is put before cam_FfcOnce, which starts the
    // capture.
    putOption(27, int(uint32_t(n) | 0xFF000000u));
    sdkHr(api().cam_FfcOnce, handle);
}

void ZvUCamera::onCaptureFpnc(int n)
{
    if (!handle)
        return;
    // The same encoding as in onCaptureFfc, with the option that onFpncEnabled also writes.
    putOption(103, int(uint32_t(n) | 0xFF000000u));
    sdkHr(api().cam_FpncOnce, handle);
}

void ZvUCamera::onFfcEnabled(bool on) { if (handle) putOption(27, on ? 1 : 0); }
void ZvUCamera::onFpncEnabled(bool on) { if (handle) putOption(103, on ? 1 : 0); }

void ZvUCamera::onCurHistChanneltIndexChanged(int index)
{
    if (!handle || index < 0)
        return;
    int grey = 0;
    sdkHr(api().cam_get_Chrome, handle, &grey);
    // While the camera is in grey mode the event carries 4 whatever channel was picked. If the
    // mode cannot be read, grey stays 0 and the picked index is used.
    emit sendEvent(EVT_HIST_CHANNEL, grey ? 4 : index);
}

void ZvUCamera::onLevelChanged(ushort* low, ushort* high)
{
    if (handle && low && high)
        sdkHr(api().cam_put_LevelRange, handle, low, high);
}

void ZvUCamera::onHistDftClicked(bool)
{
    if (!handle)
        return;
    ushort low[4] = {0, 0, 0, 0};
    ushort high[4] = {255, 255, 255, 255};
    // The signal carries pointers to this function's local arrays, so a receiver has to use or
    // copy the values during the emit; a queued connection would find them gone.
    emit histLevelChanged(low, high);
    sdkHr(api().cam_put_LevelRange, handle, low, high);
}

void ZvUCamera::onHistAutoClicked(bool)
{
    if (!handle)
        return;
    sdkHr(api().cam_LevelRangeAuto, handle);
    // Preset to the full range, which is what gets announced if the levels cannot be read back.
    ushort low[4] = {0, 0, 0, 0};
    ushort high[4] = {255, 255, 255, 255};
    sdkHr(api().cam_get_LevelRange, handle, low, high);
    emit histLevelChanged(low, high);
}

void ZvUCamera::onPanelHideStatusChanged(int type)
{
    if (handle && (type == 1 || type == 2 || type == 12))
        refreshAuxRects();
}

void ZvUCamera::onRecordVideoClicked(bool)
{
    if (!handle)
        return;
    int w = 0, h = 0;
    sdkHr(api().cam_get_Size, handle, &w, &h);
    startRecord(w, h);
    emit sendEvent(EVT_PANEL_REFRESH, 0);
}

void ZvUCamera::onCurSnapResIndexChanged(int index)
{
    if (!handle || index < 0 || !sameStillSet)
        return;
    // Only remembered here; no library call is made for it.
    currentParams[P_SnapResolution].value = index;
}
