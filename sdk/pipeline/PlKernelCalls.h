// Kernels and demosaic/bit-depth helpers that the frame paths call; their
// bodies live with the pixel kernels.
#pragma once
#include "sdk/pipeline/PlEngine.h"

namespace zedra {

// Pattern of a frame cut out of a larger one at offset (x, y).
uint8_t BayerShift(uint8_t pattern, unsigned x, unsigned y);

void DemosaicByte(PlEngine8* engine, bool still, uint8_t pattern, const uint8_t* colorTable,
                  uint8_t kind, int width, int height, uint8_t* input, uint8_t* output);
int DemosaicUshort(PlEngine16* engine, bool still, uint8_t pattern, const uint8_t* colorTable,
                   uint8_t kind, int width, int height, uint16_t* input, uint16_t* output);

void MonoOutputByte(PlEngine8* engine, bool still, int width, int height, uint8_t* samples,
                    uint8_t* output);
void MonoOutputUshort(PlEngine16* engine, bool still, int width, int height, uint16_t* samples,
                      uint16_t* output);

void DynamicDefectMonoByte(uint8_t* samples, int width, int height, uint8_t t1, uint8_t t2);
void DynamicDefectMonoUshort(uint16_t* samples, int width, int height, uint8_t t1, uint8_t t2);
void DynamicDefectRgb24Byte(uint8_t* image, int width, int height, uint8_t t1, uint8_t t2);
void DynamicDefectRgb32Byte(uint8_t* image, int width, int height, uint8_t t1, uint8_t t2);
void DynamicDefectRgb48Ushort(uint16_t* image, int width, int height, uint8_t t1, uint8_t t2);
void DynamicDefectRgb64Ushort(uint16_t* image, int width, int height, uint8_t t1, uint8_t t2);

void ConvertUshortToByte(const uint16_t* source, uint8_t* destination, int width, int height,
                         int channels, int bitDepth, bool useSimd);

void SubSatByte(int width, int height, uint8_t* samples, uint32_t value);
void SubSatUshort(int width, int height, uint16_t* samples, uint32_t value);

// Colour-stage kernels: in place on a band of rows padded to 4 bytes.
void ColorMatrixLutBgrByte(const uint8_t* toneLut, const int32_t* const* matrixTables, int width,
                           int rows, uint8_t* band, uint8_t bitDepth, uint8_t bytesPerPixel);
void ColorMatrixLutRgbByte(const uint8_t* toneLut, const int32_t* const* matrixTables, int width,
                           int rows, uint8_t* band, uint8_t bitDepth, uint8_t bytesPerPixel);
void ColorStageColorBgrByte(bool matrixNotIdentity, const uint8_t* toneLut,
                            const int32_t* const* matrixTables, int width, int rows, uint8_t* band,
                            uint8_t bitDepth, uint8_t bytesPerPixel, int32_t contrast,
                            int32_t gamma, int32_t hue, int32_t saturation, int32_t brightness);
void ColorStageColorRgbByte(bool matrixNotIdentity, const uint8_t* toneLut,
                            const int32_t* const* matrixTables, int width, int rows, uint8_t* band,
                            uint8_t bitDepth, uint8_t bytesPerPixel, int32_t contrast,
                            int32_t gamma, int32_t hue, int32_t saturation, int32_t brightness);
void ColorStageColorBgrUshort(const uint16_t* toneLut, const int32_t* const* matrixTables,
                              int width, int rows, uint16_t* band, uint8_t bitDepth,
                              uint8_t bytesPerPixel);
void ColorStageColorRgbUshort(const uint16_t* toneLut, const int32_t* const* matrixTables,
                              int width, int rows, uint16_t* band, uint8_t bitDepth,
                              uint8_t bytesPerPixel);
void ColorStageMatrixBgrUshort(const int32_t* const* matrixTables, int width, int rows,
                               uint16_t* band, uint8_t bitDepth, uint8_t bytesPerPixel);
void ColorStageMatrixRgbUshort(const int32_t* const* matrixTables, int width, int rows,
                               uint16_t* band, uint8_t bitDepth, uint8_t bytesPerPixel);

// Monochrome-mode and hardware-processor forms of the colour stage.
#define ZEDRA_MONO_KERNEL(name, S) \
    void name(int32_t hue, int32_t saturation, int width, int rows, S* band, uint8_t bitDepth, \
              uint8_t bytesPerPixel, const double* wR, const double* wG, const double* wB, \
              const double* hsbMatrix, const S* toneLut);
#define ZEDRA_ISP_KERNEL(name, S) \
    void name(bool mono, bool ispSoftLut, int width, int rows, S* band, uint8_t bitDepth, \
              uint8_t bytesPerPixel, const double* wR, const double* wG, const double* wB, \
              const S* toneLut);
ZEDRA_MONO_KERNEL(ColorStageMonoBgrByte, uint8_t)
ZEDRA_MONO_KERNEL(ColorStageMonoRgbByte, uint8_t)
ZEDRA_MONO_KERNEL(ColorStageMonoBgrUshort, uint16_t)
ZEDRA_MONO_KERNEL(ColorStageMonoRgbUshort, uint16_t)
ZEDRA_ISP_KERNEL(ColorStageIspBgrByte, uint8_t)
ZEDRA_ISP_KERNEL(ColorStageIspRgbByte, uint8_t)
ZEDRA_ISP_KERNEL(ColorStageIspBgrUshort, uint16_t)
ZEDRA_ISP_KERNEL(ColorStageIspRgbUshort, uint16_t)
#undef ZEDRA_MONO_KERNEL
#undef ZEDRA_ISP_KERNEL

} // namespace zedra
