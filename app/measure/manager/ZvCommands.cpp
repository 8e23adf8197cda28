// The twelve undo commands: each applies its old or new value through the manager.
#include "app/measure/manager/ZvCommands.h"

#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/shapes/ZvShape.h"

// Retained for the command's whole life, whether it is currently done or undone, so the pointer
// stays valid while the shape is out of the list.
ZvCommand::ZvCommand(ZvMeasureManager* m, ZvShape* s) : manager(m), shape(s) { manager->retainShape(shape); }

// The loop must use the member: the parameter has been moved from by then.
ZvCommand::ZvCommand(ZvMeasureManager* m, QList<ZvShape*> list) : manager(m), shapes(std::move(list))
{
    for (ZvShape* s : shapes)
        manager->retainShape(s);
}

// Gives back each retain made by the constructors. Commands built from a list have a null shape,
// and those built from one shape have an empty list, so one destructor serves both. The manager
// must outlive its commands.
ZvCommand::~ZvCommand()
{
    if (shape)
        manager->releaseShape(shape);
    for (ZvShape* s : shapes)
        manager->releaseShape(s);
}

void AddShapeCommand::redo() { manager->insertShape(shape, -1); }
// The shape leaves the list but is not lost, since this command still retains it for a later redo.
void AddShapeCommand::undo() { manager->removeShape(shape); }

// Shape i belongs to row i, so both lists must be in the same order.
RemoveShapeCommand::RemoveShapeCommand(ZvMeasureManager* m, QList<ZvShape*> list, QList<int> rows)
    : ZvCommand(m, std::move(list)), m_rows(std::move(rows))
{
}

// Goes by rows, not pointers, so the list must be as it was when the rows were taken. The strict
// order of an undo stack provides that.
void RemoveShapeCommand::redo() { manager->removeShapesAt(m_rows); }

// With B and D removed from A B C D E (rows 1 and 3), A C E remains; B at 1 gives A B C E, then D
// at 3 restores the list. Starting with D would put it behind E.
void RemoveShapeCommand::undo()
{
    // Ascending rows: each shape returns to its old row.
    for (int i = 0; i < shapes.size() && i < m_rows.size(); ++i)
        manager->insertShape(shapes[i], m_rows[i]);
}

void RemoveAllShapesCommand::redo() { manager->removeAllFromList(); }
// Puts the whole list back at once, in the order given at construction.
void RemoveAllShapesCommand::undo() { manager->setShapes(shapes); }

// The old value is taken from the shape here, so the command must be created before the colour is
// changed; otherwise undo would restore the new one.
SetColorCommand::SetColorCommand(ZvMeasureManager* m, ZvShape* s, QColor colour)
    : ZvCommand(m, s), m_old(s->penColor), m_new(colour)
{
}
void SetColorCommand::redo() { manager->setShapeColor(shape, m_new); }
void SetColorCommand::undo() { manager->setShapeColor(shape, m_old); }

// The old value comes from the manager because the shape's own offset may already have followed
// the drag.
SetLabelDiffCommand::SetLabelDiffCommand(ZvMeasureManager* m, ZvShape* s, QPointF offset)
    : ZvCommand(m, s), m_old(m->pressLabelOffset()), m_new(offset)
{
}
void SetLabelDiffCommand::redo() { manager->setShapeLabelOffset(shape, m_new); }
void SetLabelDiffCommand::undo() { manager->setShapeLabelOffset(shape, m_old); }

SetLockCommand::SetLockCommand(ZvMeasureManager* m, ZvShape* s, bool locked)
    : ZvCommand(m, s), m_old(s->locked), m_new(locked)
{
}
void SetLockCommand::redo() { manager->setShapeLocked(shape, m_new); }
void SetLockCommand::undo() { manager->setShapeLocked(shape, m_old); }

SetNameCommand::SetNameCommand(ZvMeasureManager* m, ZvShape* s, QString name)
    : ZvCommand(m, s), m_old(s->name), m_new(std::move(name))
{
}
void SetNameCommand::redo() { manager->setShapeName(shape, m_new); }
void SetNameCommand::undo() { manager->setShapeName(shape, m_old); }

// The current points may already be the edited ones, so undo relies on savedPoints; these must not
// be refreshed before this command is created.
SetPtsCommand::SetPtsCommand(ZvMeasureManager* m, ZvShape* s, QList<QPointF> points)
    : ZvCommand(m, s), m_old(s->savedPoints), m_new(std::move(points))
{
}
void SetPtsCommand::redo() { manager->setShapePoints(shape, m_new); }
void SetPtsCommand::undo() { manager->setShapePoints(shape, m_old); }

SetStyleCommand::SetStyleCommand(ZvMeasureManager* m, ZvShape* s, int style)
    : ZvCommand(m, s), m_old(s->penStyle), m_new(style)
{
}
void SetStyleCommand::redo() { manager->setShapeStyle(shape, m_new); }
void SetStyleCommand::undo() { manager->setShapeStyle(shape, m_old); }

// The initialiser dereferences the shape, as in the other value commands, so it must not be null.
SetTextCommand::SetTextCommand(ZvMeasureManager* m, ZvShape* s, QString text)
    : ZvCommand(m, s), m_old(s->text()), m_new(std::move(text))
{
}
void SetTextCommand::redo() { manager->setShapeText(shape, m_new); }
void SetTextCommand::undo() { manager->setShapeText(shape, m_old); }

SetVisibleCommand::SetVisibleCommand(ZvMeasureManager* m, ZvShape* s, bool visible)
    : ZvCommand(m, s), m_old(s->visible), m_new(visible)
{
}
void SetVisibleCommand::redo() { manager->setShapeVisible(shape, m_new); }
void SetVisibleCommand::undo() { manager->setShapeVisible(shape, m_old); }

// Old and new widths are absolute values, not differences, so repeated undo and redo cannot drift.
SetWidthCommand::SetWidthCommand(ZvMeasureManager* m, ZvShape* s, int width)
    : ZvCommand(m, s), m_old(s->penWidth), m_new(width)
{
}
void SetWidthCommand::redo() { manager->setShapeWidth(shape, m_new); }
void SetWidthCommand::undo() { manager->setShapeWidth(shape, m_old); }
