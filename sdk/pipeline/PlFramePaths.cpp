#include "sdk/pipeline/PlFramePaths.h"

#include "sdk/runtime/Trace.h"
#include "sdk/kernels/DemosaicBilinear.h"
#include "sdk/kernels/VignetKernels.h"
#include "sdk/pipeline/PlKernelCalls.h"
#include "sdk/pipeline/PlStages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace zedra {

namespace {

constexpr bool kIs8(size_t n) { return n == 1; }

template <typename T>
size_t pitchOf(int w, int channels) { return OutputPitch<T>(w, channels) / sizeof(T); }

template <typename T>
void hook(PlEngineT<T>* e, int code, bool still, int w, int h, T* samples) {
    if (e->rawFrameHook) e->rawFrameHook(code, still ? 1 : 0, kFourCCMono, w, h, samples, e->pixelFormat, e->rawFrameHookCtx);
}

// Stage wrappers that pick the Byte or Ushort form for the engine kind.
#define ZEDRA_PICK(name, e, ...)                                  \
    do {                                                          \
        if constexpr (kIs8(sizeof(T))) name##Byte(e, __VA_ARGS__); \
        else name##Ushort(e, __VA_ARGS__);                        \
    } while (0)

template <typename T>
bool ippLinear(PlEngineT<T>* e, T* d, int w, int h) {
    if constexpr (kIs8(sizeof(T))) return IppLinearByte(e, d, w, h);
    else return IppLinearUshort(e, d, w, h);
}

template <typename T>
bool linearDue(PlEngineT<T>* e) {
    return e->userLinear && (e->setting.option & kOptionLinear);
}

// The plain form of the linear table on n samples.
template <typename T>
void linearPlain(PlEngineT<T>* e, T* samples, size_t n) {
    const T* t = e->userLinear;
    for (size_t i = 0; i < n; ++i) samples[i] = t[samples[i]];
}

template <typename T>
void linearStage(PlEngineT<T>* e, T* samples, int w, int h, bool ippAllowed) {
    if (!linearDue(e)) return;
    if (ippAllowed && e->useIppTables && ippLinear(e, samples, w, h)) return;
    linearPlain(e, samples, size_t(w) * h);
}

template <typename T>
void blackOffsetRawStep(PlEngineT<T>* e, T* samples, int w, int h, uint8_t pattern) {
    const uint16_t* o = e->setting.bbOffset;
    if (!e->ispBlackBalance && (o[0] || o[1] || o[2])) ZEDRA_PICK(BlackOffsetRaw, e, samples, w, h, pattern);
}

template <typename T>
void blackOffsetImageStep(PlEngineT<T>* e, T* image, int w, int h) {
    const uint16_t* o = e->setting.bbOffset;
    if (e->ispBlackBalance || !(o[0] || o[1] || o[2])) return;
    if (e->colorBgr) ZEDRA_PICK(BlackOffsetBgr, e, image, w, h);
    else ZEDRA_PICK(BlackOffsetRgb, e, image, w, h);
}

template <typename T>
bool wbTablesDue(PlEngineT<T>* e) {
    return PipelineWbOn() && !e->hwIsp() && e->wbTablesActive;
}

template <typename T>
bool levelDue(PlEngineT<T>* e, bool mono);

template <typename T>
void levelStage(PlEngineT<T>* e, T* band, int w, int rows, bool mono, uint32_t bandNo, bool ippAllowed) {
    if (!levelDue(e, mono)) return;
    if (mono) {
        bool done = false;
        if (ippAllowed && e->useIppTables) {
            if constexpr (kIs8(sizeof(T))) done = IppLevelMonoByte(e, band, w, rows, bandNo);
            else done = IppLevelMonoUshort(e, band, w, rows, bandNo);
        }
        if (!done) ZEDRA_PICK(ApplyLevelMono, e, band, w, rows);
        return;
    }
    bool done = false;
    if (ippAllowed && e->useIppTables) {
        if constexpr (kIs8(sizeof(T))) done = IppLevelColorByte(e, band, w, rows, bandNo);
        else done = IppLevelColorUshort(e, band, w, rows, bandNo);
    }
    if (done) return;
    if (e->colorBgr) ZEDRA_PICK(ApplyLevelBgr, e, band, w, rows);
    else ZEDRA_PICK(ApplyLevelRgb, e, band, w, rows);
}

template <typename T>
bool levelDue(PlEngineT<T>* e, bool mono) {
    if (e->model->flags & kModelCamLevelRange) return false;
    const PlSetting& s = e->setting;
    if (mono) return s.levelLow[3] != 0 || s.levelHigh[3] != 255;
    for (int k = 0; k < 4; ++k)
        if (s.levelLow[k] != 0 || s.levelHigh[k] != 255) return true;
    return false;
}

template <typename T>
PlCurve<T> curveDue(PlEngineT<T>* e) {
    if (!e->model->curveCapable || (e->hwIsp() && !e->ispSoftware)) return {};
    return GetCurveTable(e, e->bitDepth);
}

template <typename T>
void curveStage(PlEngineT<T>* e, T* band, int w, int rows, uint32_t bandNo, bool ippAllowed) {
    const PlCurve<T> curve = curveDue(e);
    const T* table = curve.table;
    if (!table) return;
    bool done = false;
    if (ippAllowed && e->useIppTables) {
        if constexpr (kIs8(sizeof(T))) done = IppCurveByte(e, band, w, rows, bandNo);
        else done = IppCurveUshort(e, band, w, rows, bandNo);
    }
    if (!done) ZEDRA_PICK(ApplyCurve, e, band, w, rows, table);
}

// One-sample pixels get the luma-only form of the correction.
template <typename T>
bool vignetDue(PlEngineT<T>* e) {
    return !e->frameRoi && e->setting.vignetOn && !e->vignet.load()->gain.empty();
}

template <typename T>
void vignetBand(PlEngineT<T>* e, T* band, int w, int rows, int firstRow, bool bgr) {
    if (bgr) ZEDRA_PICK(VignetApplyBgr, e, band, w, rows, firstRow);
    else ZEDRA_PICK(VignetApplyRgb, e, band, w, rows, firstRow);
}

template <typename T>
void demosaic(PlEngineT<T>* e, bool still, uint8_t pattern, uint8_t kind, int w, int h, T* in, T* out) {
    const DemosaicSetup setup = demosaicSetup(e);
    if constexpr (kIs8(sizeof(T))) DemosaicByte(setup, still, pattern, e->bayerColorTable, kind, w, h, in, out);
    else DemosaicUshort(setup, still, pattern, e->bayerColorTable, kind, w, h, in, out);
}

template <typename T>
void monoOutput(PlEngineT<T>* e, bool still, int w, int h, T* in, T* out) {
    const DemosaicSetup setup = demosaicSetup(e);
    if constexpr (kIs8(sizeof(T))) MonoOutputByte(setup, still, w, h, in, out);
    else MonoOutputUshort(setup, still, w, h, in, out);
}

// Band work. A frame path runs each stretch of per-pixel stages that only
// touch their own rows as one pass over the frame's rows (runInBands): with
// workers the rows are split by the band rule, else the calling thread does
// them all. A stage joins a pass by one call in the pass's band function,
// under its own condition, on the band's rows.

// Workers that take part in a pass over a frame of w x h: as many as leave
// every band bandMinPixels pixels at least (waking a worker costs more than
// a small band saves), at most bandLimit.
template <typename T>
uint32_t bandWorkersFor(const PlEngineT<T>* e, int w, int h) {
    if (!e->bandRun) return 0;
    const int64_t pixels = int64_t(std::max(w, 0)) * std::max(h, 0);
    const int64_t bands = e->bandMinPixels ? pixels / int64_t(e->bandMinPixels) : int64_t(e->bandWorkers) + 1;
    return uint32_t(std::clamp<int64_t>(bands - 1, 0, std::min(e->bandWorkers, e->bandLimit)));
}

template <typename T>
BandRows bandRowsOf(const PlEngineT<T>* e, int w, int h, uint32_t band) {
    const uint32_t n = bandWorkersFor(e, w, h);
    const int b = h / int(n + 1);
    if (band < n) return {int32_t(band) * b, b};
    if (band == e->bandWorkers || n == 0) return {int32_t(n) * b, h - int(n) * b};
    return {};
}

template <typename T>
void runInBands(PlEngineT<T>* e, int w, int h, const BandPass& pass) {
    const uint32_t n = bandWorkersFor(e, w, h);
    if (n == 0) {
        pass.run(&pass, e->bandWorkers, 0, h);
        return;
    }
    e->bandPass = &pass;
    e->bandActive = n;
    for (uint32_t i = 0; i < n; ++i) {
        const BandRows r = bandRowsOf(e, w, h, i);
        e->bandFirstRow[i] = r.first;
        e->bandHeights[i] = uint32_t(r.rows);
        e->bandEvents[i]->set();
    }
    const BandRows own = bandRowsOf(e, w, h, e->bandWorkers);
    pass.run(&pass, e->bandWorkers, own.first, own.rows);
    e->bandDoneEvent->wait();
    e->bandDone = 0;
    e->bandPass = nullptr;
}

// Raw samples before the demosaic: white-balance tables, then the plain linear table.
template <typename T>
struct RawPass : BandPass {
    PlEngineT<T>* e;
    T* samples;
    int w;
    uint8_t pattern;
    bool wb, linear;
};

template <typename T>
void rawBand(const BandPass* bp, uint32_t, int32_t first, int32_t rows) {
    const auto& p = *static_cast<const RawPass<T>*>(bp);
    PlEngineT<T>* e = p.e;
    T* s = p.samples + size_t(first) * size_t(p.w);
    if (p.wb) ZEDRA_PICK(RawLut, e, s, p.w, rows, uint8_t(BayerShift(p.pattern, 0, first)));
    if (p.linear) linearPlain(e, s, size_t(p.w) * size_t(rows));
}

template <typename T>
RawPass<T> rawPassFor(PlEngineT<T>* e, T* samples, int w, uint8_t pattern) {
    RawPass<T> pass;
    pass.run = rawBand<T>;
    pass.e = e;
    pass.samples = samples;
    pass.w = w;
    pass.pattern = pattern;
    pass.wb = wbTablesDue(e);
    pass.linear = linearDue(e);
    return pass;
}

template <typename T>
void rawStages(PlEngineT<T>* e, T* samples, int w, int h, uint8_t pattern) {
    RawPass<T> pass = rawPassFor(e, samples, w, pattern);
    // The IPP form of the linear table works on the whole frame, after the white balance.
    if (pass.linear && e->useIppTables) {
        pass.linear = false;
        if (pass.wb) runInBands(e, w, h, pass);
        if (ippLinear(e, samples, w, h)) return;
        pass.wb = false;
        pass.linear = true;
    }
    if (pass.wb || pass.linear) runInBands(e, w, h, pass);
}

// The per-band stages of Bayer frames on rows [firstRow, firstRow + rows),
// one stretch of a band; the statistics add to the band's counts.
template <typename T>
void runBand(PlEngineT<T>* e, T* band, int w, int rows, int firstRow, bool mono, uint32_t bandNo,
             BandHistogram* counts) {
    if (rows <= 0) return;
    if (vignetDue(e)) vignetBand(e, band, w, rows, firstRow, e->colorBgr);
    ColorStageSelect(e, band, w, rows, mono);
    if (e->histogramArmed) {
        // The histogram step starts its counts from zero on every call.
        BandHistogram part{};
        ZEDRA_PICK(Histogram, e, band, w, rows, mono, &part);
        for (int k = 0; k < 4; ++k)
            if (k == 0 || !mono)
                for (int i = 0; i < 256; ++i) (*counts)[k][i] += part[k][i];
    }
    levelStage(e, band, w, rows, mono, bandNo, true);
    curveStage(e, band, w, rows, bandNo, true);
}

// Rows a band takes through all of its stages at a time: about 256 KiB of
// image, so what one stage wrote is still in the cache for the next.
template <typename T>
int chunkRows(const PlEngineT<T>* e, size_t rowBytes) {
    constexpr size_t kChunkBytes = 256 * 1024;
    if (e->stripRows > 0) return e->stripRows;
    return rowBytes >= kChunkBytes ? 1 : int(kChunkBytes / rowBytes);
}

// Raw rows beyond its output rows that the demosaic of a stretch reads (the
// bilinear kind reads one; two leaves a margin).
constexpr int32_t kRawReach = 2;

// The raw rows [lo, hi) of output rows [first, first + rows).
struct RawSpan {
    int32_t lo, hi;
};
RawSpan rawSpanOf(bool upsideDown, int h, int32_t first, int32_t rows) {
    return upsideDown ? RawSpan{first, first + rows} : RawSpan{h - first - rows, h - first};
}

// The image of a Bayer frame: the demosaic of the band's rows (when the
// demosaic step runs a kind that works on rows), then the per-band stages.
// With `raw`, the raw stages run here too: each stretch looks up the raw rows
// its demosaic reads just before it, so the raw frame is read once instead of
// being read and written back by a pass of its own. Rows within kRawReach of a
// boundary between bands are read by both bands; the calling thread looks
// them up before the pass, and each band then looks up only its other rows.
template <typename T>
struct ImagePass : BandPass {
    PlEngineT<T>* e;
    T* image;
    int w, h;
    bool mono;
    DemosaicRowsFn<T> demosaic = nullptr;
    BilinearFrame<T> frame;
    const RawPass<T>* raw = nullptr;
};

template <typename T>
void imageBand(const BandPass* bp, uint32_t band, int32_t first, int32_t rows) {
    const auto& p = *static_cast<const ImagePass<T>*>(bp);
    PlEngineT<T>* e = p.e;
    const size_t pitch = pitchOf<T>(p.w, e->bytesPerPixel);
    BandHistogram* counts = band < e->bandWorkers ? &e->workerHistogram[band] : &e->callerHistogram;
    const int step = chunkRows(e, pitch * sizeof(T));
    // The band's own raw rows, less those at a boundary with another band;
    // `done` is what it has looked up, which grows by whole stretches.
    RawSpan own = rawSpanOf(e->upsideDown, p.h, first, rows);
    if (own.lo > 0) own.lo += kRawReach;
    if (own.hi < p.h) own.hi -= kRawReach;
    RawSpan done{0, 0};
    auto lookUp = [&](int32_t lo, int32_t hi) {
        lo = std::max(lo, own.lo);
        hi = std::min(hi, own.hi);
        if (lo >= hi) return;
        if (done.lo >= done.hi) {
            rawBand<T>(p.raw, band, lo, hi - lo);
            done = {lo, hi};
            return;
        }
        if (lo < done.lo) rawBand<T>(p.raw, band, lo, done.lo - lo);
        if (hi > done.hi) rawBand<T>(p.raw, band, done.hi, hi - done.hi);
        done = {std::min(lo, done.lo), std::max(hi, done.hi)};
    };
    for (int32_t r = first; r < first + rows; r += step) {
        const int32_t k = std::min(step, first + rows - r);
        if (p.demosaic) {
            // Output rows [r, r + k) come from these raw rows.
            const int32_t y0 = e->upsideDown ? r : p.h - r - k;
            if (p.raw) lookUp(y0 - kRawReach, y0 + k + kRawReach);
            p.demosaic(p.frame, y0, y0 + k);
        }
        runBand(e, p.image + size_t(r) * pitch, p.w, k, r, p.mono, band, counts);
    }
}

// The raw rows within kRawReach of every boundary between the bands of a
// w x h frame, each looked up once (the shared ranges of small bands merge).
template <typename T>
void rawBandSeams(PlEngineT<T>* e, const RawPass<T>& raw, int w, int h) {
    const uint32_t n = bandWorkersFor(e, w, h);
    RawSpan seams[3];
    for (uint32_t i = 0; i < n; ++i) {
        const BandRows r = bandRowsOf(e, w, h, i);
        const RawSpan s = rawSpanOf(e->upsideDown, h, r.first, r.rows);
        const int32_t at = e->upsideDown ? s.hi : s.lo; // where the next band's rows begin
        // A band with no rows leaves a boundary at the frame's edge, which no band treats as one.
        seams[i] = at <= 0 || at >= h ? RawSpan{0, 0} : RawSpan{std::max(0, at - kRawReach), std::min(h, at + kRawReach)};
    }
    std::sort(seams, seams + n, [](const RawSpan& a, const RawSpan& b) { return a.lo < b.lo; });
    int32_t from = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t lo = std::max(seams[i].lo, from);
        if (lo < seams[i].hi) rawBand<T>(&raw, e->bandWorkers, lo, seams[i].hi - lo);
        from = std::max(from, seams[i].hi);
    }
}

