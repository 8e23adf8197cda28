/*
 * Moves the whole AppSettingsData between memory and a QSettings store. Loading accepts anything
 * it finds: a missing or unreadable value takes its default, and an integer outside its limits is
 * pulled to the nearest one. Saving writes the same keys, so a key or array name has to change in
 * both directions at once; the save rules and I/O options share helpers and a table for this.
 * applyScreenDpi() must run before loading, because the limits of the panel width depend on the
 * screen.
 */
#include "app/shell/AppSettings.h"

#include "app/shell/AppGlobals.h"
#include "app/shell/Branding.h"
#include "app/shell/MeasureTexts.h"
#include "app/shell/UiStrings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Loading produces this many pens whatever the store holds.
constexpr int kPenCount = 25;

// Integers are read as numbers or not at all: a stored text that is no
// number falls back to the default instead of becoming 0.
int readInt(QSettings& st, const QString& key, int def)
{
    const QVariant v = st.value(key);
    if (!v.isValid())
        return def;
    // Whole numbers are tried first, then decimals, which lose their fraction: a stored text
    // "12.7" gives 12. Clamping comes before the cast because a double outside the int range, or
    // NaN, has no defined conversion; "3000000000" ends as 2147483647.
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok) {
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return def;
        return static_cast<int>(std::clamp(d, double(std::numeric_limits<int>::min()),
                                           double(std::numeric_limits<int>::max())));
    }
    return static_cast<int>(std::clamp<qlonglong>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A number out of range goes to the nearer limit, not to the default: 9 within 0 to 3 gives 3.
int readIntIn(QSettings& st, const QString& key, int def, int lo, int hi)
{
    return std::clamp(readInt(st, key, def), lo, hi);
}

bool readBool(QSettings& st, const QString& key, bool def)
{
    const QVariant v = st.value(key);
    if (!v.isValid())
        return def;
    // Comparing as text handles a real boolean and a hand-written " TRUE " alike. Other words,
    // such as "yes", give the default.
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    return def;
}

double readDouble(QSettings& st, const QString& key, double def)
{
    const QVariant v = st.value(key);
    if (!v.isValid())
        return def;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Negative and non-finite numbers are replaced by the default, not clamped.
    return ok && std::isfinite(d) && d >= 0 ? d : def;
}

QString readString(QSettings& st, const QString& key, const QString& def)
{
    const QVariant v = st.value(key);
    // Only a missing key takes the default; a stored empty text is kept.
    return v.isValid() ? v.toString() : def;
}

QString location(QStandardPaths::StandardLocation where)
{
    return QStandardPaths::writableLocation(where);
}

// The kind completes each key, so "Image" reads SavePath_Image, SaveSubPath_Image and so on.
// writeRuleSet() builds the same names.
void readRuleSet(QSettings& st, SaveRuleSet& r, const char* kind, const QString& defFolder)
{
    const QString k = QString::fromLatin1(kind);
    r.folder = readString(st, QStringLiteral("SavePath_") + k, defFolder);
    r.subFolder = readIntIn(st, QStringLiteral("SaveSubPath_") + k, 0, 0, 2);
    r.prefix = readString(st, QStringLiteral("SavePrefix_") + k, QString());
    r.naming = readIntIn(st, QStringLiteral("SaveRules_") + k, 4, 0, 4);
    r.fileType = readIntIn(st, QStringLiteral("SaveType_") + k, 0, 0, 3);
}

void writeRuleSet(QSettings& st, const SaveRuleSet& r, const char* kind)
{
    const QString k = QString::fromLatin1(kind);
    st.setValue(QStringLiteral("SavePath_") + k, r.folder);
    st.setValue(QStringLiteral("SaveSubPath_") + k, r.subFolder);
    st.setValue(QStringLiteral("SavePrefix_") + k, r.prefix);
    st.setValue(QStringLiteral("SaveRules_") + k, r.naming);
    st.setValue(QStringLiteral("SaveType_") + k, r.fileType);
}

// Pairs a key with a member pointer, so one table row serves both the load and the save loop.
struct IoKey {
    const char* key;
    int32_t ZvIoOptions::*member;
};
constexpr IoKey kIoKeys[] = {
    {"DebouncerTime_ISO", &ZvIoOptions::debounceIso}, {"DebouncerTime_G0", &ZvIoOptions::debounceGpio0},
    {"TriggerDelay", &ZvIoOptions::triggerDelay},     {"StrobeDelayTime", &ZvIoOptions::strobeDelayTime},
    {"StrobeDuration", &ZvIoOptions::strobeDuration}, {"CounterValue", &ZvIoOptions::counterValue},
    {"UserValue", &ZvIoOptions::userValue}};

} // namespace

// The two names select the store, so changing either one leaves the earlier settings behind. The
// caller owns the returned object.
QSettings* openAppSettings()
{
    return new QSettings(QString::fromUtf8(brandCompanyName()), QString::fromUtf8(brandAppName()));
}

