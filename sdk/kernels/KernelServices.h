// In-place pixel kernels the device core calls on raw frames: software binning
// and black-level subtraction. Each picks its code path from the process SIMD
// features and the trace flag bits 0x2000 (IPP allowed) and 0x4000 (SIMD allowed).
#pragma once
#include <cstdint>

namespace zedra {

// Bin<factor><method><sample>: method SumSat (sum clamped to the bit depth's
// maximum), Sum (plain sum) or Avg; colour selects Bayer-aware neighbourhoods.
#define ZEDRA_BIN_KERNELS_FOR(F)                                                       \
    void Bin##F##SumSatByte(void* frame, int width, int height, int bitDepth, bool colour);   \
    void Bin##F##SumByte(void* frame, int width, int height, int bitDepth, bool colour);      \
    void Bin##F##AvgByte(void* frame, int width, int height, int bitDepth, bool colour);      \
    void Bin##F##SumSatUshort(void* frame, int width, int height, int bitDepth, bool colour); \
    void Bin##F##SumUshort(void* frame, int width, int height, int bitDepth, bool colour);    \
    void Bin##F##AvgUshort(void* frame, int width, int height, int bitDepth, bool colour);    \
    void Bin##F##SumSatRgb24(void* frame, int width, int height);                             \
    void Bin##F##SumRgb24(void* frame, int width, int height);                                \
    void Bin##F##AvgRgb24(void* frame, int width, int height);

ZEDRA_BIN_KERNELS_FOR(2)
ZEDRA_BIN_KERNELS_FOR(3)
ZEDRA_BIN_KERNELS_FOR(4)
ZEDRA_BIN_KERNELS_FOR(5)
ZEDRA_BIN_KERNELS_FOR(6)
ZEDRA_BIN_KERNELS_FOR(7)
ZEDRA_BIN_KERNELS_FOR(8)

// Subtract the black-level offset from every sample in place, modulo the sample
// width; rows are the width rounded up to 4 bytes (8-bit) or 2 samples (16-bit).
void SubtractOffsetByteSse(void* samples, int width, int height, int reserved, int offset);
void SubtractOffsetByteAvx2(void* samples, int width, int height, int reserved, int offset);
void SubtractOffsetUshortSse(void* samples, int width, int height, int reserved, int offset);
void SubtractOffsetUshortAvx2(void* samples, int width, int height, int reserved, int offset);

} // namespace zedra
