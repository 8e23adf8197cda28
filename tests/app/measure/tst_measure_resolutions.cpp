// Calibrated measurements across a camera's resolutions, through the main
// window with the simulated ZX300A (2048 x 1534 and 1024 x 770 binned 2 x 2)
// of the real camera library: a calibration holds pixels per metre of the
// full resolution, so the live view at 1024 measures with half of it and a
// snapshot at 2048 with all of it; a calibration made on the binned live view
// is kept for full-resolution pixels.
#include "app/camera/ZvCamera.h"
#include "app/measure/calibration/ZvCalibrationDlg.h"
#include "app/measure/manager/ZvCommands.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/measure/ui/ZvMeasureBar.h"
#include "app/measure/ui/ZvMeasureInfo.h"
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
#include "app/view/ZvImageView.h"
#include "app/view/ZvPresentWidget.h"
#include "app/view/ZvVideoView.h"
#include "tests/app/support/AppStart.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QUndoStack>
#include <QtTest>

#include <memory>

namespace {

QStringList g_prompts;
bool g_closing = false; // the close prompts: nothing is saved

int answer(QWidget*, const QString& text, int buttons, int defaultButton)
{
    g_prompts.append(text);
    if (g_closing)
        return (buttons & ZvMsgNoToAll) ? int(ZvMsgNoToAll) : int(ZvMsgNo);
    return defaultButton;
}

// A 400 x 300 pixel rectangle, as the mouse would draw it.
void addRectangle(ZvMeasureManager* m)
{
    ZvShape* rect = ZvMeasureManager::createShape(SHAPE_RECT);
    rect->setPoint(0, QPointF(100, 100));
    rect->setPoint(1, QPointF(500, 400));
    m->undoStack()->push(new AddShapeCommand(m, rect));
}

} // namespace

class TestMeasureResolutions : public QObject {
    Q_OBJECT

    SdkApi api;
    std::unique_ptr<MainWindow> w;
    ZvCtrlPanel* ctrl = nullptr;

private slots:
    void initTestCase()
    {
        qputenv("ZEDRA_SIM", "usb:5");
        QVERIFY(startApplication(api, &answer));
        w = std::make_unique<MainWindow>();
        ctrl = w->ctrlPanel;
        // 0.25 um a pixel at the camera's full resolution.
        w->calibrations = {{QStringLiteral("40X"), 4e6, 2}};
        w->measureBar->setCalibrations(w->calibrations);
        w->measureBar->setCurMagnify(1);
        w->measureBar->setCurUnit(2);
        w->resize(1200, 900);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        QVERIFY2(!ctrl->camListPanel->entries().isEmpty(), "the camera library lists no simulated camera");
        QTest::mouseClick(ctrl->camListPanel->label(0), Qt::LeftButton);
        QVERIFY2(ctrl->camera, qPrintable("the camera cannot be opened: " + g_prompts.join("; ")));
        ctrl->capturePanel->previewList()->setCurrentIndex(1); // live at 1024 x 770
        QVERIFY(QTest::qWaitFor([&] { return ctrl->camera->bmi.width == 1024; }, 30000));
        ctrl->capturePanel->stillList()->setCurrentIndex(0); // snapshots at 2048 x 1534
        QTRY_COMPARE_WITH_TIMEOUT(int(ctrl->camera->currentParams[P_SnapResolution].value), 0, 30000);
    }

    void cleanupTestCase()
    {
        g_closing = true;
        w->tabWidget->closeAllViews(-1);
        w->close();
        w.reset();
        g_sdkApi = nullptr;
    }

    void liveViewMeasuresWithTheBinnedResolution()
    {
        QVERIFY(qobject_cast<ZvVideoView*>(w->curView));
        QCOMPARE(w->currentResolution(), 2e6);
        addRectangle(w->curView->measureManager());
        // 400 live pixels of 0.5 um.
        const ZvShapeInfo info = w->measureInfo->shapeInfoAt(0);
        QCOMPARE(info.sizeText, QStringLiteral("200"));
        QCOMPARE(info.height, 150.0);
        w->curView->measureManager()->removeAllShapesAndClearUndo();
    }

    void snapshotAtTwiceTheWidthMeasuresInItsOwnPixels()
    {
        ZvView* live = w->curView;
        const int before = w->tabWidget->count();
        QTest::mouseClick(ctrl->capturePanel->captureButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->tabWidget->count(), before + 1, 30000);
        auto* still = qobject_cast<ZvImageView*>(w->tabWidget->widget(before));
        QVERIFY(still);
        QCOMPARE(still->image().size(), QSize(2048, 1534));
        QCOMPARE(w->curView, live); // the snapshot waits behind the live view
        w->tabWidget->setCurrentWidget(still);
        QCOMPARE(w->currentResolution(), 4e6);
        QVERIFY2(w->resLabel->text().contains(QStringLiteral("4000000.00")), qPrintable(w->resLabel->text()));
        // 400 snapshot pixels of 0.25 um: 100 x 75 um.
        addRectangle(still->measureManager());
        const ZvShapeInfo info = w->measureInfo->shapeInfoAt(0);
        QCOMPARE(info.sizeText, QStringLiteral("100"));
        QCOMPARE(info.height, 75.0);
        QCOMPARE(info.area, 7500.0);
        w->tabWidget->setCurrentWidget(live);
    }

    void calibrationOnTheBinnedLiveViewIsKeptForFullPixels()
    {
        auto* live = qobject_cast<ZvVideoView*>(w->curView);
        QVERIFY(live);
        live->setZoomPercent(100);
        // Not at the widest resolution: asked, and Yes goes on.
        emit w->measureBar->calibrationClicked();
        QCOMPARE(g_prompts.size(), 1);
        QVERIFY(g_prompts[0].contains(QStringLiteral("1024 x 770")));
        QPointer<ZvCalibrationDlg> d = w->calibrationDlg;
        QVERIFY(d);
        ZvMeasureManager* m = live->measureManager();
        m->calibrationShape()->setPoint(0, QPointF(100, 300));
        m->calibrationShape()->setPoint(1, QPointF(300, 300));
        live->canvas()->repaint();
        QCOMPARE(d->pixelLengthField()->text(), QStringLiteral("200.00"));
        d->magnificationBox()->setEditText(QStringLiteral("10X"));
        d->unitBox()->setCurrentIndex(1); // micrometre
        d->actualLengthField()->setText(QStringLiteral("400")); // 2 um a live pixel
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
        QCOMPARE(w->calibrations.size(), 2);
        QCOMPARE(w->calibrations[1].resolution, 1e6); // 1 um a full-resolution pixel
        QCOMPARE(w->currentResolution(), 5e5);       // the live view measures as calibrated
    }
};

QTEST_MAIN(TestMeasureResolutions)
#include "tst_measure_resolutions.moc"
