// The second-library camera's panel slots: each maps a control onto the
// library's numbered parameters, keeps the value in currentParams and
// answers with its event. Nothing happens without an open device.
#include "app/camera/ZvNCamera.h"

// Order shared by the plain value slots below: write the device first, then remember the value in
// currentParams, then announce it. A receiver of the event that looks at currentParams therefore
// finds the new value already there.
void ZvNCamera::onExpTimeValueChanged(int v)
{
    if (!handle)
        return;
    put(ZN_PARA_EXPOTIME, v);
    currentParams[P_ExposureTime].value = v;
    emit sendEvent(EVT_EXPOSURE_TIME, v);
}

void ZvNCamera::onExpGainValueChanged(int v)
{
    if (!handle)
        return;
    put(ZN_PARA_GAIN, v);
    currentParams[P_ExposureAGain].value = v;
    emit sendEvent(EVT_GAIN, v);
}

void ZvNCamera::onExpTgtValueChanged(int v)
{
    if (!handle)
        return;
    put(ZN_PARA_AETARGET, v);
    currentParams[P_AutoExposureTarget].value = v;
    emit sendEvent(EVT_EXPOSURE_TARGET, v);
}

// Check-box states: 2 is checked.
void ZvNCamera::onAutoExpStateChanged(int state)
{
    if (!handle)
        return;
    // The comparison turns the three check-box states into a switch: 2 gives 1, while 0 and the
    // partly checked state 1 both give 0.
    put(ZN_PARA_AUTOEXPO, state == 2);
    currentParams[P_AutoExposureEnable].value = state == 2;
}

void ZvNCamera::onLowLightCompStateChanged(int state)
{
    if (!handle)
        return;
    put(ZN_PARA_LOWLIGHT, state == 2);
    currentParams[P_ExposureComp].value = state == 2;
}

// Restores what is in effect at the moment. With automatic exposure on, that is the target
// brightness; with it off, the exposure time and gain. The values come from initialParams, and the
// panel refresh goes out last, after the single values have been announced.
void ZvNCamera::onExpDftClicked(bool)
{
    if (!handle)
        return;
    if (currentParams[P_AutoExposureEnable].value) {
        const int target = int(initialParams[P_AutoExposureTarget].value);
        put(ZN_PARA_AETARGET, target);
        emit sendEvent(EVT_EXPOSURE_TARGET, target);
    } else {
        const int time = int(initialParams[P_ExposureTime].value), gain = int(initialParams[P_ExposureAGain].value);
        put(ZN_PARA_EXPOTIME, time);
        emit sendEvent(EVT_EXPOSURE_TIME_CHANGED, time);
        put(ZN_PARA_GAIN, gain);
        emit sendEvent(EVT_GAIN_CHANGED, gain);
        currentParams[P_ExposureTime].value = time;
    }
    // The second argument tells which group of controls to refresh. The four default slots in this
    // file send 1 for exposure, 2 for white balance, 3 for colour and 4 for denoise and sharpness.
    emit sendEvent(EVT_PANEL_REFRESH, 1);
}

void ZvNCamera::onWBTempValueChanged(int v)
{
    if (!handle)
        return;
    if (!currentParams[P_AutoWhiteBalance].value) // the camera's own balance owns the temperature
        put(ZN_PARA_TEMP, v);
    // The value is kept and announced even when the write above was skipped, so currentParams
    // follows the slider while automatic balance is on.
    currentParams[P_WhiteBalanceTemp].value = v;
    emit sendEvent(EVT_WB_TEMP, v);
}

void ZvNCamera::onWBTintValueChanged(int v)
{
    if (!handle)
        return;
    put(ZN_PARA_TINT, v);
    currentParams[P_WhiteBalanceTint].value = v;
    emit sendEvent(EVT_WB_TINT, v);
}

void ZvNCamera::onWBRValueChanged(int v)
{
    if (!handle)
        return;
    put(ZN_PARA_RGAIN, v);
    currentParams[P_WhiteBalanceR].value = v;
    emit sendEvent(EVT_WB_RED, v);
}

void ZvNCamera::onWBGValueChanged(int v)
{
    if (!handle)
        return;
    put(ZN_PARA_GGAIN, v);
    currentParams[P_WhiteBalanceG].value = v;
    emit sendEvent(EVT_WB_GREEN, v);
}

