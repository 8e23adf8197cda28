// The live view of a simulated camera of the camera library on a real X server
// (Xvfb), opened from the camera list as a user would, before and after its
// live resolution is changed. The pictures are kept as
// build/artifacts/live-view.png and live-view-resized.png; the test checks
// that the image area shows a picture, at the new size after the change. A
// camera library that cannot list, open or stream the camera fails the test.
#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCapturePanel.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvStatusBarItem.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ZvPresentWidget.h"
#include "app/view/ZvVideoView.h"
#include "tests/app/support/AppStart.h"

#include <QComboBox>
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

// Number of colours other than the canvas grey in a region of a picture.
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

// Where the canvas shows the image: the image size at the view's scale, centred.
QRect shownImageArea(ZvVideoView* live, QWidget* window)
{
    ZvPresentWidget* canvas = live->canvas();
    const QSize shown = live->imageSize() * live->scale();
    const QPoint centre = canvas->mapTo(window, canvas->rect().center());
    // A few pixels in from the edges, away from the canvas border.
    return QRect(centre - QPoint(shown.width() / 2, shown.height() / 2), shown).adjusted(4, 4, -4, -4);
}

} // namespace

class TestLiveScreenshot : public QObject {
    Q_OBJECT
private slots:
    void liveViewOfASimulatedCameraBeforeAndAfterAResolutionChange()
    {
        qputenv("ZEDRA_SIM", "usb:5"); // a colour camera of 2048 x 1534, also streaming 1024 x 770
        SdkApi api;
        QVERIFY(startApplication(api, &answer));
        {
            MainWindow window;
            window.resize(1000, 800);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            ZvCtrlPanel* ctrl = window.ctrlPanel;

            const QList<ZVCamList> entries = ctrl->camListPanel->entries();
            QVERIFY2(!entries.isEmpty() && entries[0].kind == 1, "the camera library lists no simulated camera");
            QTest::mouseClick(ctrl->camListPanel->label(0), Qt::LeftButton);
            QVERIFY2(ctrl->camera, qPrintable("the camera library cannot open its camera: " + g_prompts.join("; ")));
            QVERIFY2(QTest::qWaitFor([&] { return ctrl->camera->frameCount > 5; }, 30000),
                     "the camera library's camera shows no live frames");

            auto* live = qobject_cast<ZvVideoView*>(window.curView);
            QVERIFY(live);
            QCOMPARE(live->imageSize(), QSize(2048, 1534));
            QTest::qWait(200);
            const QString dir = QStringLiteral(ZEDRA_BIN_DIR "/../artifacts");
            QVERIFY(QDir().mkpath(dir));
            QImage shot = shoot(&window);
            QVERIFY(shot.save(dir + QStringLiteral("/live-view.png")));
            int colours = pictureColours(shot, shownImageArea(live, &window));
            QVERIFY2(colours > 50, qPrintable(QStringLiteral("%1 colours").arg(colours)));

            // The user picks the second live resolution.
            QComboBox* resolutions = ctrl->capturePanel->previewList();
            QCOMPARE(resolutions->itemText(1), QString("1024 x 770"));
            resolutions->setCurrentIndex(1);
            QTRY_COMPARE_WITH_TIMEOUT(live->imageSize(), QSize(1024, 770), 30000);
            const uint32_t framesBefore = ctrl->camera->frameCount;
            QVERIFY(QTest::qWaitFor([&] { return ctrl->camera->frameCount > framesBefore + 5; }, 5000));
            QTest::qWait(200);
            shot = shoot(&window);
            QVERIFY(shot.save(dir + QStringLiteral("/live-view-resized.png")));
            QCOMPARE(live->canvas()->image().size(), QSize(1024, 770));
            QCOMPARE(window.sizeLabel->text(), QString("1024 x 770"));
            colours = pictureColours(shot, shownImageArea(live, &window));
            QVERIFY2(colours > 50, qPrintable(QStringLiteral("%1 colours after the change").arg(colours)));
            QVERIFY2(g_prompts.isEmpty(), qPrintable(g_prompts.join("; ")));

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
