/*
 * Swaps, mirrors and flips 24-bit frames in the caller's buffer and converts exposure times.
 * Mirroring and flipping step by the padded row length of rgbRowStride, while the red-blue swap
 * treats its bytes as one unbroken run, so a frame with row padding has to be passed to it row by
 * row.
 */
#include "app/shell/FrameUtils.h"

#include <cmath>
#include <cstring>
#include <climits>
#include <utility>
#include <vector>

// Rounds the row up to a multiple of 4 bytes: width 5 needs 15 bytes, and 151 >> 3 = 18 is cut to
// 16.
uint32_t rgbRowStride(uint32_t width) { return ((width * 24u + 31u) >> 3) & ~3u; }

void swapRedBlue(uint8_t* data, int count)
{
    if (!data || count < 3)
        return;
    for (int i = 0; i + 2 < count; i += 3)
        std::swap(data[i], data[i + 2]);
}

void mirrorRgbRows(uint8_t* data, int width, int height)
{
    if (!data || width <= 1 || height <= 0)
        return;
    const uint32_t stride = rgbRowStride(static_cast<uint32_t>(width));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = data + static_cast<size_t>(y) * stride;
        // For an odd width the middle pixel stays where it is; the padding after the last pixel is
        // not moved.
        for (int j = 0; j < width / 2; ++j) {
            uint8_t* a = row + 3 * j;
            uint8_t* b = row + 3 * (width - 1 - j);
            std::swap(a[0], b[0]);
            std::swap(a[1], b[1]);
            std::swap(a[2], b[2]);
        }
    }
}

void flipRgbRows(uint8_t* data, int width, int height)
{
    if (!data || width <= 0 || height <= 1)
        return;
    const uint32_t stride = rgbRowStride(static_cast<uint32_t>(width));
    std::vector<uint8_t> tmp(stride);
    for (int i = 0; i < height / 2; ++i) {
        uint8_t* a = data + static_cast<size_t>(i) * stride;
        uint8_t* b = data + static_cast<size_t>(height - 1 - i) * stride;
        std::memcpy(tmp.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, tmp.data(), stride);
    }
}

// Each remainder feeds the next smaller unit: 3661001002 gives 1 h, 1 min, 1 s, 1 ms and 2 us.
SplitTime splitMicroseconds(uint64_t us)
{
    SplitTime t{};
    t.hours = static_cast<uint32_t>(us / 3600000000ull);
    uint64_t r = us % 3600000000ull;
    t.minutes = static_cast<uint32_t>(r / 60000000ull);
    r %= 60000000ull;
    t.seconds = static_cast<uint32_t>(r / 1000000ull);
    r %= 1000000ull;
    t.milliseconds = static_cast<uint32_t>(r / 1000ull);
    t.microseconds = static_cast<uint32_t>(r % 1000ull);
    return t;
}

void splitMicroseconds(uint64_t us, uint32_t* h, uint32_t* m, uint32_t* s, uint32_t* ms, uint32_t* usOut)
{
    const SplitTime t = splitMicroseconds(us);
    if (h) *h = t.hours;
    if (m) *m = t.minutes;
    if (s) *s = t.seconds;
    if (ms) *ms = t.milliseconds;
    if (usOut) *usOut = t.microseconds;
}

// The cast cuts toward zero, so fractions are lost: 300000 us is about -1.74 and becomes -1, which
// log2ToExpTime turns back into 500000.
int expTimeToLog2(int* value)
{
    // A time of 0 or less has no logarithm: take the 1 us step.
    const float seconds = static_cast<float>(*value > 0 ? *value : 1) / 1000000.0f;
    *value = static_cast<int>(std::log(static_cast<double>(seconds)) / std::log(2.0));
    return *value;
}

int log2ToExpTime(int* value)
{
    // Exponent 11 gives 2048000000, which still fits an int; 12 and above are held at the int
    // maximum, and -20 and below give 0.
    const double us = std::pow(2.0, *value) * 1000000.0;
    *value = us >= 2147483647.0 ? 2147483647 : static_cast<int>(us);
    return *value;
}
