#pragma once
// Raw strip bytes of a TIFF file's first image, for files whose pixels Qt's
// reader refuses. Backed by libtiff.

#include <cstdint>
#include <memory>
#include <vector>

class TiffStripReader {
public:
    // Null when the file cannot be opened or is not a TIFF file ("II" or "MM"
    // followed by 42 in that byte order).
    static std::unique_ptr<TiffStripReader> open(const char* utf8Path);
    ~TiffStripReader();

    bool hasError() const { return m_error; }
    // Length of the image-directory chain.
    int imageCount();
    // Sum of the strip byte counts of the first image.
    uint64_t firstImageStripBytes();
    // All strips of the first image, one after another, into out. Only images
    // of more than one sample per pixel stored interleaved are read; false otherwise.
    bool readFirstImageStrips(std::vector<uint8_t>& out);

    TiffStripReader(const TiffStripReader&) = delete;
    TiffStripReader& operator=(const TiffStripReader&) = delete;

private:
    TiffStripReader(void* tiff, uint64_t fileSize) : m_tiff(tiff), m_fileSize(fileSize) {}
    bool firstDirectory();

    void* m_tiff;
    uint64_t m_fileSize;
    bool m_error = false;
};
