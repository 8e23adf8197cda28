// Keeping the panels in step with the open camera: filling them when it
// opens, turning its events into panel setters, and the exposure, black
// balance, black level, frame-rate, pixel-format, trigger and histogram
// controls that need more than a plain connection.
#include "app/panels/ZvCtrlPanel.h"

#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCapturePanel.h"
#include "app/panels/ZvExpPanel.h"
#include "app/panels/ZvExpTimeEditDialog.h"
#include "app/panels/ZvHistPanel.h"
#include "app/panels/ZvImageAdjustPanels.h"
#include "app/panels/ZvWBPanel.h"
#include "app/shell/MainWindow.h"
#include "app/view/ZvVideoView.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// The longest exposure a trigger-capable camera may take, in microseconds.
constexpr int kTriggerExposureMax = 5000000;

// The slider range, the rounding and the edit dialog all take their upper limit from here, so they
// agree. A camera with a valid trigger entry gets 5000000 microseconds, which is 5 seconds,
// whatever maximum it reports itself.
int exposureMaximum(const CameraParamRecord& p)
{
    return p[P_TriggerSwitch].valid ? kTriggerExposureMax : int(p[P_ExposureTime].maximum);
}

} // namespace

// Turns one event and its single number into setter calls, often on two panels that show the same
// quantity. Where a setter also takes limits, 0, 0 is passed, since the event has none; the real
// limits come from initPanelsFromParams.
void ZvCtrlPanel::handleEvent(eEvent event, int value)
{
    const int v = value;
    switch (event) {
    case EVT_ERROR:
        loseCamera(eErrors(v));
        break;
    case EVT_WARNING:
        emit warnOccured(eWarnings(v));
        break;
    case EVT_AUTO_EXPOSURE:
        exposurePanel->setAutoExposure(v != 0);
        capturePanel->setAutoExposure(v != 0);
        break;
    case EVT_EXPOSURE_TARGET:
        exposurePanel->setExposureTarget(v, 0, 0);
        capturePanel->setExposureTarget(v, 0, 0);
        break;
    case EVT_LOW_LIGHT_COMP:
        exposurePanel->setLowLightComp(v != 0);
        break;
    case EVT_EXPOSURE_TIME:
        // Repeated reports of the same time are dropped here. lastExposureTime is shared with
        // EVT_EXPOSURE_TIME_CHANGED below and set to -1 when a camera opens, so the first report
        // gets through.
        if (v == lastExposureTime)
            break;
        lastExposureTime = v;
        exposurePanel->setExposureTimeText(unsigned(v));
        capturePanel->setExposureTimeText(v);
        break;
    case EVT_GAIN:
        exposurePanel->setGainText(v);
        capturePanel->setGainText(v);
        break;
    // Unlike EVT_GAIN, which refreshes only the texts, this kind also moves the gain controls of
    // both panels.
    case EVT_GAIN_CHANGED:
        exposurePanel->setGain(v, 0, 0);
        exposurePanel->setGainText(v);
        capturePanel->setGain(v, 0, 0);
        capturePanel->setGainText(v);
        break;
    case EVT_EXPOSURE_TIME_CHANGED: {
        if (!camera)
            break;
        // The time is rounded before it is compared, so small changes within one step cause no
        // update. With a step of 1000, both 12345 and 12400 become 12000 and the second is
        // dropped.
        const int t = roundExposureTime(v);
        if (t == lastExposureTime)
            break;
        lastExposureTime = t;
        // The slider position is not the time itself: the camera converts between the two, and
        // both panels get the same position.
        const int p = camera->expTimeToSliderPos(t);
        exposurePanel->setExposureTimePosition(p, 0, 0);
        exposurePanel->setExposureTimeText(unsigned(t));
        capturePanel->setExposureTimePosition(p, 0, 0);
        capturePanel->setExposureTimeText(t);
        break;
    }
    case EVT_AWB_STATE:
        wbPanel->setAutoWB(v);
        break;
    case EVT_WB_MODE:
        // The green control keeps its state in every mode, and a mode other than 0, 1 or 2 changes
        // nothing.
        if (v == 0) {
            wbPanel->setWBBEnabled(true);
            wbPanel->setWBREnabled(true);
            wbPanel->setWBDefaultEnabled(true);
            wbPanel->setWBOnceEnabled(false);
        } else if (v == 1) {
            wbPanel->setWBBEnabled(false);
            wbPanel->setWBREnabled(false);
            wbPanel->setWBButtonsEnabled(false);
        } else if (v == 2) {
            wbPanel->setWBBEnabled(false);
            wbPanel->setWBREnabled(false);
            wbPanel->setWBDefaultEnabled(false);
            wbPanel->setWBOnceEnabled(true);
        }
        break;
    case EVT_WB_TINT: wbPanel->setWBTint(v, 0, 0); break;
    case EVT_WB_TEMP: wbPanel->setWBTemp(v, 0, 0); break;
    case EVT_WB_RED: wbPanel->setWBR(v, 0, 0); break;
    case EVT_WB_GREEN: wbPanel->setWBG(v, 0, 0); break;
    case EVT_WB_BLUE: wbPanel->setWBB(v, 0, 0); break;
    case EVT_HUE: colorPanel->setHue(v, 0, 0); break;
    case EVT_SATURATION: colorPanel->setSaturation(v, 0, 0); break;
    case EVT_GAMMA: colorPanel->setGamma(v, 0, 0); break;
    case EVT_CONTRAST: colorPanel->setContrast(v, 0, 0); break;
    case EVT_BRIGHTNESS: colorPanel->setBrightness(v, 0, 0); break;
    case EVT_COLOR_MODE: histPanel->setMonochrome(v); break;
    case EVT_HIST_CHANNEL: histPanel->setChannel(v); break;
    case EVT_RESOLUTION_CHANGED:
        // The histogram callback is registered again on a new resolution, but only while the
        // histogram panel does not report itself hidden. onHistPanelHideStatusChanged handles
        // later changes of that state.
        if (camera && !histPanel->hideStatus())
            camera->setHistogramCallback(&ZvCtrlPanel::histogramCallback, this);
        onResolutionChanged();
        break;
    case EVT_POWER_FREQUENCY: powerPanel->setLightFrequency(v, true); break;
    case EVT_SAMPLE_MODE: samplePanel->setSampling(v, true); break;
    case EVT_TRIGGER_DONE: capturePanel->resetTrigger(); break;
    case EVT_PANEL_REFRESH: {
        // The event's number is an index into this array, so the order of the entries matters.
        // Numbers outside 0 to 4 and panels that do not exist are skipped; update() only schedules
        // a repaint.
        QWidget* panels[] = {capturePanel, exposurePanel, wbPanel, colorPanel, miscPanel};
        if (v >= 0 && v < 5 && panels[v])
            panels[v]->update();
        break;
    }
    default:
        // The correction, misc and wait kinds go to their panels; 10, 13 and
        // kinds past 38 carry nothing.
        handleDeviceEvent(event, v);
        break;
    }
}

