// Exiv2 calls of the measurement layer, kept in this one file: the library's
// 0.27 headers use std::auto_ptr, whose deprecation is silenced here only.
#include "app/measure/layer/ExifMakerNote.h"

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

} // namespace

bool writeMakerNote(const QString& path, const QByteArray& value)
{
    quietLibrary();
    try {
        Exiv2::ExifData exif;
        const Exiv2::ExifKey key(kMakerNoteKey);
        auto datum = Exiv2::Value::create(Exiv2::undefined);
        datum->read(reinterpret_cast<const Exiv2::byte*>(value.constData()), long(value.size()), Exiv2::littleEndian);
        exif.add(key, datum.get());
        // Not reading the old metadata first: the layer is all the file keeps.
        auto image = Exiv2::ImageFactory::open(localPath(path));
        if (!image.get())
            return false;
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<QByteArray> readMakerNote(const QString& path)
{
    quietLibrary();
    try {
        auto image = Exiv2::ImageFactory::open(localPath(path));
        if (!image.get())
            return std::nullopt;
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        const auto it = exif.findKey(Exiv2::ExifKey(kMakerNoteKey));
        if (it == exif.end())
            return std::nullopt;
        QByteArray out(int(it->size()), Qt::Uninitialized);
        it->copy(reinterpret_cast<Exiv2::byte*>(out.data()), Exiv2::littleEndian);
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

#pragma GCC diagnostic pop
