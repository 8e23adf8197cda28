// The UVC camera's panel slots. A slot does nothing without a device; one
// that changes a setting stores it in currentParams (only where that entry
// is valid) and answers with its event.
#include "app/camera/directshow/ZvSCamera.h"

#include "app/camera/ZvCameraHost.h"
#include "app/camera/directshow/ZvSCMOS.h"
#include "app/view/ZvVideoView.h"

bool ZvSCamera::store(int entry, int value)
{
    // The gate for most panel slots: an invalid entry keeps its value, and the caller then skips
    // both the device call and the event. Writing to the device is left to the caller.
    if (!valid(entry))
        return false;
    currentParams[entry].value = value;
    return true;
}

void ZvSCamera::onCurPreviewResIndexChanged(int index)
{
    // Choosing the current resolution again ends here, so the stream and the frame buffer are not
    // disturbed for nothing.
    if (!device || index < 0 || index == currentParams[P_PreviewResolution].value)
        return;
    const int count = int(device->resolutions().size());
    if (count == 0)
        return;
    // With 5 resolutions, for example, index 7 becomes 4.
    index = std::min(index, count - 1); // the list holds nothing past its end
    currentParams[P_PreviewResolution].value = index;
    currentParams[P_SnapResolution].value = index;
    device->setResolution(index);
    // Must follow setResolution, since it reads the new size from the device. Until it has run,
    // the gate still holds the old size and onImageCome drops frames of the new one.
    makeFrameBuffer();
    frameCount = 0;
    // Works out both rectangles again from their stored thousandths for the new frame size and
    // sends them to the device.
    loadRects();
    emit sendEvent(EVT_RESOLUTION_CHANGED, 0);
    // Restarted along with the zeroed frameCount, so the average frame rate does not mix two
    // resolutions.
    elapsed.restart();
}

void ZvSCamera::onCaptureImageClicked(bool)
{
    // Raises a flag and returns; no frame is touched in the slot itself.
    if (device)
        captureRequested = true;
}

void ZvSCamera::onRecordVideoClicked(bool)
{
    if (!device)
        return;
    const QSize size = device->currentSize();
    startRecord(size.width(), size.height());
    emit sendEvent(EVT_PANEL_REFRESH, 0);
}

// ---- exposure ----------------------------------------------------------------------------------

void ZvSCamera::onAutoExpStateChanged(int state)
{
    if (!device)
        return;
    device->setAutoExposure(state != 0);
    currentParams[P_AutoExposureEnable].value = state != 0;
    // The current view may be missing or of another type, in which case the cast gives null and no
    // rectangle is changed. In a live view the exposure rectangle shows while automatic exposure
    // is on and hides when state is 0.
    auto* live = qobject_cast<ZvVideoView*>(cameraHost()->currentView());
    if (live && live->viewType() == VIEW_LIVE && hasExpAuxRect())
        live->setAuxRectHidden(AUX_AUTO_EXPOSURE, state == 0);
}

void ZvSCamera::onExpDftClicked(bool)
{
    if (!device)
        return;
    const CameraParamRecord& init = initialParams;
    if (valid(P_AutoExposureEnable))
        emit sendEvent(EVT_AUTO_EXPOSURE, int(init[P_AutoExposureEnable].value));
    // With manual exposure as the default, time and gain are announced; with automatic exposure,
    // just the target is, because the camera picks the other two. This slot sends events and makes
    // no device call of its own.
    if (!init[P_AutoExposureEnable].value) {
        if (init[P_ExposureTime].valid)
            emit sendEvent(EVT_EXPOSURE_TIME_CHANGED, int(init[P_ExposureTime].value));
        if (init[P_ExposureAGain].valid)
            emit sendEvent(EVT_GAIN_CHANGED, int(init[P_ExposureAGain].value));
    } else if (init[P_AutoExposureTarget].valid) {
        emit sendEvent(EVT_EXPOSURE_TARGET, int(init[P_AutoExposureTarget].value));
    }
    emit sendEvent(EVT_PANEL_REFRESH, 1);
}

void ZvSCamera::onExpTimeValueChanged(int value)
{
    if (!device || !store(P_ExposureTime, value))
        return;
    // Under automatic exposure the value is stored and announced but not sent, since writing a
    // time would switch a plain camera to manual.
    if (!currentParams[P_AutoExposureEnable].value)
        device->setExposureTime(value);
    emit sendEvent(EVT_EXPOSURE_TIME, value);
}

void ZvSCamera::onExpGainValueChanged(int value)
{
    if (!device || !store(P_ExposureAGain, value))
        return;
    // Gain follows the same rule as the exposure time: stored in either mode, sent to the device
    // in manual mode.
    if (!currentParams[P_AutoExposureEnable].value)
        device->setGain(value);
    emit sendEvent(EVT_GAIN, value);
}