// Needs an open camera, since the pointer is used without a check. Each control is enabled by its
// entry's validity and then filled with value, minimum and maximum.
void ZvCtrlPanel::initPanelsFromParams()
{
    // A copy, so the numbers stay the same for the whole filling even if a setter's signal leads
    // back to the camera.
    const CameraParamRecord P = camera->initialParams;
    auto valid = [&P](int n) { return P[n].valid; };
    auto value = [&P](int n) { return int(P[n].value); };
    auto minimum = [&P](int n) { return int(P[n].minimum); };
    auto maximum = [&P](int n) { return int(P[n].maximum); };
    const bool ae = value(P_AutoExposureEnable) != 0;
    // The panels show this camera's time now; another camera's last time must not hide its first event.
    lastExposureTime = -1;

    capturePanel->exposureEditAllowed = valid(P_ExposureTimeInput);
    exposurePanel->timeEditAllowed = valid(P_ExposureTimeInput);
    capturePanel->setControlEnabled(0, true);
    capturePanel->setControlEnabled(1, true);
    capturePanel->setPreviewResolutionIndex(value(P_PreviewResolution));
    capturePanel->setStillResolutionIndex(value(P_SnapResolution));
    capturePanel->setVideoMode(true);
    capturePanel->setRecording(false);
    capturePanel->setControlEnabled(4, true);
    capturePanel->setControlEnabled(15, true);

    // The exposure target needs auto exposure as well as support by the camera. Time and gain go
    // by support alone here; onAutoExpStateChanged also weighs the auto exposure state.
    exposurePanel->setExposureTargetEnabled(valid(P_AutoExposureTarget) && ae);
    exposurePanel->setExposureTimeEnabled(valid(P_ExposureTime));
    exposurePanel->setGainEnabled(valid(P_ExposureAGain));
    exposurePanel->setLowLightCompEnabled(valid(P_ExposureComp));
    exposurePanel->setAutoExposureEnabled(valid(P_AutoExposureEnable));
    // The capture panel addresses its controls by number. These four mirror the exposure panel: 6
    // is the target, 7 the time, 8 the gain and 9 the auto exposure switch.
    capturePanel->setControlEnabled(6, valid(P_AutoExposureTarget) && ae);
    capturePanel->setControlEnabled(7, valid(P_ExposureTime));
    capturePanel->setControlEnabled(8, valid(P_ExposureAGain));
    capturePanel->setControlEnabled(9, valid(P_AutoExposureEnable));

    exposurePanel->setExposureTarget(value(P_AutoExposureTarget), minimum(P_AutoExposureTarget),
                                     maximum(P_AutoExposureTarget));
    int sMin = 0, sMax = 0;
    // The camera gets the time range first and hands back the slider limits through sMin and sMax.
    // The position on the next line belongs to that range, so the two calls must stay in this
    // order.
    camera->setExpTimeRange(minimum(P_ExposureTime), exposureMaximum(P), &sMin, &sMax);
    const int p = camera->expTimeToSliderPos(value(P_ExposureTime));
    exposurePanel->setExposureTimePosition(p, sMin, sMax);
    exposurePanel->setExposureTimeText(unsigned(value(P_ExposureTime)));
    exposurePanel->setGain(value(P_ExposureAGain), minimum(P_ExposureAGain), maximum(P_ExposureAGain));
    exposurePanel->setAutoExposure(ae);
    exposurePanel->setLowLightComp(value(P_ExposureComp) != 0);

    capturePanel->setExposureTarget(value(P_AutoExposureTarget), minimum(P_AutoExposureTarget),
                                    maximum(P_AutoExposureTarget));
    capturePanel->setExposureTimePosition(p, sMin, sMax);
    capturePanel->setExposureTimeText(value(P_ExposureTime));
    capturePanel->setGain(value(P_ExposureAGain), minimum(P_ExposureAGain), maximum(P_ExposureAGain));
    capturePanel->setAutoExposure(ae);

    // The trigger's exposure time is kept in the value of the P_TriggerSwitch entry, not in an
    // entry of its own. onTrigger checks the same value against that entry's limits.
    capturePanel->setTriggerTime(qulonglong(P[P_TriggerSwitch].value), qulonglong(P[P_TriggerSwitch].maximum));
    capturePanel->setTriggerNumber(value(P_TriggerNumber), valid(P_TriggerNumber));
    capturePanel->setTriggerSources(value(P_TriggerIo), valid(P_TriggerIo));
    capturePanel->setTriggerSource(value(P_TriggerSource), valid(P_TriggerSource));
    capturePanel->setFocusRange(value(P_FocusPosition), minimum(P_FocusPosition), maximum(P_FocusPosition));
    capturePanel->setLightRange(value(P_LightValue), minimum(P_LightValue), maximum(P_LightValue));

    // Remembered for the camera's whole session: onDefBlackBalance and onSetBlackBalanceValue read
    // it to choose between the gray row and the three colour rows.
    bbGrayMode = !valid(P_BlackBalance);
    if (bbGrayMode)
        bbPanel->showGrayRow();
    else
        bbPanel->showColorRows();

    if (valid(P_PreciseFrameRate)) {
        framePanel->showBandwidthMode();
        framePanel->bandwidthSlider->setValue(value(P_Bandwidth));
        framePanel->bandwidthValueLabel->setText(QString::number(value(P_Bandwidth)));
        framePanel->frameRateSlider->setValue(value(P_PreciseFrameRate));
        // The precise frame rate is held in tenths: 305 is shown as 30.5, and 300 as 30 because
        // the 'g' format drops trailing zeros.
        framePanel->frameRateValueLabel->setText(QString::number(value(P_PreciseFrameRate) / 10.0, 'g', 6));
    } else {
        framePanel->showSpeedLevelMode();
    }

    wbPanel->setAutoWBEnabled(valid(P_AutoWhiteBalance));
    wbPanel->setWBTempEnabled(valid(P_WhiteBalanceTemp));
    wbPanel->setWBTintEnabled(valid(P_WhiteBalanceTint));
    wbPanel->setWBREnabled(valid(P_WhiteBalanceR));
    wbPanel->setWBGEnabled(valid(P_WhiteBalanceG));
    wbPanel->setWBBEnabled(valid(P_WhiteBalanceB));
    wbPanel->setWBTemp(value(P_WhiteBalanceTemp), minimum(P_WhiteBalanceTemp), maximum(P_WhiteBalanceTemp));
    wbPanel->setWBTint(value(P_WhiteBalanceTint), minimum(P_WhiteBalanceTint), maximum(P_WhiteBalanceTint));
    wbPanel->setWBR(value(P_WhiteBalanceR), minimum(P_WhiteBalanceR), maximum(P_WhiteBalanceR));
    wbPanel->setWBG(value(P_WhiteBalanceG), minimum(P_WhiteBalanceG), maximum(P_WhiteBalanceG));
    wbPanel->setWBB(value(P_WhiteBalanceB), minimum(P_WhiteBalanceB), maximum(P_WhiteBalanceB));
    wbPanel->setAutoWB(value(P_AutoWhiteBalance));

    colorPanel->setHueEnabled(valid(P_Hue));
    colorPanel->setSaturationEnabled(valid(P_Saturation));
    colorPanel->setBrightnessEnabled(valid(P_Brightness));
    colorPanel->setContrastEnabled(valid(P_Contrast));
    colorPanel->setGammaEnabled(valid(P_Gamma));
    colorPanel->setHue(value(P_Hue), minimum(P_Hue), maximum(P_Hue));
    colorPanel->setSaturation(value(P_Saturation), minimum(P_Saturation), maximum(P_Saturation));
    colorPanel->setBrightness(value(P_Brightness), minimum(P_Brightness), maximum(P_Brightness));
    colorPanel->setContrast(value(P_Contrast), minimum(P_Contrast), maximum(P_Contrast));
    colorPanel->setGamma(value(P_Gamma), minimum(P_Gamma), maximum(P_Gamma));

    {
        // The speed the camera runs at, not written back: a write restarts the stream for nothing.
        const QSignalBlocker quiet(framePanel);
        framePanel->setSpeedLevel(int(camera->currentParams[P_FrameSpeed].value), minimum(P_FrameSpeed),
                                  maximum(P_FrameSpeed));
    }
    // The entry says monochrome while the setter asks for colour, hence the comparison with 0. The
    // histogram panel on the next line takes the monochrome value as it is.
    chromaPanel->setColorMode(value(P_MonochromeEnable) == 0);
    histPanel->setMonochrome(value(P_MonochromeEnable));
    samplePanel->setSampling(value(P_BinSkip), true);

    if (valid(P_PixelFormat))
        bitdepthPanel->showPixelFormatMode();
    // Tested separately from the pixel format and not as an alternative: for a camera with both
    // entries valid, the bit depth mode is chosen last. The depth is set before the mode is shown.
    if (valid(P_BitDepth)) {
        bitdepthPanel->setBitDepth(maximum(P_BitDepth), value(P_BitDepth), true);
        bitdepthPanel->showBitDepthMode();
    }
    powerPanel->setLightFrequency(value(P_PowerFrequency), true);

    flipPanel->setVFlipEnabled(valid(P_VFlip));
    flipPanel->setHFlipEnabled(valid(P_HFlip));
    flipPanel->setVFlip(value(P_VFlip) != 0);
    flipPanel->setHFlip(value(P_HFlip) != 0);
    initDevicePanels(P);
}

