#pragma once
// The one tag the measurement layer lives in, through Exiv2: written as a
// file's only metadata, and read back.

#include <QByteArray>
#include <QString>

#include <optional>

// Replaces the file's metadata by "Exif.Photo.MakerNote" holding value
// (type undefined, little-endian). False when the library fails; the file is then unchanged.
bool writeMakerNote(const QString& path, const QByteArray& value);
// The file's "Exif.Photo.MakerNote"; nothing when the file does not open or has none.
std::optional<QByteArray> readMakerNote(const QString& path);
