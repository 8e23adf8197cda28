// The live view of a simulated camera on a real X server (Xvfb): a camera of
// the camera library when the library can stream it, else one of the second
// library. The picture is kept as build/artifacts/live-view.png; the test
// checks that the image area is not blank.
#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ZvVideoView.h"

#include <QDir>
#include <QScreen>
#include <QtTest>

namespace {

int answer(QWidget*, const QString&, int, int) { return ZvMsgOk; }

QImage shoot(QWidget* widget)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return widget->screen()->grabWindow(widget->winId()).toImage(); // what X shows
    return widget->grab().toImage();
}

} // namespace

class TestLiveScreenshot : public QObject {
    Q_OBJECT
private slots:
    void liveViewOfASimulatedCamera()
    {
        qputenv("ZEDRA_SIM", "usb:5,nam:1");
        QApplication::setQuitOnLastWindowClosed(false);
        SdkApi api;
        QVERIFY(bindCameraLibrariesFrom(api, QStringLiteral(ZEDRA_BIN_DIR)));
        g_sdkApi = &api;
        initUiStringMap();
        applyScreenDpi(96);
        setMessagePrompt(&answer);
        {
            MainWindow window;
            window.resize(1000, 800);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            ZvCtrlPanel* ctrl = window.ctrlPanel;
            emit ctrl->eventHotPlug(); // lists the second library too
            QCoreApplication::sendPostedEvents(ctrl);

            // The library camera first; the second library's when it cannot stream.
            QString source;
            for (int kind : {1, 2}) {
                const QList<ZVCamList> entries = ctrl->camListPanel->entries();
                for (int i = 0; i < entries.size() && !ctrl->camera; ++i)
                    if (entries[i].kind == kind)
                        QTest::mouseClick(ctrl->camListPanel->label(i), Qt::LeftButton);
                if (ctrl->camera && QTest::qWaitFor([&] { return ctrl->camera->frameCount > 5; }, 3000)) {
                    source = kind == 1 ? "camera library" : "second library";
                    break;
                }
                window.tabWidget->closeAllViews(-1);
            }
            QVERIFY2(!source.isEmpty(), "no simulated camera showed live frames");
            qInfo("live view of a camera of the %s", qPrintable(source));

            auto* live = qobject_cast<ZvVideoView*>(window.curView);
            QVERIFY(live);
            QTest::qWait(200);
            const QImage shot = shoot(&window);
            const QString dir = QStringLiteral(ZEDRA_BIN_DIR "/../artifacts");
            QVERIFY(QDir().mkpath(dir));
            QVERIFY(shot.save(dir + QStringLiteral("/live-view.png")));

            // The image area: the live view's place in the window.
            const QRect area(live->mapTo(&window, QPoint(0, 0)), live->size());
            const QImage image = shot.copy(area);
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); y += 4)
                for (int x = 0; x < image.width(); x += 4)
                    colours.insert(image.pixel(x, y));
            colours.remove(qRgb(171, 171, 171)); // the canvas background
            QVERIFY2(colours.size() > 50, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));

            window.tabWidget->closeAllViews(-1);
            QVERIFY(!ctrl->camera);
            window.close();
        }
        releaseUiStringMap();
        g_sdkApi = nullptr;
    }
};

QTEST_MAIN(TestLiveScreenshot)
#include "tst_live_screenshot.moc"