// Brings a time to the nearest multiple of exposureStep that lies within the camera's limits.
// Without a camera, or for kinds 3 to 6, the time comes back unchanged, not even limited to the
// range.
int ZvCtrlPanel::roundExposureTime(int t) const
{
    if (!camera)
        return t;
    const int kind = camera->cameraKind();
    if (kind >= 3 && kind <= 6)
        return t; // DirectShow cameras set any time they accept
    const CameraParamRecord& p = camera->currentParams;
    // At least 1, because the remainder below divides by it. The sums are done in 64 bits so that
    // adding half a step to a large time cannot overflow an int.
    const int64_t s = std::max(1, exposureStep);
    const int64_t m = p[P_ExposureTime].minimum;
    // M could lie below m for an odd record, and std::clamp requires ordered bounds. That is why
    // the return statement takes the larger of the two as its upper bound.
    const int64_t M = exposureMaximum(p);
    // Adding half a step and cutting off the remainder rounds to the nearest multiple. With a step
    // of 1000, 1499 becomes 1999 and then 1000, while 1500 becomes 2000 and stays there.
    int64_t r = int64_t(double(s) * 0.5 + double(t));
    r -= r % s;
    // Rounding down can fall below the minimum. With a minimum of 32 and a step of 1000, a time of
    // 100 rounds to 0 and is lifted to 1000, the first multiple inside the range.
    if (r < m)
        r += s;
    // The same at the upper end: with a maximum of 2500 and a step of 1000, a time of 2500 rounds
    // to 3000 and is brought back to 2000.
    if (r > M)
        r -= s;
    // A range narrower than one step has no multiple of the step in it: the nearest end then.
    return int(std::clamp(r, m, std::max(m, M)));
}

