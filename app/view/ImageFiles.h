#pragma once
// Image files as the main window opens, saves and announces them.

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

class QFontMetrics;
class ZvImageView;
class ZvShape;
class ZvView;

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

// Writes an image file whole or not at all (writeWholeFile): encoded through
// Qt at quality 100 in `format`, or in the format the file's suffix names;
// `edit`, when given, may change the encoded bytes (the measurement layer) or
// refuse the save. False on any failure, the old file then as it was.
bool writeImageFile(const QImage& image, const QString& path, const QByteArray& format = {},
                    const std::function<bool(QByteArray&)>& edit = {});

// A multi-trigger image to its file: ".fits" (exactly) through the FITS
// writer as 24-bit RGB, anything else through Qt at quality 100.
bool saveTriggerImage(const QImage& image, const QString& path);

// The status-bar text of a finished quick save, the path shortened in its
// middle to at most 300 pixels of the given font.
QString quickSaveMessage(const QString& path, const QFontMetrics& metrics);

// Rich text of the About box; no link line for an address of one character or less.
QString aboutText(const QString& webAddress);

// What opening a file needs of the main window's tabs.
class ZvImageTabs {
public:
    virtual ~ZvImageTabs() = default;
    // Makes the tab of that title current; false when there is none.
    virtual bool selectTabByTitle(const QString& title) = 0;
    virtual ZvImageView* createImageView(int kind) = 0;
    virtual void addViewTab(ZvView* view, const QString& name, int width, int height, double resolution,
                            bool makeCurrent) = 0;
};

// Opens a file into a new still-image tab titled with its file name, with its
// measurement layer; the save folder follows the file. Null when nothing new
// was shown: an empty path, a file no reader decodes, or a tab of that title
// (which becomes current).
ZvImageView* showImageFile(const QString& path, ZvImageTabs& tabs);

// A multi-trigger image to the next free name after builtName; the path
// written, or empty (with the "Failed to make path" box when no name was made).
QString saveTriggeredImage(const QImage& image, const QString& builtName);
