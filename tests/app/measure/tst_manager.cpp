// The measure manager driven through the canvases with QTest's mouse and
// keyboard: drawing with every tool, cancelling, selecting, dragging bodies,
// handles and labels, nudging, undo and redo of each edit, calibration mode,
// and that shapes removed for good are freed.
#include "FakeMeasureHost.h"

#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/shapes/ZvAnnotationShapes.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/shell/UiStrings.h"
#include "app/view/ViewGlobals.h"
#include "app/view/ZvImageView.h"
#include "app/view/ZvPresentWidget.h"
#include "app/view/ZvVideoView.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include <memory>

using Points = QList<QPointF>;
// QSignalSpy keeps signal arguments as QVariants, so eMMsg has to be a declared metatype before
// value<eMMsg>() can read it back.
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(eMMsg)

namespace {

// Points spread over the image, no three of them on one line.
const QList<QPoint> kClicks = {{50, 60}, {150, 70}, {120, 160}, {60, 140}, {200, 210}, {250, 120}, {300, 180}, {220, 40}};

} // namespace

// Drives one canvas per test. init() builds a new host and a still-image view, the helpers turn
// image positions into mouse and key events, and cleanup() checks that no shape outlived the view.
// Tests read results straight from the manager's shape list, undo stack and signals.
class TestManager : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeMeasureHost> host;
    // Owns the canvas and the manager below, which are plain pointers into it. Replacing or
    // resetting the view leaves them dangling until makeView() sets them again.
    std::unique_ptr<ZvView> view;
    ZvPresentWidget* canvas = nullptr;
    ZvMeasureManager* m = nullptr;

    // A canvas and image of one size at 100 %: widget and image pixels coincide.
    void makeView(bool live)
    {
        // Both branches set the canvas to 400 x 300 before the view is handed over. view.reset(v)
        // also destroys the previous view, which happens when a test calls makeView() again after
        // init().
        if (live) {
            auto* v = new ZvVideoView;
            v->resetCanvas(400, 300);
            canvas = v->canvas();
            view.reset(v);
        } else {
            auto* v = new ZvImageView(true);
            v->resetCanvas(400, 300);
            QImage white(400, 300, QImage::Format_RGB888);
            white.fill(Qt::white);
            v->setImage(white);
            canvas = v->canvas();
            view.reset(v);
        }
        // Fetched only after view.reset(), so it belongs to the new view and not to the one just
        // destroyed.
        m = view->measureManager();
        view->resize(400, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // The tests use one set of numbers for mouse positions and for shape points. Another
        // canvas or image size would scale or shift the expected points, so both are checked
        // before anything is drawn.
        QCOMPARE(canvas->size(), QSize(400, 300));
        QCOMPARE(g_imageSize, QSizeF(400, 300));
    }

    // QTest's move goes through the cursor and reports no move while a button
    // is held: moves are sent as the events themselves.
    void move(QPoint p, Qt::MouseButtons held = Qt::NoButton)
    {
        // A move has no button that caused it, hence NoButton. The buttons held during the move go
        // in the next argument, and that is what tells a drag from a hover.
        QMouseEvent e(QEvent::MouseMove, p, canvas->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
    void click(QPoint p, Qt::MouseButton button = Qt::LeftButton)
    {
        // The pointer arrives before it presses, as a real mouse does, so a point that follows the
        // mouse is already at p when the press fixes it.
        move(p);
        QTest::mousePress(canvas, button, Qt::NoModifier, p);
        QTest::mouseRelease(canvas, button, Qt::NoModifier, p);
    }
    void drag(QPoint from, QPoint to)
    {
        move(from);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        // Two moves instead of one, so a drag has an intermediate state. From (120, 150) to (130,
        // 160) it passes (125, 155), and the tests still expect one undo to revert the whole way.
        const QPoint mid = (from + to) / 2;
        move(mid, Qt::LeftButton);
        move(to, Qt::LeftButton);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    }
    void draw(int tool, const QList<QPoint>& clicks)
    {
        // The tool is still chosen after the last click. Tests rely on this when they call click()
        // straight after draw() or line() to begin another shape.
        m->setTool(tool);
        for (const QPoint& p : clicks)
            click(p);
    }
    ZvShape* line(QPoint a, QPoint b)
    {
        draw(TOOL_LINE, {a, b});
        // A new shape is appended, so the last one is the line just drawn. The pointer is
        // borrowed: the caller must not delete it.
        return m->shapes().last();
    }
    // Sent as a key press to the canvas, so the keyboard path is tested along with the undo stack
    // itself.
    void undoKey() { QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier); }
    void redoKey() { QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }

private slots:
    void initTestCase()
    {
        // Registered by name as well, so that the spy can resolve the argument type of
        // postMeasureMsg at run time.
        qRegisterMetaType<eMMsg>("eMMsg");
        loadUiStringsFrom(initUiStringMap(), ZEDRA_SOURCE_DIR "/app/i18n", QStringLiteral("en"));
    }
    void init()
    {
        // The host exists before the view and is destroyed after it, so the manager has a host for
        // its whole life.
        host = std::make_unique<FakeMeasureHost>();
        makeView(false);
    }
    void cleanup()
    {
        view.reset();
        host.reset();
        // The count is shared by all tests. A shape left over here would also upset the exact
        // counts that removedShapesAreFreed() expects.
        QCOMPARE(ZvShape::instances(), 0); // every shape freed with its canvas
    }

    // The last column is the number of clicks that completes the shape, which is also the number
    // of points it ends with. It may not exceed the eight positions in kClicks. Polygon, curve and
    // text are not in the table because they do not end after a fixed number of clicks; they have
    // tests of their own.
    void everyToolDrawsItsShape_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("presses");
        QTest::newRow("rectangle") << int(TOOL_RECT) << int(SHAPE_RECT) << 2;
        QTest::newRow("ellipse") << int(TOOL_ELLIPSE) << int(SHAPE_ELLIPSE) << 2;
        QTest::newRow("horizontal line") << int(TOOL_HLINE) << int(SHAPE_HLINE) << 2;
        QTest::newRow("vertical line") << int(TOOL_VLINE) << int(SHAPE_VLINE) << 2;
        QTest::newRow("line") << int(TOOL_LINE) << int(SHAPE_LINE) << 2;
        QTest::newRow("arrow") << int(TOOL_ARROW) << int(SHAPE_ARROW) << 2;
        QTest::newRow("point") << int(TOOL_POINT) << int(SHAPE_POINT) << 1;
        QTest::newRow("angle") << int(TOOL_ANGLE) << int(SHAPE_ANGLE) << 3;
        QTest::newRow("four-point angle") << int(TOOL_ANGLE4) << int(SHAPE_ANGLE4) << 4;
        QTest::newRow("parallel") << int(TOOL_PARALLEL) << int(SHAPE_PARALLEL) << 4;
        QTest::newRow("two parallels") << int(TOOL_TWO_PARALLELS) << int(SHAPE_TWO_PARALLELS) << 8;
        QTest::newRow("perpendicular") << int(TOOL_VERTICAL) << int(SHAPE_VERTICAL) << 3;
        QTest::newRow("four-point perpendicular") << int(TOOL_VERTICAL4) << int(SHAPE_VERTICAL4) << 4;
        QTest::newRow("circle") << int(TOOL_CIRCLE) << int(SHAPE_CIRCLE) << 2;
        QTest::newRow("two-point circle") << int(TOOL_CIRCLE2) << int(SHAPE_CIRCLE2) << 2;
        QTest::newRow("three-point circle") << int(TOOL_CIRCLE3) << int(SHAPE_CIRCLE3) << 3;
        QTest::newRow("annulus") << int(TOOL_ANNULUS) << int(SHAPE_ANNULUS) << 3;
        QTest::newRow("two circles") << int(TOOL_TWO_CIRCLES) << int(SHAPE_TWO_CIRCLES) << 4;
        QTest::newRow("three-point two circles") << int(TOOL_TWO_CIRCLES3) << int(SHAPE_TWO_CIRCLES3) << 6;
        QTest::newRow("arc") << int(TOOL_ARC) << int(SHAPE_ARC) << 3;
    }
    void everyToolDrawsItsShape()
    {
        QFETCH(int, tool);
        QFETCH(int, type);
        QFETCH(int, presses);
        QSignalSpy messages(m, &ZvMeasureManager::postMeasureMsg);
        m->setTool(tool);
        for (int i = 0; i < presses; ++i) {
            click(kClicks[i]);
            // The state stays 1 until the last click. An angle with three presses gives 1, 1, 0,
            // while a point gives 0 at once.
            QCOMPARE(m->drawingState, i + 1 < presses ? 1 : 0);
        }
        QCOMPARE(m->shapes().size(), 1);
        ZvShape* s = m->shapes().first();
        QCOMPARE(s->type, type);
        QCOMPARE(s->points.size(), presses);
        QCOMPARE(m->tool(), tool); // the tool stays for the next shape
        QCOMPARE(s->name, shapeNamePrefix(type) + QStringLiteral("1"));
        // Other messages may be sent during the drawing, so the test looks for one that reports an
        // added shape at row 0 and ignores the rest.
        QVERIFY(std::any_of(messages.begin(), messages.end(),
                            [](const QList<QVariant>& a) { return a[0].value<eMMsg>() == MM_SHAPE_ADDED && a[1].toInt() == 0; }));
        // One step to undo, and redo brings the same shape back under its name.
        QCOMPARE(m->undoStack()->count(), 1);
        undoKey();
        QVERIFY(m->shapes().isEmpty());
        redoKey();
        // Compares pointers, not contents: while the step is undone the shape must be kept alive,
        // and redo must put that same object back.
        QCOMPARE(m->shapes(), QList<ZvShape*>{s});
        QCOMPARE(s->name, shapeNamePrefix(type) + QStringLiteral("1"));
    }

    void secondPointFollowsTheMouse()
    {
        m->setTool(TOOL_RECT);
        // One click already gives the rectangle two points: the fixed corner and one that follows
        // the mouse until the second click.
        click({20, 20});
        move({60, 50});
        ZvShape* r = m->shapes().first();
        QCOMPARE(r->points, Points({{20, 20}, {60, 50}}));
        QCOMPARE(m->drawingState, 1);
        click({70, 80});
        QCOMPARE(r->points, Points({{20, 20}, {70, 80}}));
        move({150, 150}); // finished: nothing follows any more
        QCOMPARE(r->points, Points({{20, 20}, {70, 80}}));
        QCOMPARE(m->drawingState, 0);
    }

    void polygonEndsWithRightClick()
    {
        draw(TOOL_POLYGON, {{50, 50}, {150, 50}, {150, 150}});
        move({60, 140});
        ZvShape* p = m->shapes().first();
        // Three clicked corners and a fourth that follows the mouse. The right click drops the
        // fourth and keeps the three.
        QCOMPARE(p->points.size(), 4);
        click({60, 140}, Qt::RightButton);
        QCOMPARE(p->points, Points({{50, 50}, {150, 50}, {150, 150}}));
        QCOMPARE(m->tool(), int(TOOL_POLYGON));
        QCOMPARE(m->drawingState, 0);
        // A right triangle with two sides of 100 pixels: 100 * 100 / 2 = 5000.
        QCOMPARE(p->area(), 5000.0);
    }

    void curveFollowsTheHeldButton()
    {
        m->setTool(TOOL_CURVE);
        move({10, 10});
        // Pressed by hand instead of with click() or drag(), because the button has to stay down
        // while the path takes more than one turn.
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, {10, 10});
        for (const QPoint& p : {QPoint(13, 14), QPoint(13, 20), QPoint(20, 20)})
            move(p, Qt::LeftButton);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, {20, 20});
        QCOMPARE(m->shapes().size(), 1);
        // For a curve, width() is the length of the path: 5 from (10, 10) to (13, 14), then 6 down
        // and 7 across, 18 in all.
        QCOMPARE(m->shapes().first()->width(), 18.0);
        move({100, 100}); // released: the curve is finished
        // The press and the three moves give four points. The release at the last position adds
        // none, and neither does the later move.
        QCOMPARE(m->shapes().first()->points.size(), 4);
        click({200, 200}); // a click without a stroke draws nothing
        QCOMPARE(m->shapes().size(), 1);
    }

    void rightClickCancelsThenLeavesTheTool()
    {
        line({10, 10}, {90, 10});
        QSignalSpy messages(m, &ZvMeasureManager::postMeasureMsg);
        // line() left the line tool chosen, so this click begins a second line, which the move
        // then stretches.
        click({100, 100});
        move({200, 150});
        QCOMPARE(m->shapes().size(), 2);
        click({200, 150}, Qt::RightButton);
        QCOMPARE(m->shapes().size(), 1); // the half-drawn line went
        QCOMPARE(m->tool(), int(TOOL_LINE));
        // Accepts either way of cancelling: no step left to redo, or the step undone, with the
        // index back at 1 for the first line.
        QVERIFY(!m->undoStack()->canRedo() || m->undoStack()->index() == 1);
        // With nothing half drawn, the same button now leaves the tool and goes back to selecting.
        click({200, 150}, Qt::RightButton);
        QCOMPARE(m->tool(), int(TOOL_SELECT));
        QVERIFY(std::any_of(messages.begin(), messages.end(),
                            [](const QList<QVariant>& a) { return a[0].value<eMMsg>() == MM_TOOL_RESET; }));
    }

    void textToolAsksForTheText()
    {
        // A drag spans the box; the dialog opens once the mouse is released.
        host->typedText = QStringLiteral("Hello");
        m->setTool(TOOL_TEXT);
        drag({50, 50}, {200, 100});
        // The dialog comes from the event loop after the release, so the test waits for the count
        // instead of comparing it at once.
        QTRY_COMPARE(host->textDialogs, 1);
        QCOMPARE(m->shapes().size(), 1);
        QCOMPARE(m->shapes().first()->text(), QStringLiteral("Hello"));
        QVERIFY(m->shapes().first()->boundingRect().contains(QRectF(50, 50, 150, 50)));
        QCOMPARE(m->tool(), int(TOOL_TEXT));

        // A click is enough: the box starts there and grows to hold the text.
        host->typedText = QStringLiteral("A longer note");
        // Uses the text tool that is still chosen. Press and release at one place span no box, so
        // the size has to come from the text.
        click({60, 160});
        QTRY_COMPARE(host->textDialogs, 2);
        auto* text = static_cast<ZvText*>(m->shapes().last());
        QCOMPARE(text->text(), QStringLiteral("A longer note"));
        QCOMPARE(text->boundingRect().topLeft(), QPointF(60, 160));
        QVERIFY(text->textSize().width() > 50);
        QVERIFY(text->boundingRect().width() >= text->textSize().width());
        QVERIFY(text->boundingRect().height() >= text->textSize().height());

        // Cancelling removes the new text by undoing its addition.
        host->typedText.reset();
        drag({50, 200}, {200, 250});
        QTRY_COMPARE(host->textDialogs, 3);
        QCOMPARE(m->shapes().size(), 2);
        // Two accepted texts leave the index at 2, so adding a text and filling it in count as one
        // step. The third was undone and does not count.
        QCOMPARE(m->undoStack()->index(), 2);
    }

    void arcThroughThreePointsOnALineIsRefused()
    {
        draw(TOOL_ARC, {{50, 50}, {100, 100}, {150, 150}});
        // No circle passes through three points on one line, so the click at (150, 150) is not
        // accepted and the arc stays unfinished.
        QCOMPARE(m->drawingState, 1); // the third point still follows the mouse
        click({150, 60});
        QCOMPARE(m->drawingState, 0);
        // The accepted click replaced the refused third point. A fourth was not added.
        QCOMPARE(m->shapes().first()->points.size(), 3);
        QVERIFY(m->shapes().first()->angle() > 0);
    }

    void ctrlClickDragAndUndoMoveBoth()
    {
        ZvShape* a = line({50, 50}, {150, 50});
        ZvShape* b = line({50, 150}, {150, 150});
        m->setTool(TOOL_SELECT);
        click({100, 50});
        QCOMPARE(m->currentShape(), a);
        QSignalSpy messages(m, &ZvMeasureManager::postMeasureMsg);
        // Ctrl is set on the host because click() sends its events without modifiers. It must be
        // cleared again before the drag, which is meant to be a plain one.
        host->ctrl = true;
        click({100, 150});
        host->ctrl = false;
        QCOMPARE(m->currentShape(), b);
        QVERIFY(a->selected && b->selected);
        QVERIFY(std::any_of(messages.begin(), messages.end(), [](const QList<QVariant>& v) {
            // The second argument is the row of the shape that joined the selection, here row 1
            // for b.
            return v[0].value<eMMsg>() == MM_SELECTION_ADDED && v[1].toInt() == 1;
        }));
        // The drag moves by (10, 10), and both lines shift by it although only b is under the
        // mouse.
        drag({120, 150}, {130, 160}); // from the current shape: the selection stays
        QCOMPARE(a->points, Points({{60, 60}, {160, 60}}));
        QCOMPARE(b->points, Points({{60, 160}, {160, 160}}));
        QCOMPARE(m->undoStack()->text(m->undoStack()->index() - 1), QStringLiteral("update pts"));
        // Both lines moved in a single step, so one undo brings both back.
        undoKey();
        QCOMPARE(a->points, Points({{50, 50}, {150, 50}}));
        QCOMPARE(b->points, Points({{50, 150}, {150, 150}}));
        redoKey();
        QCOMPARE(a->points, Points({{60, 60}, {160, 60}}));
    }

    void handleDragResizesAndUndoes()
    {
        draw(TOOL_RECT, {{100, 100}, {200, 150}});
        ZvShape* r = m->shapes().first();
        m->setTool(TOOL_SELECT);
        // Presses on the left edge, halfway between y = 100 and y = 150, to select the rectangle
        // by its outline.
        click({100, 125});
        QCOMPARE(m->currentShape(), r);
        // The cursor checks below need handles that match the current points, so they are brought
        // up to date here.
        r->updateHandles();
        move({200, 150});
        QCOMPARE(canvas->cursor().shape(), Qt::SizeFDiagCursor);
        move({150, 100});
        QCOMPARE(canvas->cursor().shape(), Qt::SizeVerCursor);
        // (200, 150) is the bottom right corner. Dragging it changes the second point only, and
        // the first stays at (100, 100).
        drag({200, 150}, {250, 180});
        QCOMPARE(r->points, Points({{100, 100}, {250, 180}}));
        drag({100, 125}, {80, 125}); // the left edge's handle moves x0 only
        QCOMPARE(r->points, Points({{80, 100}, {250, 180}}));
        // Each handle drag is a step of its own, so two undos are needed to reach the rectangle as
        // drawn.
        undoKey();
        undoKey();
        QCOMPARE(r->points, Points({{100, 100}, {200, 150}}));
    }

    void labelDragAndUndo()
    {
        ZvShape* l = line({100, 200}, {300, 200});
        m->setTool(TOOL_SELECT);
        click({200, 200});
        // The label's place is asked from the shape, since it depends on the size of the text and
        // not just on the end points.
        const QPoint inLabel = l->labelRect().center().toPoint();
        move(inLabel);
        QCOMPARE(canvas->cursor().pixmap().isNull(), false); // the label-move picture
        drag(inLabel, inLabel + QPoint(0, -30));
        // Label and line are kept apart: the drag is stored as an offset from the label's usual
        // place, 30 pixels up, and undo sets it back to zero.
        QCOMPARE(l->labelOffset, QPointF(0, -30));
        QCOMPARE(l->points, Points({{100, 200}, {300, 200}})); // the line itself stays
        undoKey();
        QCOMPARE(l->labelOffset, QPointF(0, 0));
    }

    void nudgeSkipsLockedShapes()
    {
        ZvShape* a = line({50, 50}, {150, 50});
        ZvShape* b = line({50, 150}, {150, 150});
        // Both ends of the range are included, so rows 0 and 1 are selected.
        m->selectRange(0, 1);
        b->locked = true;
        const int steps = m->undoStack()->count();
        // Moves one pixel to the right: a goes from x = 50 to 51. The locked line is selected too
        // but stays, and the nudge counts as one step.
        m->moveSelected(2, 1);
        QCOMPARE(a->points.first(), QPointF(51, 50));
        QCOMPARE(b->points.first(), QPointF(50, 150));
        QCOMPARE(m->undoStack()->count(), steps + 1);
        m->selectAt(1, false); // only the locked one selected: no step at all
        m->moveSelected(4, 1);
        QCOMPARE(m->undoStack()->count(), steps + 1);
        QCOMPARE(b->points.first(), QPointF(50, 150));
    }

    void undoWhileDrawingTouchesNoOtherShape()
    {
        ZvShape* a = line({50, 50}, {150, 50});
        // The line tool is still active, so this begins a second line and makes it the last entry
        // on the undo stack.
        click({100, 200});
        move({200, 250});
        QCOMPARE(m->drawingState, 1);
        undoKey(); // takes the line being drawn away
        QCOMPARE(m->shapes(), QList<ZvShape*>{a});
        QCOMPARE(m->drawingState, 0);
        // With the drawing ended, no point may follow the mouse. These moves would drag an end of
        // line a if the manager still held on to a last shape.
        move({300, 280});
        move({20, 20});
        QCOMPARE(a->points, Points({{50, 50}, {150, 50}}));
        QCOMPARE(m->undoStack()->index(), 1);
        // Drawing goes on with a new shape; the undone one is dropped from redo and freed.
        const int before = ZvShape::instances();
        draw(TOOL_LINE, {{10, 290}, {90, 290}});
        QCOMPARE(ZvShape::instances(), before);
        QCOMPARE(m->shapes().size(), 2);
    }

    void removedShapesAreFreed()
    {
        draw(TOOL_POINT, {{10, 10}, {20, 20}, {30, 30}});
        QCOMPARE(ZvShape::instances(), 3);
        m->selectAt(1, false);
        m->removeSelectedShapes();
        QCOMPARE(ZvShape::instances(), 3); // the removal can still be undone
        // The removed shape lives on in its undo step. Clearing the stack destroys the step and
        // the shape with it, so 3 becomes 2, while the two still in the list stay.
        m->undoStack()->clear();
        QCOMPARE(ZvShape::instances(), 2);
        m->removeAllShapesAndClearUndo();
        QCOMPARE(ZvShape::instances(), 0);
    }

    void removalUndoRestoresRows()
    {
        draw(TOOL_POINT, {{10, 10}, {20, 20}, {30, 30}, {40, 40}});
        const QList<ZvShape*> all = m->shapes();
        m->selectAt(1, false);
        // Rows 1 and 3 are not neighbours, so undo has to put each shape back at its own row;
        // appending them would give a different order.
        m->selectAt(3, true);
        m->removeSelectedShapes();
        QCOMPARE(m->shapes(), (QList<ZvShape*>{all[0], all[2]}));
        m->undoStack()->undo();
        QCOMPARE(m->shapes(), all);

        m->removeAllShapes();
        QVERIFY(m->shapes().isEmpty());
        QCOMPARE(m->currentShape(), nullptr);
        m->undoStack()->undo();
        QCOMPARE(m->shapes(), all);
        // Undoing the removal also sets a current shape again, the last one in the list.
        QCOMPARE(m->currentShape(), all.last());

        // Nothing selected: nothing to remove and no step.
        m->deselectAll();
        const int steps = m->undoStack()->count();
        m->removeSelectedShapes();
        QCOMPARE(m->undoStack()->count(), steps);
    }

    void oneUndoRevertsAPropertyEdit()
    {
        ZvShape* l = line({100, 100}, {200, 100});
        ZvShapeInfo info;
        l->toShapeInfo(0, info);
        info.name = QStringLiteral("edge");
        info.penColor = Qt::green;
        // The line's centre was (150, 100), so this moves it by (10, 20), and the ends become
        // (110, 120) and (210, 120).
        info.center = QPointF(160, 120);
        // Null end points count as not given. The result shows it: the line is moved by its centre
        // and does not collapse to the origin.
        info.firstPoint = info.secondPoint = QPointF();
        m->applyShapeInfo(info);
        QCOMPARE(l->name, QStringLiteral("edge"));
        QCOMPARE(l->penColor, QColor(Qt::green));
        QCOMPARE(l->points, Points({{110, 120}, {210, 120}}));
        QCOMPARE(m->undoStack()->text(m->undoStack()->index() - 1), QStringLiteral("update info"));
        // Name, colour and position were changed by one call, so they must come back together.
        undoKey();
        QCOMPARE(l->name, QStringLiteral("L1"));
        QCOMPARE(l->penColor, defaultShapeColour(SHAPE_LINE));
        QCOMPARE(l->points, Points({{100, 100}, {200, 100}}));
    }

    void anEditedEndPointIsNotMovedBackByTheCentre()
    {
        // The record still holds the centre it was shown with; only an edited
        // centre moves the shape.
        host->resolution = 2e6; // 0.5 um per pixel: the record is in micrometres
        host->unit = 2;
        ZvShape* l = line({100, 100}, {200, 100});
        ZvShapeInfo info;
        l->toShapeInfo(0, info);
        // The record still holds the old centre, (75, 50) in micrometres or (150, 100) in pixels.
        // The new end puts the real centre at (150, 120), and applying the old one would pull the
        // line up by 20 pixels.
        info.secondPoint = QPointF(100, 70); // (200, 140) in pixels
        m->applyShapeInfo(info);
        QCOMPARE(l->points, Points({{100, 100}, {200, 140}}));
        // Read again so that the record holds the present centre, (75, 60). Setting (80, 60) is
        // then a real edit: 5 micrometres, or 10 pixels, to the right.
        l->toShapeInfo(0, info);
        info.center = QPointF(80, 60);
        m->applyShapeInfo(info);
        QCOMPARE(l->center(), QPointF(160, 120));
        QCOMPARE(l->points, Points({{110, 100}, {210, 140}}));
        host->resolution = 0;
        host->unit = 0;
    }

    void doubleClickEditsTheShape()
    {
        ZvShape* l = line({100, 100}, {200, 100});
        m->setTool(TOOL_SELECT);
        // Plays the user's part in the properties dialog: it receives the record shown and returns
        // it with a new name, which must then reach the shape.
        host->editedInfo = [](ZvShapeInfo i) {
            i.name = QStringLiteral("picked");
            return i;
        };
        QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier, {150, 100});
        QCOMPARE(host->shownInfos.size(), 1);
        QCOMPARE(host->shownInfos.first().index, 0);
        QCOMPARE(l->name, QStringLiteral("picked"));
    }

    void selectionQueries()
    {
        draw(TOOL_POINT, {{10, 10}, {20, 20}, {30, 30}});
        // A range that reaches outside the list is refused as a whole. It is not cut down to the
        // rows 0 to 2 that do exist.
        m->selectRange(-1, 3);
        for (ZvShape* s : m->shapes())
            QVERIFY(!s->selected);
        // The ends may come in either order: 2 to 1 selects the same rows as 1 to 2.
        m->selectRange(2, 1);
        QVERIFY(!m->shapes()[0]->selected && m->shapes()[1]->selected && m->shapes()[2]->selected);
        QCOMPARE(m->indexOf(m->shapes()[2]), 2);
        QCOMPARE(m->indexOf(nullptr), -1);
        QList<ZvShape*> copies;
        m->cloneShapes(copies);
        QCOMPARE(copies.size(), 3);
        QCOMPARE(copies[1]->points, m->shapes()[1]->points);
        // The copies belong to the caller. Without this they would still be counted when cleanup()
        // expects no shape to be left.
        qDeleteAll(copies);
        m->setTool(TOOL_SELECT);
        // With the select tool, a right click on an empty place clears the current shape.
        click({200, 200}, Qt::RightButton);
        QCOMPARE(m->currentShape(), nullptr);
    }

    void calibrationLineFollowsEveryDrag()
    {
        host->visibleWidth = 400;
        host->imageCenter = QPointF(200, 150);
        ZvShape* l = line({50, 50}, {150, 50});
        m->setCalibrationMode(true);
        ZvShape* cal = m->calibrationShape();
        // The line is 240 of the 400 visible pixels long and centred on the image centre: 200 -
        // 120 = 80 and 200 + 120 = 320, at y = 150.
        QCOMPARE(cal->points, Points({{80, 150}, {320, 150}}));
        QCOMPARE(m->currentShape(), cal);
        QSignalSpy lengths(m, &ZvMeasureManager::calibrationLengthChanged);
        // The spy was made after the mode was switched on, so it has seen nothing yet. repaint()
        // paints at once, and the length is reported by then without waiting for the event loop.
        canvas->repaint();
        QVERIFY(!lengths.isEmpty());
        QCOMPARE(lengths.last().at(0).toDouble(), 240.0);
        m->setTool(TOOL_SELECT);
        click({100, 50});
        drag({100, 50}, {110, 70});
        QCOMPARE(l->points.first(), QPointF(60, 70));
        // The drag of (10, 20) started on the ordinary line, yet the calibration line moves by the
        // same amount, from (80, 150) to (90, 170).
        QCOMPARE(cal->points, Points({{90, 170}, {330, 170}}));
        m->setCalibrationMode(false);
        QCOMPARE(m->calibrationShape(), nullptr);
    }

    void scaleBarAtTheImageCentre()
    {
        host->resolution = 1e6; // one micrometre per pixel
        // 50 micrometres at one million pixels per metre are 50 pixels. The bar has a single
        // point, placed at the image centre.
        m->addScaleBar(50, 2);
        auto* bar = static_cast<ZvScaleBar*>(m->shapes().first());
        QCOMPARE(bar->type, int(SHAPE_SCALE_BAR));
        QCOMPARE(bar->pixelLength, 50.0);
        QCOMPARE(bar->points, Points({{200, 150}}));
        QCOMPARE(bar->name, QStringLiteral("S1"));
        // An infinite length has no size in pixels, so no bar is added and the count stays at 1.
        m->addScaleBar(std::numeric_limits<float>::infinity(), 2);
        QCOMPARE(m->shapes().size(), 1);
    }

    void liveCanvasDrawsToo()
    {
        // Replaces the still view from init(). canvas and m now point into the live view, so
        // nothing taken from them earlier may be used.
        makeView(true);
        draw(TOOL_LINE, {{100, 100}, {300, 200}});
        QCOMPARE(m->shapes().size(), 1);
        QCOMPARE(m->shapes().first()->points, Points({{100, 100}, {300, 200}}));
        QSignalSpy profile(m, &ZvMeasureManager::postProfileMsg);
        m->setTool(TOOL_SELECT);
        click({200, 150});
        // Selecting the line at its midpoint also sends its profile, and the first argument is the
        // line's first end.
        QCOMPARE(profile.last().at(0).toPointF(), QPointF(100, 100));
        m->flipShapesHorizontally();
        // The flip takes x to 398 - x and leaves y alone: 100 becomes 298 and 300 becomes 98. The
        // points keep their order, so the first end is now on the right.
        QCOMPARE(m->shapes().first()->points, Points({{298, 100}, {98, 200}}));
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestManager)
#include "tst_manager.moc"
