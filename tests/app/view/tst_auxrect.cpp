// The live view's region rectangles under the mouse: hit regions, moves,
// resizes and the limits that refuse a step.
#include "app/view/ViewGlobals.h"
#include "app/view/ZvAuxRect.h"
#include "app/view/ZvPresentWidget.h"
#include "app/view/ZvVideoView.h"

#include <QSignalSpy>
#include <QtTest>

// Lets the spied signal's second argument be read back with value<eAuxRectType>().
Q_DECLARE_METATYPE(eAuxRectType)

namespace {
// Both corners belong to the rectangle, so it is 100 x 80 pixels with its right edge at 199 and
// its bottom edge at 179.
const QRect kStart(QPoint(100, 100), QPoint(199, 179));
}

// Tests that need a window call makeView, steer the canvas with mouse events and compare the
// rectangle it then holds, together with the signals of the view. cleanup deletes the view after
// each test, so no drag state passes on to the next.
class TestAuxRect : public QObject {
    Q_OBJECT

    ZvVideoView* view = nullptr;
    // Fetched anew from the view by makeView, so use it only after that call within the same test.
    ZvPresentWidget* canvas = nullptr;

    // Canvas and image of one size at 100 %: widget and image pixels coincide.
    void makeView(double scale = 1.0)
    {
        delete view;
        view = new ZvVideoView;
        view->resetCanvas(400, 300);
        canvas = view->canvas();
        view->resize(400, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        // The points in the tests are used both as widget and as image positions, which holds only
        // while the canvas has exactly the image's size.
        QCOMPARE(canvas->size(), QSize(400, 300));
        view->setScale(scale);
        // This global outlives the view, so it is set for every new view. Otherwise a zoom left by
        // an earlier test would shift the caption limit.
        g_liveScale = scale;
        view->setAuxRect(AUX_WHITE_BALANCE, kStart);
        view->setAuxRectHidden(AUX_WHITE_BALANCE, false);
    }
    QRect wb() const { return canvas->auxRect(AUX_WHITE_BALANCE)->rect(); }
    // QTest's move goes through the cursor, which neither reports a move to
    // where it already is nor one while a button is held: moves are sent as
    // the events themselves.
    void move(QPoint p, Qt::MouseButtons held = Qt::NoButton)
    {
        // A move has no button that caused it, so the first button argument is NoButton. The held
        // buttons go in the second, which tells a drag from a hover.
        QMouseEvent e(QEvent::MouseMove, p, canvas->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
    void heldMove(QPoint p) { move(p, Qt::LeftButton); }
    void drag(QPoint from, const QList<QPoint>& to)
    {
        // The pointer arrives before the button goes down, as with a real mouse, so the canvas has
        // seen the hover position when the press comes.
        move(from);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        for (const QPoint& p : to)
            heldMove(p);
        // The release comes at the last point of the path, so it adds no distance. With an empty
        // path it comes where the press was.
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to.isEmpty() ? from : to.back());
    }

private slots:
    // QSignalSpy can record an argument only if its type is registered under the name the signal
    // uses.
    void initTestCase() { qRegisterMetaType<eAuxRectType>("eAuxRectType"); }
    void cleanup()
    {
        // QtTest calls this after every data row too, and also when a test has failed halfway.
        // Setting the pointer to null keeps the delete in the next makeView harmless.
        delete view;
        view = nullptr;
    }

    void hitTest_data()
    {
        QTest::addColumn<QPoint>("p");
        QTest::addColumn<int>("region");
        // Region 0 is the inside, 1 to 8 are the handles row by row from the top left, and -1 is
        // no hit.
        QTest::newRow("inside") << QPoint(130, 120) << 0;
        QTest::newRow("3 px outside top-left") << QPoint(97, 97) << 1;
        QTest::newRow("5 px outside top-left") << QPoint(95, 95) << -1;
        QTest::newRow("top middle") << QPoint(150, 101) << 2;
        QTest::newRow("top-right") << QPoint(199, 100) << 3;
        QTest::newRow("left middle") << QPoint(100, 140) << 4;
        // The right edge is at 199, so this point is 4 pixels outside and still hits, while 5
        // pixels outside the corner misses.
        QTest::newRow("right middle") << QPoint(203, 143) << 5;
        QTest::newRow("bottom-left") << QPoint(100, 179) << 6;
        QTest::newRow("bottom middle") << QPoint(154, 175) << 7;
        QTest::newRow("bottom-right") << QPoint(199, 179) << 8;
        QTest::newRow("far away") << QPoint(300, 250) << -1;
    }
    void hitTest()
    {
        QFETCH(QPoint, p);
        QFETCH(int, region);
        QCOMPARE(ZvAuxRect::hitTest(p, kStart), region);
    }

    void moveDragReportsEveryStepAndTheRelease()
    {
        makeView();
        QSignalSpy changed(view, &ZvVideoView::auxRectChanged);
        QSignalSpy fini(view, &ZvVideoView::auxRectChangedFini);
        move(QPoint(150, 140));
        QCOMPARE(canvas->cursor().shape(), Qt::SizeAllCursor);
        drag(QPoint(150, 140), {QPoint(160, 145), QPoint(170, 150)});
        // The two steps add up, each counted from the point before: (10, 5) twice makes (20, 10).
        QCOMPARE(wb(), kStart.translated(20, 10));
        // Only the two held moves report a change. The hover, the press and the release add none.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).toRect(), kStart.translated(20, 10));
        QCOMPARE(changed.last().at(1).value<eAuxRectType>(), AUX_WHITE_BALANCE);
        QCOMPARE(fini.count(), 1);
        QCOMPARE(fini.at(0).at(0).toRect(), kStart.translated(20, 10));
    }

    void resizeByCornerAndEdge()
    {
        makeView();
        move(QPoint(199, 179));
        QCOMPARE(canvas->cursor().shape(), Qt::SizeFDiagCursor);
        drag(QPoint(199, 179), {QPoint(250, 220)});
        // The dragged corner follows the pointer, and the opposite corner stays at (100, 100).
        QCOMPARE(wb(), QRect(QPoint(100, 100), QPoint(250, 220)));
        // The rectangle now reaches from 100 to 220 in height, so the left handle has moved to y =
        // 160.
        move(QPoint(100, 160));
        QCOMPARE(canvas->cursor().shape(), Qt::SizeHorCursor);
        drag(QPoint(100, 160), {QPoint(80, 160)});
        QCOMPARE(wb(), QRect(QPoint(80, 100), QPoint(250, 220)));
    }

    void stepsBeyondTheLimitsAreRefused_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPoint>("grab");
        QTest::addColumn<QList<QPoint>>("path");
        QTest::addColumn<QRect>("expected");
        // The last accepted step stays; a refused step still moves the reference point.
        QTest::newRow("left border") << 1.0 << QPoint(150, 140) << QList<QPoint>{{60, 140}, {50, 140}}
                                     << kStart.translated(-90, 0);
        // From x = 150 to 345 is +195, which puts the right edge at 394. The step to 350 would put
        // it at 399, the last column, and is refused.
        QTest::newRow("right border") << 1.0 << QPoint(150, 140) << QList<QPoint>{{345, 140}, {350, 140}}
                                      << kStart.translated(195, 0);
        // +115 puts the bottom edge at 294. Another 5 would reach 299, the last row.
        QTest::newRow("bottom border") << 1.0 << QPoint(150, 140) << QList<QPoint>{{150, 255}, {150, 260}}
                                       << kStart.translated(0, 115);
        // The grab point is the top handle, so only the top edge moves. 15 is the highest place it
        // may take, and 14 is refused.
        QTest::newRow("caption room at 100%") << 1.0 << QPoint(150, 100) << QList<QPoint>{{150, 15}, {150, 14}}
                                              << QRect(QPoint(100, 15), QPoint(199, 179));
        // At half the zoom the top edge must stop at 25 instead of 15. Both limits fit 5 + 10 /
        // scale.
        QTest::newRow("caption room at 50%") << 0.5 << QPoint(150, 100) << QList<QPoint>{{150, 25}, {150, 24}}
                                             << QRect(QPoint(100, 25), QPoint(199, 179));
        // Edges are inclusive: 100 to 125 is 26 pixels, and 124 would leave 25.
        QTest::newRow("at least 26 wide") << 1.0 << QPoint(199, 140) << QList<QPoint>{{125, 140}, {124, 140}}
                                          << QRect(QPoint(100, 100), QPoint(125, 179));
        QTest::newRow("at least 26 high") << 1.0 << QPoint(150, 179) << QList<QPoint>{{150, 125}, {150, 120}}
                                          << QRect(QPoint(100, 100), QPoint(199, 125));
    }
    void stepsBeyondTheLimitsAreRefused()
    {
        QFETCH(double, scale);
        QFETCH(QPoint, grab);
        QFETCH(QList<QPoint>, path);
        QFETCH(QRect, expected);
        makeView(1.0);
        // The caption room follows the live zoom; pointer positions stay image pixels.
        g_liveScale = scale;
        drag(grab, path);
        QCOMPARE(wb(), expected);
    }

    void hiddenRectangleIsNeitherHitNorDragged()
    {
        makeView();
        view->setAuxRectHidden(AUX_WHITE_BALANCE, true);
        QSignalSpy changed(view, &ZvVideoView::auxRectChanged);
        QSignalSpy fini(view, &ZvVideoView::auxRectChangedFini);
        // The hit search skips hidden rectangles, so the drag below finds nothing to take hold of.
        QVERIFY(!canvas->auxRectAt(QPoint(150, 140)));
        drag(QPoint(150, 140), {QPoint(170, 150)});
        QCOMPARE(wb(), kStart);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(fini.count(), 0);
    }

    void releaseWithoutDragStillFinishes()
    {
        makeView();
        QSignalSpy fini(view, &ZvVideoView::auxRectChangedFini);
        move(QPoint(150, 140));
        // No press came before, yet the release over the rectangle reports the end once, with the
        // rectangle unchanged.
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(150, 140));
        QCOMPARE(fini.count(), 1);
        QCOMPARE(fini.at(0).at(0).toRect(), kStart);
    }

    void handlesContrastWithTheImage()
    {
        makeView();
        QImage black(400, 300, QImage::Format_RGB888);
        black.fill(Qt::black);
        view->setImage(black);
        view->setAuxRect(AUX_WHITE_BALANCE, kStart);
        const QImage shot = canvas->grab().toImage();
        // The top-left handle's outline runs 5 pixels left of the corner (antialiased).
        const QColor c = shot.pixelColor(95, 100);
        // The image is black, so a light pixel here can only come from the handle.
        QVERIFY2(c.lightness() > 100, qPrintable(c.name()));
    }
};

QTEST_MAIN(TestAuxRect)
#include "tst_auxrect.moc"
