#pragma once
// Moving the measurement layer between shapes, pixels and image files.

#include <QList>
#include <QString>

class QImage;
class ZvShape;

class ZvLayerIo {
public:
    static ZvLayerIo& instance();

    // Paints the shapes into the image pixels.
    void burnShapesIntoImage(const QList<ZvShape*>& shapes, QImage* image) const;
    // Draws the text into the image at its bottom right; nothing for an empty text or null image.
    void drawWatermarkText(const QString& text, QImage* image) const;
    // Stores the layer with the resolution in the metadata of an image file
    // already written; false when the file cannot carry or take it.
    bool writeLayerToImageMetadata(const QString& path, const double& resolution,
                                   const QList<ZvShape*>& shapes) const;
    // The layer stored in a file: its shapes (caller owns them) and resolution (0 when none).
    QList<ZvShape*> readLayerFromImageMetadata(const QString& path, double* resolution) const;

private:
    ZvLayerIo() = default;
};
