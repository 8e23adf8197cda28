/*
 * Opens a TIFF file through libtiff and hands out the undecoded strip bytes of its first image.
 * The static open checks the header, then creates the reader, which owns the libtiff handle until
 * its destructor closes it. The strip methods first return to directory 0, so they do not depend
 * on where an earlier call left the handle. Failures in libtiff calls or strip sizes set m_error,
 * which is not cleared again.
 */
#include "app/shell/TiffStripReader.h"

#include <tiffio.h>

#include <cstdio>
#include <cstring>

namespace {

// The header check comes before libtiff sees the file, so a non-TIFF file is
// refused without its diagnostics.
bool hasTiffHeader(const char* path, uint64_t* size)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char h[4] = {};
    const size_t n = std::fread(h, 1, 4, f);
    std::fseek(f, 0, SEEK_END);
    // The length measured here later bounds the strip byte counts, and so the size of the read
    // buffer.
    const long end = std::ftell(f);
    *size = end > 0 ? uint64_t(end) : 0;
    std::fclose(f);
    if (n != 4)
        return false;
    if (h[0] == 'I' && h[1] == 'I')
        return h[2] == 42 && h[3] == 0;
    if (h[0] == 'M' && h[1] == 'M')
        return h[2] == 0 && h[3] == 42;
    return false;
}

TIFF* tif(void* p) { return static_cast<TIFF*>(p); }

} // namespace

std::unique_ptr<TiffStripReader> TiffStripReader::open(const char* utf8Path)
{
    uint64_t size = 0;
    if (!utf8Path || !hasTiffHeader(utf8Path, &size))
        return nullptr;
    // Quiet: a refused file is an ordinary outcome here.
    TIFFSetWarningHandler(nullptr);
    // libtiff's handlers are process-wide, so its other users in the program are silenced as well.
    TIFFSetErrorHandler(nullptr);
    TIFF* t = TIFFOpen(utf8Path, "r");
    if (!t)
        return nullptr;
    return std::unique_ptr<TiffStripReader>(new TiffStripReader(t, size));
}

TiffStripReader::~TiffStripReader() { TIFFClose(tif(m_tiff)); }

bool TiffStripReader::firstDirectory()
{
    if (!TIFFSetDirectory(tif(m_tiff), 0)) {
        m_error = true;
        return false;
    }
    return true;
}

int TiffStripReader::imageCount()
{
    const int n = TIFFNumberOfDirectories(tif(m_tiff));
    if (n <= 0)
        m_error = true;
    return n;
}

uint64_t TiffStripReader::firstImageStripBytes()
{
    if (!firstDirectory())
        return 0;
    const uint32_t strips = TIFFNumberOfStrips(tif(m_tiff));
    uint64_t* counts = nullptr;
    // libtiff keeps ownership of the counts array; it must not be freed here.
    if (!TIFFGetField(tif(m_tiff), TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) {
        m_error = true;
        return 0;
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < strips; ++i)
        total += counts[i];
    // Counts beyond the file's own length are damage, not data to allocate for.
    if (total > m_fileSize) {
        m_error = true;
        return 0;
    }
    return total;
}

bool TiffStripReader::readFirstImageStrips(std::vector<uint8_t>& out)
{
    if (!firstDirectory())
        return false;
    uint16_t samples = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif(m_tiff), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif(m_tiff), TIFFTAG_PLANARCONFIG, &planar);
    // An unsuitable layout returns false without setting m_error, so a caller can tell it from
    // damage through hasError().
    if (samples <= 1 || planar != PLANARCONFIG_CONTIG)
        return false;
    const uint64_t total = firstImageStripBytes();
    // An error left by an earlier call stops the read here too.
    if (m_error)
        return false;
    out.assign(size_t(total), 0);
    uint64_t at = 0;
    const uint32_t strips = TIFFNumberOfStrips(tif(m_tiff));
    for (uint32_t i = 0; i < strips; ++i) {
        // The size limit is the room still left in out, so a strip cannot write past its end.
        const tmsize_t got = TIFFReadRawStrip(tif(m_tiff), i, out.data() + at, tmsize_t(total - at));
        if (got < 0) {
            m_error = true;
            return false;
        }
        at += uint64_t(got);
    }
    // Strips may deliver fewer bytes than their counts promised; the zero-filled tail is cut off.
    out.resize(size_t(at));
    return true;
}