void ZvSCamera::onExpTgtValueChanged(int value)
{
    if (!device || !store(P_AutoExposureTarget, value))
        return;
    // The target goes out in either exposure mode, unlike time and gain.
    device->setExposureTarget(value);
    emit sendEvent(EVT_EXPOSURE_TARGET, value);
}

// ---- white balance -----------------------------------------------------------------------------

void ZvSCamera::onAWBStateChanged(int state)
{
    if (!device)
        return;
    device->setAutoWhiteBalance(state);
    // Stored as it came rather than as true or false, because the entry can range from 0 to 2 on
    // some devices.
    currentParams[P_AutoWhiteBalance].value = state;
    emit auxRectChanged();
    emit sendEvent(EVT_AWB_STATE, state);
}

void ZvSCamera::onWBClicked(bool)
{
    if (!device)
        return;
    // The device resets its gains by itself; the events then announce the initial values, without
    // checking whether the entries are valid.
    device->resetWhiteBalanceGains();
    emit sendEvent(EVT_WB_RED, int(initialParams[P_WhiteBalanceR].value));
    emit sendEvent(EVT_WB_GREEN, int(initialParams[P_WhiteBalanceG].value));
    emit sendEvent(EVT_WB_BLUE, int(initialParams[P_WhiteBalanceB].value));
    emit sendEvent(EVT_PANEL_REFRESH, 2);
}

void ZvSCamera::onWBDftClicked(bool)
{
    if (!device)
        return;
    const CameraParamRecord& init = initialParams;
    // Each valid gain is written to the device before its event, so listeners hear of a value that
    // has already been sent. The temperature below is announced without a write here.
    if (init[P_WhiteBalanceB].valid) {
        device->setWbBlue(int(init[P_WhiteBalanceB].value));
        emit sendEvent(EVT_WB_BLUE, int(init[P_WhiteBalanceB].value));
    }
    if (init[P_WhiteBalanceG].valid) {
        device->setWbGreen(int(init[P_WhiteBalanceG].value));
        emit sendEvent(EVT_WB_GREEN, int(init[P_WhiteBalanceG].value));
    }
    if (init[P_WhiteBalanceR].valid) {
        device->setWbRed(int(init[P_WhiteBalanceR].value));
        emit sendEvent(EVT_WB_RED, int(init[P_WhiteBalanceR].value));
    }
    if (init[P_WhiteBalanceTemp].valid) {
        emit sendEvent(EVT_WB_TEMP, int(init[P_WhiteBalanceTemp].value));
        // More than a query: by the note in loadParamsCfg, this check switches automatic white
        // balance on for kinds 4 to 6. The event carries its answer as 1 or 0.
        emit sendEvent(EVT_AWB_STATE, device->hasAutoWhiteBalance());
    }
    emit sendEvent(EVT_PANEL_REFRESH, 2);
}

void ZvSCamera::onWBTempValueChanged(int value)
{
    // The temperature and the three gain slots below write to the device whatever the automatic
    // white balance state is, unlike the exposure time and gain slots.
    if (!device || !store(P_WhiteBalanceTemp, value))
        return;
    device->setWbTemp(value);
    emit sendEvent(EVT_WB_TEMP, value);
}

void ZvSCamera::onWBRValueChanged(int value)
{
    if (!device || !store(P_WhiteBalanceR, value))
        return;
    device->setWbRed(value);
    emit sendEvent(EVT_WB_RED, value);
}

void ZvSCamera::onWBGValueChanged(int value)
{
    if (!device || !store(P_WhiteBalanceG, value))
        return;
    device->setWbGreen(value);
    emit sendEvent(EVT_WB_GREEN, value);
}

void ZvSCamera::onWBBValueChanged(int value)
{
    if (!device || !store(P_WhiteBalanceB, value))
        return;
    device->setWbBlue(value);
    emit sendEvent(EVT_WB_BLUE, value);
}

void ZvSCamera::onWBMode(int mode)
{
    if (!device)
        return;
    device->setWhiteBalanceMode(mode);
    // Entering mode 0 sends the stored gains again, so the device takes up the values held in
    // currentParams.
    if (mode == 0) {
        device->setWbBlue(int(currentParams[P_WhiteBalanceB].value));
        device->setWbGreen(int(currentParams[P_WhiteBalanceG].value));
        device->setWbRed(int(currentParams[P_WhiteBalanceR].value));
    }
    emit sendEvent(EVT_WB_MODE, mode);
}

// ---- colour ------------------------------------------------------------------------------------

