// Live stitching and extended depth of field end to end on a real X server
// (Xvfb): a simulated camera of the camera library looks at the simulated
// slide while the stage drifts (a slow scan) and then while the focus sweeps;
// the stitching and extended-depth buttons make their runs as a user would.
// Kept in build/artifacts/: stitching-live.png (the run), stitching-mosaic.png
// (the finished mosaic in its tab), edf.png (the fused image with the live
// overlay). The test checks that the mosaic grew with the scan and shows the
// slide, and that the fused image is sharper than the live frames of the sweep.
#include "app/camera/ZvCamera.h"
#include "app/panels/ZvCapturePanel.h"
#include "app/panels/ZvCtrlPanel.h"
#include "app/shell/AppGlobals.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/ui/ZvMeasureBar.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessagePrompt.h"
#include "app/shell/SdkApi.h"
#include "app/shell/UiStrings.h"
#include "app/shell/ZvMessageBox.h"
#include "app/shell/ZvTabWidget.h"
#include "app/view/ZvAdvBar.h"
#include "app/view/ZvEdfView.h"
#include "app/view/ZvEdfWidget.h"
#include "app/view/ZvStitchView.h"
#include "app/view/ZvStitchWidget.h"
#include "tests/app/support/AppStart.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QScreen>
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

QImage shoot(QWidget* widget)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return widget->screen()->grabWindow(widget->winId()).toImage();
    return widget->grab().toImage();
}

int pictureColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    colours.remove(qRgb(171, 171, 171));
    colours.remove(qRgb(255, 255, 255)); // the mosaic's empty checkerboard
    colours.remove(qRgb(204, 204, 204));
    return colours.size();
}

// Variance of a 4-neighbour Laplacian of the gray image, inside a margin.
double laplacianVariance(const QImage& rgb)
{
    const QImage g = rgb.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0, sq = 0;
    int n = 0;
    for (int y = 8; y < g.height() - 8; ++y) {
        const uchar* up = g.constScanLine(y - 1);
        const uchar* row = g.constScanLine(y);
        const uchar* down = g.constScanLine(y + 1);
        for (int x = 8; x < g.width() - 8; ++x) {
            const double l = up[x] + down[x] + row[x - 1] + row[x + 1] - 4.0 * row[x];
            sum += l;
            sq += l * l;
            ++n;
        }
    }
    const double mean = sum / n;
    return sq / n - mean * mean;
}

