// The demosaic step of the frame paths: the raw-frame hook and a user
// demosaic callback get their chance, then one of the demosaic kinds runs;
// the monochrome output step; the dynamic-defect filter of monochrome frames;
// and the stand-alone demosaic behind the deBayer exports.
#pragma once
#include <cstdint>
#include <vector>

namespace zedra {

struct AhdWork;

// (code, still, fourCC, width, height, samples, pixelFormat, ctx); result ignored.
using RawFrameHook = void (*)(int32_t, int32_t, uint32_t, int32_t, int32_t, void*, int32_t, void*);
// (fourCC, width, height, input, output, bitDepth, ctx); replaces the library's demosaic.
using DemosaicCallback = void (*)(uint32_t, int32_t, int32_t, const void*, void*, uint8_t, void*);

// Demosaic kinds ("VideoDemosaic" / "StillDemosaic").
enum DemosaicKind : uint32_t { kDemosaicBilinear = 0, kDemosaicVng = 1, kDemosaicGradient = 2, kDemosaicAhd = 3, kDemosaicIpp = 4 };

// What the demosaic step needs of its engine; the engine fills it from its
// own members and keeps the scratch buffer across frames.
struct DemosaicSetup {
    RawFrameHook rawFrameHook = nullptr;
    void* rawFrameCtx = nullptr;
    DemosaicCallback demosaicCallback = nullptr;
    void* demosaicCtx = nullptr;
    int32_t pixelFormat = 0;
    uint8_t bitDepth = 8;
    uint8_t bytesPerPixel = 3;  // 3 or 4 for colour output; 1, 3 or 4 for monochrome output
    bool upsideDown = false;    // set: raw row y is output row y; clear: bottom-up
    bool colorBgr = true;
    bool useIpp = false;
    bool useSimd = false;
    std::vector<uint8_t>* scratch = nullptr;  // the IPP layer's image when its channel count is not ours
    AhdWork* ahdWork = nullptr;               // working images of the AHD kind, kept across frames
};

// Hook code of the demosaic and monochrome output steps ('D').
inline constexpr int32_t kHookDemosaic = 0x44;

void DemosaicByte(const DemosaicSetup& setup, bool still, uint32_t pattern, const uint8_t* colorTable, uint32_t kind,
                  int32_t width, int32_t height, const uint8_t* input, uint8_t* output);
void DemosaicUshort(const DemosaicSetup& setup, bool still, uint32_t pattern, const uint8_t* colorTable, uint32_t kind,
                    int32_t width, int32_t height, const uint16_t* input, uint16_t* output);

// For band work: the row-range form of the demosaic the step would run (no
// demosaic callback; the bilinear, VNG or gradient kind, not through the IPP
// layer), else null. The frame path then calls DemosaicHook and demosaics
// ranges of rows itself; ranges of one frame may run at the same time.
template <class T>
struct BilinearFrame;
template <class T>
using DemosaicRowsFn = void (*)(const BilinearFrame<T>&, int32_t, int32_t);
DemosaicRowsFn<uint8_t> DemosaicRowsByte(const DemosaicSetup& setup, uint32_t kind);
DemosaicRowsFn<uint16_t> DemosaicRowsUshort(const DemosaicSetup& setup, uint32_t kind);
void DemosaicHook(const DemosaicSetup& setup, bool still, int32_t width, int32_t height, const void* input);
// Whether the step would run our own AHD kernel (no demosaic callback, not
// through the IPP layer), which the frame path can run in passes over bands.
bool DemosaicAhdInPasses(const DemosaicSetup& setup, uint32_t kind);

void MonoOutputByte(const DemosaicSetup& setup, bool still, int32_t width, int32_t height, const uint8_t* samples,
                    uint8_t* output);
void MonoOutputUshort(const DemosaicSetup& setup, bool still, int32_t width, int32_t height, const uint16_t* samples,
                      uint16_t* output);

// Replaces isolated outliers of a monochrome frame (rows of width samples) by
// the median of the same-parity neighbours; thresholds in percent, both 0 = off.
void DynamicDefectMonoByte(uint8_t* samples, int32_t width, int32_t height, uint8_t t1, uint8_t t2);
void DynamicDefectMonoUshort(uint16_t* samples, int32_t width, int32_t height, uint8_t t1, uint8_t t2);
// The same rule on each colour channel of a finished image (rows padded to 4
// bytes; 3 or 4 samples per pixel, a fourth sample untouched).
void DynamicDefectRgb24Byte(uint8_t* image, int32_t width, int32_t height, uint8_t t1, uint8_t t2);
void DynamicDefectRgb32Byte(uint8_t* image, int32_t width, int32_t height, uint8_t t1, uint8_t t2);
void DynamicDefectRgb48Ushort(uint16_t* image, int32_t width, int32_t height, uint8_t t1, uint8_t t2);
void DynamicDefectRgb64Ushort(uint16_t* image, int32_t width, int32_t height, uint8_t t1, uint8_t t2);

// Stand-alone demosaic into top-down blue-green-red rows padded to 4 bytes.
// bits 8 with outputBits 24/32, or bits 9..16 with 24/32 (reduced to 8-bit)
// or 48/64. Returns S_OK after a conversion, E_POINTER for a null buffer,
// E_INVALIDARG for a size or bit combination it cannot convert (nothing
// written), E_OUTOFMEMORY when the working image cannot be allocated.
int DeBayerCfa(unsigned fourCC, int width, int height, const void* input, void* output, unsigned char bits,
               unsigned char outputBits);

} // namespace zedra