// AHD with band workers: both passes take chunks of raw rows from a counter
// (a lane the system holds up then delays only its own chunk, not a fixed
// share of the frame): the steps before the median, then the median (each
// chunk on its own, from a guess a few rows above it), then the seams
// checked and mended on the calling thread. Without workers the calling
// thread runs the whole frame as one chunk.
template <typename T>
struct AhdPass : BandPass {
    PlEngineT<T>* e;
    BilinearFrame<T> frame;
    uint32_t lanes;
    bool median;
    int32_t chunkRows, chunks;
    mutable std::atomic<int32_t> next{0};
};

template <typename T>
void ahdBand(const BandPass* bp, uint32_t band, int32_t, int32_t) {
    const auto& p = *static_cast<const AhdPass<T>*>(bp);
    AhdWork& work = p.e->ahdWork;
    const uint32_t lane = std::min(band, p.lanes - 1); // the calling thread is the last lane
    for (int32_t c = p.next.fetch_add(1, std::memory_order_relaxed); c < p.chunks;
         c = p.next.fetch_add(1, std::memory_order_relaxed)) {
        const int32_t y0 = c * p.chunkRows, y1 = std::min(y0 + p.chunkRows, p.frame.height);
        if (p.median) {
            if constexpr (kIs8(sizeof(T))) DemosaicAhdMedianRowsByte(work, p.frame, lane, y0, y1);
            else DemosaicAhdMedianRowsUshort(work, p.frame, lane, y0, y1);
        } else {
            if constexpr (kIs8(sizeof(T))) DemosaicAhdChooseRowsByte(work, p.frame, lane, y0, y1);
            else DemosaicAhdChooseRowsUshort(work, p.frame, lane, y0, y1);
        }
    }
}

