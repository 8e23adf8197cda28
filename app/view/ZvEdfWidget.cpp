// The extended-depth view's canvas and its live overlay.
#include "app/view/ZvEdfWidget.h"

#include "app/measure/manager/ZvMeasureManager.h"
#include "app/shell/AppGlobals.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QUndoStack>

ZvEdfWidget::ZvEdfWidget(QWidget* parent, int position)
    : ZvPresentWidget(false, parent), m_overlayLayout(new QHBoxLayout), m_overlay(new ZvAdditionWidget(this, 6))
{
    // A fixed width also sets maximumWidth, which showLiveFrame reads to work out the height.
    m_overlay->setFixedWidth(dpiScale(300));
    m_overlayLayout->setContentsMargins(0, 0, 0, 0);
    m_overlayLayout->addWidget(m_overlay);
    setLayout(m_overlayLayout);
    // Must follow addWidget: a layout can align a widget only once it holds it.
    alignOverlay(position);
    connect(m_overlay, &ZvAdditionWidget::regionWillChange, this, &ZvEdfWidget::onAdditionRegionWillChange);
    connect(m_overlay, &ZvAdditionWidget::regionDidChange, this, &ZvEdfWidget::onAdditionRegionDidChange);
}

void ZvEdfWidget::alignOverlay(int position)
{
    // Bottom left is also the fallback for a value that names no corner.
    Qt::Alignment a = Qt::AlignBottom | Qt::AlignLeft;
    if (position == POS_TOP_LEFT)
        a = Qt::AlignTop | Qt::AlignLeft;
    else if (position == POS_TOP_RIGHT)
        a = Qt::AlignTop | Qt::AlignRight;
    else if (position == POS_BOTTOM_RIGHT)
        a = Qt::AlignBottom | Qt::AlignRight;
    m_overlayLayout->setAlignment(m_overlay, a);
}

void ZvEdfWidget::onAdditionRegionWillChange(QRect rect)
{
    // The overlay computed this rectangle in its parent's coordinates, which are this canvas's, so
    // paintEvent can fill it as it stands.
    m_dropRegion = rect;
    update();
}

void ZvEdfWidget::onAdditionRegionDidChange(ePOS position)
{
    // A default QRect has right and bottom at -1, below left and top at 0, so paintEvent stops
    // shading.
    m_dropRegion = QRect();
    update();
    alignOverlay(position);
}

void ZvEdfWidget::showLiveFrame(const uchar* data, int width, int height)
{
    if (!data || width <= 0 || height <= 0)
        return;
    // For a width of 300, a 1920 x 1080 frame gives 168.75, cut to 168.
    m_overlay->setFixedHeight(int(double(m_overlay->maximumWidth()) * double(height) / double(width)));
    m_overlay->setImage(data, width, height);
}

void ZvEdfWidget::setProcessing(const bool& on)
{
    m_overlay->setVisible(on);
    // The history is cleared both when a run starts and when it stops.
    measureManager()->undoStack()->clear();
}

void ZvEdfWidget::paintEvent(QPaintEvent* event)
{
    // The base paints first, so the half-transparent shade lies over the image.
    ZvPresentWidget::paintEvent(event);
    if (m_dropRegion.right() >= m_dropRegion.left() && m_dropRegion.bottom() >= m_dropRegion.top()) {
        QPainter painter(this);
        painter.fillRect(m_dropRegion, QColor(102, 102, 102, 120));
    }
}
