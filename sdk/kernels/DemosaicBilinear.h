// Bilinear demosaic of Bayer frames and the border fill shared by every
// demosaic of the library. Output rows are padded to 4 bytes; raw row y goes
// to output row y when upsideDown is set, else to row height - 1 - y. A fourth
// output sample is never written. `simd` lets the interior run vector bodies,
// which give exactly the scalar result.
#pragma once
#include <cstdint>

namespace zedra {

void DemosaicBorderByte(uint32_t pattern, const uint8_t* colorTable, const uint8_t* raw, uint8_t* out,
                        int32_t width, int32_t height, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown);
void DemosaicBorderUshort(uint32_t pattern, const uint8_t* colorTable, const uint16_t* raw, uint16_t* out,
                          int32_t width, int32_t height, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown);
// The border pixels of raw rows [y0, y1) only: what the whole-frame fill writes there.
void DemosaicBorderRowsByte(uint32_t pattern, const uint8_t* colorTable, const uint8_t* raw, uint8_t* out,
                            int32_t width, int32_t height, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown,
                            int32_t y0, int32_t y1);
void DemosaicBorderRowsUshort(uint32_t pattern, const uint8_t* colorTable, const uint16_t* raw, uint16_t* out,
                              int32_t width, int32_t height, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown,
                              int32_t y0, int32_t y1);

void DemosaicBilinearBgrByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                             const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                             bool upsideDown, bool simd);
void DemosaicBilinearRgbByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                             const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                             bool upsideDown, bool simd);
void DemosaicBilinearBgrUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                               const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                               bool upsideDown, bool simd);
void DemosaicBilinearRgbUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                               const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                               bool upsideDown, bool simd);

// One frame of the bilinear demosaic, for running it on ranges of rows.
template <class T>
struct BilinearFrame {
    uint32_t pattern = 0;
    const uint8_t* colorTable = nullptr;
    int32_t width = 0, height = 0;
    const T* raw = nullptr;
    T* out = nullptr;
    uint8_t bitDepth = 8, bytesPerPixel = 3;
    bool upsideDown = false, simd = false, bgr = true;
};
// The output rows of raw rows [y0, y1): what the whole-frame call writes
// there. A range reads raw rows y0 - 1 .. y1 and writes nothing else, so
// ranges of one frame can run at the same time.
void DemosaicBilinearRowsByte(const BilinearFrame<uint8_t>& frame, int32_t y0, int32_t y1);
void DemosaicBilinearRowsUshort(const BilinearFrame<uint16_t>& frame, int32_t y0, int32_t y1);

namespace kbody {
// Interior pixels [x0, x1) of one raw row (x0 even); false when the body cannot run.
bool bilinearRowByteSse(const uint8_t* up, const uint8_t* row, const uint8_t* dn, uint32_t x0, uint32_t x1,
                        uint8_t* out, uint32_t bpp, uint32_t greenParity, bool xIsChannel0);
bool bilinearRowByteAvx2(const uint8_t* up, const uint8_t* row, const uint8_t* dn, uint32_t x0, uint32_t x1,
                         uint8_t* out, uint32_t bpp, uint32_t greenParity, bool xIsChannel0);
bool bilinearRowUshortSse(const uint16_t* up, const uint16_t* row, const uint16_t* dn, uint32_t x0, uint32_t x1,
                          uint16_t* out, uint32_t bpp, uint32_t greenParity, bool xIsChannel0);
bool bilinearRowUshortAvx2(const uint16_t* up, const uint16_t* row, const uint16_t* dn, uint32_t x0, uint32_t x1,
                           uint16_t* out, uint32_t bpp, uint32_t greenParity, bool xIsChannel0);
// Interior pixels of raw rows y (r1) and y + 1 (r2) at once, r0 and r3 the rows around them;
// the parity and channel order given are row y's.
bool bilinearRowPairByteSse(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, uint32_t x0, uint32_t x1,
                          uint8_t* outA, uint8_t* outB, uint32_t bpp, uint32_t greenParityA, bool xIsChannel0A);
bool bilinearRowPairUshortSse(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3, uint32_t x0, uint32_t x1,
                          uint16_t* outA, uint16_t* outB, uint32_t bpp, uint32_t greenParityA, bool xIsChannel0A);
bool bilinearRowPairByteAvx2(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, uint32_t x0, uint32_t x1,
                          uint8_t* outA, uint8_t* outB, uint32_t bpp, uint32_t greenParityA, bool xIsChannel0A);
bool bilinearRowPairUshortAvx2(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, const uint16_t* r3, uint32_t x0, uint32_t x1,
                          uint16_t* outA, uint16_t* outB, uint32_t bpp, uint32_t greenParityA, bool xIsChannel0A);
} // namespace kbody

} // namespace zedra