template <typename T>
void ahdInBands(PlEngineT<T>* e, uint8_t pattern, const T* samples, T* image, int w, int h) {
    const uint32_t lanes = bandWorkersFor(e, w, h) + 1; // the threads runInBands runs at once
    AhdPass<T> pass;
    pass.run = ahdBand<T>;
    pass.e = e;
    pass.frame = {pattern, e->bayerColorTable, w, h, samples, image, e->bitDepth, e->bytesPerPixel,
                  e->upsideDown, e->useSimd, e->colorBgr};
    pass.lanes = lanes;
    pass.median = false;
    // About four chunks per lane; a chunk of at least ahdMinChunkRows keeps the
    // median's guessed rows above it a small share.
    const int32_t want = int32_t(lanes) * 4;
    pass.chunkRows = lanes == 1 ? std::max(h, 1) : std::max({e->ahdMinChunkRows, (h + want - 1) / want, 1});
    pass.chunks = (h + pass.chunkRows - 1) / pass.chunkRows;
    if constexpr (kIs8(sizeof(T))) DemosaicAhdBeginByte(e->ahdWork, pass.frame, lanes);
    else DemosaicAhdBeginUshort(e->ahdWork, pass.frame, lanes);
    runInBands(e, w, h, pass);
    pass.median = true;
    pass.next.store(0, std::memory_order_relaxed);  // runInBands' wait orders this before the lanes' next pass
    runInBands(e, w, h, pass);
    if constexpr (kIs8(sizeof(T))) DemosaicAhdMendByte(e->ahdWork, pass.frame);
    else DemosaicAhdMendUshort(e->ahdWork, pass.frame);
}

