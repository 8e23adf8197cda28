// Colour-stage kernels: per band of rows (padded to 4 bytes), in place, on the
// three colour samples of 3- or 4-sample pixels (a fourth sample is kept).
// Every step is a table look-up into tables the engine builds:
//   gray   g = trunc((wR[R] + wG[G]) + wB[B])          (weight tables, doubles)
//   matrix out_r = clamp((T[3r][R] + T[3r+1][G] + T[3r+2][B]) >> 14, 0, max)
//   tone   s -> toneLut[s]
// The caller (the engine's colour stage) decides which settings are neutral.
// With the SIMD switch of the trace word on, vector bodies give the same bytes.
#pragma once
#include <cstdint>

namespace zedra {

// The form of the engine's tables, for callers that built them: product
// table i holds v * matrix[i] (wrapped to 32 bits) and weight table c holds
// v * gray[c]. With it the kernels skip checking the tables (vector bodies
// compute these values instead of reading them); without it they check each
// call and run scalar on tables of any other form.
struct ColorTableForm {
    int32_t matrix[9];
    double gray[3];
};

#define ZEDRA_COLOR_STAGE(Order)                                                                                 \
    void ColorStageIsp##Order##Byte(bool mono, bool ispSoftLut, int32_t width, int32_t rows, uint8_t* band,     \
                                    uint8_t bitDepth, uint8_t bytesPerPixel, const double* wR, const double* wG, \
                                    const double* wB, const uint8_t* toneLut, const ColorTableForm* form = nullptr); \
    void ColorStageIsp##Order##Ushort(bool mono, bool ispSoftLut, int32_t width, int32_t rows, uint16_t* band,  \
                                      uint8_t bitDepth, uint8_t bytesPerPixel, const double* wR,                \
                                      const double* wG, const double* wB, const uint16_t* toneLut,              \
                                      const ColorTableForm* form = nullptr);                                    \
    void ColorStageMono##Order##Byte(int32_t hue, int32_t saturation, int32_t width, int32_t rows, uint8_t* band, \
                                     uint8_t bitDepth, uint8_t bytesPerPixel, const double* wR, const double* wG, \
                                     const double* wB, const double* hsbMatrix, const uint8_t* toneLut,          \
                                     const ColorTableForm* form = nullptr);                                      \
    void ColorStageMono##Order##Ushort(int32_t hue, int32_t saturation, int32_t width, int32_t rows,            \
                                       uint16_t* band, uint8_t bitDepth, uint8_t bytesPerPixel,                 \
                                       const double* wR, const double* wG, const double* wB,                    \
                                       const double* hsbMatrix, const uint16_t* toneLut,                        \
                                       const ColorTableForm* form = nullptr);                                   \
    void ColorStageColor##Order##Byte(bool matrixNotIdentity, const uint8_t* toneLut,                            \
                                      const int32_t* const* matrixTables, int32_t width, int32_t rows,          \
                                      uint8_t* band, uint8_t bitDepth, uint8_t bytesPerPixel, int32_t contrast,  \
                                      int32_t gamma, int32_t hue, int32_t saturation, int32_t brightness,       \
                                      const ColorTableForm* form = nullptr);                                    \
    void ColorMatrixLut##Order##Byte(const uint8_t* toneLut, const int32_t* const* matrixTables, int32_t width,  \
                                     int32_t rows, uint8_t* band, uint8_t bitDepth, uint8_t bytesPerPixel,      \
                                     const ColorTableForm* form = nullptr);                                     \
    void ColorStageColor##Order##Ushort(const uint16_t* toneLut, const int32_t* const* matrixTables,            \
                                        int32_t width, int32_t rows, uint16_t* band, uint8_t bitDepth,          \
                                        uint8_t bytesPerPixel, const ColorTableForm* form = nullptr);           \
    void ColorStageMatrix##Order##Ushort(const int32_t* const* matrixTables, int32_t width, int32_t rows,       \
                                         uint16_t* band, uint8_t bitDepth, uint8_t bytesPerPixel,               \
                                         const ColorTableForm* form = nullptr);

ZEDRA_COLOR_STAGE(Bgr)
ZEDRA_COLOR_STAGE(Rgb)
#undef ZEDRA_COLOR_STAGE

// 16-bit table only: every colour sample s becomes toneLut[min(s, max)]
// (the same for either order).
void ColorStageLutUshort(const uint16_t* toneLut, int32_t width, int32_t rows, uint16_t* band, uint8_t bitDepth,
                         uint8_t bytesPerPixel);

} // namespace zedra
