/*
 * Shrinks a frame inside its own buffer by summing a block of N x N samples of one colour and
 * folding the sum into one output sample. BinFrame turns the run-time factor, method and pixel
 * format into an entry of a function table. That entry is a thin wrapper, made by macro, which
 * fixes N, the rule and the sample type as template arguments. From there binRaw or binRgb walks
 * the blocks and finish converts each sum. Source and destination share the buffer, so blocks have
 * to be walked in ascending order.
 */
#include "sdk/kernels/Binning.h"

#include <cstddef>

namespace zedra {

namespace {

enum class Rule { SumSat, Sum, Avg };

// The sum fits 32 bits even at its largest, 8 x 8 samples of 65535 = 4194240. For four byte
// samples of 100 the sum 400 becomes 255 under SumSat with max 255, 144 under Sum (400 - 256) and
// 100 under Avg.
template <uint32_t N, Rule R, class T>
inline T finish(uint32_t s, uint32_t max) {
    if constexpr (R == Rule::SumSat) return T(s < max ? s : max);
    else if constexpr (R == Rule::Sum) return T(s);  // low bits of the sum
    else return T(s / (N * N));
}

// One forward pass in place: output (i, j) lands at i * W' + j, which never
// lies ahead of a sample a later output still reads.
template <uint32_t N, Rule R, class T>
void binRaw(T* f, uint32_t w, uint32_t h, uint32_t max, bool bayer) {
    // Even sizes keep whole 2 x 2 Bayer cells in the output and the last block inside the frame: h
    // = 11 with N = 3 gives ho = 2, and the last Bayer row read is 5.
    const uint32_t wo = binnedSize(w, N), ho = binnedSize(h, N);
    if (!wo || !ho) return;
    for (uint32_t i = 0; i < ho; ++i) {
        // Two Bayer output rows share 2N source rows, and the parity of i picks the colour row
        // among them. With N = 3, i = 3 starts at 6 + 1 = 7 and reads rows 7, 9 and 11; without
        // Bayer it reads 9, 10 and 11.
        const uint32_t r0 = bayer ? 2 * N * (i / 2) + (i % 2) : N * i;
        const uint32_t rstep = bayer ? 2 : 1;
        const T* rows[N];
        for (uint32_t k = 0; k < N; ++k) rows[k] = f + size_t(r0 + rstep * k) * w;
        T* o = f + size_t(i) * wo;
        for (uint32_t j = 0; j < wo; ++j) {
            // Columns follow the row rule, so a block holds a single colour: N = 2, j = 3 takes
            // columns 5 and 7.
            const uint32_t c0 = bayer ? 2 * N * (j / 2) + (j % 2) : N * j;
            uint32_t s = 0;
            for (uint32_t k = 0; k < N; ++k)
                for (uint32_t l = 0; l < N; ++l) s += rows[k][c0 + rstep * l];
            o[j] = finish<N, R, T>(s, max);
        }
    }
}

// Each pixel carries all its colours, so a block is N x N adjacent pixels and needs no Bayer
// phase.
template <uint32_t N, Rule R>
void binRgb(uint8_t* f, uint32_t w, uint32_t h) {
    const uint32_t wo = binnedSize(w, N), ho = binnedSize(h, N);
    if (!wo || !ho) return;
    for (uint32_t i = 0; i < ho; ++i) {
        uint8_t* o = f + size_t(i) * wo * 3;
        for (uint32_t j = 0; j < wo; ++j) {
            uint32_t s[3] = {0, 0, 0};
            for (uint32_t k = 0; k < N; ++k) {
                const uint8_t* p = f + (size_t(N * i + k) * w + size_t(N) * j) * 3;
                for (uint32_t l = 0; l < N; ++l)
                    for (uint32_t c = 0; c < 3; ++c) s[c] += p[3 * l + c];
            }
            // Stored only once all three sums are complete, because output pixel 0 overwrites the
            // first pixel of its own block.
            for (uint32_t c = 0; c < 3; ++c) o[3 * j + c] = finish<N, R, uint8_t>(s[c], 255);
        }
    }
}

// A bit depth of 0 (the members that ignore it) or out of range means the full word.
uint32_t dim(int v) { return v > 0 ? uint32_t(v) : 0; }
// The range test also keeps the shift count valid; 6 bits give 255 >> 2 = 63.
uint32_t byteMax(int bits) { return bits >= 1 && bits <= 8 ? 255u >> (8 - bits) : 255u; }
uint32_t ushortMax(int bits) { return bits >= 1 && bits <= 16 ? 0xFFFFu >> (16 - bits) : 0xFFFFu; }

} // namespace

// N is pasted into the function names as well as used as a template argument, so it has to be a
// plain digit. A negative size becomes 0 in dim, which makes the binned size 0 and leaves the
// frame untouched. Sum and Avg drop the bit depth, and finish ignores max for them.
#define ZEDRA_BIN_DEFINE(N)                                                                                       \
    void Bin##N##SumSatByte(void* f, int w, int h, int bits, bool bayer) {                       \
        binRaw<N, Rule::SumSat>(static_cast<uint8_t*>(f), dim(w), dim(h), byteMax(bits), bayer);                                                   \
    }                                                                                                             \
    void Bin##N##SumByte(void* f, int w, int h, int, bool bayer) {                               \
        binRaw<N, Rule::Sum>(static_cast<uint8_t*>(f), dim(w), dim(h), 255, bayer);                                                                \
    }                                                                                                             \
    void Bin##N##AvgByte(void* f, int w, int h, int, bool bayer) {                               \
        binRaw<N, Rule::Avg>(static_cast<uint8_t*>(f), dim(w), dim(h), 255, bayer);                                                                \
    }                                                                                                             \
    void Bin##N##SumSatUshort(void* f, int w, int h, int bits, bool bayer) {                    \
        binRaw<N, Rule::SumSat>(static_cast<uint16_t*>(f), dim(w), dim(h), ushortMax(bits), bayer);                                                 \
    }                                                                                                             \
    void Bin##N##SumUshort(void* f, int w, int h, int, bool bayer) {                            \
        binRaw<N, Rule::Sum>(static_cast<uint16_t*>(f), dim(w), dim(h), 0xFFFF, bayer);                                                             \
    }                                                                                                             \
    void Bin##N##AvgUshort(void* f, int w, int h, int, bool bayer) {                            \
        binRaw<N, Rule::Avg>(static_cast<uint16_t*>(f), dim(w), dim(h), 0xFFFF, bayer);                                                             \
    }                                                                                                             \
    void Bin##N##SumSatRgb24(void* f, int w, int h) { binRgb<N, Rule::SumSat>(static_cast<uint8_t*>(f), dim(w), dim(h)); }            \
    void Bin##N##SumRgb24(void* f, int w, int h) { binRgb<N, Rule::Sum>(static_cast<uint8_t*>(f), dim(w), dim(h)); }                  \
    void Bin##N##AvgRgb24(void* f, int w, int h) { binRgb<N, Rule::Avg>(static_cast<uint8_t*>(f), dim(w), dim(h)); }

