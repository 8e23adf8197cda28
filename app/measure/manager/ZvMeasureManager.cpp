// The measure manager: the shape list with its undo stack, the tools and
// their mouse gestures, selection, editing operations, calibration mode,
// and the lifetime of shapes that left the list.
#include "app/measure/manager/ZvMeasureManager.h"

#include "app/measure/MeasureHost.h"
#include "app/measure/manager/ZvCommands.h"
#include "app/measure/shapes/ZvAnnotationShapes.h"
#include "app/measure/shapes/ZvCircleShapes.h"
#include "app/measure/shapes/ZvShapeFactory.h"
#include "app/shell/MeasureTexts.h"
#include "app/view/ViewGlobals.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

struct ToolShape {
    int type;   // shape type the tool makes
    int points; // presses until the shape is finished (0: no fixed count)
};

// The shape and press count of each drawing tool; type -1 for the others.
ToolShape toolShape(int tool)
{
    // Tools without a case, the selection, scale bar and calibration tools among them, get type
    // -1, by which pressLeft knows that a press creates nothing. The two shapes with a count of 0
    // end in other ways: the polygon by a right press, the curve by the release of the button.
    switch (tool) {
    case TOOL_RECT: return {SHAPE_RECT, 2};
    case TOOL_ELLIPSE: return {SHAPE_ELLIPSE, 2};
    case TOOL_POLYGON: return {SHAPE_POLYGON, 0};
    case TOOL_CURVE: return {SHAPE_CURVE, 0};
    case TOOL_HLINE: return {SHAPE_HLINE, 2};
    case TOOL_VLINE: return {SHAPE_VLINE, 2};
    case TOOL_LINE: return {SHAPE_LINE, 2};
    case TOOL_ARROW: return {SHAPE_ARROW, 2};
    case TOOL_POINT: return {SHAPE_POINT, 1};
    case TOOL_ANGLE: return {SHAPE_ANGLE, 3};
    case TOOL_ANGLE4: return {SHAPE_ANGLE4, 4};
    case TOOL_PARALLEL: return {SHAPE_PARALLEL, 4};
    case TOOL_TWO_PARALLELS: return {SHAPE_TWO_PARALLELS, 8};
    case TOOL_CIRCLE: return {SHAPE_CIRCLE, 2};
    case TOOL_CIRCLE2: return {SHAPE_CIRCLE2, 2};
    case TOOL_CIRCLE3: return {SHAPE_CIRCLE3, 3};
    case TOOL_ANNULUS: return {SHAPE_ANNULUS, 3};
    case TOOL_TWO_CIRCLES: return {SHAPE_TWO_CIRCLES, 4};
    case TOOL_TWO_CIRCLES3: return {SHAPE_TWO_CIRCLES3, 6};
    case TOOL_ARC: return {SHAPE_ARC, 3};
    case TOOL_TEXT: return {SHAPE_TEXT, 2};
    case TOOL_VERTICAL: return {SHAPE_VERTICAL, 3};
    case TOOL_VERTICAL4: return {SHAPE_VERTICAL4, 4};
    default: return {-1, 0};
    }
}

void accept(QMouseEvent* event)
{
    // The event may be null: mousePress takes a call without an event as a left press.
    if (event)
        event->accept();
}

} // namespace

// The stack is a child of the manager, yet the destructor deletes it by hand: QObject would delete
// it only after the manager's own members are gone, and the commands still need the list and the
// reference counts.
ZvMeasureManager::ZvMeasureManager() : m_undo(new QUndoStack(this)) {}

ZvMeasureManager::~ZvMeasureManager()
{
    // The commands go first: they free the removed shapes only they held.
    delete m_undo;
    m_undo = nullptr;
    // While the commands were going the list was still full, so freeIfUnreachable spared the
    // listed shapes. They are deleted here, once.
    qDeleteAll(m_shapes);
    delete m_calibration;
}

// The gate for drags, nudges and their undo records. A selected shape that is locked or hidden
// stays where it is while the rest of the selection moves.
bool ZvMeasureManager::editable(const ZvShape* s) { return s->selected && !s->locked && s->visible; }

ZvShape* ZvMeasureManager::createShape(int type) { return createShapeOfType(type); }

// ---- lifetime of shapes ----------------------------------------------------------------------

void ZvMeasureManager::retainShape(ZvShape* shape)
{
    // The first retain creates the entry with 0 and raises it to 1. Each retain needs one matching
    // releaseShape, or the shape is freed too early or not before the manager goes.
    if (shape)
        ++m_commandRefs[shape];
}

void ZvMeasureManager::releaseShape(ZvShape* shape)
{
    // A shape without an entry is ignored. With two retains, the first release leaves 1 and
    // returns; the second reaches 0 and goes on to free the shape if nothing else holds it.
    auto it = m_commandRefs.find(shape);
    if (it == m_commandRefs.end())
        return;
    if (--it.value() > 0)
        return;
    // The entry has to go before the check, because freeIfUnreachable takes an entry as a sign
    // that a command still holds the shape.
    m_commandRefs.erase(it);
    freeIfUnreachable(shape);
}

