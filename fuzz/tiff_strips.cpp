// TIFF files the application opens whose pixels Qt's reader refuses: the
// first image's strips, read through libtiff.
#include "app/shell/TiffStripReader.h"
#include "fuzz/FuzzInput.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zedra::fuzz::MemFile file(data, size);
    if (!file.ok()) return 0;
    auto reader = TiffStripReader::open(file.path().c_str());
    if (!reader) return 0;
    // The calls the application makes, in its order.
    if (reader->hasError() || reader->imageCount() < 1) return 0;
    std::vector<uint8_t> strips;
    reader->readFirstImageStrips(strips);
    return 0;
}
