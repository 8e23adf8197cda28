#pragma once
// Helpers for file names and typed numbers.

#include <QString>

// True for the image suffixes jpg, jpeg, png, tiff and tif (case-sensitive);
// for any other suffix the filter becomes "*." + suffix.
bool isImageSuffix(const QString& fileName, QString& filter);

// Full-width forms (U+FF01..U+FF5E) and the ideographic space become ASCII.
QString toHalfWidth(const QString& text);