void ZvMeasureManager::freeIfUnreachable(ZvShape* shape)
{
    // A shape lives as long as it is in the list, is the calibration line, or has a command count.
    // Being current or half drawn does not keep it alive, so those two pointers are cleared below
    // before the delete.
    if (!shape || m_shapes.contains(shape) || shape == m_calibration || m_commandRefs.contains(shape))
        return;
    if (shape == m_current)
        m_current = nullptr;
    if (shape == m_drawn)
        endDrawing();
    delete shape;
}

void ZvMeasureManager::endDrawing()
{
    m_drawn = nullptr;
    m_pointCount = 0;
    // Only state 1, a gesture in progress, is ended. State 2, which setTool sets for the scale bar
    // and calibration tools, outlasts it.
    if (drawingState == 1)
        drawingState = 0;
}

// ---- tools -----------------------------------------------------------------------------------

void ZvMeasureManager::setTool(int tool)
{
    m_tool = tool;
    m_drawn = nullptr;
    m_pointCount = 0;
    drawingState = (tool == TOOL_SCALE_BAR || tool == TOOL_CALIBRATION) ? 2 : 0;
    if (tool == TOOL_SELECT)
        post(MM_TOOL_RESET);
}

void ZvMeasureManager::resetTool()
{
    m_tool = TOOL_SELECT;
    m_drawn = nullptr;
    drawingState = 0;
    post(MM_TOOL_RESET);
}

// ---- mouse -----------------------------------------------------------------------------------

void ZvMeasureManager::mousePress(QMouseEvent* event, const QPointF& p)
{
    if (!event || event->button() == Qt::LeftButton) {
        if (m_tool == TOOL_SELECT || toolShape(m_tool).type >= 0)
            accept(event);
        pressLeft(p);
    } else if (event->button() == Qt::RightButton) {
        pressRight();
    }
}

void ZvMeasureManager::pressLeft(const QPointF& p)
{
    if (m_tool == TOOL_SELECT) {
        // The handles of the current shape are tried before any shape under the mouse, so a handle
        // lying over another shape still resizes the current one.
        if (m_current && m_current->hitHandle(p)) {
            m_handleDrag = true;
            m_dragHandle = m_current->handleAt(p);
            // The points are saved before the drag alters them, for the same set of shapes that
            // mouseRelease later records.
            for (ZvShape* s : m_shapes)
                if (editable(s))
                    s->savePoints();
            drawingState = 1;
            return;
        }
        ZvShape* s = shapeAt(p);
        // Both drags work with the step from the last position, so the first step has to be
        // measured from the press.
        m_lastMovePos = m_lastLabelPos = p;
        if (!s) {
            deselectAll();
            m_current = nullptr;
            post(MM_CURRENT_CHANGED);
            return;
        }
        // Control adds the shape and leaves the others selected. Without it, a press on a shape
        // that is not current selects that one alone, while a press on the current shape leaves a
        // multiple selection as it is, so that the whole group can be dragged by it.
        if (measureHost()->controlHeld()) {
            m_current = s;
            s->selected = true;
            post(MM_UPDATE);
            post(MM_SELECTION_ADDED, indexOf(s));
        } else if (s != m_current) {
            makeOnlySelected(s);
            m_current = s;
            post(MM_CURRENT_CHANGED);
        }
        if (labelHitAny(p)) {
            m_labelDrag = true;
            m_pressLabelOffset = s->labelOffset;
        }
        // Both flags can be set by one press where a label lies over a shape. mouseMove asks for
        // the label first, so then the label moves and the shape stays.
        if (hitAny(p)) {
            m_moving = true;
            for (ZvShape* shape : m_shapes)
                if (editable(shape))
                    shape->savePoints();
        }
        if (m_labelDrag || m_moving)
            drawingState = 1;
        return;
    }

    const ToolShape ts = toolShape(m_tool);
    if (ts.type < 0)
        return; // scale bar, calibration: the mouse creates nothing
    // A new shape starts when none is being placed. A curve starts one at each press, as its
    // further points come from mouse moves, and a point is complete with its first press.
    if (m_tool == TOOL_CURVE || m_tool == TOOL_POINT || !m_drawn) {
        ZvShape* shape = createShape(ts.type);
        placeFirstPoint(shape, p);
        if (m_tool == TOOL_POINT)
            return;
        m_drawn = shape;
        // The count is also the index of the next point. For a rectangle the first press leaves 1,
        // moves rewrite point 1, and the second press sets it for good and raises the count to 2,
        // which finishes the shape.
        m_pointCount = 1;
        drawingState = 1;
        return;
    }
    // The next point of the shape being placed.
    setPointIfChanged(m_drawn, m_pointCount, p);
    if (m_tool == TOOL_ARC && m_pointCount == 2 && !static_cast<ZvArc*>(m_drawn)->isArc())
        return; // no arc runs through three points on a line: the point keeps following the mouse
    ++m_pointCount;
    if (ts.points > 0 && m_pointCount >= ts.points)
        finishShape();
}

