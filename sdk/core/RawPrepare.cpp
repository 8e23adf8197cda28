/*
 * Turns a camera frame into the form the engine takes. prepareRawFrame runs its steps in a fixed
 * order on one buffer, each working on the size and format the previous one left in the
 * RawPrepResult. A step whose conditions are not met is skipped without an error.
 * cameraPixelsToBgr24 is a separate path that writes to a second buffer.
 */
#include "sdk/core/RawPrepare.h"

#include "sdk/core/GmcyConvert.h"
#include "sdk/core/PixelFormats.h"
#include "sdk/kernels/Binning.h"
#include "sdk/kernels/PixelKernels.h"
#include "sdk/pipeline/RawUnpack.h"
#include "sdk/usb/FrameConvert.h"

#include <cstring>
#include <vector>

namespace zedra {

namespace {
constexpr uint8_t kGmcy8 = 9, kGmcy12 = 10, kRaw10 = 1, kRaw12 = 2, kRgb888 = 8, kRaw12Pack = 12, kRaw10Pack = 19;

// GMCY formats 9 and 10 fall outside, so the black offset and the 16-bit shift pass them by even
// after conversion.
bool isRawFormat(uint8_t f) { return f <= 4 || (f >= 12 && f <= 19); }

uint32_t bytesPerSample(uint8_t f)
{
    // RGB888 counts as one sample of three bytes, so a crop moves whole pixels.
    if (f == kRgb888) return 3;
    return pixelFormatInfo(f).bits > 8 ? 2 : 1;
}

// Moves the region's rows to the start of the buffer: each destination row
// lies at or before its source, so going top to bottom never reads a row
// already overwritten.
void cropInPlace(uint8_t* data, uint32_t width, uint32_t bps, const RawPrepSettings& s)
{
    // With width 8, 2-byte samples and a 4x2 region at (2, 1), the pitches are 16 and 8: row 0
    // moves from byte 20 to 0, row 1 from 36 to 8.
    const size_t srcPitch = size_t(width) * bps, dstPitch = size_t(s.roiW) * bps;
    for (uint32_t y = 0; y < s.roiH; ++y)
        std::memmove(data + y * dstPitch, data + (size_t(s.roiY) + y) * srcPitch + size_t(s.roiX) * bps, dstPitch);
}
} // namespace

bool cameraPixelsToBgr24(const uint8_t* frame, uint32_t width, uint32_t height, uint8_t pixelFormat, uint8_t* out)
{
    constexpr uint8_t kYuv411 = 5, kVuyy = 6, kYuv444 = 7, kUyvy = 11;
    if (pixelFormat == kRgb888) {
        // A width of 5 gives 15-byte rows and a 16-byte pitch; a width of 4 gives 12 for both and
        // takes the single copy.
        const size_t row = size_t(width) * 3, pitch = (size_t(width) * 24 + 31) / 32 * 4;
        if (row == pitch) std::memcpy(out, frame, row * height);
        else
            for (uint32_t y = 0; y < height; ++y) std::memcpy(out + y * pitch, frame + y * row, row);
        return true;
    }
    if (pixelFormat == kUyvy) {
        UyvyToBgr24(frame, out, int32_t(width), int32_t(height));
        return true;
    }
    if (pixelFormat == kVuyy) {
        VuyyToBgr24(out, frame, int32_t(width), int32_t(height));
        return true;
    }
    // The engine reads these from the camera's frame itself.
    return pixelFormat == kYuv411 || pixelFormat == kYuv444;
}

uint8_t unpackedFormat(uint8_t pixelFormat)
{
    if (pixelFormat == kRaw12Pack) return kRaw12;
    if (pixelFormat == kRaw10Pack) return kRaw10;
    return pixelFormat;
}

RawPrepResult prepareRawFrame(uint8_t* data, uint32_t width, uint32_t height, uint8_t pixelFormat,
                              const RawPrepSettings& s)
{
    RawPrepResult r{width, height, pixelFormat};
    // Nothing is touched here: r still carries the incoming size and format.
    if (!data || pixelFormat >= kPixelFormatCount) return r;
    if (pixelFormat == kRaw12Pack) Unpack12BitPacked(data, 0, width, height);
    else if (pixelFormat == kRaw10Pack) Unpack10BitPacked(data, 0, width, height);
    r.pixelFormat = unpackedFormat(pixelFormat);
    if (r.pixelFormat != pixelFormat && s.afterUnpack) s.afterUnpack(s.afterUnpackCtx, data, width, height, r.pixelFormat);
    if (s.gmcy && (r.pixelFormat == kGmcy8 || r.pixelFormat == kGmcy12)) {
        // One pipeline thread per camera: its scratch is the camera's, sized once.
        thread_local std::vector<uint8_t> scratch;
        convertGmcy(data, width, height, r.pixelFormat == kGmcy12, scratch);
    }
    const uint32_t bps = bytesPerSample(r.pixelFormat);
    const bool raw = isRawFormat(r.pixelFormat);

    // The sums are 64-bit so that a huge offset cannot wrap round and pass; a region reaching
    // outside the frame leaves it whole.
    if (s.roiW && s.roiH && (s.roiW < width || s.roiH < height) && uint64_t(s.roiX) + s.roiW <= width &&
        uint64_t(s.roiY) + s.roiH <= height) {
        cropInPlace(data, width, bps, s);
        r.width = s.roiW;
        r.height = s.roiH;
        r.cropped = true;
    }
    // The whole frame as one run: the kernels' row stride is padded, raw frames are not.
    const uint32_t samples = r.width * r.height;
    // Comes before binning: with 2x2 summing, an offset of 16 left in would grow to 64.
    if (raw && s.blackOffset) {
        if (bps == 1) SubtractOffsetByte(data, samples, 1, s.blackOffset);
        else SubtractOffsetUshort(reinterpret_cast<uint16_t*>(data), samples, 1, s.blackOffset);
    }
    // A false return from BinFrame keeps the size and a bin factor of 1.
    if (s.binFactor >= 2 && s.binFactor <= 8 &&
        BinFrame(data, r.width, r.height, s.binFactor, s.binMethod, r.pixelFormat, s.bayer)) {
        r.width = binnedSize(r.width, s.binFactor);
        r.height = binnedSize(r.height, s.binFactor);
        r.binned = uint8_t(s.binFactor);
    }
    const uint32_t bits = pixelFormatInfo(r.pixelFormat).bits;
    // 12-bit samples move up by 4, so 4095 becomes 65520; the count is the size after crop and
    // binning.
    if (raw && s.scale16 && bits > 8 && bits < 16)
        ShiftUshort(reinterpret_cast<uint16_t*>(data), r.width * r.height, 1, 0, int16_t(16 - bits));
    return r;
}

} // namespace zedra
