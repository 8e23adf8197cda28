/*
 * Reads and writes single numbers in named groups of the settings store and lists the keys that
 * make up a camera profile. Both readers end in one clamp, so damaged or missing entries still
 * give a value inside a valid range. A profile is walked by index from 0 to profileParamKeyCount()
 * - 1, with profileKeyIsLoaded telling which keys a load takes back.
 */
#include "app/shell/CameraProfile.h"

#include "app/camera/ZvCamera.h"
#include "app/shell/AppSettings.h"

#include <QSettings>

#include <iterator>
#include <memory>

namespace {

// Position matters: profileKeyIsLoaded singles out index 33, so inserting or moving a key ahead of
// it means changing that number too.
const char* const kParamKeys[] = {
    "AutoExposureEnable", "AutoExposureTarget", "ExposureTime", "ExposureAGain", "Hue", "Saturation",
    "Brightness", "Contrast", "Gamma", "MonochromeEnable", "FrameSpeed", "PowerFrequency", "VFlip",
    "HFlip", "BinSkip", "WhiteBalanceTemp", "WhiteBalanceTint", "WhiteBalanceR", "WhiteBalanceG",
    "WhiteBalanceB", "BitDepth", "PreviewResolution", "SnapResolution", "ExposureComp",
    "AutoWhiteBalance", "Denoise", "Sharpnesss", "TecSwitch", "TargetTempture", "FanSpeedValue",
    "HeatValue", "Antishutter", "Debayer", "ToneMapping", "TriggerSwitch", "TriggerSource",
    "TriggerNumber", "ConversionGain",
};
static_assert(std::size(kParamKeys) == 38);

// With a reversed range the order of the tests decides: for 10 to 5, a value of 7 gives 5 and 3
// gives 10.
int64_t clampMaxFirst(int64_t v, int64_t minimum, int64_t maximum)
{
    if (v > maximum)
        return maximum;
    if (v < minimum)
        return minimum;
    return v;
}

} // namespace

int64_t readClampedSetting(const char* group, const char* key, int64_t def, int64_t minimum, int64_t maximum)
{
    std::unique_ptr<QSettings> st(openAppSettings());
    st->beginGroup(QString::fromUtf8(group));
    // Read without a default, so that a missing key can be told from a text that is no number:
    // "abc" with a range of 1 to 100 becomes 0 and then 1, not def.
    const QVariant stored = st->value(QString::fromUtf8(key));
    st->endGroup();
    const int64_t v = stored.isValid() ? stored.toLongLong() : def; // no number: 0
    return clampMaxFirst(v, minimum, maximum);
}

int64_t readParamSetting(const char* group, const char* key, const ZvParamEntry& entry)
{
    return readClampedSetting(group, key, entry.value, entry.minimum, entry.maximum);
}

void writeParamSetting(const char* group, const char* key, int64_t value)
{
    std::unique_ptr<QSettings> st(openAppSettings());
    st->beginGroup(QString::fromUtf8(group));
    st->setValue(QString::fromUtf8(key), qlonglong(value));
    st->endGroup();
}

std::size_t profileParamKeyCount() { return std::size(kParamKeys); }

const char* profileParamKey(std::size_t index)
{
    return index < std::size(kParamKeys) ? kParamKeys[index] : "";
}

bool profileKeyIsLoaded(std::size_t index) { return index < std::size(kParamKeys) && index != 33; }
