// The live view of a simulated Ethernet camera on a real X server (Xvfb): the
// camera appears in the camera list after the library's first discovery pass,
// is opened from the list as a user would and streams the simulated scene
// over the loopback network. The picture is kept as
// build/artifacts/gige-live-view.png; the test checks that the image area
// shows a picture.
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
        return widget->screen()->grabWindow(widget->winId()).toImage();
    return widget->grab().toImage();
}

int pictureColours(const QImage& shot, const QRect& region)
{
    const QImage image = shot.copy(region);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    colours.remove(qRgb(171, 171, 171)); // the canvas background
    return colours.size();
}

} // namespace

class TestGigeScreenshot : public QObject {
    Q_OBJECT
private slots:
    void liveViewOfASimulatedEthernetCamera()
    {
        qputenv("ZEDRA_SIM", "gige:3"); // a colour camera of 640 x 480 on the simulated network
        SdkApi api;
        QVERIFY(startApplication(api, &answer));
        {
            MainWindow window;
            window.resize(1000, 800);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            ZvCtrlPanel* ctrl = window.ctrlPanel;
            // The library answers a discovery pass a second after its start.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             const QList<ZVCamList> e = ctrl->camListPanel->entries();
                             return !e.isEmpty() && e[0].kind == 1;
                         },
                         10000),
                     "the camera list shows no Ethernet camera");
            QTest::mouseClick(ctrl->camListPanel->label(0), Qt::LeftButton);
            QVERIFY2(ctrl->camera, qPrintable("the camera does not open: " + g_prompts.join("; ")));
            QVERIFY2(QTest::qWaitFor([&] { return ctrl->camera->frameCount > 5; }, 30000), "no live frames");
            auto* live = qobject_cast<ZvVideoView*>(window.curView);
            QVERIFY(live);
            QCOMPARE(live->imageSize(), QSize(640, 480));
            QTest::qWait(200);
            const QString dir = QStringLiteral(ZEDRA_BIN_DIR "/../artifacts");
            QVERIFY(QDir().mkpath(dir));
            const QImage shot = shoot(&window);
            QVERIFY(shot.save(dir + QStringLiteral("/gige-live-view.png")));
            ZvPresentWidget* canvas = live->canvas();
            const QSize shown = live->imageSize() * live->scale();
            const QPoint centre = canvas->mapTo(&window, canvas->rect().center());
            const QRect area =
                QRect(centre - QPoint(shown.width() / 2, shown.height() / 2), shown).adjusted(4, 4, -4, -4);
            const int colours = pictureColours(shot, area);
            QVERIFY2(colours > 50, qPrintable(QStringLiteral("%1 colours").arg(colours)));
            QVERIFY2(g_prompts.isEmpty(), qPrintable(g_prompts.join("; ")));
            window.tabWidget->closeAllViews(-1);
            QVERIFY(!ctrl->camera);
            window.close();
        }
        releaseUiStringMap();
        g_sdkApi = nullptr;
    }
};

QTEST_MAIN(TestGigeScreenshot)
#include "tst_gige_screenshot.moc"
