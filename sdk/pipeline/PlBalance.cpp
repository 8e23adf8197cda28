// White and black balance on live frames: when a measurement is due, the
// per-colour sums over the measurement's rectangle (from the pixels, or from
// the block of sums a camera-side processor appends to the frame), and what
// becomes of them: black levels, or gains stored in the engine's white-balance
// mode and reported to the device core.
#include "sdk/pipeline/PlBalance.h"

#include "platform/time/Clock.h"
#include "sdk/kernels/BalanceResults.h"
#include "sdk/pipeline/PipelineServices.h"
#include "sdk/pipeline/PlConfig.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/runtime/Trace.h"

#include <algorithm>
#include <cstring>

namespace zedra {

namespace {

// Where the camera's sums lie in the block behind the pixels.
constexpr size_t kWbSumsAt = 24, kBbSumsAt = 48, kMonoBbSumAt = 24;

bool tempTintMode(const PlConfig* c) { return c && c->wbTempTintMode(); }

// The measurement rectangle in the frame's samples.
struct Window {
    int x0, x1, y0, y1; // clipped, and reduced by software binning
    int w, h;           // the frame the samples are in
    size_t area;        // pixels of the clipped rectangle before any binning
    size_t fullPixels;  // pixels of the frame before binning: where the camera's sums start
};

// False when there is nothing to measure: the rectangle is not inside the
// region of interest (traced), or clipping leaves nothing (silent).
template <typename T>
bool measureWindow(const PlEngineT<T>* e, const char* name, PlRect r, int frameW, int frameH, Window& win) {
    int w = e->width, h = e->height;
    if (const PlRect* roi = e->frameRoi) {
        if (r.left < roi->left || r.right > roi->right || r.top < roi->top || r.bottom > roi->bottom) {
            ZTRACE_DEBUG("%s: bad rc, ae = [%d, %d, %d, %d], roi = [%d, %d, %d, %d]", name, r.left, r.top, r.right,
                         r.bottom, roi->left, roi->top, roi->right, roi->bottom);
            return false;
        }
        r = {r.left - roi->left, r.top - roi->top, r.right - roi->left, r.bottom - roi->top};
        w = roi->right - roi->left;
        h = roi->bottom - roi->top;
    }
    win.x0 = std::max(r.left, 0);
    win.x1 = std::min(r.right, w);
    win.y0 = std::max(r.top, 0);
    win.y1 = std::min(r.bottom, h);
    if (win.x0 >= win.x1 || win.y0 >= win.y1) return false;
    win.area = size_t(win.x1 - win.x0) * size_t(win.y1 - win.y0);
    win.fullPixels = size_t(w) * size_t(h);
    if (const int b = e->frameBinning; b > 1) {
        auto even = [b](int v) { return (v / b) & ~1; };
        win.x0 = even(win.x0), win.x1 = even(win.x1), win.y0 = even(win.y0), win.y1 = even(win.y1);
        w = even(w), h = even(h);
    }
    // The frame the path hands over is never smaller than this; clip to it anyway.
    win.w = std::min(w, frameW);
    win.h = std::min(h, frameH);
    win.x1 = std::min(win.x1, win.w);
    win.y1 = std::min(win.y1, win.h);
    return win.x0 < win.x1 && win.y0 < win.y1;
}

// The camera's three sums (or one, for a monochrome black level) at `at`
// bytes into the block that starts `front` bytes after the frame.
void cameraSums(const void* frame, size_t front, size_t at, int n, double out[3]) {
    int64_t v[3] = {};
    std::memcpy(v, static_cast<const uint8_t*>(frame) + front + at, sizeof(int64_t) * size_t(n));
    for (int c = 0; c < 3; ++c) out[c] = double(v[n == 1 ? 0 : c]);
}

template <typename T>
PlRect rectOf(PlEngineT<T>* e, const PlRect PlEngineT<T>::*member) {
    // API threads set the rectangles under the lock; take one whole.
    std::lock_guard lock(e->engineLock);
    return e->*member;
}

// Raw Bayer frame: each sample to the sum of its colour.
template <typename T>
void sumRaw(const PlEngineT<T>* e, const T* raw, const Window& win, uint8_t pattern, double sums[3],
            uint32_t counts[3]) {
    const uint8_t* cell = e->bayerColorTable + 4 * (pattern & 3);
    const int red = e->colorBgr ? 2 : 0;
    uint32_t columns[2] = {0, 0}; // even and odd columns of the rectangle
    for (int x = win.x0; x < win.x1; ++x) ++columns[x & 1];
    for (int y = win.y0; y < win.y1; ++y) {
        const int stored = win.h - 1 - y;
        const T* row = raw + size_t(stored) * size_t(win.w);
        uint64_t s[2] = {0, 0};
        int x = win.x0;
        for (; x + 1 < win.x1; x += 2) {
            s[x & 1] += row[x];
            s[(x + 1) & 1] += row[x + 1];
        }
        if (x < win.x1) s[x & 1] += row[x];
        for (int p = 0; p < 2; ++p) {
            // The table is indexed by column parity, then stored-row parity.
            const uint8_t ch = cell[2 * p + (stored & 1)];
            const int c = ch == 1 ? 1 : (ch == red ? 0 : 2);
            sums[c] += double(s[p]);
            counts[c] += columns[p];
        }
    }
}

// Three-channel image of the engine's layout: each pixel's red, green, blue.
void sumImage(const PlEngine8* e, const uint8_t* image, const Window& win, double sums[3], uint32_t counts[3]) {
    const int bpp = e->bytesPerPixel;
    const size_t pitch = OutputPitch<uint8_t>(win.w, bpp);
    const int red = e->colorBgr ? 2 : 0, blue = 2 - red;
    for (int y = win.y0; y < win.y1; ++y) {
        const uint8_t* p = image + size_t(win.h - 1 - y) * pitch + size_t(win.x0) * bpp;
        uint64_t s[3] = {0, 0, 0};
        for (int x = win.x0; x < win.x1; ++x, p += bpp) {
            s[0] += p[red];
            s[1] += p[1];
            s[2] += p[blue];
        }
        for (int c = 0; c < 3; ++c) sums[c] += double(s[c]);
    }
    const uint32_t n = uint32_t(win.x1 - win.x0) * uint32_t(win.y1 - win.y0);
    counts[0] = counts[1] = counts[2] = n;
}

template <typename T>
void sumMono(const T* samples, const Window& win, double sums[3], uint32_t counts[3]) {
    uint64_t total = 0;
    for (int y = win.y0; y < win.y1; ++y) {
        const T* row = samples + size_t(win.h - 1 - y) * size_t(win.w);
        for (int x = win.x0; x < win.x1; ++x) total += row[x];
    }
    sums[0] = sums[1] = sums[2] = double(total);
    counts[0] = counts[1] = counts[2] = uint32_t(win.x1 - win.x0) * uint32_t(win.y1 - win.y0);
}

void traceSums(const char* name, const char* how, const double s[3]) {
    ZTRACE_DEBUG("%s: %s, %.1f, %.1f, %.1f", name, how, s[0], s[1], s[2]);
}

template <typename T>
void bbRaw(PlEngineT<T>* e, const T* raw, int w, int h, uint8_t pattern) {
    constexpr const char* kName = "BBInitRaw";
    Window win;
    if (!measureWindow(e, kName, rectOf(e, &PlEngineT<T>::abbRectPx), w, h, win)) return;
    double sums[3] = {0, 0, 0};
    uint32_t counts[3] = {0, 0, 0};
    if (e->ispBlackBalance) {
        cameraSums(raw, win.fullPixels * sizeof(T), kBbSumsAt, 3, sums);
        counts[0] = counts[1] = counts[2] = uint32_t(win.area);
        traceSums(kName, "isp", sums);
    } else {
        sumRaw(e, raw, win, pattern, sums, counts);
        traceSums(kName, "software", sums);
    }
    BBInitApply(e, sums, counts);
}

template <typename T>
void wbRaw(PlEngineT<T>* e, const T* raw, int w, int h, uint8_t pattern) {
    constexpr const char* kName = "WBInitRaw";
    Window win;
    if (!measureWindow(e, kName, rectOf(e, &PlEngineT<T>::awbRectPx), w, h, win)) return;
    double sums[3] = {0, 0, 0};
    uint32_t counts[3] = {0, 0, 0};
    if (e->hwIsp()) {
        cameraSums(raw, win.fullPixels * sizeof(T), kWbSumsAt, 3, sums);
        counts[0] = counts[1] = counts[2] = uint32_t(win.area);
        traceSums(kName, "isp", sums);
    } else {
        sumRaw(e, raw, win, pattern, sums, counts);
        traceSums(kName, "software", sums);
    }
    WBInitApply(e, sums, counts);
}

template <typename T>
void bbMono(PlEngineT<T>* e, const T* samples, int w, int h) {
    constexpr const char* kName = "BBInitMono";
    Window win;
    if (!measureWindow(e, kName, rectOf(e, &PlEngineT<T>::abbRectPx), w, h, win)) return;
    double sums[3];
    uint32_t counts[3];
    if (e->ispBlackBalance) {
        cameraSums(samples, win.fullPixels * sizeof(T), kMonoBbSumAt, 1, sums);
        counts[0] = counts[1] = counts[2] = uint32_t(win.area);
        ZTRACE_DEBUG("%s: isp, %.1f", kName, sums[0]);
    } else {
        sumMono(samples, win, sums, counts);
        ZTRACE_DEBUG("%s: software, %.1f", kName, sums[0]);
    }
    BBInitApply(e, sums, counts);
}

// Bytes of pixel data in front of the camera's sums of a camera-formed frame.
size_t cameraPixelBytes(uint8_t pixelFormat, size_t pixels) {
    const bool yuv = pixelFormat == 5 || pixelFormat == 6 || pixelFormat == 7 || pixelFormat == 11;
    return pixels * (pixelFormat == 8 ? 3 : yuv ? 2 : 1);
}

// Three-channel frames: black (at = kBbSumsAt, camera sums when it balances
// black itself) or white (kWbSumsAt, camera sums with a camera-side processor).
void measureImage(PlEngine8* e, const uint8_t* image, int w, int h, const void* cameraFrame, bool black) {
    const char* name = black ? "BBInitBmp" : "WBInitBmp";
    Window win;
    if (!measureWindow(e, name, rectOf(e, black ? &PlEngine8::abbRectPx : &PlEngine8::awbRectPx), w, h, win)) return;
    double sums[3] = {0, 0, 0};
    uint32_t counts[3] = {0, 0, 0};
    if ((black ? e->ispBlackBalance : e->hwIsp()) && cameraFrame) {
        cameraSums(cameraFrame, cameraPixelBytes(e->pixelFormat, win.fullPixels), black ? kBbSumsAt : kWbSumsAt, 3,
                   sums);
        counts[0] = counts[1] = counts[2] = uint32_t(win.area);
        traceSums(name, "isp", sums);
    } else {
        sumImage(e, image, win, sums, counts);
        traceSums(name, "software", sums);
    }
    if (black) BBInitApply(e, sums, counts);
    else WBInitApply(e, sums, counts);
}

template <typename T>
bool awbDue(PlEngineT<T>* e) {
    if (e->awbArmed.exchange(false)) {
        e->awbClock = 0; // a one-shot measurement restarts the continuous count
        return true;
    }
    const int32_t n = int32_t(e->setting.awbContinuous);
    if (n > 0) {
        const uint32_t now = uint32_t(plat::nowMs());
        if (now - e->awbClock <= uint32_t(n)) return false;
        e->awbClock = now;
        return true;
    }
    if (n < 0) return ++e->awbClock % uint32_t(-int64_t(n)) == 0;
    return false;
}

template <typename T>
void reportWhiteBalance(PlEngineT<T>* e) {
    if (tempTintMode(e->config)) {
        e->callbacks.tempTintResult(int32_t(e->setting.temperature), int32_t(e->setting.tint));
        return;
    }
    const int32_t less128[3] = {e->wbGain.r - 128, e->wbGain.g - 128, e->wbGain.b - 128};
    e->callbacks.whiteBalanceResult(less128);
}

} // namespace

template <typename T>
void PL_PutWBGain(PlEngineT<T>* e, const WbGain& result) {
    PlConfig* c = e->config;
    if (tempTintMode(c)) {
        int g[3] = {result.r, result.g, result.b};
        int temperature = 6503, tint = 1000;
        if (!Gain2TempTint(g, &temperature, &tint)) {
            temperature = std::clamp(temperature, 2000, 15000);
            tint = std::clamp(tint, 200, 2500);
            TempTint2Gain(temperature, tint, g);
        }
        {
            std::lock_guard lock(e->engineLock);
            e->setting.temperature = uint32_t(temperature);
            e->setting.tint = uint32_t(tint);
            e->wbGain = {g[0], g[1], g[2]};
        }
        PL_UpdateWbGain(e);
        c->putInt("WhiteBalanceTemp", temperature);
        c->putInt("WhiteBalanceTint", tint);
        return;
    }
    int32_t g[3] = {result.r, result.g, result.b};
    if (g[0] == g[1] && g[1] == g[2]) {
        g[0] = g[1] = g[2] = 128;
    } else {
        // The largest gain becomes 128 and the others scale with it.
        const uint64_t m = uint64_t(uint32_t(std::max({g[0], g[1], g[2]})));
        for (int32_t& v : g) {
            const uint64_t q = m ? (uint64_t(uint32_t(v)) * 128 + m / 2) / m : 0;
            v = q > 0xFFFFFFFFull ? 0 : int32_t(std::min<uint64_t>(q, 128));
        }
    }
    {
        std::lock_guard lock(e->engineLock);
        e->wbGain = {g[0], g[1], g[2]};
    }
    PL_UpdateWbGain(e);
    if (!c) return;
    c->putInt("WBGainR", g[0] - 128);
    c->putInt("WBGainG", g[1] - 128);
    c->putInt("WBGainB", g[2] - 128);
}

template <typename T>
void BBInitApply(PlEngineT<T>* e, const double sums[3], const uint32_t counts[3]) {
    uint16_t levels[3];
    BlackBalanceLevels(sums, counts, levels);
    std::copy(levels, levels + 3, e->setting.bbOffset);
    // A camera that subtracts black itself takes the levels over.
    if (e->ispBlackBalance) e->callbacks.ispBlackBalancePush(e->setting.bbOffset);
}

template <typename T>
void WBInitApply(PlEngineT<T>* e, const double sums[3], const uint32_t counts[3]) {
    const int32_t initial[3] = {e->initWbGain.r, e->initWbGain.g, e->initWbGain.b};
    int32_t g[3];
    WhiteBalanceGains(sums, counts, initial, g);
    PL_PutWBGain(e, WbGain{g[0], g[1], g[2]});
}

void BBInitRaw(PlEngine8* e, const uint8_t* raw, int w, int h, uint8_t pattern) { bbRaw(e, raw, w, h, pattern); }
void BBInitRaw(PlEngine16* e, const uint16_t* raw, int w, int h, uint8_t pattern) { bbRaw(e, raw, w, h, pattern); }
void BBInitMono(PlEngine8* e, const uint8_t* raw, int w, int h) { bbMono(e, raw, w, h); }
void BBInitMono(PlEngine16* e, const uint16_t* raw, int w, int h) { bbMono(e, raw, w, h); }
void BBInitBmp(PlEngine8* e, const uint8_t* image, int w, int h, const void* cameraFrame) {
    measureImage(e, image, w, h, cameraFrame, true);
}
void WBInitRaw(PlEngine8* e, const uint8_t* raw, int w, int h, uint8_t pattern) { wbRaw(e, raw, w, h, pattern); }
void WBInitRaw(PlEngine16* e, const uint16_t* raw, int w, int h, uint8_t pattern) { wbRaw(e, raw, w, h, pattern); }
void WBInitBmp(PlEngine8* e, const uint8_t* image, int w, int h, const void* cameraFrame) {
    measureImage(e, image, w, h, cameraFrame, false);
}
bool AwbDue(PlEngine8* e) { return awbDue(e); }
bool AwbDue(PlEngine16* e) { return awbDue(e); }
void ReportWhiteBalance(PlEngine8* e) { reportWhiteBalance(e); }
void ReportWhiteBalance(PlEngine16* e) { reportWhiteBalance(e); }

#define ZEDRA_INSTANTIATE(T)                                                               \
    template void PL_PutWBGain<T>(PlEngineT<T>*, const WbGain&);                           \
    template void BBInitApply<T>(PlEngineT<T>*, const double[3], const uint32_t[3]);       \
    template void WBInitApply<T>(PlEngineT<T>*, const double[3], const uint32_t[3]);
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra
