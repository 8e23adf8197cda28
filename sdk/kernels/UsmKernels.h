// Unsharp masking: a Gaussian blur of 2 x radius + 1 taps and a blend that
// pushes each sample away from its blurred value. Processed samples are the
// one sample of 1-sample pixels, else samples 0, 1, 2 of each pixel; a fourth
// sample and the row padding of the destination are kept.
//
// Own separable blur (double precision, weights from GaussianWeights): for
// each sample, value = (sum of w[k] * s[k]) / (sum of w[k]) over the taps that
// lie inside the row (horizontal) or the column (vertical), added in tap
// order, and the sample is trunc(value + 0.5). Blend of a sample o with
// blurred value b, d = o - b: o when threshold > 0 and |d| <= threshold, else
// o + ((amount * d) >> 7) (arithmetic shift), clamped to 0..max.
//
// The kernels work on single rows so the frame path can run them in bands;
// rows are runs of width * bpp samples. With the SIMD switch of the trace
// word vector bodies give the same samples.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra {

// n weights that sum to 1: fixed ones for n = 1, 3, 5, 7, else a Gaussian with
// sigma = 0.3 * ((n - 1) * 0.5 - 1) + 0.8, divided by its sum.
void GaussianWeights(int32_t n, double* weights);

// Horizontal pass of one row: src -> dst (every sample of the run, a fourth
// one too). `scratch` holds width * bpp doubles.
void UsmBlurRowHByte(const uint8_t* src, uint8_t* dst, int32_t width, uint8_t bpp, const double* weights,
                     uint32_t radius, double* scratch);
void UsmBlurRowHUshort(const uint16_t* src, uint16_t* dst, int32_t width, uint8_t bpp, const double* weights,
                       uint32_t radius, double* scratch);

// Vertical pass for one output row from the taps rows that lie inside the
// column, with their weights (taps in order).
void UsmBlurRowVByte(const uint8_t* const* rows, const double* weights, uint32_t taps, uint8_t* dst, int32_t width,
                     uint8_t bpp);
void UsmBlurRowVUshort(const uint16_t* const* rows, const double* weights, uint32_t taps, uint16_t* dst,
                       int32_t width, uint8_t bpp);

// The blend of one row; dst may be src.
struct UsmBlend {
    int32_t amount;     // strength * 128 / 100
    uint32_t threshold; // in sample units
    uint32_t max;       // largest sample value
};
void UsmBlendRowByte(const uint8_t* src, const uint8_t* blurred, uint8_t* dst, int32_t width, uint8_t bpp,
                     const UsmBlend& blend);
void UsmBlendRowUshort(const uint16_t* src, const uint16_t* blurred, uint16_t* dst, int32_t width, uint8_t bpp,
                       const UsmBlend& blend);

// A whole image (rows padded to 4 bytes) with the own blur: src -> dst (may
// be the same image). For callers without bands and for tests.
void UsmSharpenByte(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, uint8_t bpp, uint32_t radius,
                    const UsmBlend& blend);
void UsmSharpenUshort(const uint16_t* src, uint16_t* dst, int32_t width, int32_t height, uint8_t bpp,
                      uint32_t radius, const UsmBlend& blend);

} // namespace zedra
