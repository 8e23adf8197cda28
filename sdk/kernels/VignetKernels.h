// Vignetting correction of a band of processed rows (padded to 4 bytes), in
// place. Each pixel takes the gain g of its distance from the frame's centre
// and scales its luma by g, keeping its chroma (formulas in
// ColorStageBodies.h, double precision, clamped to 0..max and truncated);
// a pixel of one sample becomes trunc(v * g), clamped. A fourth sample and
// the row padding are kept. With the SIMD switch of the trace word the vector
// bodies give the same samples.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra {

// Where the pixels of a band find their gains: pixel (x, y) of the band uses
// gain[distance[y * rowPitch + x * columnStep]] (a binned frame walks the
// full frame's table in steps of the bin factor).
struct VignetMap {
    const int32_t* distance;
    size_t rowPitch;
    uint32_t columnStep;
    const double* gain;
    size_t gainEntries; // distances beyond the table take its last entry
};

void VignetApplyByte(uint8_t* band, int32_t width, int32_t rows, uint8_t bpp, bool bgr, const VignetMap& map);
void VignetApplyUshort(uint16_t* band, int32_t width, int32_t rows, uint8_t bpp, bool bgr, uint8_t bitDepth,
                       const VignetMap& map);

} // namespace zedra
