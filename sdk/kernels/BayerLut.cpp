#include "sdk/kernels/BayerLut.h"

#include <cstddef>

#include "sdk/kernels/ColorStageBodies.h"
#include "sdk/kernels/KernelConventions.h"

namespace zedra {

namespace {

using PairBody = size_t (*)(uint8_t*, size_t, const kbody::ByteLut&, const kbody::ByteLut&);

PairBody pairBody() {
    if (!simdAllowed()) return nullptr;
    switch (simdLevel()) {
    case SimdLevel::Avx2: return kbody::lutPairRowByteAvx2;
    case SimdLevel::Sse41: return kbody::lutPairRowByteSse41;
    default: return nullptr;
    }
}

// Samples [x, width) of one row: even columns through t0, odd ones through t1.
template <class T>
void rowFrom(T* row, size_t x, size_t width, const T* t0, const T* t1) {
    if (x & 1) {
        row[x] = t1[row[x]];
        ++x;
    }
    for (; x + 1 < width; x += 2) {
        row[x] = t0[row[x]];
        row[x + 1] = t1[row[x + 1]];
    }
    if (x < width) row[x] = t0[row[x]];
}

} // namespace

void BayerLutByte(uint8_t* samples, int32_t width, int32_t rows, const uint8_t* const tables[4]) {
    if (width <= 0 || rows <= 0) return;
    const PairBody body = pairBody();
    kbody::ByteLut packed[4];
    if (body)
        for (int i = 0; i < 4; ++i) kbody::prepareByteLut(tables[i], packed[i]);
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = samples + size_t(y) * size_t(width);
        const int p = y & 1;
        const size_t done = body ? body(row, size_t(width), packed[p], packed[2 + p]) : 0;
        rowFrom(row, done, size_t(width), tables[p], tables[2 + p]);
    }
}

void BayerLutUshort(uint16_t* samples, int32_t width, int32_t rows, const uint16_t* const tables[4]) {
    if (width <= 0 || rows <= 0) return;
    for (int32_t y = 0; y < rows; ++y) {
        const int p = y & 1;
        rowFrom(samples + size_t(y) * size_t(width), 0, size_t(width), tables[p], tables[2 + p]);
    }
}

} // namespace zedra
