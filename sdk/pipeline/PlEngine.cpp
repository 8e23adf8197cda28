/*
 * Creates, starts, stops and destroys the engine that the frame paths work on. PL_New fills the
 * switches, neutral tables and buffers from the parameters, then takes its settings either from
 * the caller's saved record or from PL_LoadSetting. PL_Start adds band worker threads when the
 * machine and the model allow them, and frames run on the calling thread without them. PL_Stop
 * joins the workers and clears the pass state, and PL_Delete goes through it before freeing the
 * engine. The workers keep pointers into the engine, so it must outlive them.
 */
#include "sdk/pipeline/PlEngine.h"

#include "sdk/runtime/Trace.h"
#include "sdk/pipeline/PlSettingIo.h"
#include "sdk/pipeline/PlStages.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace zedra {

// The memory comes from std::aligned_alloc, so it has to go back through free; the default
// delete[] would be undefined.
void AlignedFree::operator()(void* p) const noexcept { std::free(p); }

// Rounds the size up to a multiple of the alignment: 300 bytes become 512. A request for zero
// still gets one 256-byte block.
AlignedBuffer allocAligned(size_t bytes) {
    size_t rounded = (bytes + 255) & ~size_t(255);
    return AlignedBuffer(static_cast<uint8_t*>(std::aligned_alloc(256, rounded ? rounded : 256)));
}

// Sets the 16-bit engine's sample range through maxValue(): 10 bits give 1023. An index without a
// case gets 16, so a new format with fewer bits needs its own.
uint8_t PixelFormatBitDepth(uint8_t pixelFormat) {
    switch (pixelFormat) {
    case 1:  // RAW10
    case 19: // RAW10PACK
        return 10;
    case 13: // RAW11
        return 11;
    case 2:  // RAW12
    case 12: // RAW12PACK
    case 10: // GMCY12
        return 12;
    case 3: // RAW14
        return 14;
    default: // RAW16 and the HDR formats
        return 16;
    }
}

// Passes indexes 0 to 4 and 12 to 19. The synchronous path treats other formats as finished images
// and skips the demosaic.
bool IsRawPixelFormat(uint8_t f) {
    return f <= 4 || f == 12 || f == 13 || (f >= 14 && f <= 19);
}

namespace {

// Bayer colour table: entries (even col, even row), (even col, odd row),
// (odd col, even row), (odd col, odd row) per pattern; 1 is green.
void fillColorTable(uint8_t* table, bool bgr) {
    // r and b are byte positions within an output pixel, so swapping them changes the colour order
    // without touching the pattern layout.
    const uint8_t r = bgr ? 2 : 0, b = bgr ? 0 : 2;
    const uint8_t t[16] = {1, b, r, 1, r, 1, 1, b, b, 1, 1, r, 1, r, b, 1};
    std::copy(t, t + 16, table);
}

// The engine keeps a pointer to its model, not a copy, so the fallback needs static lifetime and a
// caller's model must outlive the engine.
const PlModelInfo& defaultModel() {
    static const PlModelInfo m;
    return m;
}

template <typename T>
std::vector<T> identityTable(uint32_t n) {
    std::vector<T> v(n);
    // The counter is wider than T because 65536 entries would wrap a 16-bit one and the loop would
    // never end.
    for (uint32_t i = 0; i < n; ++i) v[i] = T(i);
    return v;
}

} // namespace

// Changes the flag and the Bayer table together: the demosaic reads the table and later stages
// read the flag, so a mismatch would swap red and blue halfway.
template <typename T>
void PL_SetByteOrder(PlEngineT<T>* e, bool bgr) {
    ZTRACE_DEBUG("%s: ColorBGR = %s", "PL_SetByteOrder", bgr ? "true" : "false");
    e->colorBgr = bgr;
    fillColorTable(e->bayerColorTable, bgr);
}

