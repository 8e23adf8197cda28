// The engine's histograms of finished frames: the statistics histograms (256
// bins of gray, red, green, blue, counted per band and merged), the
// full-depth histogram handed to the application on every frame, and the copy
// of a histogram the camera measured itself. Samples above the bit depth (only
// in corrupt data) count in the last bin.
#include "sdk/kernels/Statistics.h"
#include "sdk/pipeline/PlStages.h"

#include <algorithm>
#include <cstring>

namespace zedra {

namespace {

constexpr size_t kLumaChunk = 256; // pixels whose luma is computed at a time

// Divides the byte pitch by the sample size, because the loops step rows with T pointers, not byte
// pointers.
template <typename T>
size_t pitchOf(int w, int bpp) { return OutputPitch<T>(w, bpp) / sizeof(T); }

void lumaRow(const uint8_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma) {
    LumaRowByte(row, n, bpp, red, luma);
}
void lumaRow(const uint16_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma) {
    LumaRowUshort(row, n, bpp, red, luma);
}

// With `counts` given, the result stays in the caller's storage and the caller merges the bands.
// Without it, the engine's own callerHistogram is the working space, so two such calls on one
// engine must not overlap.
template <typename T>
void histogram(PlEngineT<T>* e, const T* image, int w, int rows, bool mono, BandHistogram* counts) {
    BandHistogram& c = counts ? *counts : e->callerHistogram;
    // A mono pass clears and fills just the gray set; sets 1 to 3 of a band's counts keep whatever
    // they held and must not be merged.
    for (int k = 0; k < (mono ? 1 : 4); ++k) c[k].fill(0);
    // Brings deeper samples down to 256 bins: at 12 bits the shift is 4, so 4095 lands in bin 255,
    // and a stray 5000 (312 after the shift) is held there too.
    const uint32_t shift = sizeof(T) == 2 && e->bitDepth > 8 ? e->bitDepth - 8u : 0u;
    const auto bin = [shift](uint32_t v) { return std::min(v >> shift, 255u); };
    const uint32_t bpp = e->bytesPerPixel;
    const size_t pitch = pitchOf<T>(w, int(bpp));
    auto& gray = c[0];
    if (mono) {
        for (int y = 0; y < rows; ++y) {
            const T* p = image + size_t(y) * pitch;
            int x = 0;
            // Four pixels a round, then the remainder below: a width of 10 takes two rounds and
            // two single pixels.
            for (; x + 4 <= w; x += 4, p += 4 * bpp) {
                ++gray[bin(p[0])];
                ++gray[bin(p[bpp])];
                ++gray[bin(p[2 * bpp])];
                ++gray[bin(p[3 * bpp])];
            }
            for (; x < w; ++x, p += bpp) ++gray[bin(p[0])];
        }
    } else {
        const uint32_t red = e->colorBgr ? 2 : 0, blue = 2 - red;
        // Kept on the stack, so bands counted at the same time share no buffer. A row of 600
        // pixels goes through in pieces of 256, 256 and 88.
        uint32_t luma[kLumaChunk];
        for (int y = 0; y < rows; ++y) {
            const T* row = image + size_t(y) * pitch;
            for (size_t x0 = 0; x0 < size_t(w); x0 += kLumaChunk) {
                const size_t n = std::min(kLumaChunk, size_t(w) - x0);
                const T* p = row + x0 * bpp;
                lumaRow(p, n, bpp, red, luma);
                for (size_t i = 0; i < n; ++i, p += bpp) {
                    ++gray[bin(luma[i])];
                    ++c[1][bin(p[red])];
                    ++c[2][bin(p[1])];
                    ++c[3][bin(p[blue])];
                }
            }
        }
    }
    if (counts) return;
    std::lock_guard lock(e->histogramLock);
    // Mono counts go into all four histograms, so a reader of red, green or blue finds the gray
    // distribution instead of stale values.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i) e->histograms[k][i] = float(c[mono ? 0 : k][i]);
}

// Does nothing without a registered callback. The buffer belongs to the engine and is refilled on
// the next call, so a callback that wants to keep the counts has to copy them.
template <typename T>
void fullHistogram(PlEngineT<T>* e, const T* image, int w, int h, bool mono) {
    if (!e->histogramV2Fn) return;
    const uint32_t bits = std::min<uint32_t>(e->bitDepth, sizeof(T) * 8);
    const uint32_t n = 1u << bits, top = n - 1;
    std::vector<uint32_t>& buf = e->fullHistogram;
    buf.assign(size_t(n) * (mono ? 1 : 3), 0);
    const uint32_t bpp = e->bytesPerPixel;
    const size_t pitch = pitchOf<T>(w, int(bpp));
    const uint32_t red = e->colorBgr ? 2 : 0, blue = 2 - red;
    // Colour planes lie one after another as red, green, blue, whatever the pixel order of the
    // image.
    uint32_t* r = buf.data();
    uint32_t* g = r + n;
    uint32_t* b = g + n;
    for (int y = 0; y < h; ++y) {
        const T* p = image + size_t(y) * pitch;
        if (mono) {
            for (int x = 0; x < w; ++x, p += bpp) ++r[std::min<uint32_t>(p[0], top)];
        } else {
            for (int x = 0; x < w; ++x, p += bpp) {
                ++r[std::min<uint32_t>(p[red], top)];
                ++g[std::min<uint32_t>(p[1], top)];
                ++b[std::min<uint32_t>(p[blue], top)];
            }
        }
    }
    // The second argument carries the depth, with 0x8000 added for mono: 12-bit mono gives 0x800C,
    // 12-bit colour gives 12.
    e->histogramV2Fn(buf.data(), mono ? bits + 0x8000u : bits, e->histogramV2Ctx);
}

// The camera's block 64 bytes behind the pixels: 256 64-bit counts, and at
// byte 2064 a word whose bit 0 says they are valid.
template <typename T>
void cameraHistogramCopy(PlEngineT<T>* e, const T* samples, int w, int h) {
    // The pixels are taken as tightly packed, without row padding, so w and h must be the size as
    // delivered. The 64 counts bytes while w * h counts samples: a 16-bit frame of 100 x 10 has
    // its block at byte 2064.
    const auto* block = reinterpret_cast<const uint8_t*>(samples + size_t(w) * size_t(h)) + 64;
    uint32_t valid;
    std::memcpy(&valid, block + 2064, sizeof valid);
    // Without valid counts the previous histograms stay in place.
    if (!(valid & 1)) return;
    uint64_t counts[256];
    std::memcpy(counts, block, sizeof counts);
    std::lock_guard lock(e->histogramLock); // the device core reads them under it
    for (int i = 0; i < 256; ++i)
        for (auto& hist : e->histograms) hist[i] = float(counts[i]);
}

} // namespace

void HistogramByte(PlEngine8* e, uint8_t* image, int w, int rows, bool mono, BandHistogram* counts) {
    histogram(e, image, w, rows, mono, counts);
}
void HistogramUshort(PlEngine16* e, uint16_t* image, int w, int rows, bool mono, BandHistogram* counts) {
    histogram(e, image, w, rows, mono, counts);
}
void FullHistogramByte(PlEngine8* e, uint8_t* image, int w, int h, bool mono) { fullHistogram(e, image, w, h, mono); }
void FullHistogramUshort(PlEngine16* e, uint16_t* image, int w, int h, bool mono) {
    fullHistogram(e, image, w, h, mono);
}
void CameraHistogramCopyByte(PlEngine8* e, uint8_t* samples, int w, int h) { cameraHistogramCopy(e, samples, w, h); }
void CameraHistogramCopyUshort(PlEngine16* e, uint16_t* samples, int w, int h) {
    cameraHistogramCopy(e, samples, w, h);
}

} // namespace zedra
