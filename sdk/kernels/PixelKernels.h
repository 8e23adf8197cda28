// Per-sample kernels run on whole frames. Each driver runs its scalar loop,
// which defines the result, unless `simd` is set and a body can run; the
// bodies give exactly the scalar result. Drivers called by the device core
// (offset subtraction, shift) read the SIMD switch of the trace word themselves.
#pragma once
#include <cstdint>

namespace zedra {

// 255 - v over rows of width * bytesPerPixel bytes (row padding untouched).
void NegativeByte(uint8_t* data, int32_t width, int32_t height, uint8_t bytesPerPixel, bool simd);
void NegativeByteSse(uint8_t* data, int32_t width, int32_t height, uint8_t bytesPerPixel);
void NegativeByteAvx2(uint8_t* data, int32_t width, int32_t height, uint8_t bytesPerPixel);
// (max - v) mod 65536, max by bitDepth; every sample of the row, a fourth one too.
void NegativeUshort(uint16_t* data, int32_t width, int32_t height, uint8_t samplesPerPixel, uint8_t bitDepth, bool simd);
void NegativeUshortSse(uint16_t* data, int32_t width, int32_t height, uint8_t samplesPerPixel, uint8_t bitDepth);
void NegativeUshortAvx2(uint16_t* data, int32_t width, int32_t height, uint8_t samplesPerPixel, uint8_t bitDepth);

// Black-level offset removal of raw frames (rows of width samples, stride
// rounded up to 4 bytes / 2 samples; the offset is one byte). Clamps at zero: a sample below the
// offset is black, never wrapped to the top of the range.
void SubtractOffsetByte(uint8_t* data, uint32_t width, uint32_t height, uint8_t offset);
void SubtractOffsetUshort(uint16_t* data, uint32_t width, uint32_t height, uint8_t offset);
void SubtractOffsetByteSse(void* samples, int width, int height, int reserved, int offset);
void SubtractOffsetByteAvx2(void* samples, int width, int height, int reserved, int offset);
void SubtractOffsetUshortSse(void* samples, int width, int height, int reserved, int offset);
void SubtractOffsetUshortAvx2(void* samples, int width, int height, int reserved, int offset);

// count > 0: v << count (bits leaving the word dropped); count < 0: logical
// v >> -count; |count| >= 16 gives 0. Rows of width samples, stride even.
void ShiftUshort(uint16_t* data, uint32_t width, uint32_t height, int32_t unused, int16_t count);
void ShiftUshortSse(uint16_t* data, uint32_t width, uint32_t height, int32_t unused, int16_t count);
void ShiftUshortAvx2(uint16_t* data, uint32_t width, uint32_t height, int32_t unused, int16_t count);

// v > d ? v - d : 0 on a packed run; the 8-bit form uses the low byte of value.
void SubSatByte(uint8_t* data, uint32_t width, uint32_t height, uint32_t value, bool simd);
void SubSatUshort(uint16_t* data, uint32_t width, uint32_t height, uint32_t value, bool simd);

// Dark-field subtraction on a packed run: v > dark ? v - dark : 0.
void DfcApplyByte(uint32_t width, uint32_t height, uint8_t* frame, const uint8_t* dark, bool simd);
void DfcApplyUshort(uint32_t width, uint32_t height, uint16_t* frame, const uint16_t* dark, bool simd);
// False (nothing written) when the two buffers sit at different distances
// from their next vector boundary.
bool DfcApplyByteSimd(uint32_t width, uint32_t height, uint8_t* frame, const uint8_t* dark);
bool DfcApplyUshortSimd(uint32_t width, uint32_t height, uint16_t* frame, const uint16_t* dark);

// Flat-field gain (1/4096 units): min(max, ((v * gain) mod 2^32) >> 12).
void FfcApplyByte(uint32_t width, uint32_t height, uint8_t* frame, uint8_t bitDepth, const uint32_t* gains, bool simd);
void FfcApplyUshort(uint32_t width, uint32_t height, uint16_t* frame, uint8_t bitDepth, const uint32_t* gains, bool simd);
bool FfcApplyByteSimd(uint32_t width, uint32_t height, uint8_t* frame, uint8_t bitDepth, const uint32_t* gains);
bool FfcApplyUshortSimd(uint32_t width, uint32_t height, uint16_t* frame, uint8_t bitDepth, const uint32_t* gains);

// 16-bit aligned rows to 8-bit aligned rows: low byte of v >> (bitDepth - 8).
void ConvertUshortToByte(const uint16_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                         uint8_t samplesPerPixel, uint8_t bitDepth, bool simd);
bool ConvertUshortToByteSimd(const uint16_t* src, uint8_t* dst, uint32_t width, uint32_t height,
                             uint8_t samplesPerPixel, uint8_t bitDepth);

} // namespace zedra