// ---- exposure ------------------------------------------------------------------------------

void ZvCtrlPanel::applyExposureTime(int t, bool moveCaptureSlider)
{
    // Callers must have checked the camera and rounded the time. The sliders are placed by the
    // rounded time, so they jump to the step grid and do not stay where the user let go.
    const int p = camera->expTimeToSliderPos(t);
    exposurePanel->setExposureTimePosition(p, 0, 0);
    if (moveCaptureSlider)
        capturePanel->setExposureTimePosition(p, 0, 0);
    camera->onExpTimeValueChanged(t);
}

// While the slider moves, only the camera is told the rounded time; the slider is left where the
// user holds it. Snapping it to the step waits for onSliderExpTimeReleased.
void ZvCtrlPanel::onSliderExpTimeChanged(int position)
{
    if (camera)
        camera->onExpTimeValueChanged(roundExposureTime(camera->sliderPosToExpTime(position)));
}

// Starts from the camera's current time and not from the slider's position, which lets
// onExpTimeStepChanged use it as well.
void ZvCtrlPanel::onSliderExpTimeReleased()
{
    if (camera)
        applyExposureTime(roundExposureTime(int(camera->currentParams[P_ExposureTime].value)), true);
}

void ZvCtrlPanel::onExpTimeStepChanged(float milliseconds)
{
    if (!camera)
        return;
    const int kind = camera->cameraKind();
    if (kind >= 3 && kind <= 5)
        return;
    // Milliseconds become whole microseconds: 0.5 gives 500, and anything under one microsecond
    // gives 1, so the step never reaches zero.
    exposureStep = std::max(1, int(milliseconds * 1000.0f));
    // Applies the current time again on the new grid: 12345 microseconds with a step of 1
    // millisecond becomes 12000, and both sliders follow.
    onSliderExpTimeReleased();
}

