/*
 * Changes pixel values one sample at a time: negative, offset and dark-frame subtraction, bit
 * shift, gain correction and reduction of words to bytes. Entry points choose a vector body or a
 * scalar loop, from their simd argument or, for the offset and shift functions, from
 * simdAllowed(); CpuAvx2 then picks the 32-byte body over the 16-byte one. The Simd functions that
 * return bool give false before touching any data, and their plain counterparts then run the
 * scalar loop. Some operations walk padded rows, while the SubSat, Dfc and Ffc functions take the
 * image as one packed run of width * height samples.
 */
#include "sdk/kernels/PixelKernels.h"

#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/PixelKernelsBodies.h"

namespace zedra {

namespace {

// Scalar loop over rows of rowLen samples at the given stride.
template <class T, class F>
void eachRow(T* data, size_t rowLen, size_t stride, size_t rows, F f) {
    // stride is in samples of T and rowLen leaves out the padding, so f does not touch bytes
    // between rows.
    for (size_t y = 0; y < rows; ++y) {
        T* p = data + y * stride;
        for (size_t x = 0; x < rowLen; ++x) p[x] = f(p[x]);
    }
}

// Must agree with the body chosen by CpuAvx2 in the Dfc functions, which compare alignments
// against this size.
size_t vectorBytes() { return CpuAvx2 ? 32 : 16; }

} // namespace

void NegativeByte(uint8_t* data, int32_t width, int32_t height, uint8_t bytesPerPixel, bool simd) {
    // Sizes are signed here, and a negative one would become huge when converted to size_t below.
    if (width <= 0 || height <= 0) return;
    if (simd) {
        CpuAvx2 ? NegativeByteAvx2(data, width, height, bytesPerPixel) : NegativeByteSse(data, width, height, bytesPerPixel);
        return;
    }
    eachRow(data, size_t(width) * bytesPerPixel, strideByte(width, bytesPerPixel), height,
            [](uint8_t v) { return uint8_t(255 - v); });
}

void NegativeUshort(uint16_t* data, int32_t width, int32_t height, uint8_t samplesPerPixel, uint8_t bitDepth, bool simd) {
    if (width <= 0 || height <= 0) return;
    if (simd) {
        CpuAvx2 ? NegativeUshortAvx2(data, width, height, samplesPerPixel, bitDepth)
                : NegativeUshortSse(data, width, height, samplesPerPixel, bitDepth);
        return;
    }
    // The mirror point is the depth's largest value: at 12 bits a sample of 100 becomes 4095 - 100
    // = 3995.
    const uint16_t max = uint16_t(maxUshort(bitDepth));
    eachRow(data, size_t(width) * samplesPerPixel, strideUshort(width, samplesPerPixel), height,
            [max](uint16_t v) { return uint16_t(max - v); });
}

// The path follows the process-wide trace switch, as there is no simd argument. The 0 passed on
// fills the reserved parameter.
void SubtractOffsetByte(uint8_t* data, uint32_t width, uint32_t height, uint8_t offset) {
    if (simdAllowed()) {
        CpuAvx2 ? SubtractOffsetByteAvx2(data, width, height, 0, offset) : SubtractOffsetByteSse(data, width, height, 0, offset);
        return;
    }
    eachRow(data, width, strideByte(width, 1), height, [offset](uint8_t v) { return uint8_t(v > offset ? v - offset : 0); });
}

void SubtractOffsetUshort(uint16_t* data, uint32_t width, uint32_t height, uint8_t offset) {
    if (simdAllowed()) {
        CpuAvx2 ? SubtractOffsetUshortAvx2(data, width, height, 0, offset)
                : SubtractOffsetUshortSse(data, width, height, 0, offset);
        return;
    }
    eachRow(data, width, strideUshort(width, 1), height, [offset](uint16_t v) { return uint16_t(v > offset ? v - offset : 0); });
}

// A positive count shifts left and a negative one right. The fourth parameter is ignored.
void ShiftUshort(uint16_t* data, uint32_t width, uint32_t height, int32_t, int16_t count) {
    if (count == 0) return;
    const size_t stride = strideUshort(width, 1);
    // Handled before either path, so the bodies below see only counts from -15 to 15. A shift by
    // 16 or more leaves no bit of a 16-bit sample, and in the scalar form a count of 32 or more
    // would be undefined.
    if (count >= 16 || count <= -16) {
        eachRow(data, width, stride, height, [](uint16_t) { return uint16_t(0); });
        return;
    }
    if (simdAllowed()) {
        CpuAvx2 ? ShiftUshortAvx2(data, width, height, 0, count) : ShiftUshortSse(data, width, height, 0, count);
        return;
    }
    // With count 4, 0x1FFF becomes 0xFFF0, the bits above 16 being dropped by the cast; with count
    // -4 it becomes 0x01FF.
    if (count > 0)
        eachRow(data, width, stride, height, [count](uint16_t v) { return uint16_t(v << count); });
    else
        eachRow(data, width, stride, height, [count](uint16_t v) { return uint16_t(v >> -count); });
}

void SubSatByte(uint8_t* data, uint32_t width, uint32_t height, uint32_t value, bool simd) {
    const size_t n = size_t(width) * height;
    const uint8_t d = uint8_t(value);
    if (simd) {
        CpuAvx2 ? kbody::subSatByte32(data, n, d) : kbody::subSatByte16(data, n, d);
        return;
    }
    for (size_t i = 0; i < n; ++i) data[i] = uint8_t(data[i] > d ? data[i] - d : 0);
}

void SubSatUshort(uint16_t* data, uint32_t width, uint32_t height, uint32_t value, bool simd) {
    const size_t n = size_t(width) * height;
    const uint32_t d = value;
    // A larger value would be cut by the 16-bit cast, 65636 turning into 100. The scalar loop
    // keeps all 32 bits and sets every sample to 0 instead.
    if (simd && d <= 0xFFFF) {
        // The 16-byte body uses SSE2 saturating arithmetic, so it runs on every x86-64.
        CpuAvx2 ? kbody::subSatUshort32(data, n, uint16_t(d)) : kbody::subSatUshort16(data, n, uint16_t(d));
        return;
    }
    for (size_t i = 0; i < n; ++i) data[i] = uint16_t(data[i] > d ? data[i] - d : 0);
}

// Refuses unless both buffers sit at the same offset within a vector, so one count of leading
// samples aligns both. With 32-byte vectors, address remainders 8 and 8 pass, 8 and 16 do not.
bool DfcApplyByteSimd(uint32_t width, uint32_t height, uint8_t* frame, const uint8_t* dark) {
    const size_t vb = vectorBytes();
    if (uintptr_t(frame) % vb != uintptr_t(dark) % vb) return false;
    const size_t n = size_t(width) * height;
    CpuAvx2 ? kbody::dfcByte32(frame, dark, n) : kbody::dfcByte16(frame, dark, n);
    return true;
}

bool DfcApplyUshortSimd(uint32_t width, uint32_t height, uint16_t* frame, const uint16_t* dark) {
    const size_t vb = vectorBytes();
    // The shift turns byte remainders into sample offsets.
    if ((uintptr_t(frame) % vb) >> 1 != (uintptr_t(dark) % vb) >> 1) return false;
    const size_t n = size_t(width) * height;
    CpuAvx2 ? kbody::dfcUshort32(frame, dark, n) : kbody::dfcUshort16(frame, dark, n);
    return true;
}

void DfcApplyByte(uint32_t width, uint32_t height, uint8_t* frame, const uint8_t* dark, bool simd) {
    if (simd && DfcApplyByteSimd(width, height, frame, dark)) return;
    const size_t n = size_t(width) * height;
    // Comparing first gives 0 where the dark sample is larger, instead of wrapping round.
    for (size_t i = 0; i < n; ++i) frame[i] = uint8_t(frame[i] > dark[i] ? frame[i] - dark[i] : 0);
}

void DfcApplyUshort(uint32_t width, uint32_t height, uint16_t* frame, const uint16_t* dark, bool simd) {
    if (simd && DfcApplyUshortSimd(width, height, frame, dark)) return;
    const size_t n = size_t(width) * height;
    for (size_t i = 0; i < n; ++i) frame[i] = uint16_t(frame[i] > dark[i] ? frame[i] - dark[i] : 0);
}

// Needs SSE4.1 at least; without it the frame is untouched and FfcApplyByte falls back to its
// loop.
bool FfcApplyByteSimd(uint32_t width, uint32_t height, uint8_t* frame, uint8_t, const uint32_t* gains) {
    const size_t n = size_t(width) * height;
    if (CpuAvx2) kbody::ffcByte32(frame, gains, n, 255);
    else if (CpuSse41) kbody::ffcByte16(frame, gains, n, 255);
    else return false;
    return true;
}

bool FfcApplyUshortSimd(uint32_t width, uint32_t height, uint16_t* frame, uint8_t bitDepth, const uint32_t* gains) {
    const size_t n = size_t(width) * height;
    // Results are capped at the depth's maximum, not at the 16-bit limit.
    const uint32_t max = maxUshort(bitDepth);
    if (CpuAvx2) kbody::ffcUshort32(frame, gains, n, max);
    else if (CpuSse41) kbody::ffcUshort16(frame, gains, n, max);
    else return false;
    return true;
}

void FfcApplyByte(uint32_t width, uint32_t height, uint8_t* frame, uint8_t bitDepth, const uint32_t* gains, bool simd) {
    if (simd && FfcApplyByteSimd(width, height, frame, bitDepth, gains)) return;
    const size_t n = size_t(width) * height;
    const uint32_t max = maxByte(bitDepth);
    for (size_t i = 0; i < n; ++i) {
        // Gains carry 12 fractional bits, so 4096 leaves a sample unchanged. A sample of 200 with
        // gain 6144, or 1.5, gives 300, which is then capped at 255 for 8 bits.
        const uint32_t x = (uint32_t(frame[i]) * gains[i]) >> 12;
        frame[i] = uint8_t(x < max ? x : max);
    }
}

void FfcApplyUshort(uint32_t width, uint32_t height, uint16_t* frame, uint8_t bitDepth, const uint32_t* gains, bool simd) {
    if (simd && FfcApplyUshortSimd(width, height, frame, bitDepth, gains)) return;
    const size_t n = size_t(width) * height;
    const uint32_t max = maxUshort(bitDepth);
    for (size_t i = 0; i < n; ++i) {
        // The product is formed in 32 bits; a sample of 65535 fits for gains up to 65537, about 16
        // times. At 12 bits, 3000 with gain 6144 gives 4500, stored as 4095.
        const uint32_t x = (uint32_t(frame[i]) * gains[i]) >> 12;
        frame[i] = uint16_t(x < max ? x : max);
    }
}

bool ConvertUshortToByteSimd(const uint16_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                             uint8_t samplesPerPixel, uint8_t bitDepth) {
    const size_t len = size_t(width) * samplesPerPixel;
    // Depths of 8 or less are copied without a shift, as a negative shift count would be
    // undefined.
    const int shift = bitDepth > 8 ? bitDepth - 8 : 0;
    // The source stride counts samples and the target stride bytes, and they can differ: 5
    // one-sample pixels give 6 and 8.
    const size_t ss = strideUshort(width, samplesPerPixel), ds = strideByte(width, samplesPerPixel);
    if (CpuAvx2) kbody::convert32(src, dst, len, ss, ds, height, shift);
    else if (CpuSsse3) kbody::convert16(src, dst, len, ss, ds, height, shift);
    else return false;
    return true;
}

// src and dst both have padded rows, and target padding is not written by the scalar loop. At 12
// bits the shift is 4, so 4095 becomes 255 and 15 becomes 0.
void ConvertUshortToByte(const uint16_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                         uint8_t samplesPerPixel, uint8_t bitDepth, bool simd) {
    if (simd && ConvertUshortToByteSimd(src, dst, width, height, samplesPerPixel, bitDepth)) return;
    const size_t len = size_t(width) * samplesPerPixel;
    const int shift = bitDepth > 8 ? bitDepth - 8 : 0;
    const size_t ss = strideUshort(width, samplesPerPixel), ds = strideByte(width, samplesPerPixel);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < len; ++x) dst[y * ds + x] = uint8_t(src[y * ss + x] >> shift);
}

} // namespace zedra
