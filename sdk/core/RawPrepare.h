// Raw-frame preparation on the pipeline thread, before the engine: packed
// samples unpacked to 16 bits, GMCY frames converted to Bayer, the frame cut to the region of interest, the
// model's black-level offset removed, software binning, and 9- to 15-bit
// samples scaled to the 16-bit range. All in the frame's own buffer.
#pragma once
#include <cstdint>

namespace zedra {

struct RawPrepSettings {
    // Region of interest in the frame (width 0: the whole frame). Even
    // offsets and sizes, inside the frame (put_Roi checks them).
    uint32_t roiX = 0, roiY = 0, roiW = 0, roiH = 0;
    uint8_t blackOffset = 0; // subtracted from raw samples, clamped at 0
    uint32_t binFactor = 1;  // 2..8 bins in software; anything else: no binning
    uint8_t binMethod = 0;   // kBinSumSat, kBinSum or kBinAvg
    bool bayer = true;       // false for monochrome sensors
    bool scale16 = false;    // shift 9- to 15-bit samples up to 16 bits
    bool gmcy = false;       // complementary-colour sensor: GMCY frames become a Bayer mosaic
    // Runs on a packed frame's samples right after unpacking, before anything
    // else changes them: its listed defect pixels are repaired there.
    void (*afterUnpack)(void* ctx, uint8_t* data, uint32_t width, uint32_t height, uint8_t format) = nullptr;
    void* afterUnpackCtx = nullptr;
};

struct RawPrepResult {
    uint32_t width = 0, height = 0; // the frame's size after preparation
    uint8_t pixelFormat = 0;        // packed formats come out as their 16-bit form
    bool cropped = false;           // cut to the region
    uint8_t binned = 1;             // the bin factor applied (1: none)
};

// The pixel format a packed raw format becomes once unpacked (others unchanged).
uint8_t unpackedFormat(uint8_t pixelFormat);

// Prepares a width x height frame of pixelFormat in place. The buffer holds
// the frame as it came (packed formats at their packed size) and has room for
// width * height 16-bit samples when the format is packed.
RawPrepResult prepareRawFrame(uint8_t* data, uint32_t width, uint32_t height, uint8_t pixelFormat,
                              const RawPrepSettings& s);

// Camera-formed pixels into the engine's 24-bit layout (rows padded to 4
// bytes): RGB888 rows copied (one block when no padding is needed), UYVY
// and VUYY converted; YUV411 and YUV444 are left to the engine. False for formats
// the engine takes as samples.
bool cameraPixelsToBgr24(const uint8_t* frame, uint32_t width, uint32_t height, uint8_t pixelFormat, uint8_t* out);

} // namespace zedra
