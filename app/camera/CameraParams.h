#pragma once
// A camera's parameter record: 54 entries, each a value with its range and
// whether the device supports the setting. Panels and applyParams skip
// entries that are not valid.

#include <array>
#include <cstddef>
#include <cstdint>

struct ZvParamEntry {
    int64_t value = 0;
    int64_t minimum = 0;
    int64_t maximum = 0;
    bool valid = false;
};
using CameraParamEntry = ZvParamEntry;

enum CameraParamIndex : int {
    P_PreviewResolution = 0,
    P_SnapResolution,
    P_AutoExposureEnable,
    P_AutoExposureTarget,
    P_ExposureComp,
    P_ExposureTime,
    P_ExposureTimeInput,
    P_ExposureAGain,
    P_WhiteBalanceTemp,
    P_WhiteBalanceTint,
    P_BlackBalance,
    P_BlackLevel,
    P_AutoWhiteBalance,
    P_WhiteBalanceR,
    P_WhiteBalanceG,
    P_WhiteBalanceB,
    P_Sharpness,
    P_Denoise,
    P_Saturation,
    P_Gamma,
    P_Contrast,
    P_Hue,
    P_Brightness,
    P_PowerFrequency,
    P_BitDepth,
    P_FrameSpeed,
    P_HFlip,
    P_VFlip,
    P_MonochromeEnable,
    P_BinSkip,
    P_TecSwitch,
    P_TargetTemperature,
    P_FanSpeedValue,
    P_HeatValue,
    P_LowNoise,
    P_Antishutter,
    P_Debayer,
    P_ToneMapping,
    P_GlobalShutter,
    P_RollingShutter,
    P_GlobalReset,
    P_TriggerSwitch,
    P_TriggerSource,
    P_TriggerNumber,
    P_TriggerIo,
    P_ConversionGain,
    P_ConversionGainHdr,
    P_ConversionGainMcg,
    P_FocusPosition,
    P_FocusMode,
    P_LightValue,
    P_PreciseFrameRate,
    P_Bandwidth,
    P_PixelFormat,
    P_Count
};
static_assert(P_Count == 54);

struct CameraParamRecord {
    std::array<ZvParamEntry, P_Count> e{};
    ZvParamEntry& operator[](int i) { return e[std::size_t(i)]; }
    const ZvParamEntry& operator[](int i) const { return e[std::size_t(i)]; }
};
using pCameraParam = CameraParamRecord*;

class QSettings;

// One camera's group of the settings store, opened once for many keys (each
// open of the store reads and each close writes the whole file).
class CameraSettingsGroup {
public:
    explicit CameraSettingsGroup(const char* group);
    ~CameraSettingsGroup();
    CameraSettingsGroup(const CameraSettingsGroup&) = delete;
    CameraSettingsGroup& operator=(const CameraSettingsGroup&) = delete;

    // The stored integer, def when missing or no number, clamped to [minimum, maximum].
    int64_t read(const char* key, int64_t def, int64_t minimum, int64_t maximum) const;
    void write(const char* key, int64_t value);

private:
    QSettings* m_store;
};

// The profile of one camera in the settings store, in a group named after it.
// saveProfile writes 38 keys; loadProfile reads them all but "ToneMapping",
// each clamped to its entry's range with the entry's value as the default.
void saveProfile(const char* group, const CameraParamRecord& record);
void loadProfile(const char* group, CameraParamRecord& record);

// The profile keys in the order they are written, with their entries.
struct ProfileKey {
    const char* name;
    int entry;
};
extern const std::array<ProfileKey, 38> kProfileKeys;
