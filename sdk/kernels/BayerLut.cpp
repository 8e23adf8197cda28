#include "sdk/kernels/BayerLut.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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

using ScaleBody = size_t (*)(uint8_t*, size_t, uint32_t, uint32_t);

ScaleBody scaleBody() {
    if (!simdAllowed()) return nullptr;
    switch (simdLevel()) {
    case SimdLevel::Avx2: return kbody::scalePairRowByteAvx2;
    case SimdLevel::Sse41: return kbody::scalePairRowByteSse41;
    default: return nullptr;
    }
}

// A table that is a scale, t[v] = min(255, (v m) >> 16) for every v with m
// below 128 << 16, is looked up by arithmetic (a few operations for 32
// samples, where a look-up in 256 entries takes sixteen shuffles): the
// white-balance tables are floor(ratio v), clamped. m is the least one that
// reaches every entry from below; every entry is then checked, so the bytes
// are the table's.
bool scaleOf(const uint8_t* t, uint32_t& m) {
    m = 0;
    for (uint32_t v = 1; v < 256; ++v)
        if (t[v] < 255 && ((v * m) >> 16) < t[v]) m = (uint32_t(t[v]) * 65536 + v - 1) / v;
    if (m == 0 || m >= (128u << 16)) return false;
    for (uint32_t v = 0; v < 256; ++v)
        if (std::min<uint32_t>(255, (v * m) >> 16) != t[v]) return false;
    return true;
}

// The last tables seen by this thread and their scales, by content (tables
// are rebuilt in place), so a frame's stretches check each table once.
struct ScaleMemo {
    uint8_t table[256];
    uint32_t m;
    bool scale, used;
};

bool memoScaleOf(const uint8_t* t, uint32_t& m) {
    thread_local ScaleMemo memo[4];
    thread_local uint32_t next = 0;
    for (const ScaleMemo& e : memo)
        if (e.used && std::memcmp(e.table, t, 256) == 0) {
            m = e.m;
            return e.scale;
        }
    ScaleMemo& e = memo[next++ % 4];
    std::memcpy(e.table, t, 256);
    e.scale = scaleOf(t, e.m);
    e.used = true;
    m = e.m;
    return e.scale;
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
    if (const ScaleBody scale = scaleBody()) {
        uint32_t m[4];
        bool all = true;
        for (int i = 0; i < 4 && all; ++i) all = memoScaleOf(tables[i], m[i]);
        if (all) {
            for (int32_t y = 0; y < rows; ++y) {
                uint8_t* row = samples + size_t(y) * size_t(width);
                const int p = y & 1;
                rowFrom(row, scale(row, size_t(width), m[p], m[2 + p]), size_t(width), tables[p], tables[2 + p]);
            }
            return;
        }
    }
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
