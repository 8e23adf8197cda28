// Brightness measures of auto exposure. They visit only the rectangle and
// allocate nothing; the histogram is the engine's.
#include "sdk/runtime/Trace.h"
#include "sdk/pipeline/PlAutoExposure.h"

#include <algorithm>
#include <cstring>

namespace zedra {

namespace {

// Half-open ranges: x1 and y1 lie one past the last sample. n() is at least 1 once clip() has
// returned true, so the measures divide by it without a test.
struct Clip {
    int x0, x1, y0, y1;
    int64_t n() const { return int64_t(x1 - x0) * (y1 - y0); }
};

// The rectangle clipped to the frame; false when nothing is left.
bool clip(int w, int h, const PlRect& r, Clip& c) {
    // With w = 640, left = -10 and right = 50 give x0 = 0 and x1 = 50. The fields are written even
    // when the result is false.
    c.x0 = std::max(r.left, 0);
    c.x1 = std::min(r.right, w);
    c.y0 = std::max(r.top, 0);
    c.y1 = std::min(r.bottom, h);
    return c.x0 < c.x1 && c.y0 < c.y1;
}

bool clipTraced(const char* name, int w, int h, const PlRect& r, Clip& c) {
    if (clip(w, h, r, c)) return true;
    ZTRACE_DEBUG("%s: bad, w = %d, h = %d, rc = [%d, %d, %d, %d]", name, w, h, r.left, r.top, r.right, r.bottom);
    return false;
}

// Rows are stored bottom up without padding, so y = 0 is the last row in memory: with h = 4 it
// starts at sample 3 * w. y must lie in 0..h-1, or the unsigned offset wraps.
template <typename S>
const S* storedRow(const S* data, int w, int h, int y) {
    return data + size_t(h - 1 - y) * size_t(w);
}

// Sum of the rectangle's samples, four at a time.
template <typename S>
uint64_t sumRect(const S* data, int w, int h, const Clip& c) {
    uint64_t sum = 0;
    for (int y = c.y0; y < c.y1; ++y) {
        const S* p = storedRow(data, w, h, y) + c.x0;
        const int n = c.x1 - c.x0;
        uint64_t a = 0, b = 0, d = 0, e = 0;
        int x = 0;
        for (; x + 4 <= n; x += 4) {
            a += p[x];
            b += p[x + 1];
            d += p[x + 2];
            e += p[x + 3];
        }
        // Up to three samples are left when the width is not a multiple of four.
        for (; x < n; ++x) a += p[x];
        sum += a + b + d + e;
    }
    return sum;
}

// Brings a value of the given depth to the 8-bit scale: at 12 bits, 4095 >> 4 = 255. Depths of 8
// or less pass unchanged.
int64_t scaleDown(int64_t v, int bits) { return bits > 8 ? v >> (bits - 8) : v; }
int cap255(int64_t v) { return int(std::clamp<int64_t>(v, 0, 255)); }

// Mean of the brightest percent of the samples, found by walking a histogram down from its top
// bin. hist must have room for 2^bits counters, 65536 at 16 bits.
template <typename S>
int peakAverage(const char* name, int percent, int w, int h, const PlRect& rect, int bits, const S* data,
                uint32_t* hist) {
    Clip c;
    if (!clipTraced(name, w, h, rect, c)) return -1;
    // Keeps the shift below valid and the bin count within what the sample type can hold.
    bits = std::clamp(bits, 1, int(sizeof(S) * 8));
    const uint32_t bins = 1u << bits;
    std::fill(hist, hist + bins, 0u);
    for (int y = c.y0; y < c.y1; ++y) {
        const S* p = storedRow(data, w, h, y);
        // Values past the bit depth (only in corrupt data) count in the top bin.
        for (int x = c.x0; x < c.x1; ++x) ++hist[std::min<uint32_t>(p[x], bins - 1)];
    }
    // At least one sample is taken, so a tiny rectangle or a zero percent cannot make the divisor
    // zero: 1 percent of 50 samples gives 1.
    const int64_t e = std::max<int64_t>(c.n() * percent / 100, 1);
    int64_t count = 0, sum = 0;
    for (int64_t v = bins - 1; v >= 0 && count < e; --v) {
        const int64_t k = hist[v];
        // The last bin is taken in part. For e = 10 with 4 samples at 255 and 9 at 254, the sum is
        // 4 * 255 + 6 * 254 = 2544 and the mean 254.
        if (count + k >= e) {
            sum += v * (e - count);
            count = e;
        } else {
            sum += v * k;
            count += k;
        }
    }
    const int64_t r = scaleDown(sum / e, sizeof(S) == 1 ? 8 : bits);
    const int out = cap255(r);
    ZTRACE_DEBUG("%s: %u", name, unsigned(out));
    return out;
}

template <typename S>
int gmcy(int w, int h, const PlRect& rect, int bits, const S* data) {
    Clip c;
    if (!clip(w, h, rect, c)) return -1;
    // One and a half times the mean, multiplied before dividing to lose less to rounding. An 8-bit
    // mean of 100 gives 150; 200 gives 300, which is capped to 255.
    const int64_t mean = int64_t(3 * sumRect(data, w, h, c) / 2) / c.n();
    const int out = cap255(scaleDown(mean, bits));
    ZTRACE_DEBUG("%s = %u", "AvgIntensityGmcy", unsigned(out));
    return out;
}

} // namespace

int AvgIntensityByte(int w, int h, const PlRect& rect, const uint8_t* data) {
    Clip c;
    if (!clipTraced("AvgIntensityByte", w, h, rect, c)) return -1;
    const int out = cap255(int64_t(sumRect(data, w, h, c) / uint64_t(c.n())));
    ZTRACE_DEBUG("%s: %u", "AvgIntensityByte", unsigned(out));
    return out;
}

int AvgIntensityUshort(int w, int h, const PlRect& rect, int bits, const uint16_t* data) {
    Clip c;
    if (!clipTraced("AvgIntensityUshort", w, h, rect, c)) return -1;
    const int64_t mean = scaleDown(int64_t(sumRect(data, w, h, c) / uint64_t(c.n())), bits);
    // The trace shows the mean before the cap.
    ZTRACE_DEBUG("%s: %lld", "AvgIntensityUshort", static_cast<long long>(mean));
    return cap255(mean);
}

int PeakAverageIntensityByte(int percent, int w, int h, const PlRect& rect, const uint8_t* data, uint32_t* hist) {
    return peakAverage("PeakAverageIntensityByte", percent, w, h, rect, 8, data, hist);
}

int PeakAverageIntensityUshort(int percent, int w, int h, const PlRect& rect, int bits, const uint16_t* data,
                               uint32_t* hist) {
    return peakAverage("PeakAverageIntensityUshort", percent, w, h, rect, bits, data, hist);
}

// Averages luma bytes through the caller's table, which is indexed by a byte and so needs 256
// entries. Formats other than 6 and 11 add nothing and give 0.
int AvgIntensityYuv(int w, int h, const PlRect& rect, const uint8_t* data, const int32_t* luma, int format) {
    Clip c;
    if (!clip(w, h, rect, c)) return -1;
    const size_t rowBytes = size_t(w) * 2;
    int64_t sum = 0;
    for (int y = c.y0; y < c.y1; ++y) {
        const uint8_t* row = data + size_t(h - 1 - y) * rowBytes;
        if (format == 6) { // VUYY: the two luma bytes of each 4-byte group
            // Two pixels share a group, and an odd width rounds up: 5 pixels give 3 groups.
            const int groups = (c.x1 - c.x0 - 1) / 2 + 1;
            for (int g = 0; g < groups; ++g) {
                const size_t at = size_t(2 * c.x0 + 2 + 4 * g);
                // An odd start would run the last group past the row (and, on the last row, the frame).
                if (at + 1 >= rowBytes) break;
                sum += luma[row[at]] + luma[row[at + 1]];
            }
        } else if (format == 11) { // UYVY: every second byte
            for (int x = c.x0; x < c.x1; ++x) sum += luma[row[2 * size_t(x) + 1]];
        }
    }
    // Table entries are signed, so the sum can fall below zero; it is floored here before the
    // unsigned trace.
    const int64_t mean = std::max<int64_t>(sum / c.n(), 0);
    ZTRACE_DEBUG("%s = %llu", "AvgIntensityYuv", static_cast<unsigned long long>(mean));
    return cap255(mean);
}

int AvgIntensityGmcy(int w, int h, const PlRect& rect, const uint8_t* data) { return gmcy(w, h, rect, 8, data); }

int AvgIntensityGmcy(int w, int h, const PlRect& rect, int bits, const uint16_t* data) {
    return gmcy(w, h, rect, bits, data);
}

// Reads no pixels: three 64-bit colour totals stored right behind the frame supply the result. The
// rectangle serves just as the divisor, so the totals must cover the same area.
int GetAverageIntensityIsp(int w, int h, const PlRect& rect, int bits, const void* data, int format, bool sixteen) {
    Clip c;
    if (!clipTraced("GetAverageIntensityIsp", w, h, rect, c)) return -1;
    size_t front;
    if (format == 12) { // RAW12PACK: 1.5 bytes a sample, rounded up to 16 bytes
        // A 4 x 3 frame takes 18 bytes, so its totals start at byte 32.
        front = ((size_t(w) * size_t(h) * 3 / 2) + 15) & ~size_t(15);
    } else {
        // Samples per pixel for the format, doubled below in bytes when samples are 16 bits wide.
        const size_t k = format == 8 ? 3 : (format == 5 || format == 6 || format == 7 || format == 11) ? 2 : 1;
        front = size_t(w) * size_t(h) * k * (sixteen ? 2 : 1);
    }
    int64_t rgb[3];
    // Copied rather than read through a pointer, because the offset need not be a multiple of 8.
    std::memcpy(rgb, static_cast<const uint8_t*>(data) + front, sizeof rgb);
    // BT.601 luma weights; they add up to 1, so the result stays on the scale of the totals.
    const double x = 0.299 * double(rgb[0]) + 0.587 * double(rgb[1]) + 0.114 * double(rgb[2]);
    const int64_t r = scaleDown(int64_t(x) / c.n(), bits);
    ZTRACE_DEBUG("%s: %lld, rgb = %lld, %lld, %lld", "GetAverageIntensityIsp", static_cast<long long>(r),
                 static_cast<long long>(rgb[0]), static_cast<long long>(rgb[1]), static_cast<long long>(rgb[2]));
    return cap255(r);
}

} // namespace zedra