void ZvMeasureManager::placeFirstPoint(ZvShape* shape, const QPointF& p)
{
    shape->setPoint(0, p);
    shape->clampLabelOffset();
    // The shape enters the undo stack with its first point, since push runs the command at once.
    // An unfinished shape is therefore already a listed one, and cancelling it is a plain undo.
    m_undo->push(new AddShapeCommand(this, shape));
    post(MM_UPDATE);
}

void ZvMeasureManager::finishShape()
{
    // Shape and tool are read first, because endDrawing clears m_drawn.
    ZvShape* shape = m_drawn;
    const bool text = m_tool == TOOL_TEXT;
    endDrawing();
    if (text)
        askForText(shape);
}

void ZvMeasureManager::finishTextBox(const QPointF& p)
{
    ZvShape* shape = m_drawn;
    // A click places the box's corner; a drag spans it.
    if (shape->points.size() < 2)
        shape->setPoint(1, p);
    endDrawing();
    post(MM_UPDATE);
    askForText(shape);
}

void ZvMeasureManager::askForText(ZvShape* shape)
{
    // After the mouse event has run its course: a modal dialog opened inside
    // it would start while the canvas still holds the mouse.
    QMetaObject::invokeMethod(
        this,
        [this, shape] {
            // Only the pointer is compared and nothing is read through it: by the time the queued
            // call runs, the shape may have been freed.
            if (!m_shapes.contains(shape))
                return; // undone or cleared meanwhile
            QString typed;
            if (!measureHost()->editNewText(&typed) || typed.isEmpty()) {
                // A cancelled text is not kept: its addition is undone when it is the last step.
                const auto* last = m_undo->index() > 0
                                       ? dynamic_cast<const AddShapeCommand*>(m_undo->command(m_undo->index() - 1))
                                       : nullptr;
                if (last && last->addedShape() == shape)
                    m_undo->undo();
                return;
            }
            if (typed != shape->text())
                shape->setText(typed);
            // The box holds the text as it is drawn now, also when it was only clicked.
            static_cast<ZvText*>(shape)->fitToText();
            shape->regionDirty = true;
            post(MM_UPDATE);
        },
        Qt::QueuedConnection);
}

void ZvMeasureManager::pressRight()
{
    switch (m_tool) {
    case TOOL_SELECT:
        deselectAll();
        m_current = nullptr;
        post(MM_CURRENT_CHANGED);
        return;
    case TOOL_POLYGON:
        m_pointCount = 0;
        if (m_drawn) {
            // Finished without the point that followed the mouse.
            ZvShape* polygon = m_drawn;
            // After one press and a move the polygon has two points. Removing the one under the
            // mouse leaves one, and the test below undoes the addition.
            polygon->removeLastPoint();
            endDrawing();
            post(MM_UPDATE);
            if (polygon->points.size() < 2)
                m_undo->undo(); // a single vertex is no polygon
        } else {
            resetTool();
        }
        return;
    case TOOL_POINT:
    case TOOL_SCALE_BAR:
    case TOOL_CALIBRATION:
        m_pointCount = 0;
        resetTool();
        return;
    // With a shape under way the first right press drops it and keeps the tool; a second one, with
    // nothing being drawn, goes back to the selection tool.
    default:
        if (m_drawn) {
            endDrawing();
            m_undo->undo(); // the unfinished shape goes; the tool stays
        } else {
            m_pointCount = 0;
            resetTool();
        }
        return;
    }
}

void ZvMeasureManager::mouseMove(const QPointF& p)
{
    chooseCursor(p);
    if (m_drawn) {
        // After each move of a curve the index is set to the end of its points, so the next
        // position is appended. For the other tools the index stays, and the same point is
        // rewritten until the next press fixes it.
        if (m_tool == TOOL_CURVE) {
            setPointIfChanged(m_drawn, m_pointCount, p);
            m_pointCount = int(m_drawn->points.size());
        } else {
            setPointIfChanged(m_drawn, m_pointCount, p);
        }
        return;
    }
    // The current shape decides for the whole selection: if it is locked or hidden, nothing moves
    // and no edit flag is set, so the release records nothing.
    if (m_tool != TOOL_SELECT || !m_current || !editable(m_current))
        return;
    // The edit flags are set here and not at the press, so a click without a move adds no undo
    // step.
    m_geometryEdited = m_moving || m_handleDrag;
    m_labelMoved = m_labelDrag;
    if (m_handleDrag) {
        // Rectangle, ellipse and text have eight handles for two points, which moveHandle
        // translates. For the other shapes the handle number is the point's index. The upper bound
        // on the type relies on the order of the shape constants.
        const int type = m_current->type;
        if (type == SHAPE_RECT || type == SHAPE_ELLIPSE || type == SHAPE_TEXT)
            moveHandle(m_current, m_dragHandle, p);
        else if (type != SHAPE_POINT && type != SHAPE_CURVE && type <= SHAPE_CALIBRATION)
            setPointIfChanged(m_current, m_dragHandle, p);
    } else if (m_labelDrag) {
        m_current->labelOffset += p - m_lastLabelPos;
        m_lastLabelPos = p;
        m_current->clampLabelOffset();
        post(MM_UPDATE);
    } else if (m_moving) {
        // The step is taken from the last position, not from the press: a press at x 10 followed
        // by moves to 13 and 15 shifts the shapes by 3 and then by 2. Without the update of
        // m_lastMovePos the second step would count the first again.
        const QPointF d = p - m_lastMovePos;
        m_lastMovePos = p;
        if (m_calibration) {
            m_calibration->moveBy(d);
            post(MM_UPDATE);
        }
        for (ZvShape* s : m_shapes)
            if (editable(s)) {
                s->moveBy(d);
                post(MM_UPDATE);
            }
    }
}

