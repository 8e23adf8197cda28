// Scalar kernels of the frame corrections. Sums and totals are formed in
// double precision, so the results do not depend on the frame count.
#include "sdk/kernels/CorrectionKernels.h"

#include <algorithm>

namespace zedra {

namespace {

// Frame channel of the red, green and blue planes.
int channelOf(int plane, int redIndex) { return plane == 1 ? 1 : plane == 0 ? redIndex : 2 - redIndex; }

// Adds to what sums already holds, so the caller clears it before the first frame. Full-scale
// 16-bit samples fill the 32 bits after 65537 frames; beyond that the sums wrap.
template <typename T>
void accumulate(uint32_t* sums, const T* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) sums[i] += samples[i];
}

// Class totals and counts of a plane; false when a class sums to 0.
bool classTotals(const uint32_t* sums, int width, int height, const SampleClasses& classes, double total[3],
                 double count[3]) {
    std::fill(total, total + 3, 0.0);
    std::fill(count, count + 3, 0.0);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = sums + size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            // Classes are indexed by twice the column parity plus the row parity: pixel x = 3, y =
            // 2 uses of[2]. The entries must be 0..2 to stay inside the total and count arrays.
            const uint8_t k = classes.of[2 * (x & 1) + (y & 1)];
            total[k] += row[x];
            count[k] += 1;
        }
    }
    // A class without pixels also has total 0 and so fails here; classes from classes.count
    // upwards are not checked.
    for (int k = 0; k < classes.count; ++k)
        if (!(total[k] > 0)) return false;
    return true;
}

// The totals follow the channel order in memory, so callers index them through channelOf.
bool channelTotals(const uint32_t* sums, size_t pixels, double total[3]) {
    std::fill(total, total + 3, 0.0);
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) total[c] += sums[3 * i + c];
    return total[0] > 0 && total[1] > 0 && total[2] > 0;
}

// The gain is the class mean divided by the pixel's own sum, in fixed point with 4096 = 1.0: total
// 4000 over 4 pixels and sum 800 give 5120, or 1.25. A zero sum counts as 1 to avoid dividing by
// zero, and the cap is compared in double because converting a value too large for uint32_t is
// undefined.
uint32_t gainOf(double classTotal, double classCount, uint32_t sum, uint32_t cap) {
    const double g = classTotal * 4096.0 / (classCount * double(sum ? sum : 1));
    return g > double(cap) ? cap : uint32_t(g);
}

// The difference is formed in 64 bits, since a sample minus a large negative offset can exceed
// int32_t. With max 255, sample 10 and offset -250 give 260, stored as 255.
template <typename T>
void fpncApply(T* v, size_t n, const int32_t* off, uint32_t max) {
    for (size_t i = 0; i < n; ++i) {
        const int64_t r = int64_t(v[i]) - off[i];
        v[i] = T(r < 0 ? 0 : r > int64_t(max) ? max : r);
    }
}

// Calls apply with the sample, its plane (0 red, 1 green, 2 blue) and the pixel index. The index
// counts width pixels per row while the pointer steps by stride, so planes are packed without
// padding; a fourth byte per pixel is left alone.
template <typename Apply>
void forEachPixel(const ColorFrame& f, Apply apply) {
    const int ch[3] = {channelOf(0, f.redIndex), 1, channelOf(2, f.redIndex)};
    for (int y = 0; y < f.height; ++y) {
        uint8_t* px = f.pixels + size_t(y) * f.stride;
        size_t i = size_t(y) * f.width;
        for (int x = 0; x < f.width; ++x, ++i, px += f.bytesPerPixel)
            for (int p = 0; p < 3; ++p) apply(px[ch[p]], p, i);
    }
}

} // namespace

// colorTable holds four rows of four entries, one row per pattern. Only the low two bits of
// pattern count, so pattern 6 reads entries 8 to 11.
SampleClasses BayerClasses(const uint8_t* colorTable, uint8_t pattern) {
    SampleClasses c;
    for (int i = 0; i < 4; ++i) c.of[i] = colorTable[4 * (pattern & 3) + i];
    c.count = 3;
    return c;
}

void AccumulatePlane(uint32_t* sums, const uint8_t* samples, size_t count) { accumulate(sums, samples, count); }
void AccumulatePlane(uint32_t* sums, const uint16_t* samples, size_t count) { accumulate(sums, samples, count); }

// Sums are packed, three per pixel with no row padding, and keep the channel order of the frame;
// the functions that read them later apply redIndex.
void AccumulateColor(uint32_t* sums, const uint8_t* pixels, int width, int height, size_t stride,
                     int bytesPerPixel) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* px = pixels + size_t(y) * stride;
        uint32_t* s = sums + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x, px += bytesPerPixel, s += 3) {
            s[0] += px[0];
            s[1] += px[1];
            s[2] += px[2];
        }
    }
}

