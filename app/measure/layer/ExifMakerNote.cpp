// Exiv2 calls of the measurement layer, kept in this one file: the library's
// 0.27 headers use std::auto_ptr, whose deprecation is silenced here only.
#include "app/measure/layer/ExifMakerNote.h"

#include "app/shell/WholeFile.h"

#include <QFile>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

const char kMakerNoteKey[] = "Exif.Photo.MakerNote";

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The library's warnings go to stderr; what matters here is reported as a failed save.
void quietLibrary()
{
    static const bool once = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
        return true;
    }();
    (void)once;
}

const Exiv2::byte* bytesOf(const QByteArray& image) { return reinterpret_cast<const Exiv2::byte*>(image.constData()); }

// Throws as the library does for a file it cannot read.
std::optional<QByteArray> makerNoteOf(Exiv2::Image& image)
{
    image.readMetadata();
    Exiv2::ExifData& exif = image.exifData();
    const auto it = exif.findKey(Exiv2::ExifKey(kMakerNoteKey));
    if (it == exif.end())
        return std::nullopt;
    QByteArray out(int(it->size()), Qt::Uninitialized);
    it->copy(reinterpret_cast<Exiv2::byte*>(out.data()), Exiv2::littleEndian);
    return out;
}

} // namespace

bool writeMakerNote(QByteArray* image, const QByteArray& value)
{
    quietLibrary();
    try {
        Exiv2::ExifData exif;
        const Exiv2::ExifKey key(kMakerNoteKey);
        auto datum = Exiv2::Value::create(Exiv2::undefined);
        datum->read(reinterpret_cast<const Exiv2::byte*>(value.constData()), long(value.size()), Exiv2::littleEndian);
        exif.add(key, datum.get());
        // Not reading the old metadata first: the layer is all the file keeps.
        auto edited = Exiv2::ImageFactory::open(bytesOf(*image), long(image->size()));
        if (!edited.get())
            return false;
        edited->setExifData(exif);
        edited->writeMetadata();
        Exiv2::BasicIo& io = edited->io();
        if (io.open() != 0)
            return false;
        const Exiv2::DataBuf out = io.read(long(io.size()));
        io.close();
        *image = QByteArray(reinterpret_cast<const char*>(out.pData_), int(out.size_));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool writeMakerNote(const QString& path, const QByteArray& value)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray image = in.readAll();
    in.close();
    if (!writeMakerNote(&image, value))
        return false;
    return writeWholeFile(path, image);
}

std::optional<QByteArray> readMakerNote(const QByteArray& image)
{
    quietLibrary();
    try {
        auto opened = Exiv2::ImageFactory::open(bytesOf(image), long(image.size()));
        return opened.get() ? makerNoteOf(*opened) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> readMakerNote(const QString& path)
{
    quietLibrary();
    try {
        auto opened = Exiv2::ImageFactory::open(localPath(path));
        return opened.get() ? makerNoteOf(*opened) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

#pragma GCC diagnostic pop
