// The pipeline engine of one camera: every table, buffer, setting and piece
// of per-frame state the stages use, the band workers and the locks. Two
// kinds share one layout: PlEngine8 (8-bit samples) and PlEngine16.
#pragma once
#include "sdk/kernels/ColorStage.h"
#include "sdk/kernels/DemosaicKinds.h"
#include "sdk/pipeline/CorrectionState.h"
#include "sdk/pipeline/BandEvent.h"
#include "sdk/pipeline/DemosaicDispatch.h"
#include "sdk/pipeline/PlDefect.h"
#include "sdk/pipeline/PlModel.h"
#include "sdk/pipeline/PlParam.h"
#include "sdk/pipeline/PlSetting.h"
#include "sdk/pipeline/PlTables.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// The frame information record of the public interface (zedracam.h).
struct FrameInfo;

namespace zedra {

struct IppLutSpec;
// Cached prepared tables of the IPP table stages: one slot per band (0..3)
// of the tone table, the curve, the gray level table and the colour level tables.
enum PlLutSlot : uint32_t { kSlotTone = 0, kSlotCurve = 4, kSlotLevelGray = 8, kSlotLevelColor = 12, kLutSlots = 16 };

using PlHistogramCallback = void (*)(const float* gray, const float* c0, const float* c1,
                                     const float* c2, void* ctx);
using PlHistogramCallbackV2 = void (*)(const uint32_t* histogram, uint32_t bits, void* ctx);

struct WbGain {
    int32_t r = 256, g = 256, b = 256;
};

// Buffers aligned to 256 bytes for the kernels that want it.
struct AlignedFree {
    void operator()(void* p) const noexcept;
};
using AlignedBuffer = std::unique_ptr<uint8_t[], AlignedFree>;
AlignedBuffer allocAligned(size_t bytes);

// Working memory one band thread keeps for a stage: grown to the largest
// need and kept, so frames allocate nothing.
struct BandScratch {
    AlignedBuffer bytes;
    size_t size = 0;
    uint8_t* reserve(size_t n) {
        if (n > size) {
            bytes = allocAligned(n);
            size = n;
        }
        return bytes.get();
    }
};

template <typename T>
struct PlEngineT;

template <typename T>
struct BandArg {
    PlEngineT<T>* engine = nullptr;
    uint32_t index = 0;
};

// One pass of band work over the rows of a frame: the frame path fills a
// pass (usually a struct deriving from this one) and every band runs
// run(pass, band number, first row, row count). Band numbers: worker i is i,
// the calling thread is bandWorkers.
struct BandPass {
    void (*run)(const BandPass* pass, uint32_t band, int32_t firstRow, int32_t rows) = nullptr;
};

using BandHistogram = std::array<std::array<int32_t, 256>, 4>;

// Smallest band worth a worker of its own (docs/performance.md, "Band work by frame size").
constexpr uint32_t kBandMinPixels = 1u << 20;

template <typename T>
struct PlEngineT {
    using Sample = T;
    static constexpr uint32_t kLevels = sizeof(T) == 1 ? 256u : 65536u;

    PlSetting setting{};

    // Band workers. bandPass, bandFirstRow and bandHeights describe the
    // current pass; the calling thread writes them before it wakes a worker.
    std::atomic<bool> bandRun{false};
    const BandPass* bandPass = nullptr;
    uint32_t bandActive = 0; // workers woken for the current pass (the last one done wakes the caller)
    int32_t bandFirstRow[3] = {};
    uint32_t bandHeights[3] = {};
    std::atomic<int32_t> bandDone{0};
    uint32_t bandWorkers = 0;
    BandArg<T> bandArgs[3];
    std::unique_ptr<BandEvent> bandEvents[3];
    std::thread bandThreads[3];
    std::unique_ptr<BandEvent> bandDoneEvent;
    // A worker takes part in a pass only when every band then keeps at least
    // bandMinPixels pixels, and at most bandLimit do (tests and benchmarks set both).
    uint32_t bandMinPixels = kBandMinPixels;
    uint32_t bandLimit = 3;
    // AHD with band workers takes chunks of about a quarter of a band, of at
    // least this many rows (the median guesses 32 rows above each; tests set it).
    int32_t ahdMinChunkRows = 256;
    // Rows the image pass takes through its stages at a time (0: about 256 KiB
    // of image), and whether the raw stages run inside it; tests set both.
    int32_t stripRows = 0;
    bool rawInStrips = true;
    std::array<std::shared_ptr<const IppLutSpec>, kLutSlots> bandLutSpecs; // see PlLutSlot
    std::array<const void*, kLutSlots> bandLutSources{}; // the table each slot's prepared table was made from