void ZvCtrlPanel::onValueExpTimeEdit()
{
    if (!camera)
        return;
    const CameraParamRecord& p = camera->currentParams;
    const int kind = camera->cameraKind();
    ZvExpTimeEditDialog dialog(p[P_ExposureTime].value, p[P_ExposureTime].minimum, exposureMaximum(p),
                               kind >= 4 && kind <= 6, this);
    // Events are still delivered while the dialog is open, so the camera may be lost before it
    // closes; hence the second check. The reference p points into the camera and must not be read
    // after exec().
    if (dialog.exec() != QDialog::Accepted || !camera)
        return;
    applyExposureTime(roundExposureTime(int(dialog.value)), true);
}

void ZvCtrlPanel::onExpDftClicked(bool) { onExpDftClicked(); }

// The defaults are the values the camera had when it was opened, taken from initialParams, not
// fixed constants.
void ZvCtrlPanel::onExpDftClicked()
{
    if (!camera)
        return;
    const CameraParamRecord& initial = camera->initialParams;
    exposurePanel->setExposureTarget(int(initial[P_AutoExposureTarget].value), 0, 0);
    // Time and gain are restored only in manual exposure; with auto exposure on, only the target
    // goes back.
    if (!exposurePanel->isAutoExposure()) {
        applyExposureTime(roundExposureTime(int(initial[P_ExposureTime].value)), false);
        exposurePanel->setGain(int(initial[P_ExposureAGain].value), 0, 0);
    }
    exposurePanel->update();
}