// On a false return gains has not been touched, because the totals are checked before the first
// write.
bool FfcGainsPlane(const uint32_t* sums, int width, int height, const SampleClasses& classes, uint8_t bitDepth,
                   uint32_t* gains) {
    double total[3], count[3];
    if (!classTotals(sums, width, height, classes, total, count)) return false;
    // The cap keeps sample * gain within 32 bits: at depth 8 it is 0xFFFFFF, and 255 * 0xFFFFFF
    // still fits. bitDepth must stay below 32 for the shift to be defined.
    const uint32_t cap = 0xFFFFFFFFu >> bitDepth;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            const uint8_t k = classes.of[2 * (x & 1) + (y & 1)];
            gains[i] = gainOf(total[k], count[k], sums[i], cap);
        }
    return true;
}

// Turns interleaved sums into three separate gain planes in the order red, green, blue. Each
// channel forms one class of n pixels, and a channel that sums to 0 makes the call fail before any
// write.
bool FfcGainsColor(const uint32_t* sums, int width, int height, int redIndex, uint32_t* const planes[3]) {
    const size_t n = size_t(width) * height;
    double total[3];
    if (!channelTotals(sums, n, total)) return false;
    const uint32_t cap = 0xFFFFFFFFu >> 8;
    for (int p = 0; p < 3; ++p) {
        const int c = channelOf(p, redIndex);
        for (size_t i = 0; i < n; ++i) planes[p][i] = gainOf(total[c], double(n), sums[3 * i + c], cap);
    }
    return true;
}

// The average is cut to a whole number, so 7 over 2 frames gives 3. A frames value below the
// number of frames summed can exceed T and lose its high bits in the cast.
template <typename T>
void DarkPlane(const uint32_t* sums, size_t count, uint32_t frames, T* dark) {
    if (!frames) frames = 1;
    for (size_t i = 0; i < count; ++i) dark[i] = T(sums[i] / frames);
}
// The template body exists only in this source file, so other files can link just the sample types
// instantiated here.
template void DarkPlane<uint8_t>(const uint32_t*, size_t, uint32_t, uint8_t*);
template void DarkPlane<uint16_t>(const uint32_t*, size_t, uint32_t, uint16_t*);

void DarkColor(const uint32_t* sums, int width, int height, int redIndex, uint32_t frames, uint8_t* const planes[3]) {
    if (!frames) frames = 1;
    const size_t n = size_t(width) * height;
    for (int p = 0; p < 3; ++p) {
        const int c = channelOf(p, redIndex);
        for (size_t i = 0; i < n; ++i) planes[p][i] = uint8_t(sums[3 * i + c] / frames);
    }
}

// Appends the coordinates of bright dark-frame pixels to out, row by row, without clearing it. The
// outer two rows and columns are left out, and coordinates must fit 16 bits.
template <typename T>
void DarkHotPixels(const T* dark, int width, int height, const double weights[4], uint8_t bitDepth,
                   HotPixelList& out) {
    // Brings deeper samples to the 8-bit scale on which the two thresholds are given: at 12 bits
    // the divisor is 16, so 800 counts as 50.
    const double scale = bitDepth > 8 ? double(1u << (bitDepth - 8)) : 1.0;
    double sum = 0;
    for (int y = 2; y <= height - 3; ++y)
        for (int x = 2; x <= width - 3; ++x)
            sum += weights[2 * (x & 1) + (y & 1)] * dark[size_t(y) * width + x];
    const double mean = sum / (double(width) * height) / scale;
    // When the weighted mean is above 64, nothing is added to the list.
    if (mean > 64) return;
    // With a mean of 10 the limit is 26: a weighted 12-bit value of 480 scales to 30 and is
    // listed, while one of exactly 416 is not, as the comparison is strict.
    const double limit = mean + 16;
    for (int y = 2; y <= height - 3; ++y)
        for (int x = 2; x <= width - 3; ++x)
            if (weights[2 * (x & 1) + (y & 1)] * dark[size_t(y) * width + x] / scale > limit)
                out.emplace_back(uint16_t(x), uint16_t(y));
}
template void DarkHotPixels<uint8_t>(const uint8_t*, int, int, const double[4], uint8_t, HotPixelList&);
template void DarkHotPixels<uint16_t>(const uint16_t*, int, int, const double[4], uint8_t, HotPixelList&);

