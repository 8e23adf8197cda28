// Stand-ins until the gradient, AHD and VNG demosaics exist: they run the
// bilinear demosaic, so every kind still yields a correct frame.
#include "sdk/kernels/DemosaicBilinear.h"
#include "sdk/kernels/DemosaicKinds.h"
#include "sdk/kernels/KernelConventions.h"

namespace zedra {

// Each use of the macro defines four functions, for byte and 16-bit samples in BGR and RGB order,
// and each one hands its arguments unchanged to the bilinear kernel of the same sample type and
// colour order. These functions take no vector switch: simdAllowed() is asked on every call and
// its answer becomes the kernel's last argument. The four Ipp functions at the end do no work and
// return false, which tells the caller to demosaic again from the raw samples.
#define ZEDRA_DEMOSAIC_STUB(Name)                                                                                 \
    void Demosaic##Name##BgrByte(uint32_t p, const uint8_t* t, int32_t w, int32_t h, const uint8_t* r, uint8_t* o, \
                                 uint8_t b, uint8_t bpp, bool up) {                                               \
        DemosaicBilinearBgrByte(p, t, w, h, r, o, b, bpp, up, simdAllowed());                                     \
    }                                                                                                             \
    void Demosaic##Name##RgbByte(uint32_t p, const uint8_t* t, int32_t w, int32_t h, const uint8_t* r, uint8_t* o, \
                                 uint8_t b, uint8_t bpp, bool up) {                                               \
        DemosaicBilinearRgbByte(p, t, w, h, r, o, b, bpp, up, simdAllowed());                                     \
    }                                                                                                             \
    void Demosaic##Name##BgrUshort(uint32_t p, const uint8_t* t, int32_t w, int32_t h, const uint16_t* r,         \
                                   uint16_t* o, uint8_t b, uint8_t bpp, bool up) {                                \
        DemosaicBilinearBgrUshort(p, t, w, h, r, o, b, bpp, up, simdAllowed());                                   \
    }                                                                                                             \
    void Demosaic##Name##RgbUshort(uint32_t p, const uint8_t* t, int32_t w, int32_t h, const uint16_t* r,         \
                                   uint16_t* o, uint8_t b, uint8_t bpp, bool up) {                                \
        DemosaicBilinearRgbUshort(p, t, w, h, r, o, b, bpp, up, simdAllowed());                                   \
    }

// The name is pasted between Demosaic and the suffix, so Vng gives DemosaicVngBgrByte and its
// three siblings. The three uses differ in nothing but that name, so equal input gives equal
// pixels whichever kind is called. No semicolon follows, since each use expands to complete
// function bodies.
ZEDRA_DEMOSAIC_STUB(Vng)
ZEDRA_DEMOSAIC_STUB(Gradient)
ZEDRA_DEMOSAIC_STUB(Ahd)
#undef ZEDRA_DEMOSAIC_STUB

// Not built yet: report failure so the dispatcher demosaics with its own kernel.
bool DemosaicVngIppByte(const DemosaicSetup&, uint32_t, int32_t, int32_t, const uint8_t*, uint8_t*) { return false; }
// The unnamed parameters keep the declared signature without unused-parameter warnings; neither
// the setup's work memory nor the output is touched.
bool DemosaicAhdIppByte(const DemosaicSetup&, uint32_t, int32_t, int32_t, const uint8_t*, uint8_t*) { return false; }
// False comes back before any sample is written, so there is nothing to clamp to the bit depth.
bool DemosaicVngIppUshort(const DemosaicSetup&, uint32_t, int32_t, int32_t, const uint16_t*, uint16_t*) { return false; }
bool DemosaicAhdIppUshort(const DemosaicSetup&, uint32_t, int32_t, int32_t, const uint16_t*, uint16_t*) { return false; }

} // namespace zedra
