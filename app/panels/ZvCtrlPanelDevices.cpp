// The control panel's side of the device panels (cooler, heater, misc,
// conversion gain, corrections): filling them when a camera opens and
// turning the camera's events for them into setter calls.
#include "app/panels/ZvCtrlPanel.h"

#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCorrectionPanels.h"
#include "app/panels/ZvGainPanel.h"
#include "app/panels/ZvHeatPanel.h"
#include "app/panels/ZvMiscPanel.h"
#include "app/panels/ZvTecPanel.h"
#include "app/panels/ZvTimerDialog.h"
#include "app/shell/UiStrings.h"

// Called at the end of initPanelsFromParams with its copy of the opening parameters. Values and
// limits are read even for entries that are not valid; validity only decides what is enabled or
// listed.
void ZvCtrlPanel::initDevicePanels(const CameraParamRecord& P)
{
    auto valid = [&P](int n) { return P[n].valid; };
    auto value = [&P](int n) { return int(P[n].value); };
    auto minimum = [&P](int n) { return int(P[n].minimum); };
    auto maximum = [&P](int n) { return int(P[n].maximum); };

    // The cooler's setters are silent: opening a camera shows its state and changes nothing.
    // The target box gets the camera's range, so targets below 0 degrees can be shown and set.
    auto* tec = static_cast<ZvTecPanel*>(tecPanel);
    tec->setTecEnabled(valid(P_TecSwitch));
    tec->setFanEnabled(valid(P_FanSpeedValue));
    tec->setTargetTemperature(value(P_TargetTemperature), minimum(P_TargetTemperature),
                              maximum(P_TargetTemperature));
    tec->setTecOn(value(P_TecSwitch) != 0);
    tec->setFanSpeed(value(P_FanSpeedValue), minimum(P_FanSpeedValue), maximum(P_FanSpeedValue));
    static_cast<ZvHeatPanel*>(heatPanel)->setHeatLevel(value(P_HeatValue), minimum(P_HeatValue),
                                                       maximum(P_HeatValue));

    auto* misc = static_cast<ZvMiscPanel*>(miscPanel);
    misc->setSharpnessEnabled(valid(P_Sharpness));
    misc->setDenoiseEnabled(valid(P_Denoise));
    misc->setLowNoiseEnabled(valid(P_LowNoise));
    misc->setDebayerEnabled(valid(P_Debayer));
    if (valid(P_Debayer))
        misc->setDebayerIndex(value(P_Debayer), true);
    misc->setToneMappingEnabled(valid(P_ToneMapping));
    if (valid(P_ToneMapping))
        misc->setToneMappingIndex(value(P_ToneMapping), true);
    // The list is rebuilt for each camera, otherwise a second opening would append to the first
    // camera's items. At most one of global and rolling shutter is added, global first, and global
    // reset follows it.
    misc->clearShutterItems();
    if (valid(P_GlobalShutter))
        misc->addShutterItem(stringForId(g_uiStrings, "ids_glsh"));
    else if (valid(P_RollingShutter))
        misc->addShutterItem(stringForId(g_uiStrings, "ids_rosh"));
    if (valid(P_GlobalReset))
        misc->addShutterItem(stringForId(g_uiStrings, "ids_globalrs"));
    misc->setAntiShutterEnabled(valid(P_Antishutter));
    misc->setSharpness(value(P_Sharpness), minimum(P_Sharpness), maximum(P_Sharpness));
    misc->setDenoise(value(P_Denoise), minimum(P_Denoise), maximum(P_Denoise));

    // HDR is preferred to MCG, and MCG to the plain entry, so a camera reporting all three gets
    // kind 2 with the HDR value. Without a valid P_ConversionGain the gain panel is left alone,
    // whatever the other two say.
    if (valid(P_ConversionGain)) {
        auto* gain = static_cast<ZvGainPanel*>(gainPanel);
        if (valid(P_ConversionGainHdr))
            gain->setConversionGain(2, value(P_ConversionGainHdr), true);
        else if (valid(P_ConversionGainMcg))
            gain->setConversionGain(1, value(P_ConversionGainMcg), true);
        else
            gain->setConversionGain(0, value(P_ConversionGain), true);
    }
}

// Returns true when the event belonged to a device panel. handleEvent sends its unmatched events
// here and ignores the result, so an unknown kind simply ends here.
bool ZvCtrlPanel::handleDeviceEvent(eEvent event, int v)
{
    // Same order as at the end of a capture without data: the correction is switched off first,
    // then its box is made unavailable.
    auto reset = [](ZvPanel* p) {
        auto* panel = static_cast<ZvCorrectionPanel*>(p);
        panel->setCorrectionOn(false);
        panel->setCorrectionAvailable(false);
    };
    auto* misc = static_cast<ZvMiscPanel*>(miscPanel);
    switch (event) {
    case EVT_DFC_RESET: reset(dfcPanel); return true;
    case EVT_FFC_RESET: reset(ffcPanel); return true;
    case EVT_FPNC_RESET: reset(fpncPanel); return true;
    // An event carries one number and no limits, so 0, 0 goes where initDevicePanels passed the
    // camera's range.
    case EVT_SHARPNESS: misc->setSharpness(v, 0, 0); return true;
    case EVT_DENOISE: misc->setDenoise(v, 0, 0); return true;
    case EVT_DEMOSAIC: misc->setDebayerIndex(v, false); return true;
    case EVT_TONE_MAPPING: misc->setToneMappingIndex(v, false); return true;
    case EVT_SHUTTER_MODE: misc->setShutterIndex(v); return true;
    case EVT_WAIT: {
        // The timer is started before exec(), because exec() returns only when the dialog closes.
        // Its nested event loop keeps delivering other events meanwhile, so panel state may have
        // changed by the return.
        ZvTimerDialog wait;
        wait.start(v);
        wait.exec();
        return true;
    }
    default: return false;
    }
}
