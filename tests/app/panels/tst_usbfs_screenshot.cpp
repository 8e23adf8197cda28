// Zorvista's main window on the real USB back-end: run under zedra-usbfs-run
// (tests/app/CMakeLists.txt) on a real X server (Xvfb), with ZEDRA_SIM unset,
// the camera library finds a simulated camera presented as a USB device
// through libusb and udev, opens it from the camera list as a user would and
// shows its live image. The picture is kept as build/artifacts/usbfs-live-view.png;
// the test checks that the image area shows a picture.
#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ZvPresentWidget.h"
#include "app/view/ZvVideoView.h"
#include "tests/app/support/AppStart.h"

#include <QDir>
#include <QScreen>
#include <QtTest>

namespace {

QStringList g_prompts;

int answer(QWidget*, const QString& text, int, int)
{
    g_prompts.append(text);
    return ZvMsgOk;
}

QImage shoot(QWidget* widget)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return widget->screen()->grabWindow(widget->winId()).toImage(); // what X shows
    return widget->grab().toImage();
}

// Colours other than the canvas grey where the canvas shows the image.
int pictureColours(const QImage& shot, ZvVideoView* live, QWidget* window)
{
    ZvPresentWidget* canvas = live->canvas();
    const QSize shown = live->imageSize() * live->scale();
    const QPoint centre = canvas->mapTo(window, canvas->rect().center());
    const QImage image =
        shot.copy(QRect(centre - QPoint(shown.width() / 2, shown.height() / 2), shown).adjusted(4, 4, -4, -4));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    colours.remove(qRgb(171, 171, 171));
    return colours.size();
}

} // namespace

class TestUsbfsScreenshot : public QObject {
    Q_OBJECT
private slots:
    void liveViewOfAUsbCameraOnTheRealBackEnd()
    {
        QVERIFY2(qEnvironmentVariableIsSet("UMOCKDEV_DIR"), "run under zedra-usbfs-run");
        QVERIFY(!qEnvironmentVariableIsSet("ZEDRA_SIM"));
        SdkApi api;
        QVERIFY(startApplication(api, &answer));
        {
            MainWindow window;
            window.resize(1000, 800);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            ZvCtrlPanel* ctrl = window.ctrlPanel;

            const QList<ZVCamList> entries = ctrl->camListPanel->entries();
            QVERIFY2(!entries.isEmpty() && entries[0].kind == 1, "the camera library lists no USB camera");
            QTest::mouseClick(ctrl->camListPanel->label(0), Qt::LeftButton);
            QVERIFY2(ctrl->camera, qPrintable("the camera library cannot open the USB camera: " + g_prompts.join("; ")));
            QVERIFY2(QTest::qWaitFor([&] { return ctrl->camera->frameCount > 5; }, 60000),
                     "the USB camera shows no live frames");

            auto* live = qobject_cast<ZvVideoView*>(window.curView);
            QVERIFY(live);
            QTest::qWait(200);
            const QString dir = QStringLiteral(ZEDRA_BIN_DIR "/../artifacts");
            QVERIFY(QDir().mkpath(dir));
            const QImage shot = shoot(&window);
            QVERIFY(shot.save(dir + QStringLiteral("/usbfs-live-view.png")));
            const int colours = pictureColours(shot, live, &window);
            QVERIFY2(colours > 50, qPrintable(QStringLiteral("%1 colours").arg(colours)));
            QVERIFY2(g_prompts.isEmpty(), qPrintable(g_prompts.join("; ")));

            window.tabWidget->closeAllViews(-1);
            QVERIFY(!ctrl->camera);
            window.close();
        }
        setMessagePrompt(nullptr);
        releaseUiStringMap();
        g_sdkApi = nullptr;
    }
};

QTEST_MAIN(TestUsbfsScreenshot)
#include "tst_usbfs_screenshot.moc"