template <typename T>
PlEngineT<T>* PL_New(const PlParam& p) {
    ZTRACE_DEBUG("%s: ColorBGR = %s", "PL_New", p.bgr ? "true" : "false");
    if (p.width <= 0 || p.height <= 0) return nullptr;

    // Owned here until release(), so an exception from a later allocation frees the half-built
    // engine.
    auto e = std::make_unique<PlEngineT<T>>();
    e->callbacks = p.callbacks;

    const uint32_t tf = traceFlags();
    e->useSimd = tf & kTraceSimdAllowed;
    e->useIpp = tf & kTraceIppAllowed;
    e->useIppTables = (tf & 0x2000) && (tf & 0x100000);

    // Must precede mono(), hwIsp() and gainDefault below, which all read through this pointer.
    e->model = p.model ? p.model : &defaultModel();
    e->config = p.config;
    e->pixelFormat = p.pixelFormat;
    e->bitDepth = sizeof(T) == 1 ? 8 : PixelFormatBitDepth(p.pixelFormat);
    e->ispBlackBalance = p.ispBlackBalance;
    e->ispSoftware = p.ispSoftware;
    e->ispCurve = p.ispCurve;
    e->bayerPattern = p.bayerPattern;
    e->outputMode = p.outputMode;
    // Really counts channels: a 48-bit pixel has 3 here, and pitches multiply by the sample size.
    e->bytesPerPixel = (p.outputMode == kOutGray8 || p.outputMode == kOutGray16) ? 1
                       : (p.outputMode == kOutRgb32 || p.outputMode == kOutRgb64) ? 4
                                                                                 : 3;
    e->deviceMeasuresBrightness = p.deviceMeasuresBrightness;
    e->antiShutterCapable = p.antiShutterCapable;
    e->dfcMarkedFramesOnly = p.dfcMarkedFramesOnly;
    e->multithread = p.multithread;
    PL_SetByteOrder(e.get(), p.bgr);
    e->upsideDown = p.upsideDown;
    e->resolutionIndex = p.resolutionIndex;
    e->width = p.width;
    e->height = p.height;

    if (p.expoRange) {
        e->devMinTime = e->aeMinTime = p.expoRange[0];
        e->devMaxTime = e->aeMaxTime = p.expoRange[1];
        e->defaultTime = e->lastTime = p.expoRange[2];
    }

    std::copy(p.colorMatrix, p.colorMatrix + 9, e->colorMatrix);
    e->matrixActive = !IsIdentityMatrix(e->colorMatrix);

    // The middle fifth of the frame each way: 1920 x 1080 gives columns 768 to 1152 and rows 432
    // to 648.
    PlRect centre;
    centre.left = (2 * p.width) / 5;
    centre.right = centre.left + p.width / 5;
    centre.top = (2 * p.height) / 5;
    centre.bottom = centre.top + p.height / 5;
    e->aeRectPx = e->awbRectPx = e->abbRectPx = centre;

    e->initWbGain = {int32_t(p.initWbGain[0]), int32_t(p.initWbGain[1]), int32_t(p.initWbGain[2])};
    e->wbGain = {256, 256, 256};
    e->lastGain = e->model->gainDefault;
    e->aeStable = -1;
    e->overExposurePolicy = 0;
    e->usmRadius = 2;
    e->usmThreshold = 0;
    e->usmStrength = 0;
    if constexpr (sizeof(T) == 1)
        e->userLinear = p.linear8;
    else
        e->userLinear = p.linear16;

    PL_DefaultSetting(e.get(), &e->setting);
    e->setting.option = 0xFF;

    constexpr uint32_t n = PlEngineT<T>::kLevels;
    for (auto& t : e->wbTables) t = identityTable<T>(n);
    {
        auto levels = std::make_shared<PlTableSet<T, 4>>();
        for (auto& t : levels->t) t = identityTable<T>(n);
        e->levelTables.publish(std::move(levels));
        auto tone = std::make_shared<PlTableSet<T, 1>>();
        tone->t[0] = identityTable<T>(n);
        e->toneLut.publish(std::move(tone));
    }
    for (auto& t : e->matrixTables) t.assign(n, 0);
    e->aeHistogram.assign(n, 0);
    static constexpr double kLuma[3] = {0.299, 0.587, 0.114};
    // Stores each weight times each level, so luma is three lookups and a sum. The weights add up
    // to 1, and colorForm must hold the same ones as the tables.
    for (int k = 0; k < 3; ++k) {
        e->lumaWeights[k].resize(n);
        for (uint32_t i = 0; i < n; ++i) e->lumaWeights[k][i] = kLuma[k] * i;
        e->colorForm.gray[k] = kLuma[k];
    }
    // Truncates toward zero: 16 gives 0, 235 gives 254 and 0 gives -18.
    for (int i = 0; i < 256; ++i) e->lumaOffset[i] = int32_t((i - 16) * 1.164);

    if (e->useIpp && !e->mono()) {
        const size_t w = size_t(std::max(e->model->maxWidth, p.width));
        const size_t h = size_t(std::max(e->model->maxHeight, p.height));
        // Room for four extra columns or four extra rows, whichever is larger, at four samples a
        // pixel.
        e->ippTempImage = allocAligned(std::max((w + 4) * h, w * (h + 4)) * 4 * sizeof(T));
        e->ippAhdBuffer = allocAligned((std::max(w, h) + 32) * 128 * sizeof(T));
    }

    if constexpr (sizeof(T) == 2) {
        const bool sixteenOut = p.outputMode == kOutRgb48 || p.outputMode == kOutRgb64 ||
                                (p.outputMode == kOutGray16 && e->mono());
        if (!sixteenOut) {
            // Rounds to an even sample count to match OutputPitch's 4-byte rows: 641 pixels of 3
            // channels take 1924 samples, not 1923.
            const size_t rowValues = (size_t(e->bytesPerPixel) * p.width + 1) & ~size_t(1);
            e->work16.assign(rowValues * p.height, 0);
        }
    }

    // The same condition as curveDue in the frame paths, so a curve is ready whenever that stage
    // may ask for one.
    if (e->model->curveCapable && (!e->hwIsp() || e->ispSoftware)) {
        PL_UpdateCurve(e.get());
    }

    if (!p.saved) {
        PL_LoadSetting(e.get());
        return e.release();
    }

    // Clamps a copy, leaving the caller's record as it was.
    PlSetting s = *p.saved;
    ClampSavedSetting(e.get(), s);
    {
        // Released before PL_ApplySetting, since a std::mutex cannot be locked twice by one
        // thread.
        std::lock_guard lock(e->engineLock);
        e->aeFrameCount = 0;
        e->aeStatus = 0;
        e->setting = s;
        e->lastTime = s.expoTime;
        e->lastGain = s.gain;
        e->aeThreshold = s.aeThreshold;
    }
    PL_ApplySetting(e.get(), true);
    return e.release();
}

