// 32-byte vector bodies of the per-sample kernels (avx2).
#include <cstddef>
#include <cstdint>

#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/PixelKernels.h"
#include "sdk/kernels/PixelKernelsBodies.h"
#include "sdk/kernels/SimdTarget.h"

ZEDRA_SIMD_TARGET_BEGIN("avx2")

namespace {
// The width is set ahead of the include so that the shared run templates are built for 32-byte
// vectors here. The unnamed namespace keeps them apart from the 16-byte copies made from the same
// text.
constexpr size_t VB = 32;
#include "sdk/kernels/PixelKernelsSimd.inl"
} // namespace

namespace zedra {

void NegativeByteAvx2(uint8_t* data, int32_t width, int32_t height, uint8_t bytesPerPixel) {
    // The cast comes before the multiplication, so the row length is computed as size_t. Width and
    // height must not be negative here, since either would turn into a huge count.
    const size_t len = size_t(width) * bytesPerPixel;
    rowsOrRun(data, len, strideByte(width, bytesPerPixel), size_t(height), negRun8);
}

void NegativeUshortAvx2(uint16_t* data, int32_t width, int32_t height, uint8_t samplesPerPixel, uint8_t bitDepth) {
    const size_t len = size_t(width) * samplesPerPixel;
    const uint16_t max = uint16_t(maxUshort(bitDepth));
    rowsOrRun(data, len, strideUshort(width, samplesPerPixel), size_t(height),
              [max](uint16_t* p, size_t n) { negRun16(p, n, max); });
}

void SubtractOffsetByteAvx2(void* samples, int width, int height, int, int offsetArg) {
    uint8_t* data = static_cast<uint8_t*>(samples);
    // Just the low byte of the offset counts: 0x105 subtracts 5.
    const uint8_t offset = uint8_t(offsetArg);
    // Tested while still signed; a width of -1 cast first would become 4294967295.
    if (width <= 0 || height <= 0) return;
    rowsOrRun(data, size_t(width), strideByte(uint32_t(width), 1), size_t(height), [offset](uint8_t* p, size_t n) { subSatRun8(p, n, offset); });
}

void SubtractOffsetUshortAvx2(void* samples, int width, int height, int, int offsetArg) {
    uint16_t* data = static_cast<uint16_t*>(samples);
    // The offset is cut to a byte for 16-bit samples too, so at most 255 is subtracted.
    const uint8_t offset = uint8_t(offsetArg);
    if (width <= 0 || height <= 0) return;
    rowsOrRun(data, size_t(width), strideUshort(uint32_t(width), 1), size_t(height), [offset](uint16_t* p, size_t n) { subSatRun16(p, n, offset); });
}

void ShiftUshortAvx2(uint16_t* data, uint32_t width, uint32_t height, int32_t, int16_t count) {
    rowsOrRun(data, width, strideUshort(width, 1), height, [count](uint16_t* p, size_t n) { shiftRun16(p, n, count); });
}

namespace kbody {
void subSatByte32(uint8_t* p, size_t n, uint8_t d) { subSatRun8(p, n, d); }
void subSatUshort32(uint16_t* p, size_t n, uint16_t d) { subSatRun16(p, n, d); }
void dfcByte32(uint8_t* p, const uint8_t* dark, size_t n) { dfcRun<uint8_t, vu8>(p, dark, n); }
void dfcUshort32(uint16_t* p, const uint16_t* dark, size_t n) { dfcRun<uint16_t, vu16>(p, dark, n); }
void ffcByte32(uint8_t* p, const uint32_t* g, size_t n, uint32_t max) { ffcRun8(p, g, n, max); }
void ffcUshort32(uint16_t* p, const uint32_t* g, size_t n, uint32_t max) { ffcRun16(p, g, n, max); }
void convert32(const uint16_t* s, uint8_t* d, size_t rowLen, size_t srcStride, size_t dstStride, size_t rows, int shift) {
    // Without padding on either side the image is one run: 640 x 480 samples become a single call
    // over 307200. Otherwise each row is converted alone and the destination padding stays
    // untouched. Both strides count elements, not bytes, as they are added to typed pointers.
    if (rowLen == srcStride && rowLen == dstStride) {
        convertRun(s, d, rowLen * rows, shift);
        return;
    }
    for (size_t y = 0; y < rows; ++y) convertRun(s + y * srcStride, d + y * dstStride, rowLen, shift);
}
} // namespace kbody

} // namespace zedra

ZEDRA_SIMD_TARGET_END
