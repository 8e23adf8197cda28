// The least of the measurement subsystem that the views need: a shape list
// with undo, watermark and burn-in drawing, and a layer writer that accepts
// the files able to carry the layer. The measurement tools replace this.
#include "app/measure/ZvLayerIo.h"
#include "app/measure/ZvMeasureManager.h"
#include "app/measure/ZvShape.h"
#include "app/view/ViewGlobals.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QUndoCommand>
#include <QUndoStack>

// Draws the points in whatever coordinates the painter has: ZvMeasureManager::paint shifts it by
// the image origin first, while burnShapesIntoImage leaves it at the image's own pixels.
void ZvShape::paint(QPainter* painter) const
{
    // Width 0 is a cosmetic pen in Qt: one device pixel wide at any painter scale.
    QPen pen(colour, 0);
    painter->setPen(pen);
    // Qt draws nothing for a polyline of one point, so a single point needs its own call.
    if (points.size() == 1)
        painter->drawPoint(points.front());
    else
        painter->drawPolyline(points.constData(), int(points.size()));
}

void ZvShape::flip(bool horizontally, int width, int height)
{
    for (QPointF& p : points) {
        if (horizontally)
            p.setX(((width - 1) / 2) * 2 - p.x());
        else
            p.setY(((height - 1) / 2) * 2 - p.y());
    }
}

namespace {

// Swaps the manager's shape list; owns whichever shapes are out of the list.
class ShapeListCommand : public QUndoCommand {
public:
    // Takes both lists whole and changes nothing yet; QUndoStack::push() calls redo(), which puts
    // the new list in force.
    ShapeListCommand(ZvMeasureManager* m, QList<ZvShape*> before, QList<ZvShape*> after)
        : m_manager(m), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    // Frees the shapes that the other list does not share. With before {a, b} and after {a, c}, an
    // applied command deletes b and an undone one deletes c; a is in both lists and survives. The
    // comparison is by pointer, so it holds even when another command has already freed a shape in
    // the list.
    ~ShapeListCommand() override
    {
        const auto& out = m_applied ? m_before : m_after;
        const auto& in = m_applied ? m_after : m_before;
        for (ZvShape* s : out)
            if (!in.contains(s))
                delete s;
    }
    void redo() override
    {
        m_manager->replaceShapes(m_after);
        m_applied = true;
    }
    void undo() override
    {
        m_manager->replaceShapes(m_before);
        m_applied = false;
    }

private:
    ZvMeasureManager* m_manager;
    QList<ZvShape*> m_before, m_after;
    // Tells the destructor which of the two lists is in force, so redo() and undo() must both keep
    // it current.
    bool m_applied = false;
};

} // namespace

ZvMeasureManager::ZvMeasureManager() : m_undo(new QUndoStack(this)) {}

// The undo stack goes first, its commands freeing the shapes that are out of the list; the listed
// ones are then freed here. Deleting the stack by hand also takes it off the manager's children,
// so QObject does not delete it again.
ZvMeasureManager::~ZvMeasureManager()
{
    delete m_undo;
    m_undo = nullptr;
    qDeleteAll(m_shapes);
}

void ZvMeasureManager::mousePress(QMouseEvent*, const QPoint&) {}
void ZvMeasureManager::mouseMove(const QPoint&) {}
void ZvMeasureManager::mouseRelease(QMouseEvent*, const QPoint&) { drawingState = 0; }
bool ZvMeasureManager::mouseDoubleClick(QMouseEvent*, const QPoint&) { return false; }

void ZvMeasureManager::paint(QPainter* painter)
{
    // save() and restore() keep the shift away from whatever the caller paints next.
    painter->save();
    painter->translate(g_imageOrigin.x(), g_imageOrigin.y());
    for (const ZvShape* s : m_shapes)
        s->paint(painter);
    painter->restore();
}

void ZvMeasureManager::setTool(int tool)
{
    m_tool = tool;
    // Tools 23 and 24 start in state 2 and the others in 0; a mouse release sets 0 whatever the
    // tool.
    drawingState = (tool == 23 || tool == 24) ? 2 : 0;
    if (tool == 1)
        emit postMeasureMsg(MMSG_TOOL_SELECT, 0, 0);
}