// Fewer than 4 logical processors get no workers, 4 to 7 get one, and 8 or more get three. A call
// while workers run does nothing.
template <typename T>
void PL_Start(PlEngineT<T>* e, uint32_t n) {
    if (!e || e->bandRun || e->mono() || n < 4 || e->hwIsp() || !e->multithread) return;
    const uint32_t k = n < 8 ? 1 : 3;
    ZTRACE_DEBUG("%s: thread = %u", "PL_Start", k);
    // Set before any thread exists, because threadBottom leaves its loop as soon as it reads
    // false.
    e->bandRun = true;
    e->bandDone = 0;
    e->bandDoneEvent = std::make_unique<BandEvent>();
    for (uint32_t i = 0; i < k; ++i) {
        e->bandArgs[i] = {e, i};
        e->bandEvents[i] = std::make_unique<BandEvent>();
        try {
            e->bandThreads[i] = std::thread(threadBottom<T>, &e->bandArgs[i]);
        } catch (const std::system_error&) {
            // Keep the slots 0..bandWorkers-1 contiguous: no band waits for a thread that is not there.
            e->bandEvents[i].reset();
            break;
        }
        ++e->bandWorkers;
    }
    // With no worker started, clearing the flag sends every pass to the calling thread.
    if (e->bandWorkers == 0) {
        e->bandRun = false;
        e->bandDoneEvent.reset();
    }
}

template <typename T>
void PL_Stop(PlEngineT<T>* e) {
    ZTRACE_DEBUG("%s", "PL_Stop");
    if (!e || !e->bandRun) return;
    // Cleared before the wake-up, so a woken worker skips the pass and leaves its loop.
    e->bandRun = false;
    for (auto i = 0; i < 3; ++i) {
        if (!e->bandThreads[i].joinable()) continue;
        e->bandEvents[i]->set();
        e->bandThreads[i].join();
    }
    // Only after every join: a leaving worker still counts itself done and may set bandDoneEvent.
    for (auto& ev : e->bandEvents) ev.reset();
    e->bandDoneEvent.reset();
    for (int i = 0; i < 3; ++i) {
        e->bandFirstRow[i] = 0;
        e->bandHeights[i] = 0;
        e->bandArgs[i] = {};
    }
    e->bandDone = 0;
    e->bandWorkers = 0;
    e->bandActive = 0;
    e->bandPass = nullptr;
    e->bandLutSpecs.fill(nullptr);
}

template <typename T>
void PL_Delete(PlEngineT<T>* e) {
    ZTRACE_DEBUG("%s", "PL_Delete");
    if (!e) return;
    // Joins first, as destroying a joinable std::thread ends the program.
    PL_Stop(e);
    PL_DefectClear(e);
    delete e;
}

#define ZEDRA_INSTANTIATE(T)                                  \
    template PlEngineT<T>* PL_New<T>(const PlParam&);         \
    template void PL_Start<T>(PlEngineT<T>*, uint32_t);       \
    template void PL_Stop<T>(PlEngineT<T>*);                  \
    template void PL_Delete<T>(PlEngineT<T>*);                \
    template void PL_SetByteOrder<T>(PlEngineT<T>*, bool);
// The header only declares these templates, so both sample types must be instantiated here for
// other sources to link.
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra
