// The main window at start, with both real camera libraries and two
// simulated cameras, on a real X server (Xvfb). The picture is kept as
// build/artifacts/mainwindow-start.png for people to look at; the test only
// checks that one was taken and that it is not blank.
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "tests/app/support/AppStart.h"

#include <QDir>
#include <QListWidget>
#include <QScreen>
#include <QSet>
#include <QtTest>

class TestScreenshot : public QObject {
    Q_OBJECT
private slots:
    void mainWindowAtStart()
    {
        qputenv("ZEDRA_SIM", "usb:5,usb:35");
        SdkApi api;
        QVERIFY(startApplication(api));
        {
            MainWindow window;
            const QRect desktop = QGuiApplication::primaryScreen()->geometry();
            const WindowOrigin origin = centredOrigin(desktop.width(), desktop.height());
            window.move(origin.x, origin.y);
            window.setWindowState(Qt::WindowMaximized);
            QApplication::instance()->installEventFilter(&window);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCoreApplication::processEvents();
            QCOMPARE(window.ctrlPanel->camListPanel->entries().size(), 2); // the two simulated cameras

            QImage shot = window.grab().toImage();
            if (QGuiApplication::platformName() == QLatin1String("xcb"))
                shot = window.screen()->grabWindow(window.winId()).toImage(); // what X shows
            QVERIFY(!shot.isNull());
            QVERIFY(shot.width() >= 600 && shot.height() >= 400);
            QSet<QRgb> colours;
            for (int y = 0; y < shot.height(); y += 7)
                for (int x = 0; x < shot.width(); x += 7)
                    colours.insert(shot.pixel(x, y));
            QVERIFY2(colours.size() > 8, "the picture is nearly blank");

            const QString dir = QStringLiteral(ZEDRA_BIN_DIR "/../artifacts");
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(shot.save(dir + QStringLiteral("/mainwindow-start.png")));
            QApplication::instance()->removeEventFilter(&window);
            window.close();
        }
        releaseUiStringMap();
        g_sdkApi = nullptr;
    }
};

QTEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
