#include "app/view/ZvWidget.h"

#include "app/measure/layer/ZvLayerIo.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/view/FitsWriter.h"
#include "app/view/ViewGlobals.h"

#include <QAction>
#include <QPixmap>
#include <QUndoStack>

#include <algorithm>

ZvWidget::ZvWidget(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAutoFillBackground(false);
    m_measureManager = new ZvMeasureManager();
    connect(m_measureManager, &ZvMeasureManager::postMeasureMsg, this, &ZvWidget::onRecvMeasureMsg);
    connect(m_measureManager, &ZvMeasureManager::postProfileMsg, this, &ZvWidget::onRecvProfileMsg);

    QAction* undo = m_measureManager->undoStack()->createUndoAction(this, QString());
    undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    QAction* redo = m_measureManager->undoStack()->createRedoAction(this, QString());
    redo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    addAction(undo);
    addAction(redo);
}

ZvWidget::~ZvWidget()
{
    // The undo actions belong to this widget and watch the manager's stack.
    for (QAction* a : actions())
        removeAction(a);
    delete m_measureManager;
}

QPoint ZvWidget::mapToImage(QPointF wp) const
{
    double x = (wp.x() - (width() - 1) / 2) / m_scale + m_offset.x() + m_centre.x();
    double y = (wp.y() - (height() - 1) / 2) / m_scale + m_offset.y() + m_centre.y();
    x = std::clamp(x, 0.0, std::max(0.0, g_imageSize.width()));
    y = std::clamp(y, 0.0, std::max(0.0, g_imageSize.height()));
    return QPoint(qRound(x), qRound(y));
}

void ZvWidget::takeImageSize(const QSize& size)
{
    m_imageSize = size;
    m_centre = QPoint((size.width() - 1) / 2, (size.height() - 1) / 2);
    m_offset = QPoint(0, 0);
    g_imageSize = QSizeF(size);
}

void ZvWidget::onRecvMeasureMsg(eMMsg msg, int v1, int v2)
{
    switch (msg) {
    case MM_NONE:
        return;
    case MM_CURSOR:
        if (v1 == 1) {
            if (v2 == 4)
                setCursor(QCursor(QPixmap(QStringLiteral(":/images/dragMoveCursor.png")), 12, 10));
            else if (v2 == 5)
                setCursor(QCursor(QPixmap(QStringLiteral(":/images/labelMoveCursor.png"))));
            else if (v2 == 3)
                setCursor(Qt::ArrowCursor);
        } else if (v1 == 2 && v2 >= 0 && v2 <= Qt::LastCursor) {
            setCursor(Qt::CursorShape(v2));
        }
        return;
    case MM_UPDATE:
    case MM_CURRENT_CHANGED:
        update();
        emit postCustomMsg(msg, v1);
        return;
    default:
        emit postCustomMsg(msg, v1);
        return;
    }
}

void ZvWidget::onRecvProfileMsg(QPointF, QPointF) {}

bool ZvWidget::saveToFile(const QString& path, const bool& layerMode)
{
    if (m_image.isNull())
        return false;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? path : path.mid(dot + 1);
    if (suffix == QLatin1String("fits"))
        return saveImageAsFits(path, m_image);

    const ZvLayerIo& io = ZvLayerIo::instance();
    const QList<ZvShape*> shapes = m_measureManager->shapes();
    // What the view shows afterwards: burn mode keeps the burnt shapes, never
    // the watermark, which belongs to the file only.
    QImage shown = m_image;
    if (!layerMode)
        io.burnShapesIntoImage(shapes, &shown);
    QImage file = shown;
    io.drawWatermarkText(m_watermark, &file);
    const QByteArray format = suffix.toLatin1();
    if (!file.save(path, format.isEmpty() ? nullptr : format.constData(), 100))
        return false;

    if (layerMode) {
        // Shapes that did not reach the file are not saved. A file that cannot
        // carry a layer (BMP) still saves when there are no shapes to lose.
        // This image's own resolution, also when another tab is current (the
        // close prompt saves every view from wherever the user stands).
        const bool layerWritten = io.writeLayerToImageMetadata(path, m_measureManager->resolution, shapes);
        if (!layerWritten && !shapes.isEmpty())
            return false;
        m_measureManager->undoStack()->clear();
        return true;
    }
    m_image = shown;
    m_measureManager->removeAllShapesAndClearUndo();
    update();
    return true;
}
