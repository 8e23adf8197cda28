// Vector bodies of the colour stage and of the table look-ups on whole rows.
// Each body works on the leading pixels of one row in groups and returns how
// many pixels it did; the caller finishes the row with the scalar form, which
// defines every result. Suffix Sse41 = 16-byte vectors (SSSE3 + SSE4.1),
// Avx2 = 32-byte vectors. The callers check that the tables have the form the
// bodies compute arithmetically (see ColorStage.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra::kbody {

// Integer matrix coefficients K (16384 = 1.0) by sample position in memory:
// out[o] = clamp((sum over i of k[o][i] * in[i]) >> 14, 0, max).
struct MatrixCoeffs {
    int32_t k[3][3];
};

// Gray value g = trunc((wRed * red + wGreen * green) + wBlue * blue) in double
// precision; the output index is min(g, max), or with `tinted` x = g * rowSum
// clamped to 0..max and truncated. red/blue give their sample positions.
struct GrayCoeffs {
    double wRed, wGreen, wBlue, rowSum;
    uint32_t red, blue;
    bool tinted;
};

// A 256-entry byte table laid out for 16-byte shuffles: entries 0..127 and
// 128..255 in eight rows of 16 each, every row XORed with the row before, so
// that a look-up is the XOR of the rows up to the index's row.
struct ByteLut {
    alignas(16) uint8_t low[8][16];
    alignas(16) uint8_t high[8][16];
};
void prepareByteLut(const uint8_t* table, ByteLut& out);

// Rows of pixels with `bpp` (3 or 4) samples; the fourth sample is kept.
size_t matrixRowByteSse41(uint8_t* row, size_t width, uint32_t bpp, const MatrixCoeffs& k, uint32_t max);
size_t matrixRowByteAvx2(uint8_t* row, size_t width, uint32_t bpp, const MatrixCoeffs& k, uint32_t max);
size_t matrixRowUshortSse41(uint16_t* row, size_t width, uint32_t bpp, const MatrixCoeffs& k, uint32_t max);
size_t matrixRowUshortAvx2(uint16_t* row, size_t width, uint32_t bpp, const MatrixCoeffs& k, uint32_t max);
// Writes the gray index into all three colour samples.
size_t grayRowByteSse41(uint8_t* row, size_t width, uint32_t bpp, const GrayCoeffs& g, uint32_t max);
size_t grayRowByteAvx2(uint8_t* row, size_t width, uint32_t bpp, const GrayCoeffs& g, uint32_t max);
size_t grayRowUshortSse41(uint16_t* row, size_t width, uint32_t bpp, const GrayCoeffs& g, uint32_t max);
size_t grayRowUshortAvx2(uint16_t* row, size_t width, uint32_t bpp, const GrayCoeffs& g, uint32_t max);
// Every colour sample s becomes table[s] (bpp 1: every sample).
size_t lutRowByteSse41(uint8_t* row, size_t width, uint32_t bpp, const ByteLut& lut);
size_t lutRowByteAvx2(uint8_t* row, size_t width, uint32_t bpp, const ByteLut& lut);
// Pixels of `bpp` (1, 3 or 4) samples: the first sample's look-up becomes
// the first three samples (bpp 1: the one sample is looked up).
size_t lutSpreadRowByteSse41(uint8_t* row, size_t width, uint32_t bpp, const ByteLut& lut);
size_t lutSpreadRowByteAvx2(uint8_t* row, size_t width, uint32_t bpp, const ByteLut& lut);
// Pixels of `bpp` (3 or 4) samples: sample j through table j (j = 0, 1, 2).
size_t lut3RowByteSse41(uint8_t* row, size_t width, uint32_t bpp, const ByteLut* const luts[3]);
size_t lut3RowByteAvx2(uint8_t* row, size_t width, uint32_t bpp, const ByteLut* const luts[3]);
// Vignetting: with g a pixel's gain, output colour c is
//   (((kLuma[0] g + c.r) R + (kLuma[1] g + c.g) G) + (kLuma[2] g + c.b) B) + (kLuma[3] g + c.c)
// in double precision, evaluated in exactly this order by every form.
struct VignetColour {
    double r, g, b, c;
};
inline constexpr double kVignetLuma[4] = {0.29901792, 0.58697404, 0.11399476, 18.6304};
inline constexpr VignetColour kVignetRed{0.70096, -0.58701, -0.11395, -18.634};
inline constexpr VignetColour kVignetGreen{-0.299, 0.41304, -0.11403, -18.639};
inline constexpr VignetColour kVignetBlue{-0.29895, -0.58701, 0.88595, -18.635};

// Vignetting of the leading pixels of a row: gains[x] is pixel x's gain g.
// Pixels of 3 or 4 samples keep their chroma and scale their luma by g (the
// three formulas of VignetKernels.h, in double precision); pixels of one
// sample become v * g. Results clamp to 0..max and truncate.
size_t vignetRowByteSse41(uint8_t* row, size_t width, uint32_t bpp, bool bgr, const double* gains, uint32_t max);
size_t vignetRowByteAvx2(uint8_t* row, size_t width, uint32_t bpp, bool bgr, const double* gains, uint32_t max);
size_t vignetRowUshortSse41(uint16_t* row, size_t width, uint32_t bpp, bool bgr, const double* gains, uint32_t max);
size_t vignetRowUshortAvx2(uint16_t* row, size_t width, uint32_t bpp, bool bgr, const double* gains, uint32_t max);
// One sample per pixel: even samples through `even`, odd ones through `odd`.
size_t lutPairRowByteSse41(uint8_t* row, size_t width, const ByteLut& even, const ByteLut& odd);
size_t lutPairRowByteAvx2(uint8_t* row, size_t width, const ByteLut& even, const ByteLut& odd);
// The same for tables that are scales: v becomes min(255, (v m) >> 16), m below
// 128 << 16, even columns by `even`, odd ones by `odd`.
size_t scalePairRowByteSse41(uint8_t* row, size_t width, uint32_t even, uint32_t odd);
size_t scalePairRowByteAvx2(uint8_t* row, size_t width, uint32_t even, uint32_t odd);

} // namespace zedra::kbody
