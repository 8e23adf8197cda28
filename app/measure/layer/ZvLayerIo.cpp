// The layer in image files (write, read back, read) and the two ways of
// painting into pixels: burnt-in shapes and the watermark.
#include "app/measure/layer/ZvLayerIo.h"

#include "app/measure/layer/ExifMakerNote.h"
#include "app/measure/layer/LayerFormat.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/view/ViewGlobals.h"

#include <QImage>
#include <QPainter>

namespace {

QByteArray layerId() { return QByteArray(reinterpret_cast<const char*>(kLayerId), sizeof kLayerId); }

} // namespace

ZvLayerIo& ZvLayerIo::instance()
{
    static ZvLayerIo io;
    return io;
}

bool ZvLayerIo::writeLayerToImageMetadata(const QString& path, const double& resolution,
                                          const QList<ZvShape*>& shapes) const
{
    if (shapes.isEmpty() && !(resolution > 0))
        return true; // nothing to keep
    const QByteArray value = layerId() + buildLayerRecord(shapes, resolution);
    if (!writeMakerNote(path, value))
        return false;
    // The library drops an Exif block too large for the file's segment
    // without a word (JPEG and PNG, about 64 KB): only what reads back counts.
    const std::optional<QByteArray> back = readMakerNote(path);
    return back && *back == value;
}

QList<ZvShape*> ZvLayerIo::readLayerFromImageMetadata(const QString& path, double* resolution) const
{
    if (resolution)
        *resolution = 0.0;
    const std::optional<QByteArray> value = readMakerNote(path);
    if (!value || value->size() <= 16 || !value->startsWith(layerId()))
        return {};
    return parseLayerRecord(value->constData() + 16, value->size() - 16, resolution);
}

void ZvLayerIo::burnShapesIntoImage(const QList<ZvShape*>& shapes, QImage* image) const
{
    if (!image || image->isNull() || shapes.isEmpty())
        return;
    QPainter painter(image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Image pixels are painter pixels here.
    const QPointF canvasOrigin = g_imageOrigin;
    g_imageOrigin = QPointF(0, 0);
    for (ZvShape* s : shapes) {
        s->selected = false;
        if (s->type != SHAPE_CALIBRATION)
            s->draw(&painter);
    }
    g_imageOrigin = canvasOrigin;
}

void ZvLayerIo::drawWatermarkText(const QString& text, QImage* image) const
{
    if (text.isEmpty() || !image || image->isNull())
        return;
    QPainter painter(image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::darkGreen);
    QFont f = painter.font();
    f.setWeight(75);
    f.setPixelSize(20);
    painter.setFont(f);
    painter.drawText(QRect(0, 0, image->width() - 20, image->height() - 20), Qt::AlignRight | Qt::AlignBottom, text);
}
