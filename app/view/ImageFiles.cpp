/*
 * Loads, names and writes image files for the main window. Opening runs through loadImageFile,
 * whose image and shapes showImageFile hands to a new tab; saving a triggered image picks a free
 * name, then branches by extension to the FITS writer or to writeImageFile. Failures come back as
 * null images, null views, false or empty strings, so callers must test the result. The status-bar
 * and About texts are built here too.
 */
#include "app/view/ImageFiles.h"

#include "app/measure/layer/ZvLayerIo.h"
#include "app/shell/Branding.h"
#include "app/shell/TiffStripReader.h"
#include "app/shell/UiStrings.h"
#include "app/shell/WholeFile.h"
#include "app/measure/manager/ZvMeasureManager.h"
#include "app/view/FitsWriter.h"
#include "app/view/ViewHost.h"
#include "app/view/ZvImageView.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QImageWriter>

#include <limits>

QImage readTiffStripsAsJpeg(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    auto reader = TiffStripReader::open(utf8.constData());
    if (!reader || reader->hasError() || reader->imageCount() < 1 || reader->hasError())
        return QImage();
    std::vector<uint8_t> strips;
    // QImage::fromData takes its length as an int, so a larger stream is refused rather than
    // having its size wrapped.
    if (!reader->readFirstImageStrips(strips) || reader->hasError() || strips.empty()
        || strips.size() > size_t(std::numeric_limits<int>::max()))
        return QImage();
    return QImage::fromData(strips.data(), int(strips.size()), "JPG");
}

OpenedImage loadImageFile(const QString& path)
{
    OpenedImage out;
    QImageReader reader(path);
    // Content decides the format, so a PNG named .jpg still opens.
    reader.setDecideFormatFromContent(true);
    out.image = reader.read();
    if (out.image.isNull())
        out.image = readTiffStripsAsJpeg(path);
    // Leaving before the shapes are read means a failed load has none for the caller to free.
    if (out.image.isNull())
        return out;
    out.shapes = ZvLayerIo::instance().readLayerFromImageMetadata(path, &out.resolution);
    return out;
}

QString nextFreeFileName(const QString& name)
{
    if (!QFileInfo::exists(name))
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    // A dot starts an extension only after the last slash: a taken /run.1/shot gives
    // /run.1/shot(0), a taken /run.1/shot.png gives /run.1/shot(0).png.
    const bool hasExt = dot > slash;
    const QString stem = hasExt ? name.left(dot) : name;
    const QString ext = hasExt ? name.mid(dot) : QString();
    for (int n = 0;; ++n) {
        const QString candidate = stem + QStringLiteral("(%1)").arg(n) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool writeImageFile(const QImage& image, const QString& path, const QByteArray& format,
                    const std::function<bool(QByteArray&)>& edit)
{
    if (image.isNull())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An empty format falls back to the suffix in lower case, so Shot.JPG is written as jpg.
    QImageWriter writer(&buffer, format.isEmpty() ? QFileInfo(path).suffix().toLower().toLatin1() : format);
    writer.setQuality(100);
    if (!writer.write(image))
        return false;
    buffer.close();
    // The edit gets the complete encoded file, still in memory; a refusal here leaves the disk
    // untouched.
    if (edit && !edit(bytes))
        return false;
    return writeWholeFile(path, bytes);
}

bool saveTriggerImage(const QImage& image, const QString& path)
{
    if (image.isNull())
        return false;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : path.mid(dot + 1);
    if (ext == QLatin1String("fits"))
        return saveImageAsFits(path, image);
    return writeImageFile(image, path, ext.toLatin1());
}

QString quickSaveMessage(const QString& path, const QFontMetrics& metrics)
{
    return stringForId(g_uiStrings, "ids_quicksave") + QStringLiteral(": %1").arg(metrics.elidedText(path, Qt::ElideMiddle, 300));
}

QString aboutText(const QString& webAddress)
{
    // Named byte arrays keep the UTF-8 text alive while asprintf reads it through %s.
    const QByteArray built = stringForId(g_uiStrings, "ids_built").toUtf8();
    const QByteArray version = stringForId(g_uiStrings, "ids_version").toUtf8();
    QString text = QStringLiteral("<p>") + QString::fromUtf8(brandCompanyName()) + QLatin1Char(' ');
    text += QStringLiteral("Copyright &copy; 2019-") + QStringLiteral(__DATE__).right(4);
    text += QStringLiteral("<p>") + QString::asprintf("%s: %s %s", built.constData(), __DATE__, __TIME__);
    text += QStringLiteral("<p>") + QString::fromUtf8(version) + QStringLiteral(": Linux x64 ")
            + QString::fromUtf8(brandVersion()) + QLatin1Char('.') + QString::fromUtf8(brandBuildNumber());
    if (webAddress.size() > 1)
        text += QStringLiteral("<p><a href = ") + webAddress + QStringLiteral(" >") + webAddress + QStringLiteral("</a>");
    return text;
}

ZvImageView* showImageFile(const QString& path, ZvImageTabs& tabs)
{
    if (path.isEmpty())
        return nullptr;
    const QFileInfo info(path);
    const QString title = info.fileName();
    // Titles carry no folder, so opening /b/x.png brings up a tab already titled x.png from /a.
    if (tabs.selectTabByTitle(title))
        return nullptr;
    OpenedImage opened = loadImageFile(path);
    if (opened.image.isNull())
        return nullptr;
    ZvImageView* view = tabs.createImageView(0);
    if (!view) {
        // The shapes belong to this function until setShapes hands them on; with no view to take
        // them they are freed here.
        qDeleteAll(opened.shapes);
        return nullptr;
    }
    view->setFilePath(path);
    tabs.addViewTab(view, title, opened.image.width(), opened.image.height(), opened.resolution, true);
    view->setImage(opened.image);
    view->measureManager()->setShapes(opened.shapes);
    viewHost()->setDefaultWorkDir(info.absolutePath());
    return view;
}

QString saveTriggeredImage(const QImage& image, const QString& builtName)
{
    if (builtName.isEmpty()) {
        ZvViewHost* host = viewHost();
        host->messageBox(host->dialogParent(), QStringLiteral("Failed to make path"), ZV_BTN_OK, ZV_BTN_OK);
        return QString();
    }
    // Earlier images are kept by moving to a free name; a failed write returns an empty path
    // without a box.
    const QString name = nextFreeFileName(builtName);
    return saveTriggerImage(image, name) ? name : QString();
}
