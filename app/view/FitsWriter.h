#pragma once
// Writes interleaved samples as a FITS image, one plane per channel.

#include <cstddef>

// path is UTF-8 and names a plain disk file, replaced when it exists. Channels
// 1, 3 or 4; bitpix 8, 16, 32, 64, -32 or -64 (any other value is handed to
// CFITSIO as unsigned bytes, which it refuses). rowBytes is the distance
// between rows of data, 0 for packed rows. True when the file was written.
bool saveFitsImage(const char* path, int width, int height, const void* data, int channels, int bitpix,
                   std::ptrdiff_t rowBytes = 0);