void writeControl(const QString& path, const QByteArray& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

class TestProcessingScreenshot : public QObject {
    Q_OBJECT
private slots:
    void stitchAScanAndFuseAFocusSweep()
    {
        const QString tmp = qEnvironmentVariable("ZEDRA_TEST_TMP", QDir::tempPath());
        QVERIFY(QDir().mkpath(tmp));
        const QString control = tmp + QStringLiteral("/sim-control");
        QFile::remove(control);
        // The stage drifts to the right, 60 specimen pixels (30 binned frame pixels) a
        // second: slow enough that a busy machine still registers a frame every few pixels.
        qputenv("ZEDRA_SIM", "usb:5,stage:7000/8192,drift:60/0");
        qputenv("ZEDRA_SIM_CONTROL", control.toLocal8Bit());
        SdkApi api;
        QVERIFY(startApplication(api, &answer));
        const QString dir = QStringLiteral(ZEDRA_BIN_DIR "/../artifacts");
        QVERIFY(QDir().mkpath(dir));
        {
            MainWindow window;
            // Whatever ends the test, the runs, tabs and camera close before the window goes.
            auto closeAll = qScopeGuard([&] {
                g_prompts.clear();
                window.tabWidget->closeAllViews(-1);
                window.close();
            });
            window.resize(1200, 900);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            ZvCtrlPanel* ctrl = window.ctrlPanel;
            QVERIFY2(!ctrl->camListPanel->entries().isEmpty(), "the camera library lists no simulated camera");
            QTest::mouseClick(ctrl->camListPanel->label(0), Qt::LeftButton);
            QVERIFY2(ctrl->camera, qPrintable("the camera cannot be opened: " + g_prompts.join("; ")));
            ctrl->capturePanel->previewList()->setCurrentIndex(1); // 1024 x 770 (binned)
            QVERIFY(QTest::qWaitFor([&] { return ctrl->camera->bmi.width == 1024; }, 8000));
            // Well into the new resolution before a run starts (a run ends on a frame of another size).
            const uint32_t before = ctrl->camera->frameCount;
            QVERIFY2(QTest::qWaitFor([&] { return ctrl->camera->frameCount > before + 10; }, 30000), "no live frames");
            QTest::qWait(500);

            // A calibration of full-resolution pixels: the mosaic of binned frames has half its pixels per metre.
            window.calibrations = {{QStringLiteral("40X"), 4e6, 2}};
            window.measureBar->setCalibrations(window.calibrations);
            window.measureBar->setCurMagnify(1);

            // Stitching: the scan builds a mosaic that grows to the right.
            QAction* stitch = window.advBar->stitchAction();
            QVERIFY(stitch->isEnabled());
            stitch->trigger();
            auto* stitchView = qobject_cast<ZvStitchView*>(window.curView);
            QVERIFY(stitchView);
            QCOMPARE(stitchView->measureManager()->resolution, 2e6);
            QVERIFY(!window.advBar->edfAction()->isEnabled());
            ZvStitchWidget* canvas = stitchView->canvas();
            QVERIFY2(QTest::qWaitFor([&] { return canvas->isRunning(); }, 30000), "no stitching result");
            const int firstX = canvas->framePos().x();
            QVERIFY2(QTest::qWaitFor([&] { return canvas->framePos().x() > firstX + 360; }, 60000),
                     qPrintable(QStringLiteral("the frame stayed near %1").arg(canvas->framePos().x())));
            QTest::qWait(300);
            QVERIFY(shoot(&window).save(dir + QStringLiteral("/stitching-live.png")));
            stitch->trigger(); // the end of the run: the mosaic becomes the tab's image
            QVERIFY(!ctrl->camera->isProcessing());
            const QImage mosaic = stitchView->image();
            QVERIFY2(mosaic.width() > 1024 + 250, qPrintable(QStringLiteral("mosaic %1 wide").arg(mosaic.width())));
            QVERIFY(mosaic.height() >= 770);
            QVERIFY(pictureColours(mosaic) > 200);
            // The mosaic ends where the last pasted frame ends: its last columns
            // show the slide, not the empty canvas's checkerboard.
            for (int x : {mosaic.width() - 1, mosaic.width() - 20}) {
                int empty = 0;
                for (int y = 0; y < mosaic.height(); ++y) {
                    const QRgb c = mosaic.pixel(x, y);
                    empty += c == qRgb(255, 255, 255) || c == qRgb(204, 204, 204);
                }
                QVERIFY2(empty < mosaic.height() / 20,
                         qPrintable(QStringLiteral("column %1: %2 of %3 pixels are background")
                                        .arg(x).arg(empty).arg(mosaic.height())));
            }
            stitchView->fitToWindow();
            QTest::qWait(300);
            QVERIFY(shoot(&window).save(dir + QStringLiteral("/stitching-mosaic.png")));

            // Focus fusion: the stage stops and the focus sweeps through the slide's depth.
            writeControl(control, "usb:5,stage:7000/8192,drift:0/0,noise:off,sweep:-10/10/6");
            // The camera reads the control file before every frame: a few frames on, the
            // stage stands still in the live frames before the run starts.
            const uint32_t settled = ctrl->camera->frameCount + 3;
            QVERIFY2(QTest::qWaitFor([&] { return ctrl->camera->frameCount > settled; }, 30000), "no live frames");
            QAction* edf = window.advBar->edfAction();
            QVERIFY(edf->isEnabled());
            edf->trigger();
            auto* edfView = qobject_cast<ZvEdfView*>(window.curView);
            QVERIFY(edfView);
            std::vector<double> live;
            QElapsedTimer sweep;
            sweep.start();
            // One sweep there and back takes 6 s of the stage's (the wall clock's) time;
            // a slow host shows fewer frames in it, so sampling goes on until enough came.
            while (sweep.elapsed() < 7000 || live.size() < 4) {
                QVERIFY2(sweep.elapsed() < 120000, "too few live frames during the sweep");
                QTest::qWait(500);
                const QImage frame = edfView->canvas()->overlay()->image();
                if (!frame.isNull())
                    live.push_back(laplacianVariance(frame));
            }
            QVERIFY2(QTest::qWaitFor([&] { return edfView->isModified(); }, 60000), "no fused image");
            QTest::qWait(300);
            QVERIFY(shoot(&window).save(dir + QStringLiteral("/edf.png")));
            const QImage fused = edfView->image();
            edf->trigger();
            QVERIFY(fused.save(dir + QStringLiteral("/edf-fused.png")));
            std::sort(live.begin(), live.end());
            const double median = live[live.size() / 2], fusedSharpness = laplacianVariance(fused);
            QVERIFY2(fusedSharpness > 1.2 * median,
                     qPrintable(QStringLiteral("fused %1, live median %2, sharpest live %3")
                                    .arg(fusedSharpness)
                                    .arg(median)
                                    .arg(live.back())));
            QVERIFY2(g_prompts.isEmpty(), qPrintable(g_prompts.join("; ")));
        }
        QFile::remove(control);
        releaseUiStringMap();
        g_sdkApi = nullptr;
    }
};

QTEST_MAIN(TestProcessingScreenshot)
#include "tst_processing_screenshot.moc"
