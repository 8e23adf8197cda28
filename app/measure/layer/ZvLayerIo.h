#pragma once
// The measurement layer: shapes serialised into one record stored in the
// Exif tag "Exif.Photo.MakerNote" of saved PNG, JPEG and TIFF files (layer
// mode), or painted into the pixels (burn mode); and the watermark text.
// Stateless; one process-wide instance. Record format: docs/measure.md.

#include <QByteArray>
#include <QList>
#include <QString>

class QImage;
class ZvShape;

class ZvLayerIo {
public:
    static ZvLayerIo& instance();

    // The layer record of the shapes (cross lines and the calibration line are not stored).
    QByteArray buildLayerRecord(const QList<ZvShape*>& shapes, double resolution) const;
    // The shapes of one layer record (caller owns them) and its resolution.
    // A record whose counts or lengths do not fit the bytes gives no shapes;
    // a shape record that does not match its kind is skipped.
    QList<ZvShape*> parseLayerRecord(const char* record, qsizetype size, double* resolution) const;

    // Stores the layer with the resolution in the file just written, as its
    // only metadata. True when the file holds it afterwards, read back byte
    // for byte (or when there was nothing to store); false when the file
    // cannot carry it or the library dropped it (a JPEG or PNG layer of about
    // 64 KB and more).
    bool writeLayerToImageMetadata(const QString& path, const double& resolution,
                                   const QList<ZvShape*>& shapes) const;
    // The same on an encoded image about to be written; the bytes are left
    // as they were when it fails.
    bool writeLayerToImageData(QByteArray* image, const double& resolution, const QList<ZvShape*>& shapes) const;
    // The layer stored in a file: its shapes (caller owns them) and resolution;
    // none and 0 when the file has no layer of ours.
    QList<ZvShape*> readLayerFromImageMetadata(const QString& path, double* resolution) const;

    // Paints the shapes (not the calibration line) into the image pixels.
    void burnShapesIntoImage(const QList<ZvShape*>& shapes, QImage* image) const;
    // Draws the text at the image's bottom right; nothing for an empty text or null image.
    void drawWatermarkText(const QString& text, QImage* image) const;

private:
    ZvLayerIo() = default;
};