// Target and low light compensation are usable with auto exposure on, time and gain with it off,
// and each also needs its entry to be valid. Any state but 0 counts as on.
void ZvCtrlPanel::onAutoExpStateChanged(int state)
{
    if (!camera)
        return;
    const CameraParamRecord& p = camera->currentParams;
    const bool ae = state != 0;
    exposurePanel->setLowLightCompEnabled(ae && p[P_ExposureComp].valid);
    exposurePanel->setExposureTargetEnabled(ae && p[P_AutoExposureTarget].valid);
    exposurePanel->setExposureTimeEnabled(!ae && p[P_ExposureTime].valid);
    exposurePanel->setGainEnabled(!ae && p[P_ExposureAGain].valid);
    capturePanel->setControlEnabled(6, ae && p[P_AutoExposureTarget].valid);
    capturePanel->setControlEnabled(7, !ae && p[P_ExposureTime].valid);
    capturePanel->setControlEnabled(8, !ae && p[P_ExposureAGain].valid);
    powerPanel->setContentEnabled(p[P_PowerFrequency].valid);
}

// ---- trigger ---------------------------------------------------------------------------------

void ZvCtrlPanel::onTrigger(eTriggerType type)
{
    if (!camera || !triggerPanel)
        return;
    // A copy, so T stays valid and the checks and the panel calls below all see the same values.
    const CameraParamRecord params = camera->currentParams;
    const CameraParamEntry& T = params[P_TriggerSwitch];
    // With no trigger support or a trigger value of 0 nothing is sent on, not even a stop.
    if (!T.valid || T.value == 0)
        return;
    // A stop is let through with a value out of range, so a running trigger can still be ended.
    // For other types, a value of 50 with a minimum of 100 gives a warning and a reset, and
    // eventTrigger is not emitted.
    if ((T.value < T.minimum || T.value > T.maximum) && type != TRIGGER_STOP) {
        emit warnOccured(eWarnings(0)); // the trigger exposure time is out of range
        triggerPanel->resetTrigger();
        return;
    }
    // Undoes the locking of the branch below. Gain comes back only if the camera supports it,
    // while controls 1 and 3 come back unconditionally.
    if (type == TRIGGER_STOP) {
        capturePanel->setControlEnabled(1, true);
        capturePanel->setControlEnabled(3, true);
        capturePanel->setControlEnabled(8, params[P_ExposureAGain].valid);
        capturePanel->setTriggerEnabled(true, params);
    } else if (type == TRIGGER_SINGLE || type == TRIGGER_SEQUENCE || type == TRIGGER_LOOP) {
        capturePanel->setControlEnabled(1, false);
        capturePanel->setControlEnabled(3, false);
        capturePanel->setControlEnabled(8, false);
        capturePanel->setTriggerEnabled(false, params);
        // Must follow setTriggerEnabled(false, ...), so that the control belonging to the running
        // type ends up enabled. The numbers do not follow the order of the types above: single is
        // 11, sequence 13, loop 12.
        capturePanel->setControlEnabled(type == TRIGGER_SINGLE ? 11 : type == TRIGGER_SEQUENCE ? 13 : 12, true);
    }
    emit eventTrigger(type);
}

void ZvCtrlPanel::onCaptureModeChanged(bool videoMode)
{
    // The correction panels follow the mode even when no camera is open, so this comes before the
    // camera check.
    for (ZvPanel* p : {dfcPanel, ffcPanel, fpncPanel})
        if (p)
            p->setContentEnabled(videoMode);
    if (!camera || !g_mainWindow)
        return;
    auto* live = qobject_cast<ZvVideoView*>(g_mainWindow->videoView());
    if (!live)
        return;
    if (videoMode) {
        // In video mode with auto exposure on, rectangle 3 keeps its present state; it is not
        // shown from here. In the other mode it is hidden in any case.
        if (!capturePanel->isAutoExposure())
            live->setAuxRectHidden(3, true);
        powerPanel->setContentEnabled(camera->currentParams[P_PowerFrequency].valid);
    } else {
        live->setAuxRectHidden(3, true);
        powerPanel->setContentEnabled(false);
    }
}

// ---- black balance and black level ---------------------------------------------------------

