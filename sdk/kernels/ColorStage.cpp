// Colour-stage kernels: the scalar loops define every result; with the SIMD
// switch on, vector bodies do the leading pixels of each row and the scalar
// loop the rest. The bodies compute the tables' values arithmetically, so a
// kernel first checks that its tables have the form the engine builds
// (entry v = v * k); tables of any other form run scalar.
#include "sdk/kernels/ColorStage.h"

#include <cstdlib>

#include "sdk/kernels/ColorStageBodies.h"
#include "sdk/kernels/KernelConventions.h"

namespace zedra {

namespace kbody {

// Applies gray, matrix and tone tables in place to bands of pixels, row by row through eachRow.
// The gray and matrix stages build a scalar pixel lambda, ask vectorBodies for a body set and
// derive coefficients with grayCoeffs or matrixCoeffs; if either answer is no, the whole band runs
// scalar. Otherwise the vector body does the leading pixels of a row, lutAfter puts just those
// through the table, and the lambda finishes the row with both steps at once. Both paths must give
// the same samples, so a change to one needs the same change in the other.
void prepareByteLut(const uint8_t* table, ByteLut& out) {
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 16; ++i) {
            const int v = 16 * j + i;
            // Each row holds the difference (xor) to the row before it, so xoring rows 0 to j of
            // column i gives back the table entry. For v = 37 (j = 2, i = 5): t[5] ^ (t[21] ^
            // t[5]) ^ (t[37] ^ t[21]) = t[37].
            out.low[j][i] = uint8_t(table[v] ^ (j ? table[v - 16] : 0));
            // The upper half starts its own chain: row 0 holds entries 128 to 143 unchanged, so
            // the two halves can be looked up independently.
            out.high[j][i] = uint8_t(table[128 + v] ^ (j ? table[128 + v - 16] : 0));
        }
}

} // namespace kbody

