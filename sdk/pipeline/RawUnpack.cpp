/*
 * Expands packed 10-bit and 12-bit raw samples to 16 bits, in place or into a separate buffer, and
 * computes the byte sizes involved. The in-place functions move the trailer out of the way first
 * and then go from the last group to the first, since the samples grow as they are written.
 * ReadRawSamples can go forward, because its output is a separate buffer. The sizes and the
 * trailer offset rest on the same rounding helpers, so they must change together.
 */
#include "sdk/pipeline/RawUnpack.h"

#include <cstring>

namespace zedra {

namespace {

constexpr uint32_t kRaw12Pack = 12, kRaw10Pack = 19;

// Rounded up to 16 bytes: 40 samples take 50 bytes and give 64.
size_t packedBytes10(size_t n) { return (n * 5 / 4 + 15) & ~size_t(15); }
size_t packedBytes12(size_t n) { return (n * 3 / 2 + 15) & ~size_t(15); }

inline void expand10(const uint8_t* g, uint16_t* s) {
    // The five bytes form one big-endian number whose lowest 10 bits are the first sample: 00 00
    // 00 04 01 gives 1, 1, 0, 0.
    const uint64_t v = uint64_t(g[0]) << 32 | uint64_t(g[1]) << 24 | uint64_t(g[2]) << 16 | uint64_t(g[3]) << 8 | g[4];
    for (int k = 0; k < 4; ++k) s[k] = uint16_t((v >> (10 * k)) & 0x3FF);
}

inline void expand12(const uint8_t* b, uint16_t* s) {
    // The middle byte is shared, low half to the first sample: 34 12 AB gives 0x234 and 0xAB1.
    s[0] = uint16_t((b[1] & 0x0F) << 8 | b[0]);
    s[1] = uint16_t(b[2] << 4 | b[1] >> 4);
}

// Writes through memcpy so the in-place unpack never relies on aligned or
// non-overlapping typed access.
inline void put(uint8_t* base, size_t index, uint16_t v) { std::memcpy(base + 2 * index, &v, 2); }

} // namespace

void Unpack10BitPacked(void* buffer, uint32_t trailerBytes, uint32_t width, uint32_t height) {
    auto* b = static_cast<uint8_t*>(buffer);
    const size_t n = size_t(width) * height;
    // Must come before the loop, whose output would overwrite the trailer; the two ranges may
    // overlap, hence memmove.
    if (trailerBytes) std::memmove(b + 2 * n, b + packedBytes10(n), trailerBytes);
    for (size_t g = n / 4; g-- > 0;) {
        // Group g is read at 5g and written at 8g, so groups still to come stay intact, but its
        // own bytes can overlap its output and are copied out first.
        uint8_t in[5];
        std::memcpy(in, b + 5 * g, 5);
        uint16_t s[4];
        expand10(in, s);
        for (int k = 0; k < 4; ++k) put(b, 4 * g + k, s[k]);
    }
}

void Unpack12BitPacked(void* buffer, uint32_t trailerBytes, uint32_t width, uint32_t height) {
    auto* b = static_cast<uint8_t*>(buffer);
    const size_t n = size_t(width) * height;
    if (trailerBytes) std::memmove(b + 2 * n, b + packedBytes12(n), trailerBytes);
    // Pair p moves from 3p to 4p, so the same backward order holds.
    for (size_t p = n / 2; p-- > 0;) {
        uint8_t in[3];
        std::memcpy(in, b + 3 * p, 3);
        uint16_t s[2];
        expand12(in, s);
        put(b, 2 * p, s[0]);
        put(b, 2 * p + 1, s[1]);
    }
}

size_t rawFrameBytes(uint32_t format, uint32_t width, uint32_t height) {
    const size_t n = size_t(width) * height;
    switch (format) {
    case 0: return n;  // RAW8
    case 1: case 2: case 3: case 4: case 13: case 14: case 15: case 16: case 17: case 18: return 2 * n;
    case kRaw12Pack: return packedBytes12(n);
    case kRaw10Pack: return packedBytes10(n);
    default: return 0;
    }
}

size_t unpackBufferBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t trailerBytes) {
    if (format != kRaw10Pack && format != kRaw12Pack) return 0;
    const size_t packed = rawFrameBytes(format, width, height), unpacked = 2 * (size_t(width) * height);
    return (packed > unpacked ? packed : unpacked) + trailerBytes;
}

bool ReadRawSamples(const void* frame, uint32_t format, uint32_t width, uint32_t height, uint16_t* out) {
    const auto* b = static_cast<const uint8_t*>(frame);
    const size_t n = size_t(width) * height;
    switch (format) {
    case 0:
        for (size_t i = 0; i < n; ++i) out[i] = b[i];
        return true;
    case kRaw10Pack: {
        size_t g = 0;
        for (; g < n / 4; ++g) expand10(b + 5 * g, out + 4 * g);
        for (size_t i = 4 * g; i < n; ++i) out[i] = 0;  // no whole group left
        return true;
    }
    case kRaw12Pack: {
        size_t p = 0;
        for (; p < n / 2; ++p) expand12(b + 3 * p, out + 2 * p);
        if (n & 1) out[n - 1] = 0;
        return true;
    }
    default:
        // Codes with 16-bit samples are recognised by their size and copied unchanged.
        if (rawFrameBytes(format, width, height) != 2 * n) return false;
        std::memcpy(out, frame, 2 * n);
        return true;
    }
}

} // namespace zedra
