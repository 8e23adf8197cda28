// Camera parameter profiles: clamped reads, 64-bit values, the profile keys
// and camera names that are not ASCII.
#include "app/camera/ZvCamera.h"
#include "app/shell/AppSettings.h"
#include "app/shell/CameraProfile.h"

#include <QSettings>
#include <QtTest>

#include <memory>

// Puts values into the application settings and reads them back through the two clamping readers,
// then takes a whole set of camera parameters through saveProfile and loadProfile. init() empties
// the store before each test function and each data row, so no row sees a key left by another. The
// round trip relies on two key tables agreeing position by position, and it checks that agreement
// before using the tables to fill and compare records.
class TestProfiles : public QObject {
    Q_OBJECT

    static void put(const char* key, const QVariant& v)
    {
        std::unique_ptr<QSettings> st(openAppSettings());
        st->setValue(QStringLiteral("Cam/") + key, v);
    }

private slots:
    void init()
    {
        std::unique_ptr<QSettings> st(openAppSettings());
        st->clear();
    }

    void clampedReads_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: key missing
        QTest::addColumn<qint64>("def");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("missing, default in range") << QVariant() << qint64(7) << qint64(0) << qint64(10) << qint64(7);
        QTest::newRow("missing, default above") << QVariant() << qint64(70) << qint64(0) << qint64(10) << qint64(10);
        QTest::newRow("above maximum") << QVariant(11) << qint64(5) << qint64(0) << qint64(10) << qint64(10);
        QTest::newRow("below minimum") << QVariant(-1) << qint64(5) << qint64(0) << qint64(10) << qint64(0);
        // Text that is no number counts as 0, and that 0 is clamped like a stored value; the
        // default 7 is not used. So 5..10 gives 5, -5..5 gives 0 and -10..-5 gives -5.
        QTest::newRow("text, 0 below range") << QVariant("abc") << qint64(7) << qint64(5) << qint64(10) << qint64(5);
        QTest::newRow("text, 0 inside") << QVariant("abc") << qint64(7) << qint64(-5) << qint64(5) << qint64(0);
        QTest::newRow("text, 0 above range") << QVariant("abc") << qint64(7) << qint64(-10) << qint64(-5) << qint64(-5);
        // With minimum 100 and maximum 50 the maximum is tested first: 60 is above 50 and gives
        // 50. The next row's 20 passes that test, is below 100, and gives 100.
        QTest::newRow("bounds crossed, above") << QVariant(60) << qint64(0) << qint64(100) << qint64(50) << qint64(50);
        QTest::newRow("bounds crossed, else") << QVariant(20) << qint64(0) << qint64(100) << qint64(50) << qint64(100);
        QTest::newRow("64-bit value") << QVariant(qint64(1) << 40) << qint64(0) << qint64(0) << (qint64(1) << 50)
                                      << (qint64(1) << 40);
    }

    void clampedReads()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, def);
        QFETCH(qint64, minimum);
        QFETCH(qint64, maximum);
        QFETCH(qint64, expected);
        if (stored.isValid())
            put("Key", stored);
        QCOMPARE(qint64(readClampedSetting("Cam", "Key", def, minimum, maximum)), expected);
        // The entry's current value takes the place of the default, so both readers must agree on
        // every row.
        ZvParamEntry entry{def, minimum, maximum, true};
        QCOMPARE(qint64(readParamSetting("Cam", "Key", entry)), expected);
    }

    void profileRoundTripLeavesToneMappingAlone()
    {
        QCOMPARE(profileParamKeyCount(), std::size_t(38));
        QCOMPARE(QString(profileParamKey(33)), QString("ToneMapping"));
        QCOMPARE(QString(profileParamKey(26)), QString("Sharpnesss"));

        // The camera's own key table names the same keys in the same order.
        QCOMPARE(kProfileKeys.size(), profileParamKeyCount());
        for (std::size_t i = 0; i < kProfileKeys.size(); ++i)
            QCOMPARE(QString(kProfileKeys[i].name), QString(profileParamKey(i)));

        const QString name = QString::fromUtf8("Kamera Ä 顕微鏡"); // from the camera's name
        const QByteArray group = name.toUtf8();
        ZvCamera saved;
        // The values run from 100 to 137 without repeats, so a value landing under a neighbour's
        // key shows.
        for (std::size_t i = 0; i < kProfileKeys.size(); ++i)
            saved.currentParams[kProfileKeys[i].entry] = ZvParamEntry{int64_t(100 + i), 0, 1000, true};
        saved.saveProfile(group.constData());

        CameraParamRecord loaded;
        // The limits for loading come from the receiving record, not from the saved 0..1000.
        for (ZvParamEntry& e : loaded.e)
            e = ZvParamEntry{1, 0, 120, true};
        ZvCamera::loadProfile(group.constData(), loaded);
        for (std::size_t i = 0; i < kProfileKeys.size(); ++i) {
            // Index 5 comes back as 105 and index 30 as 120, cut from 130. Index 33 keeps its
            // preset 1; had it been loaded, 133 would show as 120.
            const qint64 want = i == 33 ? 1 : qMin<qint64>(qint64(100 + i), 120);
            QCOMPARE(qint64(loaded[kProfileKeys[i].entry].value), want);
        }
        std::unique_ptr<QSettings> st(openAppSettings());
        QVERIFY(st->childGroups().contains(name));
        // Saving does write ToneMapping (100 + 33); only loading passes it over.
        QCOMPARE(st->value(name + "/ToneMapping").toLongLong(), qint64(133));
    }
};

QTEST_GUILESS_MAIN(TestProfiles)
#include "tst_profiles.moc"