void ZvMeasureManager::mouseRelease(QMouseEvent* event, const QPointF& p)
{
    if (m_tool == TOOL_SELECT) {
        accept(event);
        if (m_moving) {
            for (ZvShape* s : m_shapes)
                if (editable(s))
                    s->regionDirty = true;
            if (m_calibration)
                m_calibration->regionDirty = true;
        }
        if (m_current) {
            if (m_geometryEdited) {
                if (m_calibration) {
                    // The loop reads from a copy because setPoint writes to the shape's own
                    // points.
                    const QList<QPointF> own = m_calibration->points;
                    for (int i = 0; i < own.size(); ++i)
                        m_calibration->setPoint(i, own[i]);
                    post(MM_UPDATE);
                }
                // The macro is opened at the first editable shape, so a drag of several shapes is
                // undone in one step and no empty step is left when there is none.
                bool begun = false;
                for (ZvShape* s : m_shapes) {
                    if (!editable(s))
                        continue;
                    if (!begun) {
                        m_undo->beginMacro(QStringLiteral("update pts"));
                        begun = true;
                    }
                    m_undo->push(new SetPtsCommand(this, s, s->points));
                }
                if (begun)
                    m_undo->endMacro();
            }
            // The calibration line can be current without being in the list; a move of its label
            // is not recorded.
            if (m_labelMoved && m_shapes.contains(m_current))
                m_undo->push(new SetLabelDiffCommand(this, m_current, m_current->labelOffset));
        }
        m_pressLabelOffset = QPointF(0, 0);
        m_moving = m_handleDrag = m_labelDrag = m_geometryEdited = m_labelMoved = false;
        m_dragHandle = -1;
        if (drawingState == 1)
            drawingState = 0;
    } else if (m_tool == TOOL_CURVE) {
        ZvShape* curve = m_drawn;
        endDrawing();
        if (curve && curve->points.size() < 2)
            m_undo->undo(); // a click without a stroke draws no curve
    } else if (m_tool == TOOL_TEXT && m_drawn) {
        // A text box normally ends here, with the release that follows its first press, so the
        // second press of its entry in toolShape is not waited for.
        accept(event);
        finishTextBox(p); // a click or a drag: the text comes next
    } else {
        accept(event);
    }
    // This comes after the drag flags are cleared, so the cursor shows what lies under the mouse
    // now and not the drag that just ended.
    chooseCursor(p);
    notifyProfile();
}

bool ZvMeasureManager::mouseDoubleClick(QMouseEvent* event, const QPointF& p)
{
    if (m_tool != TOOL_SELECT)
        return false;
    accept(event);
    ZvShape* s = shapeAt(p);
    // The calibration line has no row, and applyShapeInfo finds its shape by row, so it cannot be
    // edited this way.
    if (!s || s == m_calibration)
        return false;
    ZvShapeInfo info;
    s->toShapeInfo(indexOf(s), info);
    // A cancelled dialog changes nothing, but the double click still counts as handled.
    if (measureHost()->editShapeInfo(&info))
        applyShapeInfo(info);
    return true;
}

void ZvMeasureManager::chooseCursor(const QPointF& p)
{
    if (m_tool != TOOL_SELECT) {
        post(MM_CURSOR, 2, Qt::CrossCursor);
        return;
    }
    if ((m_labelDrag || m_moving) && m_handleDrag) {
        post(MM_CURSOR, 1, 3);
    } else if (!m_labelDrag && !m_moving && ((m_current && m_current->hitHandle(p)) || m_handleDrag)) {
        int cursor = Qt::SizeAllCursor;
        const int type = m_current ? m_current->type : -1;
        if ((type == SHAPE_RECT || type == SHAPE_ELLIPSE || type == SHAPE_TEXT) && m_current->points.size() == 2) {
            const QPointF p0 = m_current->points[0], p1 = m_current->points[1];
            // Tells which way the diagonal from point 0 to point 1 runs. With (10,10) and (50,40)
            // the product is -30 * -40 = 1200, so it falls to the right; with (50,0) it is 10 *
            // -40 = -400 and it rises. The handles belong to the points, not to fixed corners on
            // the screen, so the cursor has to change when a box is dragged over itself. A flat
            // box counts as falling.
            const bool falling = (p0.y() - p1.y()) * (p0.x() - p1.x()) >= 0;
            switch (m_current->handleAt(p)) {
            case 3: case 4: cursor = Qt::SizeVerCursor; break;
            case 1: case 6: cursor = Qt::SizeHorCursor; break;
            case 0: case 7: cursor = falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor; break;
            case 2: case 5: cursor = falling ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor; break;
            default: break;
            }
        }
        post(MM_CURSOR, 2, cursor);
    } else if (!m_moving && (labelHitAny(p) || m_labelDrag)) {
        post(MM_CURSOR, 1, 5);
    } else if (!m_handleDrag && !m_labelDrag && (hitAny(p) || m_moving)) {
        post(MM_CURSOR, 1, 4);
    } else {
        post(MM_CURSOR, 1, 3);
    }
}