void ZvMeasureManager::setCurrentShape(ZvShape* shape)
{
    m_current = shape;
    emit postMeasureMsg(MMSG_CURRENT_SHAPE, 0, 0);
}

// Appends to what out already holds. The manager keeps no pointer to the clones, so freeing them
// falls to the caller.
void ZvMeasureManager::cloneShapes(QList<ZvShape*>& out) const
{
    for (const ZvShape* s : m_shapes)
        out.append(s->clone());
}

// Takes ownership of the shapes and drops the undo history, so the change cannot be undone. An
// empty list is ignored and leaves the present shapes in place; clearShapes() is the way to empty
// the manager.
void ZvMeasureManager::setShapes(const QList<ZvShape*>& shapes)
{
    if (shapes.isEmpty())
        return;
    // The old commands hold pointers to shapes about to be deleted, so they must go before the
    // list changes.
    m_undo->clear();
    const QList<ZvShape*> old = m_shapes;
    m_shapes = shapes;
    // A shape that is in both the old and the new list is kept, not freed.
    for (ZvShape* s : old)
        if (!shapes.contains(s))
            delete s;
    m_current = m_shapes.back();
    announce();
}

// The shape belongs to the manager from here on. The push runs redo() at once, which swaps the
// list and announces it; if the addition is undone and its command dropped, the command deletes
// the shape.
void ZvMeasureManager::addShape(ZvShape* shape)
{
    QList<ZvShape*> after = m_shapes;
    after.append(shape);
    m_undo->push(new ShapeListCommand(this, m_shapes, after));
}

void ZvMeasureManager::clearShapes()
{
    // Commands may refer to the shapes; they go first.
    m_undo->clear();
    qDeleteAll(m_shapes);
    m_shapes.clear();
    m_current = nullptr;
    announce();
}

void ZvMeasureManager::removeAllShapesAndClearUndo()
{
    // The push empties the list through replaceShapes(), which also resets the current shape and
    // announces the change. The shapes now belong to the command, so clearing the stack next is
    // what deletes them.
    if (!m_shapes.isEmpty())
        m_undo->push(new ShapeListCommand(this, m_shapes, {}));
    m_undo->clear();
}

void ZvMeasureManager::flipShapesHorizontally()
{
    for (ZvShape* s : m_shapes)
        s->flip(true, int(g_imageSize.width()), int(g_imageSize.height()));
    announce();
}

void ZvMeasureManager::flipShapesVertically()
{
    for (ZvShape* s : m_shapes)
        s->flip(false, int(g_imageSize.width()), int(g_imageSize.height()));
    announce();
}

// Called by the undo commands. It deletes nothing, because shapes leaving the list stay with the
// command for a later undo or redo.
void ZvMeasureManager::replaceShapes(const QList<ZvShape*>& shapes)
{
    m_shapes = shapes;
    // A shape out of the list may be freed along with its command, so the current pointer must not
    // outlive its place in the list.
    if (!m_shapes.contains(m_current))
        m_current = nullptr;
    announce();
}

void ZvMeasureManager::announce() { emit postMeasureMsg(MMSG_SHAPES_CHANGED, 0, 0); }

ZvLayerIo& ZvLayerIo::instance()
{
    static ZvLayerIo io;
    return io;
}

void ZvLayerIo::burnShapesIntoImage(const QList<ZvShape*>& shapes, QImage* image) const
{
    if (!image || image->isNull() || shapes.isEmpty())
        return;
    QPainter p(image);
    for (const ZvShape* s : shapes)
        s->paint(&p);
}