void loadAppSettings(AppSettingsData& s)
{
    std::unique_ptr<QSettings> st(openAppSettings());

    s.defaultWorkDir = readString(*st, QStringLiteral("DefaultWorkDir"), QDir::homePath());
    s.defaultImgFmt = readString(*st, QStringLiteral("DefaultImgFmt"), QStringLiteral("*.jpg"));
    s.triggerShowMode = readIntIn(*st, QStringLiteral("Trigger_ShowMode"), 0, 0, 2);
    s.calibrationIndex = readIntIn(*st, QStringLiteral("CalibrationIndex"), 1, 0, std::numeric_limits<int>::max());
    s.measureWithLayer = readBool(*st, QStringLiteral("MeasureWithLayer"), true);
    // The limits scale with the screen: at 144 dots per inch they are 480 and 960. A width of 960
    // saved there comes back as 640 on a screen with 96.
    s.panelWidth = readIntIn(*st, QStringLiteral("PanelWidth"), dpiScale(320), dpiScale(320), dpiScale(640));

    readRuleSet(*st, s.saveRules.image, "Image", location(QStandardPaths::PicturesLocation));
    readRuleSet(*st, s.saveRules.video, "Video", location(QStandardPaths::MoviesLocation));

    for (const IoKey& k : kIoKeys)
        s.ioOptions.*k.member = readInt(*st, QString::fromLatin1(k.key), 0);

    s.language = readString(*st, QStringLiteral("SettingLang"), QString());
    // The code must match an entry of g_languages exactly, including case; otherwise "def" is
    // used.
    const bool known = std::any_of(std::begin(g_languages), std::end(g_languages),
                                   [&](const LanguageEntry& e) { return s.language == QLatin1String(e.code); });
    if (!known)
        s.language = QStringLiteral("def");

    s.measureStates.clear();
    // States are stored under the column title, not the position, so they survive a new column
    // order. A title not stored before starts as true.
    for (const QString& name : measureColumnTitles(false))
        s.measureStates.append(readBool(*st, QStringLiteral("MeasureState_") + name, true));

    s.defaultPens.clear();
    // The stored size is ignored and absent entries fall back to defaults. Each begin needs its
    // endArray(), or the keys that follow would be looked up inside the array.
    st->beginReadArray(QStringLiteral("Default_Property"));
    for (int i = 0; i < kPenCount; ++i) {
        st->setArrayIndex(i);
        ShapeProperty pen;
        // The type is not stored; it is the position in the array. defaultPens must therefore stay
        // in type order until it is saved.
        pen.type = i;
        const QVariant c = st->value(QStringLiteral("DefaultColor"));
        pen.colour = c.isValid() ? c.value<QColor>() : defaultShapeColour(i);
        pen.width = readIntIn(*st, QStringLiteral("DefaultWidth"), 0, 0, 100);
        pen.style = readIntIn(*st, QStringLiteral("DefaultStyle"), 0, 0, 5);
        s.defaultPens.append(pen);
    }
    st->endArray();

    s.calibrations.clear();
    const int count = st->beginReadArray(QStringLiteral("Calibration"));
    for (int i = 0; i < count; ++i) {
        st->setArrayIndex(i);
        Calibration c;
        c.magnification = readString(*st, QStringLiteral("Magnification"), QString());
        c.resolution = readDouble(*st, QStringLiteral("Resolution"), 0.0);
        c.unit = readIntIn(*st, QStringLiteral("Unit"), 0, 0, kUnitCount - 1);
        s.calibrations.append(c);
    }
    st->endArray();
}

// The calibration index comes from the second argument; the one inside s is not written.
void saveAppSettings(const AppSettingsData& s, int calibrationIndexNow)
{
    std::unique_ptr<QSettings> st(openAppSettings());

    st->setValue(QStringLiteral("DefaultWorkDir"), s.defaultWorkDir);
    st->setValue(QStringLiteral("DefaultImgFmt"), s.defaultImgFmt);
    st->setValue(QStringLiteral("Trigger_ShowMode"), s.triggerShowMode);
    st->setValue(QStringLiteral("CalibrationIndex"), calibrationIndexNow);
    st->setValue(QStringLiteral("MeasureWithLayer"), s.measureWithLayer);
    st->setValue(QStringLiteral("PanelWidth"), s.panelWidth);
    writeRuleSet(*st, s.saveRules.image, "Image");
    writeRuleSet(*st, s.saveRules.video, "Video");
    for (const IoKey& k : kIoKeys)
        st->setValue(QString::fromLatin1(k.key), s.ioOptions.*k.member);
    st->setValue(QStringLiteral("SettingLang"), s.language);

    const QStringList names = measureColumnTitles(false);
    // Names and states are paired by position, so with differing counts nothing is written and the
    // stored states stay.
    if (!s.measureStates.isEmpty() && s.measureStates.size() == names.size())
        for (int i = 0; i < names.size(); ++i)
            st->setValue(QStringLiteral("MeasureState_") + names[i], s.measureStates[i]);

    st->beginWriteArray(QStringLiteral("Default_Property"));
    // Within the array an empty key removes all its entries. It has to come before
    // setArrayIndex(), which would narrow the removal to one entry.
    st->remove(QString());
    for (int i = 0; i < s.defaultPens.size(); ++i) {
        st->setArrayIndex(i);
        st->setValue(QStringLiteral("DefaultColor"), s.defaultPens[i].colour);
        st->setValue(QStringLiteral("DefaultWidth"), s.defaultPens[i].width);
        st->setValue(QStringLiteral("DefaultStyle"), s.defaultPens[i].style);
    }
    st->endArray();

    st->beginWriteArray(QStringLiteral("Calibration"));
    // Without this, going from five calibrations to three would leave the last two in the store.
    // An empty list is saved with size 0 and loads as empty.
    st->remove(QString());
    for (int i = 0; i < s.calibrations.size(); ++i) {
        st->setArrayIndex(i);
        st->setValue(QStringLiteral("Magnification"), s.calibrations[i].magnification);
        st->setValue(QStringLiteral("Resolution"), s.calibrations[i].resolution);
        st->setValue(QStringLiteral("Unit"), s.calibrations[i].unit);
    }
    st->endArray();
    st->sync();
}
