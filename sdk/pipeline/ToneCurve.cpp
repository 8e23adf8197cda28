// The built-in tone curve and the generated filmic curve. The word table is
// the byte table scaled by 257 and joined linearly, pinned at the points
// where its finer shape near black and white matters.
#include "sdk/pipeline/ToneCurve.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zedra {

// Also the source of most knots in buildTable16, so a changed entry changes the 16-bit curve as
// well.
const uint8_t ToneCurveTable8[256] = {
    0,   0,   1,   1,   3,   4,   6,   8,   10,  12,  14,  16,  19,  21,  23,  25,  27,  29,  31,  33,  35,  38,
    40,  42,  44,  46,  48,  50,  52,  54,  56,  58,  60,  62,  63,  65,  67,  69,  71,  73,  75,  76,  78,  80,
    82,  84,  85,  87,  89,  91,  92,  94,  96,  97,  99,  101, 102, 104, 106, 107, 109, 110, 112, 114, 115, 117,
    118, 120, 121, 123, 124, 126, 127, 129, 130, 131, 133, 134, 136, 137, 138, 140, 141, 143, 144, 145, 147, 148,
    149, 150, 152, 153, 154, 156, 157, 158, 159, 161, 162, 163, 164, 165, 166, 168, 169, 170, 171, 172, 173, 174,
    176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197,
    198, 199, 200, 200, 201, 202, 203, 204, 205, 206, 206, 207, 208, 209, 210, 211, 211, 212, 213, 214, 214, 215,
    216, 217, 217, 218, 219, 220, 220, 221, 222, 222, 223, 224, 224, 225, 226, 226, 227, 227, 228, 229, 229, 230,
    230, 231, 232, 232, 233, 233, 234, 234, 235, 235, 236, 236, 237, 237, 238, 238, 239, 239, 240, 240, 241, 241,
    241, 242, 242, 243, 243, 243, 244, 244, 245, 245, 245, 246, 246, 246, 247, 247, 247, 248, 248, 248, 249, 249,
    249, 249, 250, 250, 250, 250, 251, 251, 251, 251, 252, 252, 252, 252, 252, 253, 253, 253, 253, 253, 253, 254,
    254, 254, 254, 254, 254, 254, 254, 255, 255, 255, 255, 255, 255, 255};

namespace {

std::vector<uint16_t> buildTable16() {
    // Knots: 257 × the byte table at every 257th entry, and the pinned points.
    std::vector<std::pair<int32_t, int32_t>> knots;
    // 257 × 255 is 65535, so these knots reach both ends of the range exactly.
    for (int32_t i = 0; i < 256; ++i) knots.push_back({257 * i, 257 * ToneCurveTable8[i]});
    const std::pair<int32_t, int32_t> pins[] = {
        {263, 0},        {264, 1},        {512, 257},      {1024, 765},     {2048, 2554},    {4096, 6907},
        {8192, 15356},   {12288, 22777},  {16384, 29483},  {20480, 35373},  {24576, 40754},  {28672, 45634},
        {32768, 49730},  {36864, 53312},  {40960, 56540},  {45056, 59110},  {49152, 61207},  {53248, 62965},
        {57344, 64250},  {61440, 65021},  {63987, 65535}};
    knots.insert(knots.end(), std::begin(pins), std::end(pins));
    // Merges the pins between the byte knots by input position; the walk below needs rising
    // positions, and no two knots may share one, or a step would have no width.
    std::sort(knots.begin(), knots.end());
    std::vector<uint16_t> t(65536);
    size_t k = 0;
    // The inputs only rise, so k never goes back and one pass over the knots serves the whole
    // table.
    for (int32_t i = 0; i < 65536; ++i) {
        while (k + 1 < knots.size() && knots[k + 1].first <= i) ++k;
        if (k + 1 == knots.size() || knots[k].first == i) {
            t[size_t(i)] = uint16_t(knots[k].second);
            continue;
        }
        const auto [x0, y0] = knots[k];
        const auto [x1, y1] = knots[k + 1];
        // Between (264, 1) and (512, 257), input 388 gives 1 + 256 × 124 / 248 = 129. Fractions
        // are dropped.
        t[size_t(i)] = uint16_t(y0 + int64_t(y1 - y0) * (i - x0) / (x1 - x0));
    }
    // Full scale from 63987 on (the last knot before it is already there).
    std::fill(t.begin() + 63987, t.end(), uint16_t(65535));
    return t;
}

// Zero at x = 0 and slightly above 1 for large x (the limit is 2.51 / 2.43), which is why the
// callers clamp it.
double filmic(double x) { return x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14); }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

template <class T>
void toneCurve(double a, double b, double c, uint32_t n, T* table) {
    // The curve runs from x0 to a. Both must be positive, since the logarithm of filmic(0) is
    // minus infinity, and x0 must differ from a, or top - bottom would be zero.
    const double top = std::log10(std::min(1.0, std::max(0.0, filmic(a))));
    const double x0 = a * c / 255;
    const double bottom = std::log10(clamp01(filmic(x0)));
    const double low = std::log10(0.0003035269835488375); // 1 / (255 × 12.92)
    const double span = a - x0;
    for (uint32_t i = 0; i < n; ++i) {
        const double x = double(i) / (n - 1) * span + x0;
        const double m = std::log10(clamp01(filmic(x)));
        // The exponent falls from 0 at the last entry, where o is 1, to low × b at the first. With
        // b = 1 the first entry is therefore about 1/255 of full scale, which is 16 at depth 12,
        // and not zero.
        const double o = clamp01(std::pow(10.0, (top - m) / (top - bottom) * low * b));
        double t = 1;
        // The sRGB transfer function. An o within rounding error of 1 skips it and keeps t at
        // exactly 1, because the cast below cuts fractions off and could otherwise leave the last
        // entry one short.
        if (o + 0x1p-52 < 1) t = clamp01(o <= 0.0031308 ? 12.92 * o : 1.055 * std::pow(o, 1 / 2.4) - 0.055);
        table[i] = T(t * (n - 1));
    }
}

} // namespace

const uint16_t* ToneCurveTable16() {
    // Never destroyed: a camera thread may still read it while the process exits.
    static const std::vector<uint16_t>* const table = new std::vector<uint16_t>(buildTable16());
    // The language makes the first call build the table once, even when several threads arrive
    // together; that call bears the cost of all 65,536 entries.
    return table->data();
}

void CalcToneCurve(double a, double b, double c, uint8_t* table) { toneCurve(a, b, c, 256, table); }

void CalcToneCurveUshort(double a, double b, double c, uint8_t depth, uint16_t* table) {
    // The table must have room for 2^depth entries, with a depth of at most 16 so that the values
    // fit.
    toneCurve(a, b, c, 1u << depth, table);
}

} // namespace zedra