namespace {

using kbody::ByteLut;
using kbody::GrayCoeffs;
using kbody::MatrixCoeffs;

// One instruction set's row bodies. Each takes a row and its width in pixels and answers how many
// leading pixels it did. There is no look-up for 16-bit samples; those go through lutPixels.
struct Bodies {
    size_t (*matrixByte)(uint8_t*, size_t, uint32_t, const MatrixCoeffs&, uint32_t);
    size_t (*matrixUshort)(uint16_t*, size_t, uint32_t, const MatrixCoeffs&, uint32_t);
    size_t (*grayByte)(uint8_t*, size_t, uint32_t, const GrayCoeffs&, uint32_t);
    size_t (*grayUshort)(uint16_t*, size_t, uint32_t, const GrayCoeffs&, uint32_t);
    size_t (*lutByte)(uint8_t*, size_t, uint32_t, const ByteLut&);
};

// Filled by position. The five pointer types all differ, so a swapped pair does not compile, but a
// body of the wrong instruction set would.
constexpr Bodies kSse41{kbody::matrixRowByteSse41, kbody::matrixRowUshortSse41, kbody::grayRowByteSse41,
                        kbody::grayRowUshortSse41, kbody::lutRowByteSse41};
constexpr Bodies kAvx2{kbody::matrixRowByteAvx2, kbody::matrixRowUshortAvx2, kbody::grayRowByteAvx2,
                       kbody::grayRowUshortAvx2, kbody::lutRowByteAvx2};

// The bodies to run, or null for the scalar loops.
const Bodies* vectorBodies(uint32_t bpp) {
    // Null is a normal answer, not an error: every caller then takes its scalar loop, which also
    // covers pixel sizes other than 3 and 4.
    if ((bpp != 3 && bpp != 4) || !simdAllowed()) return nullptr;
    switch (simdLevel()) {
    case SimdLevel::Avx2: return &kAvx2;
    case SimdLevel::Sse41: return &kSse41;
    default: return nullptr;
    }
}

// The stride counts samples of T, not bytes, because eachRow adds it to a T pointer. Only the two
// specialisations below have a definition.
template <class T> size_t strideOf(int32_t w, uint32_t bpp);
template <> size_t strideOf<uint8_t>(int32_t w, uint32_t bpp) { return strideByte(uint32_t(w), bpp); }
template <> size_t strideOf<uint16_t>(int32_t w, uint32_t bpp) { return strideUshort(uint32_t(w), bpp); }
template <class T> uint32_t maxOf(uint8_t bits) { return sizeof(T) == 1 ? maxByte(bits) : maxUshort(bits); }
// The largest sample a table is indexed with: any byte, or a word of the bit depth.
template <class T> uint32_t indexMax(uint8_t bits) { return sizeof(T) == 1 ? 255u : maxUshort(bits); }

// Runs `vec` on the leading pixels of each row (it answers how many it did)
// and the scalar `pixel` on the rest; red is sample 2 in BGR order, 0 in RGB.
template <bool Bgr, class T, class Vec, class Pixel>
void eachRow(int32_t w, int32_t rows, T* band, uint32_t bpp, Vec vec, Pixel pixel) {
    // Checked before the casts to size_t, where a negative width would turn into a huge count.
    if (w <= 0 || rows <= 0) return;
    const size_t stride = strideOf<T>(w, bpp);
    constexpr int r = Bgr ? 2 : 0, b = Bgr ? 0 : 2;
    for (int32_t y = 0; y < rows; ++y) {
        T* row = band + size_t(y) * stride;
        // The answer must not exceed the width; 0 leaves the whole row to the scalar loop.
        size_t x = vec(row, size_t(w));
        // The lambda gets references in red, green, blue order whatever the memory order, and
        // writes through them. A fourth sample is stepped over and stays as it was.
        for (T* p = row + x * bpp; x < size_t(w); ++x, p += bpp) pixel(p[r], p[1], p[b]);
    }
}

// Stands in for a vector body and claims no pixels. The generic pointer parameter lets it serve
// both sample sizes.
const auto kScalarOnly = [](auto*, size_t) { return size_t(0); };

// Every colour sample of pixels [from, to) through the table.
template <class T>
void lutPixels(T* row, size_t from, size_t to, uint32_t bpp, const T* lut) {
    for (T* p = row + from * bpp; from < to; ++from, p += bpp) {
        p[0] = lut[p[0]];
        p[1] = lut[p[1]];
        p[2] = lut[p[2]];
    }
}

// The table step after a vector step that did pixels [0, n) of a row.
void lutAfter(uint8_t* row, size_t n, uint32_t bpp, const Bodies* v, const ByteLut& packed, const uint8_t* lut) {
    // The vector look-up may stop short of n, so the scalar loop takes over where it stopped. With
    // n = 40 and an answer of 32, pixels 32 to 39 are done here. Pixels from n on must stay
    // untouched, since the stage's own lambda gives them both steps.
    lutPixels(row, v->lutByte(row, n, bpp, packed), n, bpp, lut);
}
void lutAfter(uint16_t* row, size_t n, uint32_t bpp, const Bodies*, const ByteLut&, const uint16_t* lut) {
    lutPixels(row, 0, n, bpp, lut);
}

// Byte tables are packed for the vector look-up; word tables are read as they are.
struct PackedLut {
    // Stays zeroed when there is no table; the stages then skip lutAfter, so it is not read.
    ByteLut packed{};
    explicit PackedLut(const uint8_t* lut) {
        if (lut) kbody::prepareByteLut(lut, packed);
    }
    explicit PackedLut(const uint16_t*) {}
};

inline uint32_t gray(const double* wR, const double* wG, const double* wB, uint32_t r, uint32_t g, uint32_t b) {
    // The order of the additions matters, because double sums round differently when regrouped;
    // the vector bodies add in the same order. The cast drops the fraction, so 76.9 becomes 76.
    return uint32_t((wR[r] + wG[g]) + wB[b]);
}

// True when every entry up to max is v * w[1], as the engine builds them.
bool linearWeights(const double* w, uint32_t max) {
    // Reads entry 1 whatever max is, so a table needs at least two entries.
    const double k = w[1];
    for (uint32_t v = 0; v <= max; ++v)
        if (w[v] != double(v) * k) return false;
    return true;
}

bool grayCoeffs(bool bgr, const double* wR, const double* wG, const double* wB, uint32_t max,
                const ColorTableForm* form, GrayCoeffs& c) {
    // A given form is taken on trust and the weight tables are not read here. It must describe the
    // same tables, or the vector part and the scalar tail of a row would differ.
    if (form) {
        c.wRed = form->gray[0];
        c.wGreen = form->gray[1];
        c.wBlue = form->gray[2];
    } else {
        if (!linearWeights(wR, max) || !linearWeights(wG, max) || !linearWeights(wB, max)) return false;
        c.wRed = wR[1];
        c.wGreen = wG[1];
        c.wBlue = wB[1];
    }
    // Sample positions within a pixel; green is at position 1 in both orders.
    c.red = bgr ? 2 : 0;
    c.blue = bgr ? 0 : 2;
    // Plain gray by default. monoStage sets its tint after this call, because these two lines
    // would overwrite it.
    c.tinted = false;
    c.rowSum = 0;
    return true;
}

// Sums widened to 64 bits: a large coefficient at 16 bits could leave the
// 32-bit range; every result inside it is the same as 32-bit arithmetic.
inline void matrix(const int32_t* const t[9], uint32_t max, uint32_t r, uint32_t g, uint32_t b, uint32_t out[3]) {
    for (int row = 0; row < 3; ++row) {
        const int64_t s = int64_t(t[3 * row][r]) + t[3 * row + 1][g] + t[3 * row + 2][b];
        // Coefficients carry 14 fraction bits, 16384 being 1.0. With 8192 and a sample of 100 the
        // sum is 819200, which shifts down to 50. A negative sum stays negative after the shift
        // and becomes 0 on the next line.
        const int64_t v = s >> 14;
        out[row] = v < 0 ? 0 : v > int64_t(max) ? max : uint32_t(v);
    }
}

// The coefficients behind the nine tables by sample position, when every
// table is v * k up to max and no product or sum of three can leave the
// signed 32-bit range (the bodies add in 32 bits); byte bodies also need
// each coefficient within 23 bits (they multiply in 16-bit parts).
bool matrixCoeffs(const int32_t* const t[9], bool bgr, bool bytes, uint32_t max, const ColorTableForm* form,
                  MatrixCoeffs& m) {
    int32_t k[9];
    for (int i = 0; i < 9; ++i) {
        // With a form the tables are not read at all; the size checks below still apply.
        k[i] = form ? form->matrix[i] : t[i][1];
        if (!form)
            for (uint32_t v = 0; v <= max; ++v)
                if (t[i][v] != int32_t(uint32_t(k[i]) * v)) return false;
        if (bytes && std::llabs(k[i]) >= (1 << 23)) return false;
    }
    // Colour (0 red, 1 green, 2 blue) of each sample position.
    auto colour = [bgr](int pos) { return bgr ? 2 - pos : pos; };
    // The tables are ordered by colour, m.k by position in memory, for outputs and inputs alike.
    // In BGR order output 0 is blue and input 2 is red, so m.k[0][2] comes from k[3 * 2 + 0] =
    // k[6].
    for (int o = 0; o < 3; ++o) {
        int64_t reach = 0;
        for (int i = 0; i < 3; ++i) {
            const int32_t c = k[3 * colour(o) + colour(i)];
            m.k[o][i] = c;
            // Worst case of a sum, with every product at full size and the same sign. The extra
            // 255 for bytes leaves room for the low eight bits of a coefficient, which the split
            // bodies add separately.
            reach += (std::llabs(c) + (bytes ? 255 : 0)) * int64_t(max);
        }
        // With max 65535 the three magnitudes of an output may add up to 32768, twice 1.0: 32768 *
        // 65535 = 2147450880 still fits. At 32769 the band runs scalar, where the sums have 64
        // bits.
        if (reach > INT32_MAX) return false;
    }
    return true;
}

template <bool Bgr, class T>
void isp(bool mono, bool softLut, int32_t w, int32_t rows, T* band, uint8_t bits, uint8_t bpp, const double* wR,
         const double* wG, const double* wB, const T* lut, const ColorTableForm* form) {
    const uint32_t max = maxOf<T>(bits);
    const Bodies* v = vectorBodies(bpp);
    // With neither mono nor softLut set the band is left as it is. The weight tables are read only
    // for mono, so other callers may pass null for them.
    if (mono) {
        const auto pixel = [&](T& r, T& g, T& b) {
            uint32_t gv = gray(wR, wG, wB, r, g, b);
            // Clamped before the look-up, so the tone table needs entries only up to max.
            gv = gv > max ? max : gv;
            r = g = b = softLut ? lut[gv] : T(gv);
        };
        GrayCoeffs c;
        // The weights are checked up to indexMax, not max: a byte sample can be any value up to
        // 255 even at a lower bit depth.
        if (!v || !grayCoeffs(Bgr, wR, wG, wB, indexMax<T>(bits), form, c))
            return eachRow<Bgr>(w, rows, band, bpp, kScalarOnly, pixel);
        // Packed once per band, outside the row lambda, and only after the scalar way out.
        const PackedLut packed(lut);
        eachRow<Bgr>(w, rows, band, bpp, [&](T* row, size_t n) {
            size_t done;
            if constexpr (sizeof(T) == 1) done = v->grayByte(row, n, bpp, c, max);
            else done = v->grayUshort(row, n, bpp, c, max);
            if (softLut) lutAfter(row, done, bpp, v, packed.packed, lut);
            return done;
        }, pixel);
    } else if (softLut) {
        const auto pixel = [&](T& r, T& g, T& b) {
            r = lut[r];
            g = lut[g];
            b = lut[b];
        };
        // There is no vector look-up for word tables, so 16-bit samples fall through to the scalar
        // loop.
        if constexpr (sizeof(T) == 1) {
            if (v) {
                const PackedLut packed(lut);
                return eachRow<Bgr>(w, rows, band, bpp, [&](T* row, size_t n) { return v->lutByte(row, n, bpp, packed.packed); }, pixel);
            }
        }
        eachRow<Bgr>(w, rows, band, bpp, kScalarOnly, pixel);
    }
}

template <bool Bgr, class T>
void monoStage(int32_t hue, int32_t sat, int32_t w, int32_t rows, T* band, uint8_t bits, uint8_t bpp, const double* wR,
               const double* wG, const double* wB, const double* hsb, const T* lut, const ColorTableForm* form) {
    const uint32_t max = maxOf<T>(bits);
    // Hue 0 and saturation 128 are the neutral settings; the tint factor is then left out
    // altogether.
    const bool tinted = hue != 0 || sat != 128;
    // Gray has equal red, green and blue, so a matrix row acts on it as one factor, the sum of its
    // three entries. The first row serves all three outputs, which keeps the result gray.
    const double rowSum = (hsb[0] + hsb[1]) + hsb[2];
    const auto pixel = [&](T& r, T& g, T& b) {
        const uint32_t v = gray(wR, wG, wB, r, g, b);
        uint32_t idx;
        if (tinted) {
            // The gray is not clamped before the factor: with max 255, a gray of 300 and a factor
            // of 0.5 give 150, where clamping first would give 127.
            const double x = v * rowSum;
            // Both limits are tested while x is still a double, because casting a negative or too
            // large double to an unsigned integer is undefined.
            idx = x > max ? max : x < 0 ? 0 : uint32_t(x);
        } else {
            idx = v > max ? max : v;
        }
        r = g = b = lut[idx];
    };
    const Bodies* v = vectorBodies(bpp);
    GrayCoeffs c;
    if (!v || !grayCoeffs(Bgr, wR, wG, wB, indexMax<T>(bits), form, c))
        return eachRow<Bgr>(w, rows, band, bpp, kScalarOnly, pixel);
    // Must come after grayCoeffs, which resets both fields.
    c.tinted = tinted;
    c.rowSum = rowSum;
    const PackedLut packed(lut);
    eachRow<Bgr>(w, rows, band, bpp, [&](T* row, size_t n) {
        size_t done;
        if constexpr (sizeof(T) == 1) done = v->grayByte(row, n, bpp, c, max);
        else done = v->grayUshort(row, n, bpp, c, max);
        lutAfter(row, done, bpp, v, packed.packed, lut);
        return done;
    }, pixel);
}

// Matrix, then the table when one is given.
template <bool Bgr, class T>
void matrixStage(const T* lut, const int32_t* const* tables, int32_t w, int32_t rows, T* band, uint8_t bits, uint8_t bpp,
                 const ColorTableForm* form) {
    const uint32_t max = maxOf<T>(bits);
    // Local copies: the compiler cannot keep pointers in registers that a sample store might overwrite.
    const int32_t* t[9];
    for (int i = 0; i < 9; ++i) t[i] = tables[i];
    const auto pixel = [&](T& r, T& g, T& b) {
        uint32_t o[3];
        // All three outputs are computed before the first store, since each of them needs the
        // original red, green and blue.
        matrix(t, max, r, g, b, o);
        // A null table means matrix only. Otherwise the index is already within 0 to max.
        r = lut ? lut[o[0]] : T(o[0]);
        g = lut ? lut[o[1]] : T(o[1]);
        b = lut ? lut[o[2]] : T(o[2]);
    };
    const Bodies* v = vectorBodies(bpp);
    MatrixCoeffs k;
    // On failure the lambda still reads the tables themselves, so tables of any other form give
    // correct results, just more slowly.
    if (!v || !matrixCoeffs(t, Bgr, sizeof(T) == 1, indexMax<T>(bits), form, k))
        return eachRow<Bgr>(w, rows, band, bpp, kScalarOnly, pixel);
    const PackedLut packed(lut ? lut : static_cast<const T*>(nullptr));
    eachRow<Bgr>(w, rows, band, bpp, [&](T* row, size_t n) {
        size_t done;
        if constexpr (sizeof(T) == 1) done = v->matrixByte(row, n, bpp, k, max);
        else done = v->matrixUshort(row, n, bpp, k, max);
        // Only the pixels the body did; the lambda applies matrix and table together to the rest.
        if (lut) lutAfter(row, done, bpp, v, packed.packed, lut);
        return done;
    }, pixel);
}

template <bool Bgr>
void colorByte(bool notIdentity, const uint8_t* lut, const int32_t* const* t, int32_t w, int32_t rows, uint8_t* band,
               uint8_t bits, uint8_t bpp, int32_t contrast, int32_t gamma, int32_t hue, int32_t sat, int32_t brightness,
               const ColorTableForm* form) {
    // Contrast 0, gamma 100 and brightness 0 together are neutral, so the tone table is skipped
    // even when one was passed.
    const bool table = contrast != 0 || gamma != 100 || brightness != 0;
    const bool mat = notIdentity || hue != 0 || sat != 128;
    if (mat) {
        // When both are wanted they run in one pass, the matrix first and its clamped result into
        // the table.
        matrixStage<Bgr>(table ? lut : nullptr, t, w, rows, band, bits, bpp, form);
    } else if (table) {
        // Table alone, through the non-mono branch of isp, which does not read the null weights.
        // With everything neutral neither call is made and the band stays unchanged.
        isp<Bgr>(false, true, w, rows, band, bits, bpp, nullptr, nullptr, nullptr, lut, form);
    }
}

} // namespace