// The raw stages, then the demosaic (in the bands when its kind works on rows) and the per-band
// stages; each band counts its statistics apart and they are summed into the statistics
// histograms here. The raw stages run inside the image pass when the demosaic there is the
// bilinear one and nothing sees the whole raw frame before it (a raw-frame hook, the IPP form
// of the linear table).
template <typename T>
void imageStages(PlEngineT<T>* e, bool still, uint8_t pattern, T* samples, T* image, int w, int h) {
    const uint8_t kind = still ? e->setting.stillDemosaic : e->setting.videoDemosaic;
    const DemosaicSetup setup = demosaicSetup(e);
    ImagePass<T> pass;
    pass.run = imageBand<T>;
    pass.e = e;
    pass.image = image;
    pass.w = w;
    pass.h = h;
    pass.mono = e->setting.monochrome;
    if constexpr (kIs8(sizeof(T))) pass.demosaic = DemosaicRowsByte(setup, kind);
    else pass.demosaic = DemosaicRowsUshort(setup, kind);
    const RawPass<T> raw = rawPassFor(e, samples, w, pattern);
    bool bilinear;
    if constexpr (kIs8(sizeof(T))) bilinear = pass.demosaic == DemosaicBilinearRowsByte;
    else bilinear = pass.demosaic == DemosaicBilinearRowsUshort;
    if (e->rawInStrips && bilinear && !setup.rawFrameHook && (raw.wb || raw.linear) &&
        !(raw.linear && e->useIppTables)) {
        rawBandSeams(e, raw, w, h);
        pass.raw = &raw;
    } else {
        rawStages(e, samples, w, h, pattern);
    }
    if (pass.demosaic) {
        DemosaicHook(setup, still, w, h, samples);
        pass.frame = {pattern, e->bayerColorTable, w, h, samples, image, e->bitDepth, e->bytesPerPixel,
                      e->upsideDown, e->useSimd, e->colorBgr};
    } else if (DemosaicAhdInPasses(setup, kind)) {
        DemosaicHook(setup, still, w, h, samples);
        ahdInBands(e, pattern, samples, image, w, h);
    } else {
        demosaic(e, still, pattern, kind, w, h, samples, image);
    }

    const uint32_t n = e->bandRun ? e->bandWorkers : 0;
    if (e->histogramArmed) {
        for (auto& set : e->workerHistogram)
            for (auto& c : set) c.fill(0);
        for (auto& c : e->callerHistogram) c.fill(0);
    }
    runInBands(e, w, h, pass);
    if (!e->histogramArmed) return;
    std::lock_guard lock(e->histogramLock);
    for (int k = 0; k < 4; ++k) {
        const int src = pass.mono ? 0 : k;
        for (int i = 0; i < 256; ++i) {
            int32_t sum = e->callerHistogram[src][i];
            for (uint32_t wk = 0; wk < n; ++wk) sum += e->workerHistogram[wk][src][i];
            e->histograms[k][i] = float(sum);
        }
    }
}

