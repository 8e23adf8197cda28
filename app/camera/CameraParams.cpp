#include "app/camera/CameraParams.h"

#include "app/shell/AppSettings.h"

#include <algorithm>
#include <climits>

const std::array<ProfileKey, 38> kProfileKeys = {{
    {"AutoExposureEnable", P_AutoExposureEnable}, {"AutoExposureTarget", P_AutoExposureTarget},
    {"ExposureTime", P_ExposureTime},             {"ExposureAGain", P_ExposureAGain},
    {"Hue", P_Hue},                               {"Saturation", P_Saturation},
    {"Brightness", P_Brightness},                 {"Contrast", P_Contrast},
    {"Gamma", P_Gamma},                           {"MonochromeEnable", P_MonochromeEnable},
    {"FrameSpeed", P_FrameSpeed},                 {"PowerFrequency", P_PowerFrequency},
    {"VFlip", P_VFlip},                           {"HFlip", P_HFlip},
    {"BinSkip", P_BinSkip},                       {"WhiteBalanceTemp", P_WhiteBalanceTemp},
    {"WhiteBalanceTint", P_WhiteBalanceTint},     {"WhiteBalanceR", P_WhiteBalanceR},
    {"WhiteBalanceG", P_WhiteBalanceG},           {"WhiteBalanceB", P_WhiteBalanceB},
    {"BitDepth", P_BitDepth},                     {"PreviewResolution", P_PreviewResolution},
    {"SnapResolution", P_SnapResolution},         {"ExposureComp", P_ExposureComp},
    {"AutoWhiteBalance", P_AutoWhiteBalance},     {"Denoise", P_Denoise},
    {"Sharpnesss", P_Sharpness},                  {"TecSwitch", P_TecSwitch},
    {"TargetTempture", P_TargetTemperature},      {"FanSpeedValue", P_FanSpeedValue},
    {"HeatValue", P_HeatValue},                   {"Antishutter", P_Antishutter},
    {"Debayer", P_Debayer},                       {"ToneMapping", P_ToneMapping},
    {"TriggerSwitch", P_TriggerSwitch},           {"TriggerSource", P_TriggerSource},
    {"TriggerNumber", P_TriggerNumber},           {"ConversionGain", P_ConversionGain},
}};

namespace {

int toInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

} // namespace

void saveProfile(const char* group, const CameraParamRecord& record)
{
    for (const ProfileKey& k : kProfileKeys)
        writeParamSetting(group, k.name, toInt(record[k.entry].value));
}

void loadProfile(const char* group, CameraParamRecord& record)
{
    for (const ProfileKey& k : kProfileKeys) {
        if (k.entry == P_ToneMapping) // written for other tools, never read back
            continue;
        ZvParamEntry& e = record[k.entry];
        e.value = readClampedSetting(group, k.name, toInt(e.value), toInt(e.minimum), toInt(e.maximum));
    }
}