void ZvLayerIo::drawWatermarkText(const QString& text, QImage* image) const
{
    if (text.isEmpty() || !image || image->isNull())
        return;
    QPainter p(image);
    QFont f = p.font();
    f.setWeight(QFont::Bold);
    // A fortieth of the height but at least 10 pixels: a height of 1200 gives 30, a height of 300
    // would give 7 and gets 10.
    f.setPixelSize(qMax(10, image->height() / 40));
    p.setFont(f);
    p.setPen(Qt::green);
    // The margin is a hundredth of the width, at least 4. Taking it off the rectangle's width and
    // height moves the text in from the right and bottom edges.
    const int m = qMax(4, image->width() / 100);
    p.drawText(QRect(0, 0, image->width() - m, image->height() - m), Qt::AlignRight | Qt::AlignBottom, text);
}

bool ZvLayerIo::writeLayerToImageMetadata(const QString& path, const double&, const QList<ZvShape*>&) const
{
    // Only these formats carry an Exif block.
    static const QStringList carriers = {"jpg", "jpeg", "png", "tif", "tiff"};
    // The suffix is what follows the last dot and is compared in lower case, so scan.old.TIF
    // counts as tif.
    const QFileInfo fi(path);
    return fi.isFile() && carriers.contains(fi.suffix().toLower());
}

QList<ZvShape*> ZvLayerIo::readLayerFromImageMetadata(const QString&, double* resolution) const
{
    if (resolution)
        *resolution = 0.0;
    return {};
}

void ZvShape::toShapeInfo(int index, ZvShapeInfo& info) const
{
    // Starts from a fresh value so that nothing from an earlier use of info remains when the shape
    // has fewer than two points. Points after the second are not passed on.
    info = ZvShapeInfo();
    info.index = index;
    info.type = type;
    info.visible = visible;
    info.locked = locked;
    if (!points.isEmpty())
        info.first = points.front();
    if (points.size() > 1)
        info.second = points[1];
}

void ZvMeasureManager::refresh() { emit postMeasureMsg(MMSG_SHAPES_CHANGED, 0, 0); }

// The index given to each entry is its place in the shape list, counted from 0.
QList<ZvShapeInfo> ZvMeasureManager::shapeInfos() const
{
    QList<ZvShapeInfo> out;
    for (int i = 0; i < m_shapes.size(); ++i) {
        ZvShapeInfo info;
        m_shapes[i]->toShapeInfo(i, info);
        out.append(info);
    }
    return out;
}

// Reports the first two points of a current shape of type 3 to 6. In every other case it still
// emits, with two null points, so a receiver is not left with the previous line.
void ZvMeasureManager::notifyProfile()
{
    if (m_current && m_current->type >= 3 && m_current->type <= 6 && m_current->points.size() >= 2)
        emit postProfileMsg(m_current->points[0], m_current->points[1]);
    else
        emit postProfileMsg(QPointF(), QPointF());
}

void ZvMeasureManager::setCalibrationMode(bool) {}

void ZvMeasureManager::removeSelectedShapes()
{
    QList<ZvShape*> after;
    // The dropped shapes are not deleted here: the command keeps them, and undo puts the same
    // objects back.
    for (ZvShape* s : m_shapes)
        if (!s->selected)
            after.append(s);
    // Nothing selected means equal sizes, and then no empty step enters the undo history.
    if (after.size() != m_shapes.size())
        m_undo->push(new ShapeListCommand(this, m_shapes, after));
}

void ZvMeasureManager::moveSelected(int direction, int step)
{
    // Directions 1 to 4 are left, right, up and down. Direction 3 with step 5 gives the offset (0,
    // -5).
    static const QPointF kSteps[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    if (direction < 1 || direction > 4)
        return;
    const QPointF d = kSteps[direction - 1] * step;
    QList<ZvShape*> after;
    bool moved = false;
    for (ZvShape* s : m_shapes) {
        if (s->selected && !s->locked && s->visible) {
            // The move is made on a clone because the original must keep its old points for undo.
            // Shapes that stay put are shared by both lists.
            ZvShape* c = s->clone();
            for (QPointF& p : c->points)
                p += d;
            after.append(c);
            moved = true;
        } else {
            after.append(s);
        }
    }
    // One command covers all moved shapes, so a single undo brings them all back.
    if (moved)
        m_undo->push(new ShapeListCommand(this, m_shapes, after));
}