    // Format and switches.
    uint8_t bitDepth = 8;
    uint8_t pixelFormat = 0;
    bool ispBlackBalance = false;
    bool ispSoftware = false;
    bool ispCurve = false;
    bool multithread = false;
    bool upsideDown = false;
    bool colorBgr = false;
    bool deviceMeasuresBrightness = false;
    bool antiShutterCapable = false;
    bool dfcMarkedFramesOnly = false;
    bool matrixActive = false;
    // One-shot balances, armed by API threads and taken by the pipeline thread.
    std::atomic<bool> awbArmed{false};
    std::atomic<bool> abbArmed{false};
    bool showAeRect = false;
    bool wbTablesActive = false;
    bool histogramArmed = false;
    bool useIpp = false;
    bool useIppTables = false;
    bool useSimd = false;
    bool pseudoValid = false;
    uint8_t bayerPattern = 0;
    uint32_t outputMode = 0;
    uint32_t modeWord = 0; // the host's engine mode (IInternal); no stage reads it yet
    uint8_t bayerColorTable[16] = {};
    uint8_t bytesPerPixel = 3;
    const PlModelInfo* model = nullptr;
    PlConfig* config = nullptr;
    uint32_t resolutionIndex = 0;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* userCurve8 = nullptr;
    const uint16_t* userCurve16 = nullptr;
    double colorMatrix[9] = {};
    const PlRect* frameRoi = nullptr;
    int32_t frameBinning = 1;

    // Sharpening.
    int32_t usmStrength = 0;
    uint32_t usmRadius = 2;
    uint8_t usmThreshold = 0;
    std::shared_ptr<void> usmGauss; // the IPP Gaussian filter and the key it was made for

    // Measurement rectangles in pixels, and whether each was set explicitly.
    bool aeRectSet = false, awbRectSet = false, abbRectSet = false;
    PlRect aeRectPx{}, awbRectPx{}, abbRectPx{};
    uint32_t overlayCount = 0;
    uint32_t awbClock = 0;
    WbGain wbGain;
    WbGain initWbGain;

    // Auto exposure.
    uint16_t lastGain = 0;
    uint32_t lastTime = 0;
    uint32_t devMinTime = 0, devMaxTime = 0, defaultTime = 0;
    uint32_t aeMinTime = 0, aeMaxTime = 0;
    uint16_t aeMinGain = 0, aeMaxGain = 0;
    int32_t aeStable = -1;
    uint32_t overExposurePolicy = 0;
    int32_t aeFrameCount = 0;
    int32_t aeStatus = 0;
    uint32_t aeThreshold = 0;
    // Reference points: 0/1 the darker/brighter point of the search, 2/3 those of the gain refinement.
    int32_t aeRefBri[4] = {}, aeRefTime[4] = {}, aeRefGain[4] = {};
    int32_t aeLastBri = 0;

    DefectList defects[2][kEngineDefectLists]; // built from camera tables with raw 0 and 1

    uint32_t histogramRequest = 0;
    PlHistogramCallback histogramFn = nullptr;
    void* histogramCtx = nullptr;
    PlHistogramCallbackV2 histogramV2Fn = nullptr;
    void* histogramV2Ctx = nullptr;
    DemosaicCallback demosaicFn = nullptr;
    void* demosaicCtx = nullptr;
    RawFrameHook rawFrameHook = nullptr;
    void* rawFrameHookCtx = nullptr;

