// Table look-ups of the tone stages: the scalar loops define the results;
// byte tables go through the 16-shuffle vector look-up (ColorStageBodies.h)
// on the leading pixels of each row when the SIMD switch is on.
#include "sdk/kernels/ToneKernels.h"

#include "sdk/kernels/ColorStageBodies.h"
#include "sdk/kernels/KernelConventions.h"

namespace zedra {

namespace {

using kbody::ByteLut;

// One set of vector bodies for one instruction set. Each answers how many leading pixels it did,
// and the scalar loop must start exactly there.
struct ByteBodies {
    size_t (*run)(uint8_t*, size_t, uint32_t, const ByteLut&);
    size_t (*spread)(uint8_t*, size_t, uint32_t, const ByteLut&);
    size_t (*channels)(uint8_t*, size_t, uint32_t, const ByteLut* const[3]);
};

constexpr ByteBodies kSse41{kbody::lutRowByteSse41, kbody::lutSpreadRowByteSse41, kbody::lut3RowByteSse41};
constexpr ByteBodies kAvx2{kbody::lutRowByteAvx2, kbody::lutSpreadRowByteAvx2, kbody::lut3RowByteAvx2};

// A null answer means that the scalar loops do every pixel. Callers ask once per band or run, so
// all its rows go through the same bodies.
const ByteBodies* byteBodies() {
    if (!simdAllowed()) return nullptr;
    switch (simdLevel()) {
    case SimdLevel::Avx2: return &kAvx2;
    case SimdLevel::Sse41: return &kSse41;
    default: return nullptr;
    }
}

// The result counts samples of T, not bytes, because eachRow adds it to a T pointer.
template <class T> size_t strideOf(int32_t w, uint32_t bpp);
template <> size_t strideOf<uint8_t>(int32_t w, uint32_t bpp) { return strideByte(uint32_t(w), bpp); }
template <> size_t strideOf<uint16_t>(int32_t w, uint32_t bpp) { return strideUshort(uint32_t(w), bpp); }

// Table index of a sample: bytes index 256-entry tables directly.
struct ByteIndex {
    uint32_t operator()(uint8_t v) const { return v; }
};
struct WordIndex {
    uint32_t max;
    // With 12 bits max is 4095, so a stray sample of 5000 reads entry 4095 instead of one past the
    // table.
    uint32_t operator()(uint16_t v) const { return v < max ? v : max; }
};

// Pixels [x, width) of a row.
template <class T, class Index>
void spreadPixels(T* row, size_t x, size_t width, uint32_t bpp, const T* t, Index index) {
    if (bpp == 1) {
        for (; x < width; ++x) row[x] = t[index(row[x])];
        return;
    }
    // The index is taken from p[0] before any of the three stores, and p[3] of a four-sample pixel
    // is never touched.
    for (T* p = row + x * bpp; x < width; ++x, p += bpp) p[0] = p[1] = p[2] = t[index(p[0])];
}

template <class T, class Index>
void channelPixels(T* row, size_t x, size_t width, uint32_t bpp, const T* const t[3], Index index) {
    // One-sample pixels need their own loop: p[1] and p[2] would be the next pixels here.
    if (bpp == 1) {
        for (; x < width; ++x) row[x] = t[0][index(row[x])];
        return;
    }
    for (T* p = row + x * bpp; x < width; ++x, p += bpp) {
        p[0] = t[0][index(p[0])];
        p[1] = t[1][index(p[1])];
        p[2] = t[2][index(p[2])];
    }
}

template <class T, class Row>
void eachRow(T* band, int32_t width, int32_t rows, uint32_t bpp, Row row) {
    // Tested before the casts to size_t, which would turn a negative size into a huge one.
    if (width <= 0 || rows <= 0) return;
    const size_t stride = strideOf<T>(width, bpp);
    for (int32_t y = 0; y < rows; ++y) row(band + size_t(y) * stride, size_t(width));
}

} // namespace

void LutSpreadByte(uint8_t* band, int32_t width, int32_t rows, uint8_t bpp, const uint8_t* table) {
    const ByteBodies* v = byteBodies();
    ByteLut packed;
    // The table is packed once for the whole band; without vector bodies packed is neither filled
    // nor read.
    if (v) kbody::prepareByteLut(table, packed);
    eachRow(band, width, rows, bpp, [&](uint8_t* row, size_t n) {
        // The row is changed in place, so a pixel done by both the vector body and the scalar loop
        // would go through the table twice. The returned count is what keeps them apart.
        spreadPixels(row, v ? v->spread(row, n, bpp, packed) : 0, n, bpp, table, ByteIndex{});
    });
}

void LutSpreadUshort(uint16_t* band, int32_t width, int32_t rows, uint8_t bpp, uint8_t bitDepth,
                     const uint16_t* table) {
    const WordIndex index{maxUshort(bitDepth)};
    eachRow(band, width, rows, bpp, [&](uint16_t* row, size_t n) { spreadPixels(row, 0, n, bpp, table, index); });
}

void LutChannelsByte(uint8_t* band, int32_t width, int32_t rows, uint8_t bpp, const uint8_t* const tables[3]) {
    const ByteBodies* v = byteBodies();
    ByteLut packed[3];
    const ByteLut* const pp[3] = {&packed[0], &packed[1], &packed[2]};
    // For one-sample pixels only tables[0] is read, here and in channelPixels, so the other two
    // entries need not be set.
    if (v)
        for (int j = 0; j < (bpp == 1 ? 1 : 3); ++j) kbody::prepareByteLut(tables[j], packed[j]);
    eachRow(band, width, rows, bpp, [&](uint8_t* row, size_t n) {
        size_t done = 0;
        // The one-sample case uses the plain run with packed[0], since the other two packed tables
        // were not prepared.
        if (v) done = bpp == 1 ? v->run(row, n, 1, packed[0]) : v->channels(row, n, bpp, pp);
        channelPixels(row, done, n, bpp, tables, ByteIndex{});
    });
}

void LutChannelsUshort(uint16_t* band, int32_t width, int32_t rows, uint8_t bpp, uint8_t bitDepth,
                       const uint16_t* const tables[3]) {
    const WordIndex index{maxUshort(bitDepth)};
    eachRow(band, width, rows, bpp, [&](uint16_t* row, size_t n) { channelPixels(row, 0, n, bpp, tables, index); });
}

// The run has no row padding and no pixel structure, so a fourth sample would be mapped like the
// others. Passing 1 as the samples per pixel makes the returned count one of samples.
void LutRunByte(uint8_t* samples, size_t count, const uint8_t* table) {
    size_t done = 0;
    if (const ByteBodies* v = byteBodies()) {
        ByteLut packed;
        kbody::prepareByteLut(table, packed);
        done = v->run(samples, count, 1, packed);
    }
    for (size_t i = done; i < count; ++i) samples[i] = table[samples[i]];
}

void LutRunUshort(uint16_t* samples, size_t count, uint8_t bitDepth, const uint16_t* table) {
    // Samples above the maximum of the bit depth share the last table entry, as in the band forms.
    const WordIndex index{maxUshort(bitDepth)};
    for (size_t i = 0; i < count; ++i) samples[i] = table[index(samples[i])];
}

} // namespace zedra
