// The constant feature tables, built on first use and never changed.
#include "sdk/net/genicam/FeatureTable.h"
#include <initializer_list>

namespace zedra {

namespace {

// Flattens the groups into one sorted map from name to type. The names are copied into std::string
// keys, so the table does not depend on the lists after the call. emplace keeps an existing key,
// so a name listed in two groups would keep the type of the first one.
FeatureTable build(std::initializer_list<std::pair<FeatureType, std::initializer_list<const char*>>> groups)
{
    FeatureTable t;
    for (const auto& [type, names] : groups)
        for (const char* n : names) t.emplace(n, type);
    return t;
}

} // namespace

const FeatureTable& CameraFeatureTable()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together, and the returned reference stays valid until program exit. Maps can therefore keep
    // a pointer to the table. The spelling must match the description exactly, since lookup is
    // case-sensitive. Dropping a name such as SensorType here would make the feature ignored, and
    // TLCamXml::initmodel fails without it.
    static const FeatureTable t = build({
        {FeatureType::String,
         {"DeviceModelName", "ClsName", "DeviceID", "DeviceUserID", "FPGAVersion", "HardwareVersion", "ProductionDate"}},
        {FeatureType::Float, {"PhysicalPixelWidth", "PhysicalPixelHeight"}},
        {FeatureType::Command,
         {"AcquisitionStart", "AcquisitionStop", "DeviceReset", "ROIEnable", "SoftwareTrigger", "ResetCounter"}},
        {FeatureType::Enumeration,
         {"SensorType", "PixelFormat", "Binning", "BinningMode", "ConversionGain", "ResetSeqTimestamp", "IOLine",
          "SupportedMode", "GPIODir", "IOFormat", "InputActivation", "TriggerSource", "CounterSource", "PWMSource",
          "OutputMode", "StrobeDelayMode", "UARTLineMode", "ExpoActiveMode", "ExpoEvtActiveMode", "InputState",
          "DeviceTapGeometry", "ClConfiguration", "Lane", "ConnectionConfig"}},
        {FeatureType::Boolean,
         {"TECEnable", "MechanicalShutter", "LowNoise", "LowPower", "DenoiseEnable", "RealTime", "TailLight",
          "AntiShutter", "GlobalReset", "TriggerMode", "SoftwareTriggerAlwaysEnable", "OutputInverter", "UARTEnable",
          "OutputPause", "SequencerMode"}},
        {FeatureType::Integer,
         {"Uptime", "SensorWidth", "SensorHeight", "WidthMax", "HeightMax", "BitRange", "Width", "Height", "OffsetX",
          "OffsetY", "ExposureTime", "Gain", "BlackLevel", "Heat", "Fan", "TECTarget", "TecVoltage", "Sharpen",
          "DenoiseLevel", "PowerConsumption", "LightSource", "SensorTemperature", "ChamberTemperature",
          "ChamberHumidity", "HorizontalMultiROINumber", "HorizontalMultiROISelector", "HorizontalMultiROIOffset",
          "HorizontalMultiROIWidth", "VerticalMultiROINumber", "VerticalMultiROISelector", "VerticalMultiROIOffset",
          "VerticalMultiROIHeight", "AcquisitionFrameRate", "MaxFrameRate", "MinFrameRate", "DebouncerTime",
          "TriggerDelay", "SoftwareTriggerDelay", "BurstCounter", "CounterValue", "PWMFreq", "PWMDutyRatio",
          "StrobeDelayTime", "StrobeDuration", "UserValue", "UARTBaudrate", "ExpoStartLine", "ExpoEndLine",
          "OutputCounterValue", "UserPulseHigh", "UserPulseLow", "UserPulseNumber", "ExternalTriggerNumber",
          "DebouncerTriggerNumber", "EffectiveTriggerNumber", "AutoExposureStep", "ActualExposureTime",
          "SequencerNumber", "SequencerSelector", "SequencerExposureTime", "SequencerGain", "MultiROIInc",
          "SequencerInc", "IOInc", "VoltageBias", "ConnectionConfigDefault"}},
    });
    return t;
}

// These four names also stand in the camera table with the same types. The separate table keeps a
// map built for a grabber from picking up the camera features beyond them.
const FeatureTable& GrabberFeatureTable()
{
    static const FeatureTable t = build({
        {FeatureType::Enumeration, {"PixelFormat", "DeviceTapGeometry"}},
        {FeatureType::Integer, {"Width", "Height"}},
    });
    return t;
}

// None of these names occurs in the camera or grabber table: CLPixelFormat and PixelFormat are
// different keys. Code that looks up Width must use CLPixelWidth with a map built from this table.
const FeatureTable& ClGrabberFeatureTable()
{
    static const FeatureTable t = build({
        {FeatureType::Enumeration, {"CLPixelFormat", "CLTapConfiguration", "SelectAreaGeometry", "CLCameraType"}},
        {FeatureType::Integer, {"CLPixelWidth", "CLPixelHeight"}},
    });
    return t;
}

// Both names are enumerations, and a lookup for one does not find the other, so callers have to
// ask for the name that fits the link.
const FeatureTable& LinkFeatureTable()
{
    static const FeatureTable t = build({
        {FeatureType::Enumeration, {"CLLinkConfiguration", "CxpLinkConfiguration"}},
    });
    return t;
}

} // namespace zedra
