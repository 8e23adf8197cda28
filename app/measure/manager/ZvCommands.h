#pragma once
// The undo commands of the measurement shapes. A command remembers the old
// and the new value and asks its manager to apply one or the other; the
// manager does the work and posts the messages. Commands hold plain
// pointers: they never delete a shape, they only tell the manager which
// shapes they keep reachable (retain/release), so a shape is freed once
// neither the list nor any command holds it.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QUndoCommand>

class ZvMeasureManager;
class ZvShape;

class ZvCommand : public QUndoCommand {
public:
    ~ZvCommand() override;
    int id() const override { return -1; }
    bool mergeWith(const QUndoCommand*) override { return false; }

protected:
    ZvCommand(ZvMeasureManager* manager, ZvShape* shape);
    ZvCommand(ZvMeasureManager* manager, QList<ZvShape*> shapes);

    ZvMeasureManager* manager;
    ZvShape* shape = nullptr;
    QList<ZvShape*> shapes;
};

class AddShapeCommand : public ZvCommand {
public:
    AddShapeCommand(ZvMeasureManager* manager, ZvShape* shape) : ZvCommand(manager, shape) {}
    void redo() override;
    void undo() override;
    ZvShape* addedShape() const { return shape; }
};

class RemoveShapeCommand : public ZvCommand {
public:
    // The shapes and their rows, in row order.
    RemoveShapeCommand(ZvMeasureManager* manager, QList<ZvShape*> shapes, QList<int> rows);
    void redo() override;
    void undo() override;

private:
    QList<int> m_rows;
};

class RemoveAllShapesCommand : public ZvCommand {
public:
    RemoveAllShapesCommand(ZvMeasureManager* manager, QList<ZvShape*> shapes) : ZvCommand(manager, std::move(shapes)) {}
    void redo() override;
    void undo() override;
};

// The single-shape value commands: the old value is read at construction.
class SetColorCommand : public ZvCommand {
public:
    SetColorCommand(ZvMeasureManager* manager, ZvShape* shape, QColor colour);
    void redo() override;
    void undo() override;

private:
    QColor m_old, m_new;
};

// The old offset is the one the label drag began with.
class SetLabelDiffCommand : public ZvCommand {
public:
    SetLabelDiffCommand(ZvMeasureManager* manager, ZvShape* shape, QPointF offset);
    void redo() override;
    void undo() override;

private:
    QPointF m_old, m_new;
};

class SetLockCommand : public ZvCommand {
public:
    SetLockCommand(ZvMeasureManager* manager, ZvShape* shape, bool locked);
    void redo() override;
    void undo() override;

private:
    bool m_old, m_new;
};

class SetNameCommand : public ZvCommand {
public:
    SetNameCommand(ZvMeasureManager* manager, ZvShape* shape, QString name);
    void redo() override;
    void undo() override;

private:
    QString m_old, m_new;
};

// The old points are the shape's saved points (taken before the edit began).
class SetPtsCommand : public ZvCommand {
public:
    SetPtsCommand(ZvMeasureManager* manager, ZvShape* shape, QList<QPointF> points);
    void redo() override;
    void undo() override;

private:
    QList<QPointF> m_old, m_new;
};

class SetStyleCommand : public ZvCommand {
public:
    SetStyleCommand(ZvMeasureManager* manager, ZvShape* shape, int style);
    void redo() override;
    void undo() override;

private:
    int m_old, m_new;
};

class SetTextCommand : public ZvCommand {
public:
    SetTextCommand(ZvMeasureManager* manager, ZvShape* shape, QString text);
    void redo() override;
    void undo() override;

private:
    QString m_old, m_new;
};

class SetVisibleCommand : public ZvCommand {
public:
    SetVisibleCommand(ZvMeasureManager* manager, ZvShape* shape, bool visible);
    void redo() override;
    void undo() override;

private:
    bool m_old, m_new;
};

class SetWidthCommand : public ZvCommand {
public:
    SetWidthCommand(ZvMeasureManager* manager, ZvShape* shape, int width);
    void redo() override;
    void undo() override;

private:
    int m_old, m_new;
};