// 16-bit images to the 8-bit destination, by bands.
struct ConvertPass : BandPass {
    const uint16_t* image;
    uint8_t* dst;
    int w;
    uint8_t channels, bitDepth;
    bool simd;
};

void convertBand(const BandPass* bp, uint32_t, int32_t first, int32_t rows) {
    const auto& p = *static_cast<const ConvertPass*>(bp);
    ConvertUshortToByte(p.image + size_t(first) * pitchOf<uint16_t>(p.w, p.channels),
                        p.dst + size_t(first) * pitchOf<uint8_t>(p.w, p.channels), uint32_t(p.w), uint32_t(rows),
                        p.channels, p.bitDepth, p.simd);
}

void convertToByte(PlEngine16* e, const uint16_t* image, uint8_t* dst, int w, int h) {
    ConvertPass pass;
    pass.run = convertBand;
    pass.image = image;
    pass.dst = dst;
    pass.w = w;
    pass.channels = e->bytesPerPixel;
    pass.bitDepth = e->bitDepth;
    pass.simd = e->useSimd;
    runInBands(e, w, h, pass);
}

// Camera-formed colour frames: the stages before the statistics, and those after.
struct RgbPass : BandPass {
    PlEngine8* e;
    uint8_t* px;
    int w;
    bool mono;
    bool afterStatistics;
};

void rgbBand(const BandPass* bp, uint32_t band, int32_t first, int32_t rows) {
    const auto& p = *static_cast<const RgbPass*>(bp);
    PlEngine8* e = p.e;
    uint8_t* rowsAt = p.px + size_t(first) * pitchOf<uint8_t>(p.w, e->bytesPerPixel);
    if (p.afterStatistics) {
        levelStage(e, rowsAt, p.w, rows, false, band, true);
        curveStage(e, rowsAt, p.w, rows, band, true);
        return;
    }
    if (wbTablesDue(e)) (e->colorBgr ? ChannelLutBgrByte : ChannelLutRgbByte)(e, rowsAt, p.w, rows);
    if (linearDue(e)) ApplyCurveByte(e, rowsAt, p.w, rows, e->userLinear);
    if (vignetDue(e)) vignetBand(e, rowsAt, p.w, rows, first, e->colorBgr);
    ColorStageSelect(e, rowsAt, p.w, rows, p.mono);
}

template <typename T>
void deliverHistogram(PlEngineT<T>* e) {
    if (e->histogramFn)
        e->histogramFn(e->histograms[0], e->histograms[1], e->histograms[2], e->histograms[3], e->histogramCtx);
}

template <typename T>
void dynamicDefectColour(PlEngineT<T>* e, T* image, int w, int h) {
    const uint8_t t1 = e->setting.defectT1, t2 = e->setting.defectT2;
    if constexpr (kIs8(sizeof(T))) {
        if (e->bytesPerPixel == 4) DynamicDefectRgb32Byte(image, w, h, t1, t2);
        else if (e->bytesPerPixel == 3) DynamicDefectRgb24Byte(image, w, h, t1, t2);
    } else {
        if (e->bytesPerPixel == 4) DynamicDefectRgb64Ushort(image, w, h, t1, t2);
        else if (e->bytesPerPixel == 3) DynamicDefectRgb48Ushort(image, w, h, t1, t2);
    }
}

bool sixteenBitMode(uint32_t mode) { return mode == kOutRgb48 || mode == kOutRgb64; }

// 16-bit engine: where the image is processed before any 8-bit output.
uint16_t* workBuffer(PlEngine16* e, uint8_t* dst8, uint16_t* dst16) {
    if (dst16) return dst16;
    if (!dst8) return nullptr;
    if (!e->work16.empty()) return e->work16.data();
    return reinterpret_cast<uint16_t*>(dst8);
}

template <typename T>
void rawPath(PlEngineT<T>* e, T* samples, uint8_t* dst8, uint16_t* dst16, const PlRect* roi,
             uint8_t binning, bool still, const FrameInfo* info) {
    e->histogramArmed = e->histogramRequest != 0;
    e->histogramRequest &= ~1u;
    int w, h;
    PlFrameSize(e->width, e->height, roi, binning, &w, &h);
    const uint8_t pattern = roi ? uint8_t(BayerShift(e->bayerPattern, roi->left, roi->top)) : e->bayerPattern;
    e->frameRoi = roi;
    e->frameBinning = binning;

    hook(e, 0x46, still, w, h, samples);
    if (e->ffc.capturing) ZEDRA_PICK(FfcCaptureRaw, e, samples, w, h, pattern, info);
    if (e->ffc.on && e->ffc.present) ZEDRA_PICK(FfcApply, e, samples, w, h);
    if (e->dfc.capturing) ZEDRA_PICK(DfcCapture, e, samples, w, h, pattern, info);
    if (e->dfc.on && e->dfc.present) {
        ZEDRA_PICK(DfcApply, e, samples, w, h);
        ZEDRA_PICK(HotPixelRepair, e, samples, w, h);
    }
    if (e->fpnc.capturing) ZEDRA_PICK(FpncCaptureRaw, e, samples, w, h, pattern, info);
    if (e->fpnc.on && e->fpnc.present) ZEDRA_PICK(FpncApply, e, samples, w, h);
    hook(e, 0x42, still, w, h, samples);

    if (e->abbArmed.exchange(false)) {
        BBInitRaw(e, samples, w, h, pattern);
        e->callbacks.blackBalanceResult(e->setting.bbOffset);
    }
    blackOffsetRawStep(e, samples, w, h, pattern);
    if (AwbDue(e)) {
        WBInitRaw(e, samples, w, h, pattern);
        ReportWhiteBalance(e);
    }
    T* image;
    if constexpr (kIs8(sizeof(T))) image = dst8;
    else image = workBuffer(e, dst8, dst16);
    if (!image) {
        rawStages(e, samples, w, h, pattern);
        return;
    }

    imageStages(e, still, pattern, samples, image, w, h);
    if (e->histogramArmed) {
        e->histogramArmed = false;
        deliverHistogram(e);
    }
    const bool mono = e->setting.monochrome;
    if (e->histogramV2Fn) ZEDRA_PICK(FullHistogram, e, image, w, h, mono);
    ZEDRA_PICK(UsmStage, e, image, w, h, true);
    if (!e->mono()) dynamicDefectColour(e, image, w, h);
    if (e->showAeRect) ZEDRA_PICK(ShowAeRect, e, image, w, h);

    if constexpr (kIs8(sizeof(T))) {
        OutputStage(e, dst8, nullptr, w, h, mono);
    } else {
        if (!sixteenBitMode(e->outputMode) && dst8 && image != reinterpret_cast<uint16_t*>(dst8))
            convertToByte(e, image, dst8, w, h);
        OutputStageUshort(e, dst8, dst16, w, h, mono);
    }
}