    PlShared<PlVignetTables> vignet; // for the engine's full frame, once vignetting was switched on
    AlignedBuffer rotateBuffer;
    size_t rotateBytes = 0; // capacity of rotateBuffer

    // Corrections, each guarded by its lock below (ffcLock, dfcLock, fpncLock);
    // hotPixels belongs to the dark field and is written and read on the frame thread.
    CorrectionState<uint32_t> ffc;
    CorrectionState<T> dfc;
    CorrectionState<int32_t> fpnc;
    std::vector<std::pair<uint16_t, uint16_t>> hotPixels;

    double hsbMatrix[9] = {};

    float histograms[4][256] = {};
    std::vector<uint32_t> fullHistogram; // one bin per sample value, rebuilt for every frame
    BandHistogram callerHistogram{};
    // One set per worker so that concurrent bands never share counters.
    BandHistogram workerHistogram[3]{};

    // Generated curve (8-bit engine) or curve buffer at the engine's depth (16-bit engine).
    PlTables<T, 1> curveBuffer;
    int32_t lumaOffset[256] = {};
    std::vector<uint8_t> pseudo8;   // 3 × 256
    std::vector<uint16_t> pseudo16; // 3 × 65536
    const T* userLinear = nullptr;
    std::vector<uint16_t> work16;   // 16-bit engine: image before 8-bit output
    BandScratch usmRows[4]; // sharpening: each band thread's working rows (band number = index)
    AlignedBuffer ippTempImage, ippAhdBuffer;
    std::vector<uint8_t> demosaicScratch; // the IPP layer's image when its channel count is not ours
    AhdWork ahdWork;                      // AHD working images, grown to the largest frame seen
    uint32_t linearGeneration = 0, levelGeneration = 0, curveGeneration = 0, lutGeneration = 0;
    AlignedBuffer ahdWorkImages[8];
    std::vector<int32_t> matrixTables[9];
    ColorTableForm colorForm{}; // what matrixTables and lumaWeights hold, for the colour-stage kernels
    std::vector<T> wbTables[3];
    PlTables<T, 1> toneLut;
    PlTables<T, 4> levelTables; // gray (entry 3 of the level range), then byte 0, 1, 2 of a pixel
    std::vector<uint32_t> aeHistogram;
    std::vector<double> lumaWeights[3];

    PlCallbacks callbacks;
    std::mutex engineLock, histogramLock, ffcLock, dfcLock, fpncLock;
    std::shared_ptr<const IppLutSpec> linearSpec;

    uint32_t maxValue() const { return (1u << bitDepth) - 1; }
    bool mono() const { return model->mono(); }
    bool hwIsp() const { return model->hwIsp(); }
};

using PlEngine8 = PlEngineT<uint8_t>;
using PlEngine16 = PlEngineT<uint16_t>;

// Creation, workers and destruction. One name serves both kinds.
template <typename T>
PlEngineT<T>* PL_New(const PlParam& param);
template <typename T>
void PL_Start(PlEngineT<T>* engine, uint32_t logicalProcessors);
template <typename T>
void PL_Stop(PlEngineT<T>* engine);
template <typename T>
void PL_Delete(PlEngineT<T>* engine);
template <typename T>
void PL_SetByteOrder(PlEngineT<T>* engine, bool bgr);
// Body of each band worker thread.
template <typename T>
int threadBottom(BandArg<T>* arg);

// Bits per sample of the 16-bit engine by pixel-format index.
uint8_t PixelFormatBitDepth(uint8_t pixelFormat);
// RAW8 .. RAW16, RAW12PACK, RAW11, the HDR formats and RAW10PACK.
bool IsRawPixelFormat(uint8_t pixelFormat);
// Output row pitch in bytes: channels × width samples rounded up to 4 bytes.
template <typename T>
inline size_t OutputPitch(int width, int channels) {
    return (size_t(width) * channels * sizeof(T) + 3) & ~size_t(3);
}

} // namespace zedra