void ZvCtrlPanel::UpdateBlackBalanceRange(int bitdepth, int mode, bool ipf)
{
    // Shared by every camera of the run: the scale the values were last given in.
    static int previousMode = 0;
    const int d = mode > 0 ? bitdepth : 8;
    // The distance from the 8-bit scale, used as a shift: 12 bits give 4. The remainder keeps it
    // below the width of an int, and a depth of 8 or less gives no positive shift and so no
    // rescaling.
    const int s = (bitdepth - 8) % 32;
    const ZvBBPanel::Channel order[] = {ZvBBPanel::Red, ZvBBPanel::Green, ZvBBPanel::Blue, ZvBBPanel::Gray};
    int values[4];
    // All values are read before any range changes, since a smaller range may clamp them. Going
    // from 12 to 8 bits, 4000 should become 250; clamped to 255 first, it would end as 15.
    for (int i = 0; i < 4; ++i)
        values[i] = bbPanel->channelValue(order[i]);
    // The top value is 4095 for 12 bits and 255 for 8. From 31 bits on the shift would no longer
    // fit an int, so the largest int is used.
    for (ZvBBPanel::Channel c : order)
        bbPanel->setChannelRange(c, 0, d >= 31 ? INT32_MAX : (1 << d) - 1);

    // Rescale only on a change of scale; the same mode again keeps the values,
    // which are already on that scale (a second call must not zero them).
    bool left = mode != 0;
    bool rescale = true;
    if (ipf) {
        // Only zero against nonzero counts as a change of scale, so going from mode 1 to mode 2
        // keeps the values. With ipf false this test is skipped and previousMode stays as it was.
        rescale = (mode != 0) != (previousMode != 0);
        previousMode = mode;
    }
    // With 12 bits a value of 10 becomes 160 on the way up and 10 again on the way down. The low
    // bits are lost going down: 167 also becomes 10.
    if (rescale && s > 0)
        for (int& v : values)
            v = left ? v << s : v >> s;
    bbPanel->setChannelValue(ZvBBPanel::Gray, values[3]);
    bbPanel->setChannelValue(ZvBBPanel::Red, values[0]);
    bbPanel->setChannelValue(ZvBBPanel::Green, values[1]);
    bbPanel->setChannelValue(ZvBBPanel::Blue, values[2]);
}

void ZvCtrlPanel::onDefBlackBalance(bool)
{
    if (bbGrayMode) {
        bbPanel->setChannelValue(ZvBBPanel::Gray, 0);
        return;
    }
    for (ZvBBPanel::Channel c : {ZvBBPanel::Red, ZvBBPanel::Green, ZvBBPanel::Blue})
        bbPanel->setChannelValue(c, 0);
}

void ZvCtrlPanel::onSetBlackBalanceValue(unsigned short* values)
{
    if (!values)
        return;
    // These values are being shown, not set by the user, so the panel's signals are held back.
    // onDefBlackBalance has no such block, and its zeros go out as ordinary changes.
    const QSignalBlocker block(bbPanel);
    // In gray mode only the first element is read; otherwise the caller must supply three, in the
    // order red, green, blue.
    if (bbGrayMode) {
        bbPanel->setChannelValue(ZvBBPanel::Gray, values[0]);
        return;
    }
    bbPanel->setChannelValue(ZvBBPanel::Red, values[0]);
    bbPanel->setChannelValue(ZvBBPanel::Green, values[1]);
    bbPanel->setChannelValue(ZvBBPanel::Blue, values[2]);
}

void ZvCtrlPanel::UpdateBlackLevelRange(int bitdepth, int mode, bool)
{
    QSlider* slider = blackLevelPanel->slider;
    // Read before setRange, which would clamp the old value to a smaller new range.
    const int b = slider->value();
    const int s = (bitdepth - 8) % 32;
    const int k = mode <= 0 ? 0 : bitdepth - 8;
    int maximum = -1;
    // Each maximum is 31 shifted left by k: for 12 bits, k is 4 and 31 times 16 is 496. For other
    // depths, such as 9 bits, the range and its label stay as they are.
    switch (k) {
    case 0: maximum = 31; break;
    case 2: maximum = 124; break;
    case 3: maximum = 248; break;
    case 4: maximum = 496; break;
    case 6: maximum = 1984; break;
    case 8: maximum = 7936; break;
    default: break;
    }
    if (maximum >= 0) {
        slider->setRange(0, maximum);
        blackLevelPanel->maximumLabel->setText(QString::number(maximum));
    }
    // The value moves with the range: at 12 bits 20 becomes 320 when the mode is nonzero, and 320
    // becomes 20 again when it is 0.
    if (s > 0)
        slider->setValue(mode != 0 ? b << s : b >> s);
    else
        slider->setValue(b);
}

void ZvCtrlPanel::onBlackBlanceValueChanged(int value) { blackLevelPanel->valueLabel->setText(QString::number(value)); }

// ---- frame rate and pixel format -------------------------------------------------------------

