// What every pixel kernel shares: sample ranges, row strides, the Bayer colour
// table and the process-wide switches that choose scalar, SIMD or IPP paths.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sdk/runtime/Trace.h"

namespace zedra {

// Processor features, read from CPUID at load. Plain booleans: written before
// any camera exists (tests may lower them to reach the narrower bodies).
extern bool CpuSsse3;
extern bool CpuSse41;
extern bool CpuAvx2;

// The widest vector bodies this processor runs (SSE4.1 bodies use SSSE3 too).
enum class SimdLevel { None, Sse41, Avx2 };
inline SimdLevel simdLevel() {
    return CpuAvx2 ? SimdLevel::Avx2 : (CpuSse41 && CpuSsse3) ? SimdLevel::Sse41 : SimdLevel::None;
}

// Bit 0x100000 of the trace word, settable only through DllputPrivateFlag;
// together with 0x2000 it selects the IPP look-up-table paths.
inline constexpr uint32_t kTraceIppLut = 0x100000;

inline bool simdAllowed() { return traceFlags() & kTraceSimdAllowed; }
inline bool ippAllowed() { return traceFlags() & kTraceIppAllowed; }
inline bool ippLutAllowed() {
    const uint32_t f = traceFlags();
    return (f & kTraceIppAllowed) && (f & kTraceIppLut);
}

// Largest sample value of a bit depth (bytes: 8; words: 9..16).
// Depths above the sample width mean the whole width.
constexpr uint32_t maxByte(uint8_t bitDepth) { return bitDepth >= 8 ? 255u : 255u >> (8 - bitDepth); }
constexpr uint32_t maxUshort(uint8_t bitDepth) { return bitDepth >= 16 ? 0xFFFFu : 0xFFFFu >> (16 - bitDepth); }

// Row stride of processed images: bytes for 8-bit, samples for 16-bit.
constexpr size_t strideByte(uint32_t width, uint32_t bytesPerPixel) {
    return ((size_t(width) * bytesPerPixel * 8 + 31) >> 3) & ~size_t(3);
}
constexpr size_t strideUshort(uint32_t width, uint32_t samplesPerPixel) {
    return ((size_t(width) * samplesPerPixel * 16 + 31) >> 4) & ~size_t(1);
}

// Bayer pattern codes name the first 2 x 2 cell in memory order:
// 0 = G R / B G, 1 = R G / G B, 2 = B G / G R, 3 = G B / R G.
// Entry 4 * code + 2 * (x & 1) + (y & 1) is the output channel of the sample.
inline constexpr uint8_t kBayerColorTableBgr[16] = {1, 0, 2, 1, 2, 1, 1, 0, 0, 1, 1, 2, 1, 2, 0, 1};
inline constexpr uint8_t kBayerColorTableRgb[16] = {1, 2, 0, 1, 0, 1, 1, 2, 2, 1, 1, 0, 1, 0, 2, 1};

inline const uint8_t* bayerColorTable(bool colorBgr) {
    return colorBgr ? kBayerColorTableBgr : kBayerColorTableRgb;
}
constexpr uint8_t bayerChannel(const uint8_t* table, uint32_t pattern, uint32_t x, uint32_t y) {
    return table[4 * (pattern & 3) + 2 * (x & 1) + (y & 1)];
}

} // namespace zedra