template <typename T>
void monoPath(PlEngineT<T>* e, T* samples, uint8_t* dst8, uint16_t* dst16, const PlRect* roi,
              uint8_t binning, bool still, const FrameInfo* info) {
    int w, h;
    PlFrameSize(e->width, e->height, roi, binning, &w, &h);
    e->frameRoi = roi;
    e->frameBinning = binning;
    hook(e, 0x46, still, w, h, samples);
    if (e->ffc.capturing) ZEDRA_PICK(FfcCaptureMono, e, samples, w, h, info);
    if (e->ffc.on && e->ffc.present) ZEDRA_PICK(FfcApply, e, samples, w, h);
    if (e->dfc.capturing) ZEDRA_PICK(DfcCapture, e, samples, w, h, uint8_t(4), info);
    if (e->dfc.on && e->dfc.present) {
        ZEDRA_PICK(DfcApply, e, samples, w, h);
        ZEDRA_PICK(HotPixelRepair, e, samples, w, h);
    }
    if (e->fpnc.capturing) ZEDRA_PICK(FpncCaptureMono, e, samples, w, h, info);
    if (e->fpnc.on && e->fpnc.present) ZEDRA_PICK(FpncApply, e, samples, w, h);
    hook(e, 0x42, still, w, h, samples);

    if (e->abbArmed.exchange(false)) {
        BBInitMono(e, samples, w, h);
        e->callbacks.blackBalanceResult(e->setting.bbOffset);
    }
    // An offset beyond the samples' range takes every sample to 0 (never only its low byte).
    const uint32_t off = std::min<uint32_t>(e->setting.bbOffset[0], e->maxValue());
    if (!e->ispBlackBalance && off) {
        if (e->useSimd) {
            if constexpr (kIs8(sizeof(T))) SubSatByte(samples, uint32_t(w), uint32_t(h), off, true);
            else SubSatUshort(samples, uint32_t(w), uint32_t(h), off, true);
        } else {
            const T d = T(off);
            const size_t n = size_t(w) * h;
            for (size_t i = 0; i < n; ++i) samples[i] = samples[i] > d ? T(samples[i] - d) : T(0);
        }
    }
    linearStage(e, samples, w, h, true);
    if constexpr (kIs8(sizeof(T))) DynamicDefectMonoByte(samples, w, h, e->setting.defectT1, e->setting.defectT2);
    else DynamicDefectMonoUshort(samples, w, h, e->setting.defectT1, e->setting.defectT2);

    T* image;
    if constexpr (kIs8(sizeof(T))) image = dst8;
    else image = workBuffer(e, dst8, dst16);
    if (!image) return;

    monoOutput(e, still, w, h, samples, image);
    if (vignetDue(e)) vignetBand(e, image, w, h, 0, true);
    const PlSetting& s = e->setting;
    if ((!e->hwIsp() || e->ispSoftware) && (s.contrast != 0 || s.gamma != 100 || s.brightness != 0)) {
        bool done = false;
        if (e->useIppTables) {
            if constexpr (kIs8(sizeof(T))) done = IppToneLutByte(e, image, w, h);
            else done = IppToneLutUshort(e, image, w, h);
        }
        if (!done) ZEDRA_PICK(ApplyToneLutMono, e, image, w, h);
    }
    if (e->histogramRequest != 0) {
        e->histogramRequest &= ~1u;
        if (binning <= 1 && (e->model->flags & kModelCamLevelRange))
            ZEDRA_PICK(CameraHistogramCopy, e, samples, w, h);
        else
            ZEDRA_PICK(Histogram, e, image, w, h, true, nullptr);
        deliverHistogram(e);
    }
    if (e->histogramV2Fn) ZEDRA_PICK(FullHistogram, e, image, w, h, true);
    levelStage(e, image, w, h, true, 0, true);
    ZEDRA_PICK(UsmStage, e, image, w, h, true);
    if (e->showAeRect) ZEDRA_PICK(ShowAeRect, e, image, w, h);

    if constexpr (kIs8(sizeof(T))) {
        OutputStage(e, dst8, nullptr, w, h, true);
    } else {
        const bool keep16 = sixteenBitMode(e->outputMode) || e->outputMode == kOutGray16;
        if (!keep16 && dst8 && image != reinterpret_cast<uint16_t*>(dst8))
            ConvertUshortToByte(image, dst8, uint32_t(w), uint32_t(h), e->bytesPerPixel, e->bitDepth, e->useSimd);
        OutputStageUshort(e, dst8, dst16, w, h, true);
    }
}

