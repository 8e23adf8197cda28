#pragma once
// Image files as the main window opens, saves and announces them.

#include <QImage>
#include <QList>
#include <QString>

class QFontMetrics;
class ZvShape;

// Decodes the strips of a TIFF file's first image as one JPEG stream (for
// JPEG-compressed TIFF files Qt's TIFF reader refuses); null when that fails.
QImage readTiffStripsAsJpeg(const QString& path);

// An image file with its measurement layer; image null when no reader decodes it.
struct OpenedImage {
    QImage image;
    QList<ZvShape*> shapes; // owned by the caller
    double resolution = 0.0;
};
// Qt's readers (format from content and suffix), then the TIFF fallback.
OpenedImage loadImageFile(const QString& path);

// name, or name with "(n)" before its extension (n = 0, 1, ...) while a file of that name exists.
QString nextFreeFileName(const QString& name);

// A multi-trigger image to its file: ".fits" (exactly) through the FITS
// writer as 24-bit RGB, anything else through Qt at quality 100.
bool saveTriggerImage(const QImage& image, const QString& path);

// The status-bar text of a finished quick save, the path shortened in its
// middle to at most 300 pixels of the given font.
QString quickSaveMessage(const QString& path, const QFontMetrics& metrics);

// Rich text of the About box; no link line for an address of one character or less.
QString aboutText(const QString& webAddress);