void ZvSCamera::onColorDftClicked(bool)
{
    if (!device)
        return;
    const CameraParamRecord& init = initialParams;
    // Pairs each entry with its setter and event, so one loop serves all five. A new colour
    // control needs one more row here, and its order sets the order of the device calls.
    const struct {
        int entry;
        ZvSCMOS::Status (ZvSCMOS::*set)(int);
        eEvent event;
    } steps[] = {{P_Hue, &ZvSCMOS::setHue, EVT_HUE},
                 {P_Brightness, &ZvSCMOS::setBrightness, EVT_BRIGHTNESS},
                 {P_Saturation, &ZvSCMOS::setSaturation, EVT_SATURATION},
                 {P_Contrast, &ZvSCMOS::setContrast, EVT_CONTRAST},
                 {P_Gamma, &ZvSCMOS::setGamma, EVT_GAMMA}};
    for (const auto& s : steps)
        if (init[s.entry].valid) {
            (device->*s.set)(int(init[s.entry].value));
            emit sendEvent(s.event, int(init[s.entry].value));
        }
    // The number tells the panel which group was reset: 1 for exposure, 2 for white balance, 3 for
    // colour and 4 for the remaining controls.
    emit sendEvent(EVT_PANEL_REFRESH, 3);
}

void ZvSCamera::onHueValueChanged(int value)
{
    // Device and validity are tested together, so a control the camera lacks causes neither a
    // device call nor an event. The slots down to denoise follow this pattern.
    if (device && store(P_Hue, value)) {
        device->setHue(value);
        emit sendEvent(EVT_HUE, value);
    }
}

void ZvSCamera::onSatValueChanged(int value)
{
    if (device && store(P_Saturation, value)) {
        device->setSaturation(value);
        emit sendEvent(EVT_SATURATION, value);
    }
}

void ZvSCamera::onBriValueChanged(int value)
{
    if (device && store(P_Brightness, value)) {
        device->setBrightness(value);
        emit sendEvent(EVT_BRIGHTNESS, value);
    }
}

void ZvSCamera::onContrastValueChanged(int value)
{
    if (device && store(P_Contrast, value)) {
        device->setContrast(value);
        emit sendEvent(EVT_CONTRAST, value);
    }
}

void ZvSCamera::onGammaValueChanged(int value)
{
    if (device && store(P_Gamma, value)) {
        device->setGamma(value);
        emit sendEvent(EVT_GAMMA, value);
    }
}

void ZvSCamera::onSharpnessValueChanged(int value)
{
    if (device && store(P_Sharpness, value)) {
        device->setSharpness(value);
        emit sendEvent(EVT_SHARPNESS, value);
    }
}

void ZvSCamera::onDenoiseValueChanged(int value)
{
    if (device && store(P_Denoise, value)) {
        device->setDenoise(value);
        emit sendEvent(EVT_DENOISE, value);
    }
}

void ZvSCamera::onLightFrequencyClicked(int index, bool)
{
    if (!device)
        return;
    if (valid(P_PowerFrequency)) {
        // The first two choices are swapped on the way to the device: index 0 sends 1, index 1
        // sends 0, and any other index sends 2.
        device->setPowerFrequency(index == 0 ? 1 : index == 1 ? 0 : 2);
        currentParams[P_PowerFrequency].value = index;
    }
    // A new light frequency may change the exposure the camera chose.
    if (valid(P_ExposureTime)) {
        const int t = device->exposureTime();
        currentParams[P_ExposureTime].value = t;
        emit sendEvent(EVT_EXPOSURE_TIME, t);
    }
}

void ZvSCamera::onColorModeClicked(int mode, bool)
{
    // Sends no event, unlike the slider slots.
    if (device && store(P_MonochromeEnable, mode))
        device->setMonochrome(mode);
}

// ---- flips -------------------------------------------------------------------------------------

void ZvSCamera::onVFlipClicked(bool checked)
{
    if (!device || !store(P_VFlip, checked))
        return;
    // When the flip is done in software no device call is needed: processFrame reads the value
    // just stored for the next frame it handles.
    if (!softVFlip)
        device->setFlip(true, checked);
    refreshRectsAfterFlip();
}

void ZvSCamera::onHFlipClicked(bool checked)
{
    if (!device || !store(P_HFlip, checked))
        return;
    if (!softHFlip)
        device->setFlip(false, checked);
    refreshRectsAfterFlip();
}

void ZvSCamera::onPanelHideStatusChanged(int type)
{
    if (device && (type == 1 || type == 2))
        refreshRectsAfterFlip();
}

void ZvSCamera::onMiscDftClicked()
{
    if (!device)
        return;
    // Announces the initial denoise and sharpness values without calling the device here, as
    // onExpDftClicked does for exposure.
    if (valid(P_Denoise))
        emit sendEvent(EVT_DENOISE, int(initialParams[P_Denoise].value));
    if (valid(P_Sharpness))
        emit sendEvent(EVT_SHARPNESS, int(initialParams[P_Sharpness].value));
    emit sendEvent(EVT_PANEL_REFRESH, 4);
}
