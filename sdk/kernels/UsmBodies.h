// Vector bodies of the unsharp mask (UsmKernels.h): each works on a run of
// samples from `begin` and answers where it stopped; the caller's scalar loop
// does the rest. The arithmetic is the scalar form's, lane by lane: the same
// double operations in the same order, and exact integer blends.
// Suffix Sse41 = 16-byte vectors, Avx2 = 32-byte vectors.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra::kbody {

// Horizontal taps of samples [begin, end), every tap inside the row:
// dst[i] = trunc(sum_k w[k] * s[i + (k - radius) * step] / wsum + 0.5), s the
// row as doubles; the division is skipped when wsum is exactly 1.
struct UsmTaps {
    const double* weights;
    uint32_t taps;
    double wsum;
};
size_t usmHRunByteSse41(const double* s, uint8_t* dst, size_t begin, size_t end, size_t step, const UsmTaps& t);
size_t usmHRunByteAvx2(const double* s, uint8_t* dst, size_t begin, size_t end, size_t step, const UsmTaps& t);
size_t usmHRunUshortSse41(const double* s, uint16_t* dst, size_t begin, size_t end, size_t step, const UsmTaps& t);
size_t usmHRunUshortAvx2(const double* s, uint16_t* dst, size_t begin, size_t end, size_t step, const UsmTaps& t);

// Vertical: dst[i] from rows[k][i], samples [0, n).
size_t usmVRunByteSse41(const uint8_t* const* rows, const UsmTaps& t, uint8_t* dst, size_t n);
size_t usmVRunByteAvx2(const uint8_t* const* rows, const UsmTaps& t, uint8_t* dst, size_t n);
size_t usmVRunUshortSse41(const uint16_t* const* rows, const UsmTaps& t, uint16_t* dst, size_t n);
size_t usmVRunUshortAvx2(const uint16_t* const* rows, const UsmTaps& t, uint16_t* dst, size_t n);

// The own blur in integers where its weights are multiples of 2^-shift that
// sum to 1 and lie symmetric about the centre (the fixed weights of 3, 5 and
// 7 taps): there every product and partial sum of the double form is exact,
// so trunc(sum + 0.5) = (sum_k W[k] s_k + 2^(shift - 1)) >> shift with
// W[k] = w[k] * 2^shift (shift at most 8). Same runs as above, every tap
// inside the row (horizontal) or all rows given (vertical); src is the row.
struct UsmTapsInt {
    int32_t w[21];
    uint32_t taps;
    uint32_t shift;
};
size_t usmHIntRunByteSse41(const uint8_t* src, uint8_t* dst, size_t begin, size_t end, size_t step,
                           const UsmTapsInt& t);
size_t usmHIntRunByteAvx2(const uint8_t* src, uint8_t* dst, size_t begin, size_t end, size_t step,
                          const UsmTapsInt& t);
size_t usmHIntRunUshortSse41(const uint16_t* src, uint16_t* dst, size_t begin, size_t end, size_t step,
                             const UsmTapsInt& t);
size_t usmHIntRunUshortAvx2(const uint16_t* src, uint16_t* dst, size_t begin, size_t end, size_t step,
                            const UsmTapsInt& t);
size_t usmVIntRunByteSse41(const uint8_t* const* rows, const UsmTapsInt& t, uint8_t* dst, size_t n);
size_t usmVIntRunByteAvx2(const uint8_t* const* rows, const UsmTapsInt& t, uint8_t* dst, size_t n);
size_t usmVIntRunUshortSse41(const uint16_t* const* rows, const UsmTapsInt& t, uint16_t* dst, size_t n);
size_t usmVIntRunUshortAvx2(const uint16_t* const* rows, const UsmTapsInt& t, uint16_t* dst, size_t n);

// Blend of samples [0, n) of a run of pixels of bpp samples (a fourth sample
// of dst kept).
struct UsmBlendArgs {
    int32_t amount;
    uint32_t threshold;
    uint32_t max;
    uint32_t bpp;
};
size_t usmBlendRunByteSse41(const uint8_t* src, const uint8_t* blurred, uint8_t* dst, size_t n, const UsmBlendArgs& a);
size_t usmBlendRunByteAvx2(const uint8_t* src, const uint8_t* blurred, uint8_t* dst, size_t n, const UsmBlendArgs& a);
size_t usmBlendRunUshortSse41(const uint16_t* src, const uint16_t* blurred, uint16_t* dst, size_t n,
                              const UsmBlendArgs& a);
size_t usmBlendRunUshortAvx2(const uint16_t* src, const uint16_t* blurred, uint16_t* dst, size_t n,
                             const UsmBlendArgs& a);

} // namespace zedra::kbody
