// Kernels of the output stage: mirror, quarter and half turns, pseudo colour.
// Images have rows of width × channels samples, padded to 4 bytes.
#pragma once
#include <cstdint>

namespace zedra {

// In place: bit 0 of direction reverses each row's pixels, bit 1 the row order.
void FlipByte(uint8_t* data, int32_t width, int32_t height, uint8_t channels, uint8_t direction);
void FlipUshort(uint16_t* data, int32_t width, int32_t height, uint8_t channels, uint8_t direction);

// From src (width × height) into dst (height × width, rows padded for the new
// width); src and dst must not overlap. Ccw: (x, y) -> (y, width-1-x);
// Cw: (x, y) -> (height-1-y, x).
void Rotate90CcwByte(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, uint8_t channels);
void Rotate90CcwUshort(const uint16_t* src, uint16_t* dst, int32_t width, int32_t height, uint8_t channels);
void Rotate90CwByte(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, uint8_t channels);
void Rotate90CwUshort(const uint16_t* src, uint16_t* dst, int32_t width, int32_t height, uint8_t channels);
// In place: (x, y) <-> (width-1-x, height-1-y).
void Rotate180Byte(uint8_t* data, int32_t width, int32_t height, uint8_t channels);
void Rotate180Ushort(uint16_t* data, int32_t width, int32_t height, uint8_t channels);

// Pseudo colour over pixels of 3 or 4 channels; only the first three are
// written, red at index 0 (Rgb order) or 2 (Bgr order). The gray forms look
// up the first channel; the colour forms look up trunc(wR[R] + wG[G] + wB[B])
// capped at maxIndex. Tables are red, green, blue of maxIndex + 1 entries each.
void PseudoColorGrayBgrByte(uint8_t* data, int32_t width, int32_t height, uint8_t channels, const uint8_t* r,
                            const uint8_t* g, const uint8_t* b);
void PseudoColorGrayRgbByte(uint8_t* data, int32_t width, int32_t height, uint8_t channels, const uint8_t* r,
                            const uint8_t* g, const uint8_t* b);
void PseudoColorGrayBgrUshort(uint16_t* data, int32_t width, int32_t height, uint8_t channels, const uint16_t* r,
                              const uint16_t* g, const uint16_t* b, uint32_t maxIndex);
void PseudoColorGrayRgbUshort(uint16_t* data, int32_t width, int32_t height, uint8_t channels, const uint16_t* r,
                              const uint16_t* g, const uint16_t* b, uint32_t maxIndex);
void PseudoColorRgbBgrByte(uint8_t* data, int32_t width, int32_t height, uint8_t channels, const uint8_t* r,
                           const uint8_t* g, const uint8_t* b, const double* wR, const double* wG, const double* wB);
void PseudoColorRgbRgbByte(uint8_t* data, int32_t width, int32_t height, uint8_t channels, const uint8_t* r,
                           const uint8_t* g, const uint8_t* b, const double* wR, const double* wG, const double* wB);
void PseudoColorRgbBgrUshort(uint16_t* data, int32_t width, int32_t height, uint8_t channels, const uint16_t* r,
                             const uint16_t* g, const uint16_t* b, const double* wR, const double* wG,
                             const double* wB, uint32_t maxIndex);
void PseudoColorRgbRgbUshort(uint16_t* data, int32_t width, int32_t height, uint8_t channels, const uint16_t* r,
                             const uint16_t* g, const uint16_t* b, const double* wR, const double* wG,
                             const double* wB, uint32_t maxIndex);

} // namespace zedra