ZEDRA_BIN_DEFINE(2)
ZEDRA_BIN_DEFINE(3)
ZEDRA_BIN_DEFINE(4)
ZEDRA_BIN_DEFINE(5)
ZEDRA_BIN_DEFINE(6)
ZEDRA_BIN_DEFINE(7)
ZEDRA_BIN_DEFINE(8)
#undef ZEDRA_BIN_DEFINE

namespace {

using RawFn = void (*)(void*, int, int, int, bool);
using RgbFn = void (*)(void*, int, int);

// The column order is the rule index computed in BinFrame (0 SumSat, 1 Sum, 2 Avg), and table rows
// run from factor 2 to 8; changing either order means changing that indexing too.
#define ZEDRA_BIN_ROW(N, Kind) {Bin##N##SumSat##Kind, Bin##N##Sum##Kind, Bin##N##Avg##Kind}
const RawFn kByte[7][3] = {ZEDRA_BIN_ROW(2, Byte), ZEDRA_BIN_ROW(3, Byte), ZEDRA_BIN_ROW(4, Byte),
                               ZEDRA_BIN_ROW(5, Byte), ZEDRA_BIN_ROW(6, Byte), ZEDRA_BIN_ROW(7, Byte),
                               ZEDRA_BIN_ROW(8, Byte)};
const RawFn kUshort[7][3] = {ZEDRA_BIN_ROW(2, Ushort), ZEDRA_BIN_ROW(3, Ushort), ZEDRA_BIN_ROW(4, Ushort),
                                   ZEDRA_BIN_ROW(5, Ushort), ZEDRA_BIN_ROW(6, Ushort), ZEDRA_BIN_ROW(7, Ushort),
                                   ZEDRA_BIN_ROW(8, Ushort)};
const RgbFn kRgb[7][3] = {ZEDRA_BIN_ROW(2, Rgb24), ZEDRA_BIN_ROW(3, Rgb24), ZEDRA_BIN_ROW(4, Rgb24),
                          ZEDRA_BIN_ROW(5, Rgb24), ZEDRA_BIN_ROW(6, Rgb24), ZEDRA_BIN_ROW(7, Rgb24),
                          ZEDRA_BIN_ROW(8, Rgb24)};
#undef ZEDRA_BIN_ROW

// Bit depth of the raw pixel formats by code; 0 for formats that are not binned.
uint8_t rawBitDepth(uint32_t format) {
    // The depth selects byte or 16-bit samples in BinFrame and also sets the ceiling of the
    // saturating sum, so RAW10 stops at 1023.
    switch (format) {
    case 0: return 8;                       // RAW8
    case 1: case 19: return 10;             // RAW10, RAW10PACK (unpacked by now)
    case 2: case 12: return 12;             // RAW12, RAW12PACK (unpacked by now)
    case 3: return 14;                      // RAW14
    case 4: return 16;                      // RAW16
    case 13: return 11;                     // RAW11
    case 14: case 15: case 16: case 17: case 18: return 16;  // HDR formats
    default: return 0;
    }
}

} // namespace

bool BinFrame(void* frame, uint32_t width, uint32_t height, uint32_t factor, uint8_t method, uint32_t pixelFormat,
              bool bayer) {
    // Keeps factor - 2 within the seven table rows.
    if (factor < 2 || factor > 8) return false;
    // The low nibble plays no part: 0x45 selects the plain sum just as 0x40 does.
    method &= 0xF0;
    const uint32_t rule = method == kBinSumSat ? 0 : method == kBinSum ? 1 : 2;
    // Tested before the depth lookup, which returns 0 for this code and would refuse it.
    if (pixelFormat == 8) {
        kRgb[factor - 2][rule](frame, int(width), int(height));
        return true;
    }
    const uint8_t bits = rawBitDepth(pixelFormat);
    if (bits == 8) kByte[factor - 2][rule](frame, int(width), int(height), bits, bayer);
    else if (bits > 8) kUshort[factor - 2][rule](frame, int(width), int(height), bits, bayer);
    else return false;
    return true;
}

} // namespace zedra
