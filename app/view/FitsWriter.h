#pragma once
// Writes interleaved samples as a FITS image, one plane per channel, and
// the application's images as FITS files that viewers show upright.

#include <cstddef>

class QImage;
class QString;

// path is UTF-8 and names a plain disk file, replaced when it exists. Channels
// 1, 3 or 4; bitpix 8, 16, 32, 64, -32 or -64 (any other value is handed to
// CFITSIO as unsigned bytes, which it refuses). rowBytes is the distance
// between rows of data, 0 for packed rows. True when the file was written.
bool saveFitsImage(const char* path, int width, int height, const void* data, int channels, int bitpix,
                   std::ptrdiff_t rowBytes = 0);

// The image as an 8-bit FITS file: one plane when every pixel is grey (a
// monochrome camera's frames are grey RGB), else red, green and blue planes;
// the bottom row first, since FITS viewers put row 1 at the bottom. True when
// the file was written.
bool saveImageAsFits(const QString& path, const QImage& image);
