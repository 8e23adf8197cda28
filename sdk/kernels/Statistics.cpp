// Statistics kernels: scalar definitions and the choice of vector body.
#include "sdk/kernels/Statistics.h"

#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/StatisticsBodies.h"

namespace zedra {

namespace {

// trunc(0.299 v), trunc(0.587 v), trunc(0.114 v) in double precision.
struct GrayTables {
    uint8_t red[256], green[256], blue[256];
};
// Each product is cut to an integer on its own, so white adds up to 76 + 149 + 29 = 254, not 255.
constexpr GrayTables makeGrayTables() {
    GrayTables t{};
    for (int v = 0; v < 256; ++v) {
        t.red[v] = uint8_t(0.299 * v);
        t.green[v] = uint8_t(0.587 * v);
        t.blue[v] = uint8_t(0.114 * v);
    }
    return t;
}
constexpr GrayTables kGray = makeGrayTables();

// Each body returns how many pixels it has handled from the start of the row; the scalar loop
// continues at that index.
struct Bodies {
    size_t (*lumaByte)(const uint8_t*, size_t, uint32_t, uint32_t, uint32_t*);
    size_t (*lumaUshort)(const uint16_t*, size_t, uint32_t, uint32_t, uint32_t*);
    size_t (*clarityByte)(const uint8_t*, size_t, uint32_t, GraySums&);
    size_t (*clarityUshort)(const uint16_t*, size_t, uint32_t, GraySums&);
};

constexpr Bodies kSse41{kbody::lumaRowByteSse41, kbody::lumaRowUshortSse41, kbody::clarityRowByteSse41,
                        kbody::clarityRowUshortSse41};
constexpr Bodies kAvx2{kbody::lumaRowByteAvx2, kbody::lumaRowUshortAvx2, kbody::clarityRowByteAvx2,
                       kbody::clarityRowUshortAvx2};

// Null means the scalar code does the whole row. The choice is made again on each row call.
const Bodies* vectorBodies() {
    if (!simdAllowed()) return nullptr;
    switch (simdLevel()) {
    case SimdLevel::Avx2: return &kAvx2;
    case SimdLevel::Sse41: return &kSse41;
    default: return nullptr;
    }
}

template <class T>
void lumaScalar(const T* row, size_t from, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma) {
    // Both the step and the offsets count samples, not bytes. Blue is found as 2 - red, so red = 2
    // reads it from p[0] and red = 0 from p[2].
    const T* p = row + from * bpp;
    for (size_t i = from; i < n; ++i, p += bpp) {
        // The weighted sum is truncated once, at the end. The order of the additions fixes the
        // floating-point rounding and so can decide the result next to a whole number.
        const double s = 0.299 * p[red] + 0.587 * p[1];
        luma[i] = uint32_t(s + 0.114 * p[2 - red]);
    }
}

void add(GraySums& s, uint64_t gray) {
    s.sum += gray;
    s.squares += gray * gray;
}

} // namespace

void LumaRowByte(const uint8_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma) {
    const Bodies* v = vectorBodies();
    lumaScalar(row, v ? v->lumaByte(row, n, bpp, red, luma) : 0, n, bpp, red, luma);
}

void LumaRowUshort(const uint16_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma) {
    const Bodies* v = vectorBodies();
    lumaScalar(row, v ? v->lumaUshort(row, n, bpp, red, luma) : 0, n, bpp, red, luma);
}

GraySums ClarityRowByte(const uint8_t* row, size_t n, uint32_t bpp) {
    GraySums s;
    const Bodies* v = vectorBodies();
    // The body adds into the same sums that the scalar loop completes, so no pixel may be counted
    // by both.
    size_t x = v ? v->clarityByte(row, n, bpp, s) : 0;
    if (bpp == 1) {
        for (; x < n; ++x) add(s, row[x]);
        return s;
    }
    // Colour pixels are read as blue, green, red; a fourth sample is stepped over.
    for (const uint8_t* p = row + x * bpp; x < n; ++x, p += bpp)
        add(s, uint64_t(kGray.red[p[2]]) + kGray.green[p[1]] + kGray.blue[p[0]]);
    return s;
}

GraySums ClarityRowUshort(const uint16_t* row, size_t n, uint32_t samples) {
    GraySums s;
    const Bodies* v = vectorBodies();
    size_t x = v ? v->clarityUshort(row, n, samples, s) : 0;
    if (samples == 1) {
        for (; x < n; ++x) add(s, row[x]);
        return s;
    }
    // Any sample count other than 1 is read as three samples per pixel. Unlike the 8-bit form, the
    // weighted sum is truncated once, not per channel.
    for (const uint16_t* p = row + x * 3; x < n; ++x, p += 3) {
        const double g = 0.587 * p[1] + 0.299 * p[2];
        add(s, uint16_t(g + 0.114 * p[0]));
    }
    return s;
}

} // namespace zedra