// ---- painting --------------------------------------------------------------------------------

void ZvMeasureManager::paint(QPainter* painter)
{
    if (m_calibration) {
        m_calibration->draw(painter);
        // The length is announced with each paint, so every change that repaints also brings the
        // shown value up to date.
        emit calibrationLengthChanged(m_calibration->width());
    }
    for (ZvShape* s : m_shapes)
        s->draw(painter);
}

// ---- list operations -------------------------------------------------------------------------

void ZvMeasureManager::makeOnlySelected(ZvShape* shape)
{
    deselectAll();
    if (shape)
        shape->selected = true;
}

void ZvMeasureManager::setCurrentShape(ZvShape* shape)
{
    // A current shape that has lost its selection still passes, so that it is selected again. If
    // it is current and selected, the other selected shapes are left alone.
    if (shape == m_current && (!shape || shape->selected))
        return;
    makeOnlySelected(shape);
    m_current = shape;
    post(MM_CURRENT_CHANGED);
}

void ZvMeasureManager::insertShape(ZvShape* shape, int row)
{
    if (!shape)
        return;
    // A shape that comes back by undo or redo keeps the name it has. A new one gets the count of
    // listed shapes with the same prefix plus one: with two present, it becomes number 3.
    if (shape->name.isEmpty()) {
        const QString prefix = shapeNamePrefix(shape->type);
        int same = 0;
        for (const ZvShape* s : m_shapes)
            if (shapeNamePrefix(s->type) == prefix)
                ++same;
        shape->name = QStringLiteral("%1%2").arg(prefix).arg(same + 1);
    }
    // A negative row, or one past the end, means append.
    if (row < 0 || row >= m_shapes.size())
        row = int(m_shapes.size());
    m_shapes.insert(row, shape);
    // This has to be asked before m_current is overwritten below.
    const bool wasCurrent = shape == m_current;
    makeOnlySelected(shape);
    m_current = shape;
    // The table inserts the row before it selects the current one.
    post(MM_SHAPE_ADDED, row);
    if (!wasCurrent)
        post(MM_CURRENT_CHANGED);
}

void ZvMeasureManager::chooseCurrentAfterRemoval()
{
    if (m_shapes.isEmpty()) {
        m_current = nullptr;
        return;
    }
    // The last shape becomes current, even when the removed one was not. The removed shapes are
    // not freed yet at this point, so m_current can still be compared.
    ZvShape* last = m_shapes.last();
    if (last != m_current) {
        makeOnlySelected(last);
        m_current = last;
        post(MM_CURRENT_CHANGED);
    }
}

void ZvMeasureManager::removeShape(ZvShape* shape)
{
    const int row = indexOf(shape);
    if (row >= 0)
        m_shapes.removeAt(row);
    if (shape && shape == m_drawn)
        endDrawing();
    post(MM_SHAPE_REMOVED, row);
    chooseCurrentAfterRemoval();
    post(MM_UPDATE);
    // Freeing comes last, after the listeners were told and another shape was made current. A
    // shape that a command still holds survives for undo.
    freeIfUnreachable(shape);
}

void ZvMeasureManager::removeShapesAt(const QList<int>& rows)
{
    QList<ZvShape*> removed;
    // Rows are taken from the back, which needs them in ascending order. With rows 1 and 3, taking
    // 3 first leaves row 1 in place; taking 1 first would make row 3 mean the shape that was in
    // row 4.
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        const int row = rows[i];
        if (row < 0 || row >= m_shapes.size())
            continue;
        ZvShape* s = m_shapes.takeAt(row);
        if (s == m_drawn)
            endDrawing();
        removed.append(s);
        post(MM_SHAPE_REMOVED, row);
    }
    chooseCurrentAfterRemoval();
    post(MM_UPDATE);
    for (ZvShape* s : removed)
        freeIfUnreachable(s);
}

void ZvMeasureManager::removeAllFromList()
{
    const QList<ZvShape*> removed = m_shapes;
    m_shapes.clear();
    m_current = nullptr;
    endDrawing();
    post(MM_CURRENT_CHANGED);
    post(MM_SHAPE_REMOVED, -1);
    post(MM_UPDATE);
    for (ZvShape* s : removed)
        freeIfUnreachable(s);
}

void ZvMeasureManager::setShapes(const QList<ZvShape*>& shapes)
{
    // An empty list is ignored, and the present shapes stay.
    if (shapes.isEmpty())
        return;
    const QList<ZvShape*> old = m_shapes;
    m_shapes = shapes;
    if (m_drawn && !m_shapes.contains(m_drawn))
        endDrawing();
    for (int row = 0; row < m_shapes.size(); ++row)
        post(MM_SHAPE_ADDED, row);
    ZvShape* last = m_shapes.last();
    if (last != m_current) {
        makeOnlySelected(last);
        m_current = last;
        post(MM_CURRENT_CHANGED);
    }
    // Shapes that are in both lists survive, because the new list is already in force when each
    // old shape is checked.
    for (ZvShape* s : old)
        freeIfUnreachable(s);
}

