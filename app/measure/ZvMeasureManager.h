#pragma once
// The measurement shapes of one canvas, with their undo stack.

#include "app/measure/MeasureTypes.h"
#include "app/measure/ZvShapeInfo.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>

class QMouseEvent;
class QPainter;
class QUndoStack;
class ZvShape;

class ZvMeasureManager : public QObject {
    Q_OBJECT
public:
    ZvMeasureManager();
    ~ZvMeasureManager() override;

    QUndoStack* undoStack() const { return m_undo; }

    // 1 while a press has started drawing or dragging a shape, until the release.
    int drawingState = 0;
    // Length per pixel in force for the canvas's image; 0 when uncalibrated.
    double resolution = 0.0;

    void mousePress(QMouseEvent* event, const QPoint& imagePoint);
    void mouseMove(const QPoint& imagePoint);
    void mouseRelease(QMouseEvent* event, const QPoint& imagePoint);
    bool mouseDoubleClick(QMouseEvent* event, const QPoint& imagePoint);

    // Draws all shapes in image coordinates relative to g_imageOrigin.
    void paint(QPainter* painter);

    void setTool(int tool);
    void setCurrentShape(ZvShape* shape);
    ZvShape* currentShape() const { return m_current; }

    QList<ZvShape*> shapes() const { return m_shapes; }
    void cloneShapes(QList<ZvShape*>& out) const;
    void setShapes(const QList<ZvShape*>& shapes);
    // Adds one shape through the undo stack; takes ownership.
    void addShape(ZvShape* shape);
    void clearShapes();
    void removeAllShapesAndClearUndo();
    void flipShapesHorizontally();
    void flipShapesVertically();

    // Posts message 1 with value 0 (the canvas repaints, the table refills).
    void refresh();
    QList<ZvShapeInfo> shapeInfos() const;
    // Emits the current line's end points, else two zero points.
    void notifyProfile();
    void setCalibrationMode(bool on);
    // Removes the selected shapes as one undoable step.
    void removeSelectedShapes();
    // Moves the selected, unlocked, visible shapes (1 left, 2 right, 3 up, 4 down).
    void moveSelected(int direction, int step);

    // Used by the undo commands.
    void replaceShapes(const QList<ZvShape*>& shapes);

signals:
    void postMeasureMsg(eMMsg msg, int value1, int value2);
    void postProfileMsg(QPointF startPt, QPointF endPt);

private:
    void announce();

    QUndoStack* m_undo;
    QList<ZvShape*> m_shapes;
    ZvShape* m_current = nullptr;
    int m_tool = 1;
};
