// The other demosaic kinds the dispatcher chooses from: directional gradient,
// AHD, VNG and the IPP-layer forms. Same conventions as the bilinear
// kernels (sdk/kernels/DemosaicBilinear.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/kernels/DemosaicBilinear.h"

namespace zedra {

struct DemosaicSetup;

// Directional gradient; `simd` lets rows go through vector bodies of the same result.
void DemosaicGradientBgrByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                             const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                             bool upsideDown, bool simd);
void DemosaicGradientRgbByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                             const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                             bool upsideDown, bool simd);
void DemosaicGradientBgrUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                               const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                               bool upsideDown, bool simd);
void DemosaicGradientRgbUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                               const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                               bool upsideDown, bool simd);

// VNG; `simd` lets runs of sites go through vector bodies of the same result.
void DemosaicVngBgrByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height, const uint8_t* raw,
                        uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown, bool simd);
void DemosaicVngRgbByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height, const uint8_t* raw,
                        uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown, bool simd);
void DemosaicVngBgrUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                          const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                          bool upsideDown, bool simd);
void DemosaicVngRgbUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                          const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                          bool upsideDown, bool simd);

// The gradient and VNG kinds on ranges of raw rows, described like the
// bilinear one (its `bgr` is not used: the colour table places the colours).
// A range writes exactly what the whole-frame call writes in its output rows
// and reads only raw rows, so ranges of one frame can run at the same time.
void DemosaicGradientRowsByte(const BilinearFrame<uint8_t>& frame, int32_t y0, int32_t y1);
void DemosaicGradientRowsUshort(const BilinearFrame<uint16_t>& frame, int32_t y0, int32_t y1);
void DemosaicVngRowsByte(const BilinearFrame<uint8_t>& frame, int32_t y0, int32_t y1);
void DemosaicVngRowsUshort(const BilinearFrame<uint16_t>& frame, int32_t y0, int32_t y1);

// Working rows of the AHD demosaic, owned by the engine and kept across
// frames. They grow to the frame at hand (never smaller than it, whatever the
// model's largest size) and the kernel defines every entry it reads.
struct AhdWork {
    std::vector<uint8_t> memory;
};

// `simd` lets the row steps go through vector bodies of the same result.
void DemosaicAhdBgrByte(AhdWork& work, uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                        const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown,
                        bool simd);
void DemosaicAhdRgbByte(AhdWork& work, uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                        const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel, bool upsideDown,
                        bool simd);
void DemosaicAhdBgrUshort(AhdWork& work, uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                          const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                          bool upsideDown, bool simd);
void DemosaicAhdRgbUshort(AhdWork& work, uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,
                          const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,
                          bool upsideDown, bool simd);

// Studio-range BT.601 YCbCr of one pixel, offsets scaled by floor(max / 255).
void RgbToYCbCrByte(uint8_t r, uint8_t g, uint8_t b, uint8_t bitDepth, uint8_t* y, uint8_t* cb, uint8_t* cr);
void RgbToYCbCrUshort(uint16_t r, uint16_t g, uint16_t b, uint8_t bitDepth, uint16_t* y, uint16_t* cb, uint16_t* cr);

// IPP-backed VNG and AHD into the engine's output layout. False when the IPP
// layer failed: the output is then not a frame and the caller demosaics again.
bool DemosaicVngIppByte(const DemosaicSetup& setup, uint32_t pattern, int32_t width, int32_t height,
                        const uint8_t* raw, uint8_t* out);
bool DemosaicAhdIppByte(const DemosaicSetup& setup, uint32_t pattern, int32_t width, int32_t height,
                        const uint8_t* raw, uint8_t* out);
bool DemosaicVngIppUshort(const DemosaicSetup& setup, uint32_t pattern, int32_t width, int32_t height,
                          const uint16_t* raw, uint16_t* out);
bool DemosaicAhdIppUshort(const DemosaicSetup& setup, uint32_t pattern, int32_t width, int32_t height,
                          const uint16_t* raw, uint16_t* out);

} // namespace zedra