void ZvMeasureManager::clearShapes()
{
    // Commands refer to the shapes; they go first.
    m_undo->clear();
    // Unlike removeAllShapes this leaves nothing to undo, and it takes the calibration line along.
    m_current = nullptr;
    endDrawing();
    delete m_calibration;
    m_calibration = nullptr;
    qDeleteAll(m_shapes);
    m_shapes.clear();
    post(MM_UPDATE);
}

// ---- values of one shape ---------------------------------------------------------------------

void ZvMeasureManager::setShapeColor(ZvShape* shape, const QColor& colour)
{
    // This setter and those that follow change the shape at once and push nothing on the undo
    // stack. A change that is to be undone goes through a command, as in applyShapeInfo.
    if (!shape)
        return;
    shape->penColor = colour;
    post(MM_UPDATE);
}

void ZvMeasureManager::setShapeLabelOffset(ZvShape* shape, const QPointF& offset)
{
    if (!shape)
        return;
    shape->labelOffset = offset;
    post(MM_UPDATE);
}

void ZvMeasureManager::setShapeLocked(ZvShape* shape, bool locked)
{
    if (!shape)
        return;
    shape->locked = locked;
    post(MM_UPDATE);
}

void ZvMeasureManager::setShapeName(ZvShape* shape, const QString& name)
{
    if (!shape)
        return;
    shape->name = name;
    post(MM_UPDATE);
}

void ZvMeasureManager::setShapeVisible(ZvShape* shape, bool visible)
{
    if (!shape)
        return;
    shape->visible = visible;
    post(MM_UPDATE);
}

void ZvMeasureManager::setShapeWidth(ZvShape* shape, int width)
{
    if (!shape)
        return;
    shape->penWidth = width;
    shape->regionDirty = true; // the point's square grows with the pen
    post(MM_UPDATE);
}

void ZvMeasureManager::setShapeStyle(ZvShape* shape, int style)
{
    if (!shape || shape->penStyle == style)
        return;
    shape->penStyle = style;
    post(MM_UPDATE);
}

void ZvMeasureManager::setShapeText(ZvShape* shape, const QString& text)
{
    if (!shape || shape->text() == text)
        return;
    shape->setText(text);
    post(MM_UPDATE);
}

void ZvMeasureManager::setPointIfChanged(ZvShape* shape, int i, const QPointF& p)
{
    // An index equal to the number of points is not compared and goes on to setPoint: this is how
    // a shape being drawn gets its next point.
    if (!shape || (i < shape->points.size() && shape->point(i) == p))
        return;
    shape->setPoint(i, p);
    shape->clampLabelOffset();
    post(MM_UPDATE);
}

void ZvMeasureManager::setShapePoints(ZvShape* shape, const QList<QPointF>& points)
{
    if (!shape || points.isEmpty())
        return;
    // The values themselves: through setPoint a constrained shape (a
    // horizontal line, a parallel) would project the old points onto its
    // present lines and an undone move would not return.
    shape->points = points;
    // The points were assigned past setPoint, so everything that depends on them is worked out
    // again here.
    shape->updateGeometry();
    shape->updateDerived();
    shape->regionDirty = true;
    post(MM_UPDATE);
}

void ZvMeasureManager::moveHandle(ZvShape* shape, int handle, const QPointF& p)
{
    if (!shape || shape->points.size() != 2)
        return;
    // Handles 0 and 7 are the points themselves, 2 and 5 the other two corners, 1 and 6 change
    // only an x, 3 and 4 only a y. With (10,10) and (50,40), dragging handle 2 to (5,60) gives
    // (5,10) and (50,60). Both points are copied first, since two of the cases write twice.
    const QPointF p0 = shape->points[0], p1 = shape->points[1];
    switch (handle) {
    case 0: shape->setPoint(0, p); break;
    case 1: shape->setPoint(0, QPointF(p.x(), p0.y())); break;
    case 2:
        shape->setPoint(0, QPointF(p.x(), p0.y()));
        shape->setPoint(1, QPointF(p1.x(), p.y()));
        break;
    case 3: shape->setPoint(0, QPointF(p0.x(), p.y())); break;
    case 4: shape->setPoint(1, QPointF(p1.x(), p.y())); break;
    case 5:
        shape->setPoint(0, QPointF(p0.x(), p.y()));
        shape->setPoint(1, QPointF(p.x(), p1.y()));
        break;
    case 6: shape->setPoint(1, QPointF(p.x(), p1.y())); break;
    case 7: shape->setPoint(1, p); break;
    default: return;
    }
    shape->clampLabelOffset();
    post(MM_UPDATE);
}