// The synchronous path; `image` is where the engine's layout is built
// (the caller's buffer or a temporary 16-bit one).
template <typename T>
void syncPath(PlEngineT<T>* e, T* samples, T* image, int w, int h) {
    const bool raw = IsRawPixelFormat(e->pixelFormat);
    const uint8_t pattern = raw ? e->bayerPattern : 4;
    const bool monoModel = e->mono();
    const PlSetting& s = e->setting;
    // Nothing of the live frame's region or binning applies to this frame.
    e->frameRoi = nullptr;
    e->frameBinning = 1;

    hook(e, 0x46, true, w, h, samples);
    if (raw) blackOffsetRawStep(e, samples, w, h, pattern);
    else blackOffsetImageStep(e, image, w, h);
    if (!monoModel && wbTablesDue(e)) {
        if (raw) ZEDRA_PICK(RawLut, e, samples, w, h, pattern);
        else if (e->colorBgr) ZEDRA_PICK(ChannelLutBgr, e, image, w, h);
        else ZEDRA_PICK(ChannelLutRgb, e, image, w, h);
    }
    if (raw) {
        linearStage(e, samples, w, h, false);
        if (monoModel) {
            if constexpr (kIs8(sizeof(T))) DynamicDefectMonoByte(samples, w, h, s.defectT1, s.defectT2);
            else DynamicDefectMonoUshort(samples, w, h, s.defectT1, s.defectT2);
            monoOutput(e, true, w, h, samples, image);
        } else {
            demosaic(e, true, pattern, s.stillDemosaic, w, h, samples, image);
        }
    }
    if (s.vignetOn) {
        // Tables for this frame's own size.
        std::vector<int32_t> dist;
        std::vector<double> gain;
        CalcVignet(e, w, h, dist, gain);
        const VignetMap map{dist.data(), size_t(w), 1, gain.data(), gain.size()};
        const bool bgr = monoModel || e->colorBgr;
        if constexpr (kIs8(sizeof(T))) VignetApplyByte(image, w, h, e->bytesPerPixel, bgr, map);
        else VignetApplyUshort(image, w, h, e->bytesPerPixel, bgr, e->bitDepth, map);
    }
    if (!monoModel) {
        ColorStageSelect(e, image, w, h, s.monochrome);
    } else if (s.contrast != 0 || s.gamma != 100 || s.brightness != 0) {
        ZEDRA_PICK(ApplyToneLutMono, e, image, w, h);
    }
    levelStage(e, image, w, h, s.monochrome || monoModel, 0, false);
    curveStage(e, image, w, h, 0, false);
    ZEDRA_PICK(UsmStage, e, image, w, h, false); // not the pipeline thread: no band workers
    if (!monoModel) dynamicDefectColour(e, image, w, h);
}

#undef ZEDRA_PICK

} // namespace

template <typename T>
void PL_RunInBands(PlEngineT<T>* e, int w, int h, const BandPass& pass) {
    runInBands(e, w, h, pass);
}
template void PL_RunInBands<uint8_t>(PlEngineT<uint8_t>*, int, int, const BandPass&);
template void PL_RunInBands<uint16_t>(PlEngineT<uint16_t>*, int, int, const BandPass&);

template <typename T>
uint32_t PL_BandWorkersFor(const PlEngineT<T>* e, int w, int h) {
    return bandWorkersFor(e, w, h);
}
template uint32_t PL_BandWorkersFor<uint8_t>(const PlEngineT<uint8_t>*, int, int);
template uint32_t PL_BandWorkersFor<uint16_t>(const PlEngineT<uint16_t>*, int, int);

template <typename T>
BandRows PL_BandRowsOf(const PlEngineT<T>* e, int w, int h, uint32_t band) {
    return bandRowsOf(e, w, h, band);
}
template BandRows PL_BandRowsOf<uint8_t>(const PlEngineT<uint8_t>*, int, int, uint32_t);
template BandRows PL_BandRowsOf<uint16_t>(const PlEngineT<uint16_t>*, int, int, uint32_t);

template <typename T>
void PL_DemosaicAhdInBands(PlEngineT<T>* e, uint8_t pattern, const T* samples, T* image, int w, int h) {
    ahdInBands(e, pattern, samples, image, w, h);
}
template void PL_DemosaicAhdInBands<uint8_t>(PlEngine8*, uint8_t, const uint8_t*, uint8_t*, int, int);
template void PL_DemosaicAhdInBands<uint16_t>(PlEngine16*, uint8_t, const uint16_t*, uint16_t*, int, int);

void PlFrameSize(int32_t width, int32_t height, const PlRect* roi, int binning, int* w, int* h) {
    int fw = width, fh = height;
    if (roi) {
        fw = roi->right - roi->left;
        fh = roi->bottom - roi->top;
    }
    if (binning > 1) {
        fw = (fw / binning) & ~1;
        fh = (fh / binning) & ~1;
    }
    *w = fw;
    *h = fh;
}

template <typename T>
int threadBottom(BandArg<T>* arg) {
    PlEngineT<T>* e = arg->engine;
    const uint32_t i = arg->index;
    ZTRACE_DEBUG("%s: <--", "threadBottom");
    while (e->bandRun) {
        e->bandEvents[i]->wait();
        // Read before counting itself done: once the last worker has, the
        // caller may start the next pass and write it anew.
        const int32_t active = int32_t(e->bandActive);
        if (e->bandRun && e->bandPass) e->bandPass->run(e->bandPass, i, e->bandFirstRow[i], int32_t(e->bandHeights[i]));
        if (++e->bandDone == active) e->bandDoneEvent->set();
    }
    ZTRACE_DEBUG("%s: -->", "threadBottom");
    return 0;
}
template int threadBottom<uint8_t>(BandArg<uint8_t>*);
template int threadBottom<uint16_t>(BandArg<uint16_t>*);

