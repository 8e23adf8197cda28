// Vector bodies of the directional-gradient demosaic: a row of greens (the
// first pass) and a row of finished pixels (the second and third passes), with
// the scalar form's exact result. Lanes are neighbouring columns; the greens
// live in rows of 32-bit entries, one per column.
#pragma once
#include <cstdint>

namespace zedra::kbody {

// Greens of raw row rows[2] (rows[k] is raw row y + k - 2), interior columns
// x0 .. x0 + count - 1 (all at least 2 from either edge), into g[0 .. count):
// the site's own sample where (x & 1) == greenParity, else the estimate along
// the calmest direction, clamped to max. Returns how many columns it did, a
// multiple of its lane count; the caller does the rest.
int32_t gradientGreensByteSse(const uint8_t* const rows[5], int32_t x0, int32_t count, uint32_t greenParity,
                              int32_t max, int32_t* g);
int32_t gradientGreensByteAvx2(const uint8_t* const rows[5], int32_t x0, int32_t count, uint32_t greenParity,
                               int32_t max, int32_t* g);
int32_t gradientGreensUshortSse(const uint16_t* const rows[5], int32_t x0, int32_t count, uint32_t greenParity,
                                int32_t max, int32_t* g);
int32_t gradientGreensUshortAvx2(const uint16_t* const rows[5], int32_t x0, int32_t count, uint32_t greenParity,
                                 int32_t max, int32_t* g);

// What a row of pixels needs besides the raw rows: greens[k][x - xBase] is
// the green of raw row y + k - 1 at column x (for the pixels' columns and one
// more each side), and the channels the row's two non-green colours go to.
struct GradientRow {
    const int32_t* greens[3];
    int32_t xBase;
    uint32_t greenParity;
    uint32_t chX, chY;  // chX: the colour of the row's red or blue sites; chY: the other one
    int32_t max;
};
// Finished pixels x0 .. x0 + count - 1 of raw row rows[2] into out (pixel x at
// out + x * bpp; a fourth sample is not written). Returns the pixels done, a
// multiple of its lane count.
int32_t gradientPixelsByteSse(const uint8_t* const rows[5], int32_t x0, int32_t count, const GradientRow& row,
                              uint8_t* out, uint32_t bpp);
int32_t gradientPixelsByteAvx2(const uint8_t* const rows[5], int32_t x0, int32_t count, const GradientRow& row,
                               uint8_t* out, uint32_t bpp);
int32_t gradientPixelsUshortSse(const uint16_t* const rows[5], int32_t x0, int32_t count, const GradientRow& row,
                                uint16_t* out, uint32_t bpp);
int32_t gradientPixelsUshortAvx2(const uint16_t* const rows[5], int32_t x0, int32_t count, const GradientRow& row,
                                 uint16_t* out, uint32_t bpp);

} // namespace zedra::kbody
