#pragma once
// The measurement shapes of one image canvas. The canvas passes its mouse
// events (in image pixels) and its painter; the manager turns gestures into
// shapes and undo commands, keeps the selection and the current shape, and
// reports every change through postMeasureMsg. GUI thread only.
//
// Ownership: the manager owns the shapes in its list and its calibration
// line. A shape that left the list stays alive while an undo command can
// bring it back, and is freed once no list and no command holds it.
// See docs/measure.md for the tools, messages and commands.

#include "app/measure/MeasureTypes.h"
#include "app/measure/shapes/ZvShapeInfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>

class QMouseEvent;
class QPainter;
class QUndoStack;
class ZvShape;

// Tool ids of setTool (a numbering of their own, not shape types).
enum eMeasureTool : int {
    TOOL_SELECT = 1,
    TOOL_RECT = 2,
    TOOL_ELLIPSE = 3,
    TOOL_POLYGON = 4,
    TOOL_CURVE = 5,
    TOOL_HLINE = 6,
    TOOL_VLINE = 7,
    TOOL_LINE = 8,
    TOOL_ARROW = 9,
    TOOL_POINT = 10,
    TOOL_ANGLE = 11,
    TOOL_ANGLE4 = 12,
    TOOL_PARALLEL = 13,
    TOOL_TWO_PARALLELS = 14,
    TOOL_CIRCLE = 15,
    TOOL_CIRCLE2 = 16,
    TOOL_CIRCLE3 = 17,
    TOOL_ANNULUS = 18,
    TOOL_TWO_CIRCLES = 19,
    TOOL_TWO_CIRCLES3 = 20,
    TOOL_ARC = 21,
    TOOL_TEXT = 22,
    TOOL_SCALE_BAR = 23,
    TOOL_CALIBRATION = 24,
    TOOL_VERTICAL = 25,
    TOOL_VERTICAL4 = 26,
};

class ZvMeasureManager : public QObject {
    Q_OBJECT
public:
    ZvMeasureManager();
    ~ZvMeasureManager() override;

    QUndoStack* undoStack() const { return m_undo; }

    // 0 idle; 1 from the press that starts placing or dragging until the
    // release (the canvas then sends every mouse event here); 2 for tools 23, 24.
    int drawingState = 0;
    // Resolution (pixels per metre) of the view's image, 0 for none.
    double resolution = 0.0;

    // ---- canvas entry points (positions in image pixels) ----
    void mousePress(QMouseEvent* event, const QPointF& p);
    void mouseMove(const QPointF& p);
    void mouseRelease(QMouseEvent* event, const QPointF& p);
    // True when a shape's property dialog was shown.
    bool mouseDoubleClick(QMouseEvent* event, const QPointF& p);
    // The calibration line, then every shape in row order.
    void paint(QPainter* painter);

    // ---- tools and editing (each posts the messages docs/measure.md lists) ----
    void setTool(int tool);
    int tool() const { return m_tool; }
    void setCurrentShape(ZvShape* shape);
    ZvShape* currentShape() const { return m_current; }
    // Names the shape when it has no name, inserts it at row (appends when
    // row is out of range), makes it current and the only selected one.
    void insertShape(ZvShape* shape, int row);
    void removeShape(ZvShape* shape);
    void removeShapesAt(const QList<int>& rows);
    void removeAllFromList();
    // Takes the shapes (ownership too) as the new list; nothing for an empty list.
    void setShapes(const QList<ZvShape*>& shapes);
    void setShapeColor(ZvShape* shape, const QColor& colour);
    void setShapeLabelOffset(ZvShape* shape, const QPointF& offset);
    void setShapeLocked(ZvShape* shape, bool locked);
    void setShapeName(ZvShape* shape, const QString& name);
    void setShapeVisible(ZvShape* shape, bool visible);
    void setShapeWidth(ZvShape* shape, int width);
    void setShapeStyle(ZvShape* shape, int style);
    void setShapeText(ZvShape* shape, const QString& text);
    void setPointIfChanged(ZvShape* shape, int i, const QPointF& p);
    void setShapePoints(ZvShape* shape, const QList<QPointF>& points);
    // Resizes a rectangle, ellipse or text through one of its eight handles.
    void moveHandle(ZvShape* shape, int handle, const QPointF& p);
    // Nudges the selected, unlocked, visible shapes (1 left, 2 right, 3 up, 4 down) as one step.
    void moveSelected(int direction, int step);
    void removeSelectedShapes();
    void removeAllShapes();
    // Removes all shapes as one step, then clears the undo stack (after burning them in).
    void removeAllShapesAndClearUndo();
    // Deletes every shape and the calibration line without undo.
    void clearShapes();
    // Applies an edited result record as the undo macro "update info".
    void applyShapeInfo(const ZvShapeInfo& info);
    // A scale bar of length in unit (pixels without a resolution), at the image centre, as one step.
    // False (nothing added) unless its pixel length is finite, positive and at most kMaxScaleBarPixels.
    bool addScaleBar(float length, int unit);
    static constexpr double kMaxScaleBarPixels = 1 << 20;
    void setCalibrationMode(bool on);
    ZvShape* calibrationShape() const { return m_calibration; }
    void flipShapesHorizontally();
    void flipShapesVertically();
    // Posts MM_UPDATE with value 0 (every table row is rebuilt).
    void refresh();
    // Emits postProfileMsg as after a mouse release.
    void notifyProfile();