void PL_PipeLineRawByte(PlEngine8* e, uint8_t* samples, uint8_t* dst, uint16_t*, const PlRect* roi,
                        uint8_t binning, bool still, const FrameInfo* info) {
    rawPath(e, samples, dst, nullptr, roi, binning, still, info);
}

void PL_PipeLineRawUshort(PlEngine16* e, uint16_t* samples, uint8_t* dst8, uint16_t* dst16,
                          const PlRect* roi, uint8_t binning, bool still, const FrameInfo* info) {
    rawPath(e, samples, dst8, dst16, roi, binning, still, info);
}

void PL_PipeLineMonoByte(PlEngine8* e, uint8_t* samples, uint8_t* dst, uint16_t*, const PlRect* roi,
                         uint8_t binning, bool still, const FrameInfo* info) {
    monoPath(e, samples, dst, nullptr, roi, binning, still, info);
}

void PL_PipeLineMonoUshort(PlEngine16* e, uint16_t* samples, uint8_t* dst8, uint16_t* dst16,
                           const PlRect* roi, uint8_t binning, bool still, const FrameInfo* info) {
    monoPath(e, samples, dst8, dst16, roi, binning, still, info);
}

void PL_PipeLineRgbByte(PlEngine8* e, uint8_t* px, const PlRect* roi, uint8_t binning,
                        const void* cameraFrame, const FrameInfo* info, bool, const FrameInfo*) {
    int w, h;
    PlFrameSize(e->width, e->height, roi, binning, &w, &h);
    e->frameRoi = roi;
    e->frameBinning = binning;
    if (e->ffc.capturing) FfcCaptureColorByte(e, px, w, h, info);
    if (e->ffc.on && e->ffc.present) FfcApplyColorByte(e, px, w, h);
    if (e->dfc.capturing) DfcCaptureColorByte(e, px, w, h, info);
    if (e->dfc.on && e->dfc.present) {
        DfcApplyColorByte(e, px, w, h);
        HotPixelRepairColorByte(e, px, w, h);
    }
    if (e->fpnc.capturing) FpncCaptureColorByte(e, px, w, h, info);
    if (e->fpnc.on && e->fpnc.present) (e->colorBgr ? FpncApplyColorBgr : FpncApplyColorRgb)(e, px, w, h);

    if (e->abbArmed.exchange(false)) {
        BBInitBmp(e, px, w, h, cameraFrame);
        e->callbacks.blackBalanceResult(e->setting.bbOffset);
    }
    blackOffsetImageStep(e, px, w, h);
    if (AwbDue(e)) {
        WBInitBmp(e, px, w, h, cameraFrame);
        ReportWhiteBalance(e);
    }
    const bool mono = e->setting.monochrome;
    RgbPass pass;
    pass.run = rgbBand;
    pass.e = e;
    pass.px = px;
    pass.w = w;
    pass.mono = mono;
    pass.afterStatistics = false;
    runInBands(e, w, h, pass);
    if (e->histogramRequest != 0) {
        e->histogramRequest &= ~1u;
        HistogramByte(e, px, w, h, mono, nullptr);
        deliverHistogram(e);
    }
    if (e->histogramV2Fn) FullHistogramByte(e, px, w, h, mono);
    pass.afterStatistics = true;
    if (levelDue(e, false) || curveDue(e).table) runInBands(e, w, h, pass);
    UsmStageByte(e, px, w, h, true);
    dynamicDefectColour(e, px, w, h);
    if (e->showAeRect) ShowAeRectByte(e, px, w, h);
    OutputStage(e, px, nullptr, w, h, mono);
}

HRESULT PL_PipeLineSyncByte(PlEngine8* e, uint8_t* samples, void* dst, uint8_t bits, int w, int h) {
    // Only the engine's own layout fits: a 48-bit request would get 8-bit pixels.
    if (!e || !samples || !dst || w <= 0 || h <= 0 || bits != e->bytesPerPixel * 8u) return ZC_E_INVALIDARG;
    auto* image = static_cast<uint8_t*>(dst);
    syncPath(e, samples, image, w, h);
    if (bits == 24) OutputStage(e, image, nullptr, w, h, e->setting.monochrome || e->mono());
    return ZC_S_OK;
}

HRESULT PL_PipeLineSyncUshort(PlEngine16* e, uint16_t* samples, void* dst, uint8_t bits, int w, int h) {
    if (!e || !samples || !dst || w <= 0 || h <= 0) return ZC_E_INVALIDARG;
    // 16 bits per channel go straight to the caller; 8 bits per channel are
    // built in a temporary 16-bit image and converted, whatever the output mode.
    const bool wide = bits == e->bytesPerPixel * 16u;
    const bool narrow = bits == e->bytesPerPixel * 8u;
    if (!wide && !narrow) return ZC_E_INVALIDARG;
    std::vector<uint16_t> temp;
    uint16_t* image = static_cast<uint16_t*>(dst);
    if (narrow) {
        temp.assign(pitchOf<uint16_t>(w, e->bytesPerPixel) * size_t(h), 0);
        image = temp.data();
    }
    syncPath(e, samples, image, w, h);
    const bool gray = e->setting.monochrome || e->mono();
    if (narrow) {
        ConvertUshortToByte(image, static_cast<uint8_t*>(dst), uint32_t(w), uint32_t(h), e->bytesPerPixel, e->bitDepth, e->useSimd);
        if (bits == 24) OutputStageUshort(e, static_cast<uint8_t*>(dst), nullptr, w, h, gray);
    } else if (bits == 48) {
        OutputStageUshort(e, nullptr, static_cast<uint16_t*>(dst), w, h, gray);
    }
    return ZC_S_OK;
}

} // namespace zedra
