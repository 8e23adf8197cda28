// The layer in image files (write, read back, read) and the two ways of
// painting into pixels: burnt-in shapes and the watermark.
#include "app/measure/layer/ZvLayerIo.h"

#include "app/measure/layer/ExifMakerNote.h"
#include "app/measure/layer/LayerFormat.h"
#include "app/measure/shapes/ZvShape.h"
#include "app/shell/WholeFile.h"
#include "app/view/ViewGlobals.h"

#include <QFile>
#include <QImage>
#include <QPainter>

namespace {

// The length is passed explicitly because the array has no terminating zero.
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
    // Written as a negation so that NaN counts as no resolution too. A resolution alone is still
    // worth storing, so an empty list does not end the call by itself.
    if (shapes.isEmpty() && !(resolution > 0))
        return true; // nothing to keep
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray image = file.readAll();
    file.close();
    // The file on disk is touched only after the edited bytes have been verified in memory.
    if (!writeLayerToImageData(&image, resolution, shapes))
        return false;
    return writeWholeFile(path, image);
}

bool ZvLayerIo::writeLayerToImageData(QByteArray* image, const double& resolution,
                                      const QList<ZvShape*>& shapes) const
{
    if (shapes.isEmpty() && !(resolution > 0))
        return true;
    const QByteArray value = layerId() + buildLayerRecord(shapes, resolution);
    // Work goes on in a copy; the caller's bytes are replaced only after the read-back has
    // matched.
    QByteArray edited = *image;
    if (!writeMakerNote(&edited, value))
        return false;
    // The library drops an Exif block too large for the file's segment
    // without a word (JPEG and PNG, about 64 KB): only what reads back counts.
    const std::optional<QByteArray> back = readMakerNote(edited);
    if (!back || *back != value)
        return false;
    *image = edited;
    return true;
}

QList<ZvShape*> ZvLayerIo::readLayerFromImageMetadata(const QString& path, double* resolution) const
{
    if (resolution)
        *resolution = 0.0;
    const std::optional<QByteArray> value = readMakerNote(path);
    // A value of 16 bytes or less has nothing behind the identifier. Maker notes that begin
    // differently, such as a camera's own, are ignored here.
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
    // The origin is a global shared with the view, so it is saved above and put back after the
    // loop. A return added in between would leave the view drawing with a zero origin.
    g_imageOrigin = QPointF(0, 0);
    for (ZvShape* s : shapes) {
        // Acts on the caller's own shapes: the selection stays cleared after the call.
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
    // Set in pixels, so the text height does not depend on the image's DPI.
    f.setPixelSize(20);
    painter.setFont(f);
    // The rectangle is 20 pixels short on both sides, which keeps a margin: in an 800 x 600 image
    // the text ends at 780 x 580.
    painter.drawText(QRect(0, 0, image->width() - 20, image->height() - 20), Qt::AlignRight | Qt::AlignBottom, text);
}
