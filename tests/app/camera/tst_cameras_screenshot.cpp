// End to end on a real X server: every simulated camera the application drives
// without the camera library (UVC cameras of several kinds, one with the vendor
// extension unit, and a camera of the second library) is listed, opens from the
// camera list, streams into the live view the right way up and in the right
// colours, takes a snapshot, records a video and closes. Screenshots go to
// build/artifacts.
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

#include <QtTest>

#include <algorithm>
#include <vector>

namespace {

QStringList g_prompts;

int answer(QWidget*, const QString& text, int, int)
{
    g_prompts.append(text);
    return ZvMsgOk;
}

// A channel's median over a spread of points around (fx, fy) of the image
// (fractions of its size): the test picture's moving bar may cover a few.
int medianAround(const QImage& image, double fx, double fy, int channel)
{
    std::vector<int> v;
    for (int i = -4; i <= 4; ++i)
        for (int j = -4; j <= 4; ++j) {
            const int x = std::clamp(int(image.width() * (fx + i * 0.01)), 0, image.width() - 1);
            const int y = std::clamp(int(image.height() * (fy + j * 0.03)), 0, image.height() - 1);
            const QRgb p = image.pixel(x, y);
            v.push_back(channel == 0 ? qRed(p) : qGreen(p));
        }
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The orientation picture: red grows to the right, green downwards.
void checkOrientation(const QImage& image, const QString& what)
{
    QVERIFY2(!image.isNull(), qPrintable(what + ": no image"));
    const int left = medianAround(image, 0.15, 0.5, 0), right = medianAround(image, 0.85, 0.5, 0);
    QVERIFY2(right > left + 60, qPrintable(QString("%1: red %2 left, %3 right").arg(what).arg(left).arg(right)));
    // The same spread turned a quarter (top comes right) for the vertical check.
    const int t = medianAround(image.transformed(QTransform().rotate(90)), 0.85, 0.5, 1);
    const int b = medianAround(image.transformed(QTransform().rotate(90)), 0.15, 0.5, 1);
    QVERIFY2(b > t + 60, qPrintable(QString("%1: green %2 top, %3 bottom").arg(what).arg(t).arg(b)));
}

} // namespace

class TestCamerasScreenshot : public QObject {
    Q_OBJECT

    SdkApi api;
    std::unique_ptr<MainWindow> w;
    ZvCtrlPanel* ctrl = nullptr;

private slots:
    void initTestCase()
    {
        // Snapshots and videos go to the pictures folder of a home of the test's own.
        const QByteArray home = qgetenv("ZEDRA_TEST_TMP") + "/home";
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(home) + "/Pictures"));
        qputenv("HOME", home);
        qputenv("ZEDRA_SIM", "uvc:3,uvc:6,uvc:xu8,nam:1,pattern:stripes");
        QVERIFY(startApplication(api, &answer));
        w = std::make_unique<MainWindow>();
        ctrl = w->ctrlPanel;
        w->resize(1000, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void cleanupTestCase()
    {
        w->close();
        w.reset();
        releaseUiStringMap();
        g_sdkApi = nullptr;
    }

    void everyCameraOpensStreamsSnapsRecordsAndCloses_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shot");
        QTest::newRow("uvc plain") << 3 << "Zedra UVC Camera" << "uvc-plain";
        QTest::newRow("uvc registers") << 3 << "Zedra Microscope Camera" << "uvc-registers";
        QTest::newRow("uvc extension unit") << 3 << "Zedra XU Camera 8" << "uvc-xu";
        QTest::newRow("second library") << 2 << "ZN Sim 1" << "second-library";
    }

    void everyCameraOpensStreamsSnapsRecordsAndCloses()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, shot);
        g_prompts.clear();

        const QList<ZVCamList> entries = ctrl->camListPanel->entries();
        int row = -1;
        QStringList listed;
        for (int i = 0; i < entries.size(); ++i) {
            listed << QString("%1:%2").arg(entries[i].kind).arg(entries[i].name);
            if (entries[i].kind == kind && entries[i].name == name)
                row = i;
        }
        QVERIFY2(row >= 0, qPrintable("not listed; the list: " + listed.join(", ")));
        QTest::mouseClick(ctrl->camListPanel->label(row), Qt::LeftButton);
        ZvCamera* cam = ctrl->camera;
        QVERIFY2(cam, qPrintable(g_prompts.join("; ")));
        QTRY_VERIFY_WITH_TIMEOUT(cam->frameCount > 5, 30000);

        auto* live = qobject_cast<ZvVideoView*>(w->curView);
        QVERIFY(live);
        checkOrientation(live->canvas()->image(), name + " live");
        QTest::qWait(200);
        const QString dir = QStringLiteral(ZEDRA_BIN_DIR "/../artifacts");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(w->grab().save(dir + "/camera-" + shot + ".png"));

        // A snapshot: the next frame, as the view shows it.
        QSignalSpy captured(cam, &ZvCamera::imageCaptured);
        cam->onCaptureImageClicked();
        QTRY_COMPARE_WITH_TIMEOUT(captured.count(), 1, 30000);
        const QImage still = captured.at(0).at(0).value<QImage>();
        QCOMPARE(still.size(), live->imageSize());
        checkOrientation(still, name + " snapshot");

        // A recording of some frames.
        QSignalSpy started(cam, &ZvCamera::startedRecVideo);
        QSignalSpy stopped(cam, &ZvCamera::stopedRecVideo);
        cam->onRecordVideoClicked();
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.at(0).at(0).toInt(), 0);
        QVERIFY(cam->isRecording());
        const uint32_t before = cam->frameCount;
        QTRY_VERIFY_WITH_TIMEOUT(cam->frameCount > before + 5, 30000);
        cam->onRecordVideoClicked();
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!cam->isRecording());
        const QString video = stopped.at(0).at(1).toString();
        QVERIFY2(QFileInfo(video).size() > 0, qPrintable(video));

        QVERIFY2(g_prompts.isEmpty(), qPrintable(g_prompts.join("; ")));
        w->tabWidget->closeAllViews(-1); // the snapshot's tab asks to be saved: answered
        QVERIFY(!ctrl->camera);
    }
};

QTEST_MAIN(TestCamerasScreenshot)
#include "tst_cameras_screenshot.moc"
