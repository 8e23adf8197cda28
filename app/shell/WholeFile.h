#pragma once
// Files of the user's data are never written in place: QSaveFile writes a
// temporary file beside the target, flushes it to the disk and renames it
// over the old file, so a crash or a full disk leaves the old file or the new
// one, never a part.

#include <QByteArray>
#include <QString>

// Replaces the file at path by bytes; false (the old file as it was) on any failure.
bool writeWholeFile(const QString& path, const QByteArray& bytes);