void ZvCtrlPanel::UpdateFrameRange(int minimum, int maximum, int current)
{
    QSlider* slider = framePanel->frameRateSlider;
    // On the first call the range is set before the connections exist, so a value clamped by it is
    // not sent to the camera.
    slider->setRange(minimum, maximum);
    slider->setTickInterval(1);
    // This function can run repeatedly for the same slider; the unique connection keeps a single
    // change from being handled several times.
    connect(slider, &QSlider::valueChanged, this, &ZvCtrlPanel::OnPFRValueChange, Qt::UniqueConnection);
    if (camera)
        connect(slider, &QSlider::valueChanged, camera, &ZvCamera::onPFRValueChange, Qt::UniqueConnection);
    // Set after connecting, so a changed value reaches both the label and the camera. If the
    // slider already stands at that value, Qt emits nothing.
    slider->setValue(std::min(current, maximum));
    framePanel->frameRateRangeLabel->setText(QStringLiteral("[%1,%2]").arg(
        QString::number(minimum / 10.0, 'f', 1), QString::number(maximum / 10.0, 'f', 1)));
}

void ZvCtrlPanel::OnPFRValueChange(int value)
{
    framePanel->frameRateValueLabel->setText(QString::number(value / 10.0, 'g', 6));
}

void ZvCtrlPanel::UpdatePixelFormatList(const char* name)
{
    // Each call appends one entry, so the order of the calls fixes the index that the camera later
    // receives from the list.
    if (name)
        bitdepthPanel->pixelFormatList->addItem(QString::fromUtf8(name));
}

void ZvCtrlPanel::OnsetPrePixelFormat(int index)
{
    // The index is set before the first connection is made, so showing the camera's initial format
    // does not send it back. The stored connection keeps later calls from connecting twice.
    bitdepthPanel->pixelFormatList->setCurrentIndex(index);
    if (camera && !m_pixelFormatConnection)
        m_pixelFormatConnection = connect(bitdepthPanel->pixelFormatList, QOverload<int>::of(&QComboBox::currentIndexChanged),
                                          camera, &ZvCamera::onSetPixelFormat);
}

// ---- histogram -------------------------------------------------------------------------------

void ZvCtrlPanel::onHistPanelHideStatusChanged(int type)
{
    if (!camera || type != 9)
        return;
    // The callback goes off only if the panel reports itself hidden and, in addition, its dock bar
    // is showing or the widget is hidden. With the dock bar hidden and the widget still visible,
    // it stays registered.
    const bool off = histPanel->hideStatus() && (!histPanel->isDockBarHidden() || histPanel->isHidden());
    if (off)
        camera->setHistogramCallback(nullptr, nullptr);
    else
        camera->setHistogramCallback(&ZvCtrlPanel::histogramCallback, this);
}

void ZvCtrlPanel::histogramCallback(const float* a, const float* b, const float* c, const float* d, void* context)
{
    auto* self = static_cast<ZvCtrlPanel*>(context);
    // The context is the panel registered with setHistogramCallback. If any of the four arrays is
    // missing the whole histogram is dropped, so no partly filled copy is passed on.
    if (!self || !a || !b || !c || !d)
        return;
    // The library passes gray, red, green, blue; the widget keeps red, green, blue, gray.
    // The arrays live only during this call: the GUI thread gets a copy.
    std::array<float, 1024> bins;
    // Each channel takes 256 places: red from 0, green from 256, blue from 512 and gray from 768.
    // Every source array must therefore hold at least 256 values.
    std::copy(b, b + 256, bins.begin());
    std::copy(c, c + 256, bins.begin() + 256);
    std::copy(d, d + 256, bins.begin() + 512);
    std::copy(a, a + 256, bins.begin() + 768);
    // The lambda carries its own copy of the bins and runs in this object's thread. With the panel
    // as context, Qt discards a call still waiting when the panel is destroyed.
    QMetaObject::invokeMethod(self, [self, bins] { self->showHistogram(bins); }, Qt::QueuedConnection);
}

// The checks are made on delivery and not when the call is queued, since the camera may close or
// the panel disappear in between.
void ZvCtrlPanel::showHistogram(const std::array<float, 1024>& bins)
{
    // Dropped after the camera closed, and while nobody can see it.
    if (camera && histPanel->isVisible())
        histPanel->setHistogram(bins.data());
}

// Both pointers are needed; with either one null the levels stay as they were.
void ZvCtrlPanel::onLevelChanged(ushort* low, ushort* high)
{
    if (low && high)
        histPanel->setLevels(low, high);
}
