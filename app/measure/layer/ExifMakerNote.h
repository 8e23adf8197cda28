#pragma once
// The one tag the measurement layer lives in, through Exiv2: written as a
// file's only metadata, and read back.

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces the metadata of an encoded image by "Exif.Photo.MakerNote" holding
// value (type undefined, little-endian). False when the library fails; the
// bytes are then unchanged.
bool writeMakerNote(QByteArray* image, const QByteArray& value);
// The same for a file, which is replaced whole (QSaveFile) or left as it was.
bool writeMakerNote(const QString& path, const QByteArray& value);
// The "Exif.Photo.MakerNote" of an encoded image or a file; nothing when it
// does not open or has none.
std::optional<QByteArray> readMakerNote(const QByteArray& image);
std::optional<QByteArray> readMakerNote(const QString& path);
