/*
 * Stores a camera's parameter record in the application settings and reads it back, one settings
 * group per camera. saveProfile and loadProfile both walk kProfileKeys, which ties each stored key
 * to its entry in the record, and reach the store through a CameraSettingsGroup that stays open
 * for the whole walk. Values read back are forced into the range the record holds at that moment,
 * so the ranges must be filled in before loading.
 */
#include "app/camera/CameraParams.h"

#include "app/shell/AppSettings.h"

#include <QSettings>

#include <algorithm>

// The strings are the stored keys, so their spelling, "Sharpnesss" and "TargetTempture" included,
// is part of the saved format. Changing one makes loadProfile miss the saved value and keep the
// record's own.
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

CameraSettingsGroup::CameraSettingsGroup(const char* group) : m_store(openAppSettings())
{
    m_store->beginGroup(QString::fromUtf8(group));
}

CameraSettingsGroup::~CameraSettingsGroup()
{
    m_store->endGroup();
    delete m_store;
}

int64_t CameraSettingsGroup::read(const char* key, int64_t def, int64_t minimum, int64_t maximum) const
{
    const QVariant stored = m_store->value(QString::fromUtf8(key));
    int64_t v = def;
    if (stored.isValid()) {
        bool ok = false;
        // Text that is no number leaves ok false, and the default stands.
        const qlonglong n = stored.toLongLong(&ok);
        if (ok)
            v = n;
    }
    // The default is clamped too. A stored 500 in a range of 0 to 100 gives 100. The inner max is
    // needed because std::clamp is undefined when the upper bound lies below the lower one: a
    // range of 10 to 0 gives 10.
    return std::clamp(v, minimum, std::max(minimum, maximum));
}

void CameraSettingsGroup::write(const char* key, int64_t value)
{
    m_store->setValue(QString::fromUtf8(key), qlonglong(value));
}

void saveProfile(const char* group, const CameraParamRecord& record)
{
    CameraSettingsGroup store(group);
    // Entries are written whether or not they are marked valid.
    for (const ProfileKey& k : kProfileKeys)
        store.write(k.name, record[k.entry].value);
}

void loadProfile(const char* group, CameraParamRecord& record)
{
    const CameraSettingsGroup store(group);
    for (const ProfileKey& k : kProfileKeys) {
        if (k.entry == P_ToneMapping) // written for other tools, never read back
            continue;
        // An entry whose range is still 0 to 0 comes out as 0, whatever was stored.
        ZvParamEntry& e = record[k.entry];
        e.value = store.read(k.name, e.value, e.minimum, e.maximum);
    }
}
