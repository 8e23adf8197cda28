// The processing views: the tool bar's two runs, the stitching canvas (its
// visible region, frame outline, sharpness bar, track mode and finished
// mosaic) and the extended-depth view's overlay.
#include "app/imagepro/livestitch/ZvProcessor.h"
#include "app/view/ZvAdvBar.h"
#include "app/view/ZvEdfView.h"
#include "app/view/ZvEdfWidget.h"
#include "app/view/ZvStitchView.h"
#include "app/view/ZvStitchWidget.h"

#include "tests/app/view/FakeViewHost.h"

#include <QAction>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(eAdvMode)

namespace {

std::vector<uchar> frameOf(int w, int h, uchar v)
{
    return std::vector<uchar>(size_t((w * 3 + 3) & ~3) * size_t(h), v);
}

} // namespace

class TestProcessingViews : public QObject {
    Q_OBJECT
private slots:
    void advBarTogglesOneRunAndDisablesTheOther()
    {
        qRegisterMetaType<eAdvMode>("eAdvMode");
        ZvAdvBar bar;
        QVERIFY(!bar.stitchAction()->isEnabled()); // until a camera opens
        bar.setActionsEnabled(true);
        QSignalSpy spy(&bar, &ZvAdvBar::process);
        bar.stopProcess(); // nothing runs: nothing emitted
        QCOMPARE(spy.count(), 0);
        bar.stitchAction()->trigger();
        QVERIFY(bar.stitchOn());
        QVERIFY(!bar.edfAction()->isEnabled());
        bar.stitchAction()->trigger();
        QVERIFY(!bar.stitchOn());
        QVERIFY(bar.edfAction()->isEnabled());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<eAdvMode>(), ADV_STITCH);
        bar.edfAction()->trigger();
        QVERIFY(!bar.stitchAction()->isEnabled());
        bar.stopProcess();
        QVERIFY(!bar.edfOn());
        QVERIFY(!bar.edfAction()->isChecked());
        QCOMPARE(spy.last().at(0).value<eAdvMode>(), ADV_EDF);
    }

    void stitchCanvasShowsTheRegionAroundTheFrame_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QRect>("region");
        // 960 x 540 frames on a 3840 x 2160 mosaic, seen through a 1600 x 600 widget.
        // Wider than the mosaic at 0.4: the region spans the whole width; its top is clamped.
        QTest::newRow("centre") << 0.4 << QPoint(1440, 810) << QRect(0, 330, 3840, 1500);
        QTest::newRow("at the very top") << 0.4 << QPoint(1440, 4) << QRect(0, 0, 3840, 1500);
        QTest::newRow("at the bottom") << 0.4 << QPoint(1440, 1620) << QRect(0, 660, 3840, 1500);
        QTest::newRow("all of it") << 0.2 << QPoint(100, 100) << QRect(0, 0, 3840, 2160);
        QTest::newRow("full size") << 1.0 << QPoint(1000, 900) << QRect(680, 870, 1600, 600);
    }

    void stitchCanvasShowsTheRegionAroundTheFrame()
    {
        QFETCH(double, scale);
        QFETCH(QPoint, pos);
        QFETCH(QRect, region);
        ZvStitchWidget canvas;
        canvas.resize(1600, 600);
        canvas.setZoom(scale);
        canvas.setTrackMode(true);
        auto processor = std::make_shared<CZvProcessor>(960, 540, 3840, 2160, 0, nullptr, nullptr, nullptr, 0);
        canvas.setProcessor(processor);
        QSignalSpy hor(&canvas, &ZvStitchWidget::changeHorScrollValue);
        int dummy = 0;
        canvas.showStitchImage(&dummy, 3840, 2160, 960, 540, pos.x(), pos.y(), 1, 0.5f, 1, 0);
        QCOMPARE(canvas.visibleRegion(), region);
        QCOMPARE(canvas.viewImage().size(), QSize(int(region.width() * scale), int(region.height() * scale)));
        QCOMPARE(hor.count(), 1);
        // The mosaic is rendered there: the fresh checkerboard's grey and white.
        const QRgb px = canvas.viewImage().pixel(0, canvas.viewImage().height() - 1);
        QVERIFY(qRed(px) == 204 || qRed(px) == 255);
    }

    void stitchCanvasOutlinesSharpnessAndTrackMode()
    {
        ZvStitchWidget canvas;
        canvas.resize(800, 600);
        canvas.setTrackMode(true);
        int dummy = 0;
        canvas.showStitchImage(&dummy, 400, 300, 100, 75, 10, 10, 1, 0.5f, 1, 0);
        QVERIFY(!canvas.isRunning()); // no processor: ignored
        canvas.setProcessor(std::make_shared<CZvProcessor>(100, 75, 400, 300, 0, nullptr, nullptr, nullptr, 0));
        canvas.showStitchImage(nullptr, 400, 300, 100, 75, 10, 10, 1, 0.5f, 1, 0);
        QVERIFY(!canvas.isRunning()); // no data: ignored
        struct Case { int quality; float sharpness; QColor colour; float shown; };
        for (const Case& c : {Case{2, 0.5f, QColor(255, 255, 0), 0.5f}, Case{3, 0.005f, QColor(255, 0, 0), 0.0f},
                             Case{1, 0.2f, QColor(0, 255, 0), 0.2f}, Case{4, 0.02f, QColor(0, 255, 0), 0.02f}}) {
            canvas.showStitchImage(&dummy, 400, 300, 100, 75, 10, 10, c.quality, c.sharpness, 0, 0);
            QCOMPARE(canvas.frameColour(), c.colour);
            QCOMPARE(canvas.sharpness(), c.shown);
        }
        const std::vector<uchar> live = frameOf(100, 75, 90);
        canvas.showLiveFrame(live.data(), 100, 75);
        canvas.grab(); // paints the mosaic part, the frame, its outline and bar
        // A double click away from every shape switches track mode off.
        QSignalSpy track(&canvas, &ZvStitchWidget::trackModeChanged);
        QTest::mouseDClick(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(track.count(), 1);
        QVERIFY(!canvas.trackMode());
    }

    void stitchViewFinishesTheMosaicAsAnImage()
    {
        FakeViewHost host;
        ZvStitchView view;
        view.resize(900, 700);
        QVERIFY(!view.horizontalScrollBar()->isEnabled()); // track mode from the start
        view.setProcessing(true);
        // No result yet: closing leaves nothing to save.
        view.setProcessing(false);
        QVERIFY(!view.isModified());

        ZvStitchView run;
        run.resize(900, 700);
        run.setProcessing(true);
        auto processor = std::make_shared<CZvProcessor>(120, 100, 480, 400, 1, nullptr, nullptr, nullptr, 0);
        run.setProcessor(processor);
        processor->start();
        const std::vector<uchar> first = frameOf(120, 100, 70);
        processor->pushFrame(first.data(), 120, 100, 0, 0);
        QTRY_COMPARE(processor->queuedFrames(), size_t(0)); // taken; the end pastes it
        int dummy = 0;
        run.showStitchImage(&dummy, 480, 400, 120, 100, 180, 150, 1, 0.5f, 1, 0);
        QCOMPARE(run.canvasSize(), QSize(120, 100)); // a quarter while running
        run.setProcessing(false);
        processor.reset();
        QVERIFY(!run.canvas()->hasProcessor()); // released after the final render
        // The content box: the one pasted frame, every pixel of it the frame's.
        const QImage finished = run.image();
        QCOMPARE(finished.size(), QSize(120, 100));
        for (const QPoint p : {QPoint(0, 0), QPoint(119, 0), QPoint(119, 99), QPoint(60, 50)})
            QCOMPARE(qGray(finished.pixel(p)), 70);
        QVERIFY(run.horizontalScrollBar()->isEnabled());
        QVERIFY(run.isModified());
    }

    void edfOverlayMovesToTheCornerItIsDroppedIn()
    {
        ZvEdfView view(nullptr, 6);
        ZvEdfWidget* canvas = view.canvas();
        canvas->setFixedSize(1200, 900);
        view.resize(1240, 940);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const std::vector<uchar> frame = frameOf(1920, 1080, 60);
        view.showFrame(frame.data(), 1920, 1080);
        ZvAdditionWidget* overlay = canvas->overlay();
        QCOMPARE(overlay->maximumHeight(), 168); // 1920 x 1080 in a 300-pixel overlay
        canvas->setFixedSize(1200, 900);
        overlay->setFixedHeight(225);
        QApplication::processEvents();
        // Drag until the mouse is inside the top-right corner rectangle.
        const QPoint start = overlay->rect().center();
        QTest::mousePress(overlay, Qt::LeftButton, Qt::NoModifier, start);
        QMouseEvent move(QEvent::MouseMove, overlay->mapFromParent(QPoint(1000, 100)), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(overlay, &move);
        QCOMPARE(canvas->dropRegion(), QRect(900, 0, 300, 225));
        QTest::mouseRelease(overlay, Qt::LeftButton, Qt::NoModifier, overlay->mapFromParent(QPoint(1000, 100)));
        QApplication::processEvents();
        QVERIFY(!canvas->dropRegion().isValid());
        QCOMPARE(overlay->position(), int(POS_TOP_RIGHT));
        QCOMPARE(overlay->geometry().topRight(), QPoint(1199, 0));
        // A result of another size than the canvas is dropped.
        view.resetCanvas(64, 48);
        const std::vector<uchar> small = frameOf(32, 24, 200);
        view.showEdfImage(small.data(), 32, 24);
        QVERIFY(!view.isModified());
        const std::vector<uchar> fused = frameOf(64, 48, 200);
        view.showEdfImage(fused.data(), 64, 48);
        QCOMPARE(qRed(view.image().pixel(10, 10)), 200);
        QVERIFY(view.isModified());
    }
};

QTEST_MAIN(TestProcessingViews)
#include "tst_processingviews.moc"