void ZvMeasureManager::moveSelected(int direction, int step)
{
    QPointF delta;
    switch (direction) {
    case 1: delta = QPointF(-step, 0); break;
    case 2: delta = QPointF(step, 0); break;
    case 3: delta = QPointF(0, -step); break;
    case 4: delta = QPointF(0, step); break;
    // An unknown direction returns before a macro is opened; an open macro without its end would
    // swallow the steps that follow.
    default: return;
    }
    bool begun = false;
    for (ZvShape* s : m_shapes) {
        if (!editable(s))
            continue;
        if (!begun) {
            m_undo->beginMacro(QStringLiteral("update pts"));
            begun = true;
        }
        // The old points have to be saved before the move; the command is then given the new ones.
        s->savePoints();
        s->moveBy(delta);
        post(MM_UPDATE);
        m_undo->push(new SetPtsCommand(this, s, s->points));
    }
    if (begun)
        m_undo->endMacro();
}

void ZvMeasureManager::removeSelectedShapes()
{
    QList<ZvShape*> selected;
    QList<int> rows;
    // Both lists run in step, and the rows come out ascending, as removeShapesAt needs them.
    for (int row = 0; row < m_shapes.size(); ++row)
        if (m_shapes[row]->selected) {
            selected.append(m_shapes[row]);
            rows.append(row);
        }
    // An empty step would only mark the image as changed.
    if (!selected.isEmpty())
        m_undo->push(new RemoveShapeCommand(this, selected, rows));
}

void ZvMeasureManager::removeAllShapes()
{
    if (!m_shapes.isEmpty())
        m_undo->push(new RemoveAllShapesCommand(this, m_shapes));
}

void ZvMeasureManager::removeAllShapesAndClearUndo()
{
    // The removal runs as a command first, so the list is emptied in the usual way; clearing the
    // stack then drops the commands and with them their hold on the shapes.
    removeAllShapes();
    m_undo->clear();
}

namespace {

// Equal up to the rounding of a trip through the unit in force and back.
bool samePosition(const QPointF& a, const QPointF& b)
{
    // The tolerance grows with the value: about 2e-6 at 2000, and never below 1e-9, so positions
    // near zero can still match.
    const auto same = [](double x, double y) { return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)}); };
    return same(a.x(), b.x()) && same(a.y(), b.y());
}

} // namespace

void ZvMeasureManager::applyShapeInfo(const ZvShapeInfo& info)
{
    // value() gives null for a row outside the list, so a record whose shape has gone is ignored.
    ZvShape* s = m_shapes.value(info.index);
    if (!s)
        return;
    if (s != m_current) {
        makeOnlySelected(s);
        m_current = s;
        post(MM_CURRENT_CHANGED);
    }
    // One macro makes all edits of the dialog a single undo step, and only the attributes that
    // differ get a command in it.
    m_undo->beginMacro(QStringLiteral("update info"));
    if (info.visible != s->visible)
        m_undo->push(new SetVisibleCommand(this, s, info.visible));
    if (info.locked != s->locked)
        m_undo->push(new SetLockCommand(this, s, info.locked));
    if (info.name != s->name)
        m_undo->push(new SetNameCommand(this, s, info.name));
    if (info.penWidth != s->penWidth)
        m_undo->push(new SetWidthCommand(this, s, info.penWidth));
    if (info.penColor != s->penColor)
        m_undo->push(new SetColorCommand(this, s, info.penColor));
    if (info.penStyle != s->penStyle)
        m_undo->push(new SetStyleCommand(this, s, info.penStyle));
    if (info.text != s->text())
        m_undo->push(new SetTextCommand(this, s, info.text));
    s->shownLabelItems = info.shownLabelItems;
    s->savePoints();
    // The record holds lengths in the unit in force, the shape holds pixels. With 0.5 units per
    // pixel, a centre at 100 is pixel 200.
    const double k = lengthPerPixel();
    // The record carries the centre it was shown with: only a centre that was
    // edited moves the shape, or an edited end point would be moved back.
    const QPointF oldCentre = s->center();
    const QPointF newCentre = info.center / k;
    const bool centreEdited = !info.center.isNull() && !samePosition(newCentre, oldCentre);
    if (!info.firstPoint.isNull() && !info.secondPoint.isNull()) {
        setPointIfChanged(s, 0, info.firstPoint / k);
        setPointIfChanged(s, 1, info.secondPoint / k);
    }
    if (centreEdited) {
        // The centre is read again because edited end points may have moved it: if they took it
        // from 200 to 210 and 220 is wanted, the shape moves by 10.
        s->moveBy(newCentre - s->center());
        post(MM_UPDATE);
    }
    m_undo->push(new SetPtsCommand(this, s, s->points));
    m_undo->endMacro();
}

bool ZvMeasureManager::addScaleBar(float length, int unit)
{
    const double resolution = measureHost()->currentResolution();
    // Without a resolution the length is taken as pixels: 200 gives a bar of 200 pixels.
    const double pixels = length / (resolution > 0 ? pixelsPerMeter(resolution, unit) : 1.0);
    // A bar is as long as an image can be wide: a metre at a microscope's
    // resolution would be millions of pixels nobody can see or store.
    if (!std::isfinite(pixels) || pixels <= 0 || pixels > kMaxScaleBarPixels)
        return false;
    auto* bar = new ZvScaleBar;
    bar->pixelLength = pixels;
    bar->setPoint(0, QPointF(g_imageSize.width() / 2, g_imageSize.height() / 2));
    m_undo->push(new AddShapeCommand(this, bar));
    return true;
}

