// The other demosaic kinds the dispatcher chooses from: directional gradient,
// AHD, VNG and the IPP-layer forms. Same conventions as the bilinear
// kernels (sdk/kernels/DemosaicBilinear.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <memory>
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

// Working memory of the AHD demosaic, owned by the engine and kept across
// frames: the chosen image of the frame before its median, each lane's
// working rows, and each lane's seam. It grows to the frame at hand (never
// smaller than it, whatever the model's largest size) and the kernel defines
// every entry it reads.
struct AhdWork {
    // The median of a range of rows [y, end) starts a few rows above it from a
    // guess; `row` keeps what it made of row y - 1, for the check against the
    // rows above once they are finished.
    struct Seam {
        int32_t y = 0, end = 0;
        std::vector<int32_t> row;
    };
    struct LaneSeams {
        std::vector<Seam> list;  // entries [0, count) are this frame's; the rest keep their memory
        size_t count = 0;
    };
    std::vector<uint8_t> chosen;
    std::vector<std::vector<uint8_t>> lanes;
    std::vector<LaneSeams> seams;   // each lane's, one per range it ran
    // Rows a range's median starts above it: on real images the chain forgets
    // its guessed start within a few rows, and 32 leaves the seam check little
    // to redo. At least 1.
    int32_t guessRows = 32;
    uint64_t mendedRows = 0;   // rows redone after a wrong guess, all frames (tests, benchmarks)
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

// AHD for band work: four calls per frame that together write what the
// whole-frame member writes (the frame's `bgr` picks the member).
// - Begin, on the calling thread: the border fill, and buffers for `lanes`.
// - ChooseRows: every step before the median for raw rows [y0, y1); ranges
//   of one frame can run at the same time, each on its own lane.
// - MedianRows, once every ChooseRows is done: the median of raw rows
//   [y0, y1) on a lane, any number of ranges per lane; ranges run at the same
//   time and never wait for each other. A range below the top starts a few
//   rows above its own from a guess (the median reads finished rows above)
//   and keeps that guess as a seam.
// - Mend, on one thread once every MedianRows is done: checks each seam
//   against the finished rows above it and redoes the rows a wrong guess
//   changed (usually none).
void DemosaicAhdBeginByte(AhdWork& work, const BilinearFrame<uint8_t>& frame, uint32_t lanes);
void DemosaicAhdBeginUshort(AhdWork& work, const BilinearFrame<uint16_t>& frame, uint32_t lanes);
void DemosaicAhdChooseRowsByte(AhdWork& work, const BilinearFrame<uint8_t>& frame, uint32_t lane, int32_t y0,
                               int32_t y1);
void DemosaicAhdChooseRowsUshort(AhdWork& work, const BilinearFrame<uint16_t>& frame, uint32_t lane, int32_t y0,
                                 int32_t y1);
void DemosaicAhdMedianRowsByte(AhdWork& work, const BilinearFrame<uint8_t>& frame, uint32_t lane, int32_t y0,
                               int32_t y1);
void DemosaicAhdMedianRowsUshort(AhdWork& work, const BilinearFrame<uint16_t>& frame, uint32_t lane, int32_t y0,
                                 int32_t y1);
void DemosaicAhdMendByte(AhdWork& work, const BilinearFrame<uint8_t>& frame);
void DemosaicAhdMendUshort(AhdWork& work, const BilinearFrame<uint16_t>& frame);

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
