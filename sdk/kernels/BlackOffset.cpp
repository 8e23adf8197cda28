// Black-offset subtraction: the scalar loops define the results; the vector
// bodies take the leading blocks of each row.
#include "sdk/kernels/BlackOffset.h"

#include <cstddef>

#include "sdk/kernels/BlackOffsetBodies.h"
#include "sdk/kernels/KernelConventions.h"

namespace zedra {

namespace {

// Takes the run, its length, the offset pattern and the period; the returned count is where
// subTail takes over.
template <class T>
using Body = size_t (*)(T*, size_t, const T*, uint32_t);

// A null result leaves whole rows to subTail. The choice by sample size must be if constexpr,
// since the byte and 16-bit bodies have different pointer types.
template <class T>
Body<T> body() {
    if (!simdAllowed()) return nullptr;
    switch (simdLevel()) {
    case SimdLevel::Avx2:
        if constexpr (sizeof(T) == 1) return kbody::subPatternByteAvx2;
        else return kbody::subPatternUshortAvx2;
    case SimdLevel::Sse41:
        if constexpr (sizeof(T) == 1) return kbody::subPatternByteSse41;
        else return kbody::subPatternUshortSse41;
    default: return nullptr;
    }
}

// Samples [i, n) of a run whose pattern starts at sample 0.
template <class T>
void subTail(T* run, size_t i, size_t n, const T* offsets, uint32_t period) {
    // Indexing by i rather than from the tail's start keeps the pattern in phase: i = 32 with
    // period 3 uses offsets[2]. Comparing first stops a wrap, as 5 - 9 would store 252 in a byte.
    for (; i < n; ++i) {
        const T o = offsets[i % period];
        run[i] = run[i] > o ? T(run[i] - o) : T(0);
    }
}

template <class T>
void bayer(T* samples, int32_t width, int32_t rows, const T cell[4]) {
    if (width <= 0 || rows <= 0) return;
    const Body<T> vec = body<T>();
    for (int32_t y = 0; y < rows; ++y) {
        T* row = samples + size_t(y) * size_t(width);
        // Odd rows use cell[2] and cell[3].
        const T* o = cell + 2 * (y & 1);
        const size_t done = vec ? vec(row, size_t(width), o, 2) : 0;
        subTail(row, done, size_t(width), o, 2);
    }
}

template <class T>
void pixels(T* band, int32_t width, int32_t rows, uint8_t bpp, const T offsets[3], size_t stride) {
    if (width <= 0 || rows <= 0 || (bpp != 1 && bpp != 3 && bpp != 4)) return;
    // The fourth entry lets bpp = 4 index the pattern fully, and its 0 leaves that sample
    // unchanged.
    const T pattern[4] = {offsets[0], offsets[1], offsets[2], 0};
    const Body<T> vec = body<T>();
    // Counts samples without the row padding, while stride, in units of T, steps over it.
    const size_t n = size_t(width) * bpp;
    for (int32_t y = 0; y < rows; ++y) {
        T* row = band + size_t(y) * stride;
        const size_t done = vec ? vec(row, n, pattern, bpp) : 0;
        subTail(row, done, n, pattern, bpp);
    }
}

} // namespace

void BlackOffsetBayerByte(uint8_t* s, int32_t w, int32_t rows, const uint8_t cell[4]) { bayer(s, w, rows, cell); }
void BlackOffsetBayerUshort(uint16_t* s, int32_t w, int32_t rows, const uint16_t cell[4]) { bayer(s, w, rows, cell); }

// The stride is computed before the width is checked, but pixels returns on a width of 0 or less
// without using it.
void BlackOffsetPixelsByte(uint8_t* band, int32_t w, int32_t rows, uint8_t bpp, const uint8_t offsets[3]) {
    pixels(band, w, rows, bpp, offsets, strideByte(uint32_t(w), bpp));
}
void BlackOffsetPixelsUshort(uint16_t* band, int32_t w, int32_t rows, uint8_t bpp, const uint16_t offsets[3]) {
    pixels(band, w, rows, bpp, offsets, strideUshort(uint32_t(w), bpp));
}

} // namespace zedra
