#pragma once
// Base of the canvases inside the views: the image, its zoom and scroll
// offset, the watermark and the measurement manager; maps mouse positions to
// image pixels and writes the image to a file.

#include "app/measure/MeasureTypes.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QWidget>

class ZvMeasureManager;

class ZvWidget : public QWidget {
    Q_OBJECT
public:
    explicit ZvWidget(QWidget* parent = nullptr);
    ~ZvWidget() override;

    ZvMeasureManager* measureManager() const { return m_measureManager; }
    double scale() const { return m_scale; }
    void setScale(double s) { m_scale = s; }
    QSize imageSize() const { return m_imageSize; }
    QPoint offset() const { return m_offset; }
    void setOffset(const QPoint& p) { m_offset = p; }
    QPoint centre() const { return m_centre; }
    const QImage& image() const { return m_image; }
    QString watermark() const { return m_watermark; }
    // The image point shown at the widget centre.
    QPointF imageCenter() const { return QPointF(m_offset.x() + m_centre.x(), m_offset.y() + m_centre.y()); }

    // A widget position as image pixel, clamped to [0, g_imageSize] and rounded.
    QPoint mapToImage(QPointF widgetPoint) const;

    // ".fits" (case-sensitive) goes to the FITS writer; anything else through
    // Qt at quality 100 with the watermark, the measurements kept as a
    // metadata layer (layerMode) or burnt into the pixels. The shown image and
    // the shapes change only once the file has been written.
    bool saveToFile(const QString& path, const bool& layerMode);

signals:
    void postCustomMsg(eMMsg msg, int value);
    void postProMsg(int* data, int row, bool gray);
    void postProMsg(int* data, int row);

public slots:
    void onRecvMeasureMsg(eMMsg msg, int v1, int v2);
    void onRecvProfileMsg(QPointF startPt, QPointF endPt);

protected:
    // Takes a new image size: centre, offset and the published image size.
    virtual void takeImageSize(const QSize& size);

    double m_scale = 1.0;
    ZvMeasureManager* m_measureManager = nullptr;
    QImage m_image;
    QSize m_imageSize{-1, -1};
    QPoint m_offset;
    QPoint m_centre;
    QString m_watermark;
};