void ZvNCamera::onWBBValueChanged(int v)
{
    if (!handle)
        return;
    put(ZN_PARA_BGAIN, v);
    currentParams[P_WhiteBalanceB].value = v;
    emit sendEvent(EVT_WB_BLUE, v);
}

void ZvNCamera::onAWBStateChanged(int state)
{
    // A state equal to the stored one is dropped here, so setting the check box from code to what
    // it already shows causes no write to the device and no further signals.
    if (!handle || state == currentParams[P_AutoWhiteBalance].value)
        return;
    put(ZN_PARA_AWB, state);
    currentParams[P_AutoWhiteBalance].value = state;
    emit sendEvent(EVT_AWB_STATE, state);
    emit auxRectChanged();
}

// Writes 1 to the same parameter as the check box does, but leaves the stored automatic balance
// state alone and sends no event.
void ZvNCamera::onWBClicked(bool)
{
    if (handle)
        put(ZN_PARA_AWB, 1);
}

void ZvNCamera::onWBDftClicked(bool)
{
    if (!handle)
        return;
    // Each row ties an entry of the parameter record to the library's parameter number and to the
    // event that announces it. A further white balance value needs one more row here.
    const struct {
        int entry, param;
        eEvent event;
    } steps[] = {{P_WhiteBalanceTemp, ZN_PARA_TEMP, EVT_WB_TEMP},
                 {P_WhiteBalanceTint, ZN_PARA_TINT, EVT_WB_TINT},
                 {P_WhiteBalanceR, ZN_PARA_RGAIN, EVT_WB_RED},
                 {P_WhiteBalanceG, ZN_PARA_GGAIN, EVT_WB_GREEN},
                 {P_WhiteBalanceB, ZN_PARA_BGAIN, EVT_WB_BLUE}};
    // Entries that the camera did not mark valid are passed over: they get no write and no event.
    // The refresh after the loop is sent in either case.
    for (const auto& s : steps)
        if (initialParams[s.entry].valid) {
            const int v = int(initialParams[s.entry].value);
            put(s.param, v);
            emit sendEvent(s.event, v);
        }
    emit sendEvent(EVT_PANEL_REFRESH, 2);
}

void ZvNCamera::onHueValueChanged(int v)
{
    if (!handle)
        return;
    put(ZN_PARA_HUE, v);
    currentParams[P_Hue].value = v;
    emit sendEvent(EVT_HUE, v);
}

void ZvNCamera::onSatValueChanged(int v)
{
    if (!handle)
        return;
    put(ZN_PARA_SATURATION, v);
    currentParams[P_Saturation].value = v;
    emit sendEvent(EVT_SATURATION, v);
}

void ZvNCamera::onBriValueChanged(int v)
{
    if (!handle)
        return;
    put(ZN_PARA_BRIGHTNESS, v);
    currentParams[P_Brightness].value = v;
    emit sendEvent(EVT_BRIGHTNESS, v);
}

void ZvNCamera::onContrastValueChanged(int v)
{
    if (!handle)
        return;
    put(ZN_PARA_CONTRAST, v);
    currentParams[P_Contrast].value = v;
    emit sendEvent(EVT_CONTRAST, v);
}

void ZvNCamera::onGammaValueChanged(int v)
{
    if (!handle)
        return;
    put(ZN_PARA_GAMMA, v);
    currentParams[P_Gamma].value = v;
    emit sendEvent(EVT_GAMMA, v);
}

void ZvNCamera::onColorDftClicked(bool)
{
    if (!handle)
        return;
    // Same table form as in onWBDftClicked: record entry, library parameter, event. The rows are
    // written and announced in this order, and the panel refresh follows once after the last one.
    const struct {
        int entry, param;
        eEvent event;
    } steps[] = {{P_Hue, ZN_PARA_HUE, EVT_HUE},
                 {P_Saturation, ZN_PARA_SATURATION, EVT_SATURATION},
                 {P_Brightness, ZN_PARA_BRIGHTNESS, EVT_BRIGHTNESS},
                 {P_Contrast, ZN_PARA_CONTRAST, EVT_CONTRAST},
                 {P_Gamma, ZN_PARA_GAMMA, EVT_GAMMA}};
    for (const auto& s : steps) {
        const int v = int(initialParams[s.entry].value);
        put(s.param, v);
        emit sendEvent(s.event, v);
    }
    emit sendEvent(EVT_PANEL_REFRESH, 3);
}

