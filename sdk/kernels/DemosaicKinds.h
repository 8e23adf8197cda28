// The other demosaic kinds the dispatcher chooses from: directional gradient,
// AHD, VNG and the IPP-backed forms. Same conventions as the bilinear
// kernels (sdk/kernels/DemosaicBilinear.h).
#pragma once
#include <cstdint>

namespace zedra {

struct DemosaicSetup;

#define ZEDRA_DEMOSAIC_KIND(Name)                                                                               \
    void Demosaic##Name##BgrByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,     \
                                 const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,     \
                                 bool upsideDown);                                                              \
    void Demosaic##Name##RgbByte(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,     \
                                 const uint8_t* raw, uint8_t* out, uint8_t bitDepth, uint8_t bytesPerPixel,     \
                                 bool upsideDown);                                                              \
    void Demosaic##Name##BgrUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,   \
                                   const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel, \
                                   bool upsideDown);                                                            \
    void Demosaic##Name##RgbUshort(uint32_t pattern, const uint8_t* colorTable, int32_t width, int32_t height,   \
                                   const uint16_t* raw, uint16_t* out, uint8_t bitDepth, uint8_t bytesPerPixel, \
                                   bool upsideDown);

ZEDRA_DEMOSAIC_KIND(Vng)
ZEDRA_DEMOSAIC_KIND(Gradient)
ZEDRA_DEMOSAIC_KIND(Ahd)
#undef ZEDRA_DEMOSAIC_KIND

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
