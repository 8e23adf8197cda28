// The application settings store: defaults, ranges, arrays and saving.
#include "app/shell/AppGlobals.h"
#include "app/camera/ZvCamera.h"
#include "app/shell/AppSettings.h"
#include "app/shell/CameraProfile.h"
#include "app/shell/MeasureTexts.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// Fills the settings store with chosen or damaged values, loads them into an AppSettingsData and
// checks what the loader makes of them; other tests save a record and load it again. Each call of
// this helper opens the store anew, and the object writes its changes when it is destroyed, so
// writers are kept in a short scope or a single statement before loading. init() empties the store
// and resets the screen resolution before each test and each data row. The last test covers the
// helpers that read and write single values in a camera's group.
std::unique_ptr<QSettings> store() { return std::unique_ptr<QSettings>(openAppSettings()); }

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The limits of the panel width depend on this global, so a row that sets 144 must not
        // affect the next one.
        g_screenDpi = 96;
        store()->clear();
    }

    void emptyStoreGivesEveryDefault()
    {
        AppSettingsData s;
        loadAppSettings(s);
        QCOMPARE(s.defaultWorkDir, QDir::homePath());
        QCOMPARE(s.defaultImgFmt, QString("*.jpg"));
        QCOMPARE(s.triggerShowMode, 0);
        // The default is 1, yet 0 is also a valid stored index, as the row with a negative index
        // below shows.
        QCOMPARE(s.calibrationIndex, 1);
        QCOMPARE(s.measureWithLayer, true);
        QCOMPARE(s.panelWidth, 320);
        QCOMPARE(s.saveRules.image.folder, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        QCOMPARE(s.saveRules.video.folder, QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
        for (const SaveRuleSet* r : {&s.saveRules.image, &s.saveRules.video}) {
            QCOMPARE(r->subFolder, 0);
            QVERIFY(r->prefix.isEmpty());
            QCOMPARE(r->naming, 4);
            QCOMPARE(r->fileType, 0);
        }
        QCOMPARE(s.ioOptions.debounceIso, 0);
        QCOMPARE(s.ioOptions.userValue, 0);
        QCOMPARE(s.language, QString("def"));
        // One state for each of the 19 table columns, all switched on.
        QCOMPARE(s.measureStates, QVector<bool>(19, true).toList());
        QCOMPARE(s.defaultPens.size(), 25);
        for (int i = 0; i < 25; ++i) {
            // A pen's type is its position in the list, and its default colour is chosen by the
            // same number.
            QCOMPARE(s.defaultPens[i].type, i);
            QCOMPARE(s.defaultPens[i].colour, defaultShapeColour(i));
            QCOMPARE(s.defaultPens[i].width, 0);
            QCOMPARE(s.defaultPens[i].style, 0);
        }
        QVERIFY(s.calibrations.isEmpty());
    }

    void valuesOutOfRangeOrOfTheWrongKindAreNotTrusted_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QVariant>("expected");
        // 320 is both the default and the result for a width that is too small.
        QTest::newRow("narrow panel") << "PanelWidth" << QVariant(100) << 96 << "panelWidth" << QVariant(320);
        QTest::newRow("wide panel") << "PanelWidth" << QVariant(1000) << 96 << "panelWidth" << QVariant(640);
        // The upper limit grows with the screen resolution: 640 * 144 / 96 = 960.
        QTest::newRow("wide panel at 144 dpi") << "PanelWidth" << QVariant(1000) << 144 << "panelWidth" << QVariant(960);
        QTest::newRow("panel width no number") << "PanelWidth" << QVariant("wide") << 96 << "panelWidth" << QVariant(320);
        // Language codes are compared with case, so "EN" counts as unknown and becomes "def".
        QTest::newRow("language in capitals") << "SettingLang" << QVariant("EN") << 96 << "language" << QVariant("def");
        QTest::newRow("unknown language") << "SettingLang" << QVariant("xx") << 96 << "language" << QVariant("def");
        QTest::newRow("known language") << "SettingLang" << QVariant("en") << 96 << "language" << QVariant("en");
        // A number outside the range goes to the nearer limit: 7 becomes 2 here, and -3 becomes 0
        // in the next row.
        QTest::newRow("sub-folder rule too big") << "SaveSubPath_Image" << QVariant(7) << 96 << "imageSub" << QVariant(2);
        QTest::newRow("naming rule negative") << "SaveRules_Video" << QVariant(-3) << 96 << "videoNaming" << QVariant(0);
        // Text gives the default 4 here, not 0. The camera readers in groupHelpersClamp() differ:
        // there text counts as 0.
        QTest::newRow("naming rule no number") << "SaveRules_Image" << QVariant("x") << 96 << "imageNaming" << QVariant(4);
        QTest::newRow("layer mode no bool") << "MeasureWithLayer" << QVariant("maybe") << 96 << "layer" << QVariant(true);
        QTest::newRow("layer mode off") << "MeasureWithLayer" << QVariant(false) << 96 << "layer" << QVariant(false);
        // A negative index is raised to 0 and not replaced by the default 1.
        QTest::newRow("calibration index negative") << "CalibrationIndex" << QVariant(-4) << 96 << "calIndex" << QVariant(0);
        // The value does not fit an int and has to stop at the largest one. Plain narrowing would
        // keep the low 32 bits and give 1215752191.
        QTest::newRow("counter beyond int") << "CounterValue" << QVariant("99999999999") << 96 << "counter" << QVariant(2147483647);
    }

    void valuesOutOfRangeOrOfTheWrongKindAreNotTrusted()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(int, dpi);
        QFETCH(QString, member);
        QFETCH(QVariant, expected);
        // The temporary store is destroyed at the end of this statement, so the value is written
        // before loading starts.
        store()->setValue(key, stored);
        g_screenDpi = dpi;
        AppSettingsData s;
        loadAppSettings(s);
        // Maps the member names used in the data rows to loaded values, so one function serves
        // fields of different types.
        const QMap<QString, QVariant> got = {
            {"panelWidth", s.panelWidth},
            {"language", s.language},
            {"imageSub", s.saveRules.image.subFolder},
            {"videoNaming", s.saveRules.video.naming},
            {"imageNaming", s.saveRules.image.naming},
            {"layer", s.measureWithLayer},
            {"calIndex", s.calibrationIndex},
            {"counter", s.ioOptions.counterValue},
        };
        // Compared as text, because the two variants may hold different types. A member name
        // missing from the map would give an empty string.
        QCOMPARE(got.value(member).toString(), expected.toString());
    }

    void shortPenArrayIsFilledUpToTwentyFive()
    {
        {
            // The block ends the life of st, and with it the writing, before the settings are
            // loaded.
            auto st = store();
            st->beginWriteArray("Default_Property");
            for (int i = 0; i < 30; ++i) {
                st->setArrayIndex(i);
                // Fills entries 0 to 2, which will be counted, and 25 to 29, which lie beyond the
                // 25 pens. If the loader ran past its limits, cyan would turn up where a default
                // belongs.
                if (i < 3 || i >= 25) {
                    st->setValue("DefaultColor", QColor(Qt::cyan));
                    st->setValue("DefaultWidth", 3);
                    st->setValue("DefaultStyle", 2);
                }
            }
            st->endArray();
            // Writes the size again as 3 and leaves the higher entries in the store, so the loader
            // has to go by the size and not by the keys it can find.
            st->beginWriteArray("Default_Property", 3); // only 3 counted
            st->endArray();
            // QSettings numbers array keys from 1, so key 3 is the pen at index 2 below.
            st->setValue("Default_Property/3/DefaultColor", "no colour");
            st->setValue("Default_Property/3/DefaultWidth", 100000);
        }
        AppSettingsData s;
        loadAppSettings(s);
        QCOMPARE(s.defaultPens.size(), 25);
        QCOMPARE(s.defaultPens[0].colour, QColor(Qt::cyan));
        QCOMPARE(s.defaultPens[1].width, 3);
        // A colour that cannot be read stays invalid; the pen's default colour does not replace
        // it.
        QVERIFY(!s.defaultPens[2].colour.isValid());
        QCOMPARE(s.defaultPens[2].width, 100); // clamped
        // From index 3 on nothing is counted as stored, so the defaults fill the list up to 25.
        QCOMPARE(s.defaultPens[3].colour, defaultShapeColour(3));
        QCOMPARE(s.defaultPens[3].width, 0);
    }

    void savedValuesComeBack()
    {
        AppSettingsData s;
        // Loading from the empty store first gives the lists their full length, which the
        // assignments to measureStates[3] and defaultPens[4] need.
        loadAppSettings(s);
        s.defaultWorkDir = "/data/work";
        s.panelWidth = 400;
        s.saveRules.image = {"/data/pics", 2, "img_", 0, 3};
        s.saveRules.video = {"/data/movies", 1, "vid_", 1, 1};
        s.ioOptions.triggerDelay = 12;
        s.ioOptions.strobeDuration = 34;
        s.ioOptions.line = 5; // not stored
        s.language = "fr";
        s.measureStates[3] = false;
        s.defaultPens[4].colour = QColor(1, 2, 3);
        s.defaultPens[4].width = 7;
        s.calibrations = {{"10X", 2.5e6, 2}, {"40X", 1e7, 1}};
        s.calibrationIndex = 1;
        // The second argument is the calibration index that gets stored. It wins over the 1 set in
        // the record just above, so 2 comes back.
        saveAppSettings(s, 2);

        // A new record, so the values checked below can only have come from the store.
        AppSettingsData r;
        loadAppSettings(r);
        QCOMPARE(r.defaultWorkDir, QString("/data/work"));
        QCOMPARE(r.panelWidth, 400);
        QVERIFY(r.saveRules == s.saveRules);
        QCOMPARE(r.ioOptions.triggerDelay, 12);
        QCOMPARE(r.ioOptions.strobeDuration, 34);
        QCOMPARE(r.ioOptions.line, 0);
        QCOMPARE(r.language, QString("fr"));
        QCOMPARE(r.measureStates[3], false);
        QCOMPARE(r.defaultPens[4].colour, QColor(1, 2, 3));
        QCOMPARE(r.defaultPens[4].width, 7);
        QCOMPARE(r.calibrations.size(), 2);
        QCOMPARE(r.calibrations[1].magnification, QString("40X"));
        QCOMPARE(r.calibrations[1].resolution, 1e7);
        QCOMPARE(r.calibrations[0].unit, 2);
        QCOMPARE(r.calibrationIndex, 2); // the tool bar's choice at close

        r.calibrations.clear();
        // Saving an empty list has to remove the old array entries as well, or the two
        // calibrations saved before would stay behind in the store.
        saveAppSettings(r, 0);
        AppSettingsData e;
        loadAppSettings(e);
        QVERIFY(e.calibrations.isEmpty());
        // Key 1 is the first array entry, the former "10X".
        QVERIFY(!store()->contains("Calibration/1/Magnification"));
    }

    void calibrationsOfTheWrongKindAreBroughtBack()
    {
        {
            // No size is given, so QSettings works it out from the highest index used, here 1, and
            // stores 2.
            auto st = store();
            st->beginWriteArray("Calibration");
            st->setArrayIndex(0);
            st->setValue("Magnification", "5X");
            st->setValue("Resolution", "lots");
            // The unit is an index below kUnitCount, so 42 comes back as the last valid one.
            st->setValue("Unit", 42);
            st->setArrayIndex(1);
            // A negative resolution becomes 0, just as the text in the first entry does.
            st->setValue("Resolution", -8.0);
            st->endArray();
        }
        AppSettingsData s;
        loadAppSettings(s);
        QCOMPARE(s.calibrations.size(), 2);
        QCOMPARE(s.calibrations[0].resolution, 0.0);
        QCOMPARE(s.calibrations[0].unit, kUnitCount - 1);
        QCOMPARE(s.calibrations[1].resolution, 0.0);
        // The second entry has no magnification, but it stays in the list with an empty name and
        // is not dropped.
        QVERIFY(s.calibrations[1].magnification.isEmpty());
    }

    void columnStatesOfTheWrongLengthAreNotWritten()
    {
        // A stored value that differs from the default, so the checks below can tell whether it is
        // still there.
        store()->setValue("MeasureState_Lock", false);
        AppSettingsData s;
        loadAppSettings(s);
        // Two states instead of 19: the save leaves the stored columns as they are. The empty list
        // further down is treated the same way.
        s.measureStates = {true, true};
        saveAppSettings(s, 1);
        QCOMPARE(store()->value("MeasureState_Lock").toBool(), false);
        s.measureStates.clear();
        saveAppSettings(s, 1);
        QCOMPARE(store()->value("MeasureState_Lock").toBool(), false);
    }

    void groupHelpersClamp()
    {
        // Writing does not clamp. The 5000 is stored as given, which is why the wide range below
        // reads it back whole while the narrower ones cut it to 640 or 100.
        writeParamSetting("Cam A", "WBRectLeftP", 5000);
        QCOMPARE(readClampedSetting("Cam A", "WBRectLeftP", 10, 0, 640), qint64(640));
        QCOMPARE(readClampedSetting("Cam A", "Missing", 10, 0, 640), qint64(10));
        store()->setValue("Cam A/Text", "abc");
        QCOMPARE(readClampedSetting("Cam A", "Text", 10, 0, 640), qint64(0)); // no number counts as 0
        QCOMPARE(readClampedSetting("Cam A", "WBRectLeftP", 10, 100, 50), qint64(50)); // maximum tested first
        // The upper limit needs more than 32 bits, so the comparison has to be done in 64.
        QCOMPARE(readParamSetting("Cam A", "WBRectLeftP", ZvParamEntry{7, -5, 9000000000LL, true}), int64_t(5000));
        QCOMPARE(readParamSetting("Cam A", "WBRectLeftP", ZvParamEntry{7, 0, 100, true}), int64_t(100));
        QCOMPARE(readParamSetting("Cam A", "Text", ZvParamEntry{7, 0, 100, true}), int64_t(0));
        // The default is clamped too: the key is missing, and -9 is raised to the minimum -5.
        QCOMPARE(readParamSetting("Cam B", "Missing", ZvParamEntry{-9, -5, 100, true}), int64_t(-5));
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
