#include "app/view/FitsWriter.h"

#include <fitsio.h>

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct SampleType {
    int cfitsioType;
    int bytes;
};

SampleType sampleTypeFor(int bitpix)
{
    switch (bitpix) {
    case 16: return {TSHORT, 2};
    case 32: return {TINT, 4};
    case 64: return {TLONGLONG, 8};
    case -32: return {TFLOAT, 4};
    case -64: return {TDOUBLE, 8};
    default: return {TBYTE, 1};
    }
}

// A fresh name beside the target, so the finished file can replace it in one
// step and a failed write leaves any older file untouched.
std::string reserveTempName(const std::filesystem::path& target)
{
    std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0)
        return {};
    close(fd);
    // CFITSIO refuses to create over an existing file.
    unlink(buf.data());
    return std::string(buf.data());
}

} // namespace

bool saveFitsImage(const char* path, int width, int height, const void* data, int channels, int bitpix,
                   std::ptrdiff_t rowBytes)
{
    if (!data || !path || !*path || width <= 0 || height <= 0)
        return false;
    // Two channels would be written as one plane of mixed samples, more than
    // four are not image planes this program makes.
    if (channels != 1 && channels != 3 && channels != 4)
        return false;

    const SampleType type = sampleTypeFor(bitpix);
    const std::ptrdiff_t pixelBytes = std::ptrdiff_t(channels) * type.bytes;
    const std::ptrdiff_t packedRow = std::ptrdiff_t(width) * pixelBytes;
    if (rowBytes == 0)
        rowBytes = packedRow;
    if (rowBytes < packedRow)
        return false;

    const std::filesystem::path target(path);
    const std::string tempName = reserveTempName(target);
    if (tempName.empty())
        return false;

    int status = 0;
    fitsfile* fptr = nullptr;
    // The disk-file call takes the name literally: brackets, "!" or a
    // "scheme://" in a user's file name mean nothing to it.
    fits_create_diskfile(&fptr, tempName.c_str(), &status);
    if (!fptr) {
        std::remove(tempName.c_str());
        return false;
    }

    const int naxis = channels > 2 ? 3 : 2;
    long naxes[3] = {width, height, channels};
    fits_create_img(fptr, bitpix, naxis, naxes, &status);

    const LONGLONG n = LONGLONG(width) * height;
    long firstPixel[3] = {1, 1, 0};
    std::unique_ptr<unsigned char[]> plane(new (std::nothrow) unsigned char[size_t(n) * type.bytes]);
    if (!plane)
        status = MEMORY_ALLOCATION;
    const auto* src = static_cast<const unsigned char*>(data);
    for (int k = 0; k < channels && status == 0; ++k) {
        unsigned char* out = plane.get();
        for (int y = 0; y < height; ++y) {
            const unsigned char* in = src + rowBytes * y + std::ptrdiff_t(k) * type.bytes;
            for (int x = 0; x < width; ++x, in += pixelBytes, out += type.bytes)
                std::memcpy(out, in, size_t(type.bytes));
        }
        firstPixel[2] += 1;
        fits_write_pix(fptr, type.cfitsioType, firstPixel, n, plane.get(), &status);
    }

    fits_close_file(fptr, &status);
    if (status != 0) {
        fits_report_error(stderr, status);
        std::remove(tempName.c_str());
        return false;
    }
    // On the disk before it takes the old file's name: a rename that lands
    // first would leave an empty file after a power cut.
    const int written = open(tempName.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = written >= 0 && fsync(written) == 0;
    if (written >= 0)
        close(written);
    if (!synced) {
        std::remove(tempName.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tempName, target, ec);
    if (ec) {
        std::remove(tempName.c_str());
        return false;
    }
    return true;
}

bool saveImageAsFits(const QString& path, const QImage& image)
{
    if (image.isNull())
        return false;
    const bool grey = image.allGray();
    // Row 1 of a FITS image is its bottom row: hand the rows over bottom-up.
    const QImage rows = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888)
                            .mirrored(false, true);
    return saveFitsImage(path.toUtf8().constData(), rows.width(), rows.height(), rows.constBits(), grey ? 1 : 3, 8,
                         rows.bytesPerLine());
}
