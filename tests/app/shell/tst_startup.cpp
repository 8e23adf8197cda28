// Start-up values: screen scaling, window placement, zoom steps, branding.
#include "app/shell/AppGlobals.h"
#include "app/shell/Branding.h"

#include <QtTest>

// Checks the start-up arithmetic against fixed numbers: DPI scaling, the rounding division, the
// origin of a centred window, and the zoom and brand constants. The DPI and the two scaled sizes
// are globals, so init puts them back to 96, 22 and 48 before each test function and each data
// row. The scaling test depends on that reset: it first expects an unscaled 320, then applies a
// DPI and reads the changed globals. No window is opened, so the guiless main is enough.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        g_screenDpi = 96;
        g_toolIconSize = 22;
        g_captureButtonSize = 48;
    }

    void scalesFixedSizesToTheScreen_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("scaled320");
        QTest::newRow("96") << 96 << 22 << 48 << 320;
        // 22 * 120 / 96 is 27.5 and becomes 28, while 48 * 120 / 96 is exactly 60.
        QTest::newRow("120 rounds half up") << 120 << 28 << 60 << 400;
        QTest::newRow("144") << 144 << 33 << 72 << 480;
        QTest::newRow("72 rounds half up") << 72 << 17 << 36 << 240;
    }

    void scalesFixedSizesToTheScreen()
    {
        QFETCH(int, dpi);
        QFETCH(int, icon);
        QFETCH(int, button);
        QFETCH(int, scaled320);
        QCOMPARE(dpiScale(320), 320); // unchanged until the screen is read
        applyScreenDpi(dpi);
        QCOMPARE(g_toolIconSize, icon);
        QCOMPARE(g_captureButtonSize, button);
        QCOMPARE(dpiScale(320), scaled320);
    }

    void mulDivRoundsHalvesAwayFromZero()
    {
        QCOMPARE(mulDiv(-22, 120, 96), -28);
        QCOMPARE(mulDiv(5, 1, 2), 3);
        QCOMPARE(mulDiv(-5, 1, 2), -3);
        QCOMPARE(mulDiv(1 << 30, 8, 8), 1 << 30); // 64-bit intermediate product
        QCOMPARE(mulDiv(1 << 30, 8, 4), -1);      // result does not fit
        // A zero divisor gives the same -1 as an overflow, so a caller cannot tell either from a
        // true result of -1.
        QCOMPARE(mulDiv(7, 3, 0), -1);
    }

    void centresAThousandByEightHundredWindow()
    {
        const WindowOrigin a = centredOrigin(1920, 1080);
        QCOMPARE(a.x, 460);
        QCOMPARE(a.y, 140);
        const WindowOrigin b = centredOrigin(999, 700);
        QCOMPARE(b.x, 0);  // -1 / 2 rounds toward zero
        QCOMPARE(b.y, -50);
        // (800 - 1000) / 2 is -100: the origin is not clamped to the screen.
        QVERIFY(centredOrigin(800, 600).x < 0);
    }

    void zoomStepsAndBranding()
    {
        QCOMPARE(g_zoomSteps[8], 100);
        QCOMPARE(g_zoomSteps[0], 10);
        QCOMPARE(g_zoomSteps[12], 400);
        QCOMPARE(QString(brandAppName()), QString("Zorvista"));
        QCOMPARE(QString(brandCompanyName()), QString("ZEDRA&FELD"));
        QCOMPARE(QString(brandSdkLibraryName()), QString("zedracam"));
        QCOMPARE(QString(brandSecondLibraryName()), QString("zedranam"));
        QCOMPARE(QString(brandModelNameC()), QString("ORBITHD3"));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