void ZvNCamera::onSharpnessValueChanged(int v)
{
    // Not every camera has this parameter. An entry that is not valid in currentParams stops the
    // slot before the device is touched.
    if (!handle || !currentParams[P_Sharpness].valid)
        return;
    put(ZN_PARA_SHARPNESS, v);
    emit sendEvent(EVT_SHARPNESS, v);
}

void ZvNCamera::onDenoiseValueChanged(int v)
{
    if (!handle || !currentParams[P_Denoise].valid)
        return;
    put(ZN_PARA_DENOISE, v);
    emit sendEvent(EVT_DENOISE, v);
}

// Denoise and sharpness are checked separately, so a camera with just one of them gets that one
// restored. Validity is taken from currentParams, the value from initialParams.
void ZvNCamera::onMiscDftClicked()
{
    if (!handle)
        return;
    if (currentParams[P_Denoise].valid) {
        const int v = int(initialParams[P_Denoise].value);
        put(ZN_PARA_DENOISE, v);
        emit sendEvent(EVT_DENOISE, v);
    }
    if (currentParams[P_Sharpness].valid) {
        const int v = int(initialParams[P_Sharpness].value);
        put(ZN_PARA_SHARPNESS, v);
        emit sendEvent(EVT_SHARPNESS, v);
    }
    emit sendEvent(EVT_PANEL_REFRESH, 4);
}

void ZvNCamera::onLightFrequencyClicked(int index, bool)
{
    // An index of -1 stands for no selection and must not reach the device as a frequency.
    if (!handle || index == -1)
        return;
    put(ZN_PARA_HZ, index);
    currentParams[P_PowerFrequency].value = index;
    // Choice 2 ends here: it neither restarts automatic exposure nor reads the exposure time
    // again, as choices 0 and 1 do below.
    if (index == 2)
        return;
    // A camera that fits its exposure to the light starts automatic exposure
    // again; any other may have changed its exposure time.
    if (device.flags & ZN_FLAG_HZ_AUTOEXPO) {
        put(ZN_PARA_AUTOEXPO, 1);
        return;
    }
    int32_t t = 0;
    // If the read fails, the stored exposure time stays as it was and no event is sent.
    if (get(ZN_PARA_EXPOTIME, &t)) {
        currentParams[P_ExposureTime].value = t;
        emit sendEvent(EVT_EXPOSURE_TIME_CHANGED, t);
    }
}

void ZvNCamera::onColorModeClicked(int mode, bool)
{
    if (!handle)
        return;
    // The panel's mode and the library's switch run opposite ways, and the exclusive-or swaps
    // them: mode 0 writes 1 (monochrome on), mode 1 writes 0 (colour).
    put(ZN_PARA_MONO, mode ^ 1);
    currentParams[P_MonochromeEnable].value = mode ^ 1; // the library's monochrome switch
}

// Stores and writes the new flip first and reads the white balance rectangle back afterwards,
// because the rectangle's place depends on the flip. flipParameter chooses the library's parameter
// number for the vertical or horizontal direction.
void ZvNCamera::onVFlipClicked(bool on)
{
    if (!handle)
        return;
    currentParams[P_VFlip].value = on;
    put(flipParameter(true), on);
    readBackWbRect();
}

void ZvNCamera::onHFlipClicked(bool on)
{
    if (!handle)
        return;
    currentParams[P_HFlip].value = on;
    put(flipParameter(false), on);
    readBackWbRect();
}

void ZvNCamera::onPanelHideStatusChanged(int type)
{
    if (handle && (type == 2 || type == 12))
        readBackWbRect();
}

// Takes the white balance rectangle and ignores the other kinds. wbRect keeps the rectangle as it
// was given, while the device receives the mirrored one, so the two differ when a flip is on.
void ZvNCamera::onAuxRectChanged(QRect rect, eAuxRectType type)
{
    if (!handle || type != AUX_WHITE_BALANCE)
        return;
    // This local rectangle hides the member of the same name; inside this slot, device does not
    // mean the camera's device record.
    const QRect device = mirrored(rect);
    wbRect = rect;
    put(ZN_PARA_WBRECT_LEFT, device.left());
    put(ZN_PARA_WBRECT_TOP, device.top());
    put(ZN_PARA_WBRECT_WIDTH, device.width());
    put(ZN_PARA_WBRECT_HEIGHT, device.height());
}