void ZvMeasureManager::setCalibrationMode(bool on)
{
    // Switching on twice replaces the line with a fresh one. m_current may point to the deleted
    // line until it is set below, so the message goes out only after that.
    delete m_calibration;
    m_calibration = nullptr;
    if (on) {
        ZvMeasureHost* host = measureHost();
        // The line spans 0.6 of the visible width around its centre: with a width of 1000 and the
        // centre at 500 it runs from 200 to 800. It is kept apart from the list and makes no undo
        // step.
        const int c = int(0.3 * host->viewVisibleImageWidth());
        const QPointF centre = host->viewImageCenter();
        m_calibration = createShape(SHAPE_CALIBRATION);
        m_calibration->setPoint(0, QPointF(centre.x() - c, centre.y()));
        m_calibration->setPoint(1, QPointF(centre.x() + c, centre.y()));
        makeOnlySelected(m_calibration);
        m_current = m_calibration;
    } else {
        m_current = nullptr;
        deselectAll();
    }
    post(MM_CURRENT_CHANGED);
}

void ZvMeasureManager::flipShapesHorizontally()
{
    // Locked and hidden shapes are flipped too; editable is not asked here.
    for (ZvShape* s : m_shapes)
        s->flipHorizontally();
    if (m_calibration)
        m_calibration->flipHorizontally();
    post(MM_UPDATE);
}

void ZvMeasureManager::flipShapesVertically()
{
    for (ZvShape* s : m_shapes)
        s->flipVertically();
    if (m_calibration)
        m_calibration->flipVertically();
    post(MM_UPDATE);
}

void ZvMeasureManager::refresh() { post(MM_UPDATE, 0); }

void ZvMeasureManager::notifyProfile()
{
    // The range test relies on the order of the shape constants: a type added between these two
    // would be reported as a line as well. For any other shape two null points are sent, so a
    // listener learns that there is no line.
    if (m_current && m_current->type >= SHAPE_HLINE && m_current->type <= SHAPE_ARROW)
        emit postProfileMsg(m_current->firstPoint(), m_current->secondPoint());
    else
        emit postProfileMsg(QPointF(), QPointF());
}

// ---- selection and queries -------------------------------------------------------------------

void ZvMeasureManager::deselectAll()
{
    for (ZvShape* s : m_shapes)
        s->selected = false;
    if (m_calibration)
        m_calibration->selected = false;
}

void ZvMeasureManager::selectAt(int row, bool keep)
{
    if (!keep)
        deselectAll();
    // A row outside the list falls back to the current shape, which may be the calibration line
    // that has no row.
    ZvShape* s = (row >= 0 && row < m_shapes.size()) ? m_shapes[row] : m_current;
    if (s) {
        m_current = s;
        s->selected = true;
    }
    post(MM_UPDATE);
}

void ZvMeasureManager::selectRange(int a, int b)
{
    deselectAll();
    if (a >= 0 && b >= 0) {
        // The ends may come in either order: 5 and 2 select rows 2 to 5. A negative end leaves
        // nothing selected, and the current shape is not changed.
        for (int row = std::min(a, b); row <= std::max(a, b); ++row) {
            ZvShape* s = (row < m_shapes.size()) ? m_shapes[row] : m_current;
            if (s)
                s->selected = true;
        }
    }
    post(MM_UPDATE);
}

ZvShape* ZvMeasureManager::shapeAt(const QPointF& p)
{
    // The calibration line is preferred over the list; among overlapping shapes the earliest in
    // the list is taken.
    if (m_calibration && m_calibration->hitTest(p))
        return m_calibration;
    for (ZvShape* s : m_shapes)
        if (s->hitTest(p) || s->labelHit(p))
            return s;
    return nullptr;
}

bool ZvMeasureManager::hitAny(const QPointF& p)
{
    // Labels are left out here, though shapeAt accepts them: pressLeft needs the difference to
    // tell a drag of the shape from a drag of its label.
    if (m_calibration && m_calibration->hitTest(p))
        return true;
    for (ZvShape* s : m_shapes)
        if (s->hitTest(p))
            return true;
    return false;
}

bool ZvMeasureManager::labelHitAny(const QPointF& p) const
{
    for (const ZvShape* s : m_shapes)
        if (s->labelHit(p))
            return true;
    return false;
}

QList<ZvShapeInfo> ZvMeasureManager::shapeInfos() const
{
    QList<ZvShapeInfo> out;
    for (int row = 0; row < m_shapes.size(); ++row) {
        ZvShapeInfo info;
        // The row goes into the record, and applyShapeInfo finds the shape by it, so a record fits
        // only as long as the list keeps its order.
        m_shapes[row]->toShapeInfo(row, info);
        out.append(info);
    }
    return out;
}

void ZvMeasureManager::cloneShapes(QList<ZvShape*>& out) const
{
    // The pointers that were in the list are dropped, not deleted. The manager keeps no reference
    // to the clones, so the caller has to free them.
    out.clear();
    for (const ZvShape* s : m_shapes)
        out.append(s->clone());
}