// Defines the eight public entry points of one sample order. The order is a template argument, so
// the pixel loops do not test it at run time. Only the byte Color entry looks at the settings; the
// others do the steps they are given, and the matrix ones with a table parameter also accept null.
#define ZEDRA_COLOR_STAGE_DEFINE(Order, IsBgr)                                                                    \
    void ColorStageIsp##Order##Byte(bool mono, bool soft, int32_t w, int32_t rows, uint8_t* band, uint8_t bits,   \
                                    uint8_t bpp, const double* wR, const double* wG, const double* wB,           \
                                    const uint8_t* lut, const ColorTableForm* form) {                             \
        isp<IsBgr>(mono, soft, w, rows, band, bits, bpp, wR, wG, wB, lut, form);                                  \
    }                                                                                                             \
    void ColorStageIsp##Order##Ushort(bool mono, bool soft, int32_t w, int32_t rows, uint16_t* band,              \
                                      uint8_t bits, uint8_t bpp, const double* wR, const double* wG,              \
                                      const double* wB, const uint16_t* lut, const ColorTableForm* form) {        \
        isp<IsBgr>(mono, soft, w, rows, band, bits, bpp, wR, wG, wB, lut, form);                                  \
    }                                                                                                             \
    void ColorStageMono##Order##Byte(int32_t hue, int32_t sat, int32_t w, int32_t rows, uint8_t* band,            \
                                     uint8_t bits, uint8_t bpp, const double* wR, const double* wG,               \
                                     const double* wB, const double* hsb, const uint8_t* lut,                     \
                                     const ColorTableForm* form) {                                                \
        monoStage<IsBgr>(hue, sat, w, rows, band, bits, bpp, wR, wG, wB, hsb, lut, form);                         \
    }                                                                                                             \
    void ColorStageMono##Order##Ushort(int32_t hue, int32_t sat, int32_t w, int32_t rows, uint16_t* band,         \
                                       uint8_t bits, uint8_t bpp, const double* wR, const double* wG,             \
                                       const double* wB, const double* hsb, const uint16_t* lut,                  \
                                       const ColorTableForm* form) {                                              \
        monoStage<IsBgr>(hue, sat, w, rows, band, bits, bpp, wR, wG, wB, hsb, lut, form);                         \
    }                                                                                                             \
    void ColorStageColor##Order##Byte(bool notIdentity, const uint8_t* lut, const int32_t* const* t, int32_t w,   \
                                      int32_t rows, uint8_t* band, uint8_t bits, uint8_t bpp, int32_t contrast,   \
                                      int32_t gamma, int32_t hue, int32_t sat, int32_t brightness,                \
                                      const ColorTableForm* form) {                                               \
        colorByte<IsBgr>(notIdentity, lut, t, w, rows, band, bits, bpp, contrast, gamma, hue, sat, brightness,    \
                         form);                                                                                   \
    }                                                                                                             \
    void ColorMatrixLut##Order##Byte(const uint8_t* lut, const int32_t* const* t, int32_t w, int32_t rows,        \
                                     uint8_t* band, uint8_t bits, uint8_t bpp, const ColorTableForm* form) {      \
        matrixStage<IsBgr>(lut, t, w, rows, band, bits, bpp, form);                                               \
    }                                                                                                             \
    void ColorStageColor##Order##Ushort(const uint16_t* lut, const int32_t* const* t, int32_t w, int32_t rows,    \
                                        uint16_t* band, uint8_t bits, uint8_t bpp, const ColorTableForm* form) {  \
        matrixStage<IsBgr>(lut, t, w, rows, band, bits, bpp, form);                                               \
    }                                                                                                             \
    void ColorStageMatrix##Order##Ushort(const int32_t* const* t, int32_t w, int32_t rows, uint16_t* band,        \
                                         uint8_t bits, uint8_t bpp, const ColorTableForm* form) {                 \
        matrixStage<IsBgr>(static_cast<const uint16_t*>(nullptr), t, w, rows, band, bits, bpp, form);             \
    }

// The names must match those declared by ZEDRA_COLOR_STAGE in the header, which pastes the same
// Bgr and Rgb.
ZEDRA_COLOR_STAGE_DEFINE(Bgr, true)
ZEDRA_COLOR_STAGE_DEFINE(Rgb, false)
#undef ZEDRA_COLOR_STAGE_DEFINE

void ColorStageLutUshort(const uint16_t* lut, int32_t w, int32_t rows, uint16_t* band, uint8_t bits, uint8_t bpp) {
    const uint32_t max = maxUshort(bits);
    // The order makes no difference here, as one table serves all three colours.
    eachRow<true>(w, rows, band, bpp, kScalarOnly, [&](uint16_t& r, uint16_t& g, uint16_t& b) {
        // Here the input itself is clamped: with max 1023, a sample of 5000 reads entry 1023
        // instead of running past the table.
        r = lut[r < max ? r : max];
        g = lut[g < max ? g : max];
        b = lut[b < max ? b : max];
    });
}

} // namespace zedra