    // ---- selection and queries ----
    void deselectAll();
    void selectAt(int row, bool keep);
    void selectRange(int a, int b);
    ZvShape* shapeAt(const QPointF& p);
    bool hitAny(const QPointF& p);
    bool labelHitAny(const QPointF& p) const;
    int indexOf(ZvShape* shape) const { return int(m_shapes.indexOf(shape)); }
    QList<ZvShape*> shapes() const { return m_shapes; }
    QList<ZvShapeInfo> shapeInfos() const;
    void shapeInfos(QList<ZvShapeInfo>& out) const { out = shapeInfos(); }
    // Appends a copy of every shape (same class); the caller owns the copies.
    void cloneShapes(QList<ZvShape*>& out) const;
    // A new shape of the class of the type; null for other values.
    static ZvShape* createShape(int type);

    // Undo commands count the shapes they hold: a shape that leaves the list
    // and every command is freed.
    void retainShape(ZvShape* shape);
    void releaseShape(ZvShape* shape);
    // The label offset the current label drag began with (the old value of its command).
    QPointF pressLabelOffset() const { return m_pressLabelOffset; }

signals:
    void postMeasureMsg(eMMsg msg, int value1 = -1, int value2 = -1);
    void postProfileMsg(QPointF startPt = QPointF(), QPointF endPt = QPointF());
    void calibrationLengthChanged(double length);

private:
    void post(eMMsg msg, int value1 = -1, int value2 = -1) { emit postMeasureMsg(msg, value1, value2); }
    void chooseCursor(const QPointF& p);
    void resetTool();
    void pressLeft(const QPointF& p);
    void pressRight();
    void placeFirstPoint(ZvShape* shape, const QPointF& p);
    void finishShape();
    // The text tool's release: the box is placed, the text is asked for.
    void finishTextBox(const QPointF& p);
    void askForText(ZvShape* shape);
    void endDrawing();
    // The current shape after shapes left the list: the last one, or none.
    void chooseCurrentAfterRemoval();
    void makeOnlySelected(ZvShape* shape);
    void freeIfUnreachable(ZvShape* shape);
    static bool editable(const ZvShape* s);

    QUndoStack* m_undo;
    QList<ZvShape*> m_shapes;
    ZvShape* m_current = nullptr;
    ZvShape* m_calibration = nullptr;
    // The shape being placed while drawingState is 1.
    ZvShape* m_drawn = nullptr;
    QHash<ZvShape*, int> m_commandRefs;
    int m_tool = TOOL_SELECT;
    int m_pointCount = 0;
    QPointF m_lastMovePos;
    QPointF m_lastLabelPos;
    QPointF m_pressLabelOffset;
    bool m_moving = false;
    bool m_handleDrag = false;
    bool m_labelDrag = false;
    bool m_geometryEdited = false;
    bool m_labelMoved = false;
    int m_dragHandle = -1;
};