bool FpncOffsetsPlane(const uint32_t* sums, int width, int height, const SampleClasses& classes, uint32_t frames,
                      int32_t* offsets) {
    double total[3], count[3];
    if (!classTotals(sums, width, height, classes, total, count)) return false;
    const double f = frames ? frames : 1;
    double mean[3];
    // Mean sample value per frame of each class; a class without pixels gets 0 instead of 0 / 0.
    for (int k = 0; k < 3; ++k) mean[k] = count[k] > 0 ? total[k] / (f * count[k]) : 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            // The offset is the pixel's average minus its class mean, truncated toward zero:
            // averages of 100.5 and 95.5 against a mean of 98 give 2 and -2. FpncApplyPlane
            // subtracts it, which pulls both towards the mean.
            offsets[i] = int32_t(sums[i] / f - mean[classes.of[2 * (x & 1) + (y & 1)]]);
        }
    return true;
}

// Here the reference is the mean of the whole channel, and the offsets go to planes in the order
// red, green, blue that FpncApplyColor expects.
bool FpncOffsetsColor(const uint32_t* sums, int width, int height, int redIndex, uint32_t frames,
                      int32_t* const planes[3]) {
    const size_t n = size_t(width) * height;
    double total[3];
    if (!channelTotals(sums, n, total)) return false;
    const double f = frames ? frames : 1;
    for (int p = 0; p < 3; ++p) {
        const int c = channelOf(p, redIndex);
        const double mean = total[c] / (f * double(n));
        for (size_t i = 0; i < n; ++i) planes[p][i] = int32_t(sums[3 * i + c] / f - mean);
    }
    return true;
}

void FpncApplyPlane(uint8_t* samples, size_t count, const int32_t* offsets, uint32_t max) {
    fpncApply(samples, count, offsets, max);
}
void FpncApplyPlane(uint16_t* samples, size_t count, const int32_t* offsets, uint32_t max) {
    fpncApply(samples, count, offsets, max);
}

void FfcApplyColor(const ColorFrame& f, const uint32_t* const planes[3]) {
    // The shift removes the 4096 scale of the gains: 200 * 5120 >> 12 is 250, and 220 gives 275,
    // stored as 255. The product is 32 bits wide, so gains must respect the cap set in
    // FfcGainsColor.
    forEachPixel(f, [&](uint8_t& v, int p, size_t i) { v = uint8_t(std::min<uint32_t>(255, (v * planes[p][i]) >> 12)); });
}

void DfcApplyColor(const ColorFrame& f, const uint8_t* const planes[3]) {
    // Stops at 0, since 10 - 12 would otherwise wrap to 254 in a byte.
    forEachPixel(f, [&](uint8_t& v, int p, size_t i) { v = v > planes[p][i] ? uint8_t(v - planes[p][i]) : 0; });
}

void FpncApplyColor(const ColorFrame& f, const int32_t* const planes[3]) {
    forEachPixel(f, [&](uint8_t& v, int p, size_t i) {
        const int64_t r = int64_t(v) - planes[p][i];
        v = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
    });
}

// Replaces each listed pixel by the average of the four pixels at distance d left, right, above
// and below. An even d keeps the row and column parity, so on a mosaic the neighbours belong to
// the same class.
template <typename T>
void RepairHotPixels(T* v, int width, int height, int d, const HotPixelList& list) {
    // Repairs are made in place and in list order, so a listed neighbour contributes its repaired
    // value if it came earlier and its old value if it comes later.
    for (auto [ux, uy] : list) {
        const int x = ux, y = uy;
        // Pixels lacking one of the four neighbours stay as they are, which also keeps the index
        // arithmetic below from running outside the plane.
        if (x < d || y < d || x + d >= width || y + d >= height) continue;
        const size_t w = size_t(width), i = size_t(y) * w + x;
        v[i] = T((uint32_t(v[i - d * w]) + v[i + d * w] + v[i - d] + v[i + d]) >> 2);
    }
}
template void RepairHotPixels<uint8_t>(uint8_t*, int, int, int, const HotPixelList&);
template void RepairHotPixels<uint16_t>(uint16_t*, int, int, int, const HotPixelList&);

void RepairHotPixelsColor(const ColorFrame& f, const HotPixelList& list) {
    // Signed types are needed because c - row and c - bpp are negative offsets from the pixel.
    const ptrdiff_t row = ptrdiff_t(f.stride), bpp = f.bytesPerPixel;
    for (auto [ux, uy] : list) {
        const int x = ux, y = uy;
        // Every colour pixel carries all three channels, so the direct neighbours serve and only
        // the outermost rows and columns are skipped.
        if (x < 1 || y < 1 || x + 1 >= f.width || y + 1 >= f.height) continue;
        uint8_t* p = f.pixels + y * row + x * bpp;
        for (int c = 0; c < 3; ++c)
            p[c] = uint8_t((uint32_t(p[c - row]) + p[c + row] + p[c - bpp] + p[c + bpp]) >> 2);
    }
}

} // namespace zedra
