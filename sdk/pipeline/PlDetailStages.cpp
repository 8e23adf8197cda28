// Colour and detail stages that live apart from the colour road: black-offset
// subtraction, vignetting (tables and correction) and unsharp-mask
// sharpening, with their setters.
#include "platform/ipp/IppGauss.h"
#include "sdk/kernels/BlackOffset.h"
#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/UsmKernels.h"
#include "sdk/kernels/VignetKernels.h"
#include "sdk/pipeline/PlFramePaths.h"
#include "sdk/pipeline/PlStages.h"
#include "sdk/runtime/Trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace zedra {

namespace {

// ---- black offsets ----------------------------------------------------------

// The offsets as samples: an 8-bit engine saturates an offset above 255
// (every sample becomes 0) instead of keeping its low byte.
template <typename T>
T offsetOf(const PlEngineT<T>* e, int k) {
    return T(std::min<uint32_t>(e->setting.bbOffset[k], e->maxValue()));
}

template <typename T>
void blackOffsetRaw(PlEngineT<T>* e, T* samples, int w, int h, uint8_t pattern) {
    T cell[4];
    for (int k = 0; k < 4; ++k) cell[k] = offsetOf(e, kBayerColorTableRgb[(pattern & 3) * 4 + k]);
    if constexpr (sizeof(T) == 1) BlackOffsetBayerByte(samples, w, h, cell);
    else BlackOffsetBayerUshort(samples, w, h, cell);
}

template <typename T>
void blackOffsetPixels(PlEngineT<T>* e, T* image, int w, int h, bool bgr) {
    const T red = offsetOf(e, 0), green = offsetOf(e, 1), blue = offsetOf(e, 2);
    const T o[3] = {bgr ? blue : red, green, bgr ? red : blue};
    if constexpr (sizeof(T) == 1) BlackOffsetPixelsByte(image, w, h, e->bytesPerPixel, o);
    else BlackOffsetPixelsUshort(image, w, h, e->bytesPerPixel, o);
}

// ---- vignetting ---------------------------------------------------------------

template <typename T>
void vignetApply(PlEngineT<T>* e, T* band, int w, int rows, int firstRow, bool bgr) {
    const auto tables = e->vignet.load(); // held for the band: a rebuild publishes new tables
    const size_t bin = size_t(std::max(1, e->frameBinning));
    if (tables->gain.empty() || w <= 0 || rows <= 0 || firstRow < 0) return;
    // The frame must lie inside the tables' frame (a size change not yet rebuilt skips it).
    if (size_t(w) * bin > size_t(tables->width) || size_t(firstRow + rows) * bin > size_t(tables->height)) return;
    const VignetMap map{tables->distance.data() + size_t(firstRow) * bin * size_t(tables->width),
                        size_t(tables->width) * bin, uint32_t(bin), tables->gain.data(), tables->gain.size()};
    if constexpr (sizeof(T) == 1) VignetApplyByte(band, w, rows, e->bytesPerPixel, bgr, map);
    else VignetApplyUshort(band, w, rows, e->bytesPerPixel, bgr, e->bitDepth, map);
}

// ---- sharpening ---------------------------------------------------------------

// The IPP Gaussian filter and what it was made for; a failed set-up keeps the
// key with no filter, so the frames of that size skip sharpening.
struct UsmGauss {
    std::unique_ptr<plat::ipp::GaussianSpec> spec;
    uint32_t radius = 0;
    int32_t width = 0, height = 0;
    uint8_t bpp = 0;
};

template <typename T>
std::shared_ptr<UsmGauss> makeUsmGauss(PlEngineT<T>* e, int w, int h) {
    auto fresh = std::make_shared<UsmGauss>();
    fresh->radius = e->usmRadius;
    fresh->width = w;
    fresh->height = h;
    fresh->bpp = e->bytesPerPixel;
    const int32_t k = int32_t(2 * e->usmRadius + 1);
    const float sigma = (float(k - 1) * 0.5f - 1) * 0.3f + 0.8f;
    if (plat::ipp::GaussianSpec::create(k, sigma, int32_t(sizeof(T) * 8), e->bytesPerPixel, {w, h}, fresh->spec) !=
        plat::ipp::kOk)
        ZTRACE_ERROR("%s: no Gaussian filter for %d x %d, radius %u", "UsmStage", w, h, e->usmRadius);
    return fresh;
}

// The live frames' filter, kept while radius and frame size stay.
template <typename T>
std::shared_ptr<UsmGauss> usmGauss(PlEngineT<T>* e, int w, int h) {
    auto g = std::static_pointer_cast<UsmGauss>(e->usmGauss);
    if (g && g->radius == e->usmRadius && g->width == w && g->height == h && g->bpp == e->bytesPerPixel) return g;
    g = makeUsmGauss(e, w, h);
    e->usmGauss = g;
    return g;
}

// Sharpening works in place without a copy of the frame. A band keeps the
// horizontal blur of 2 x radius + 1 rows in a ring and finishes row y (the
// vertical blur into one row, then the blend) once the ring holds rows up to
// y + radius: the rows it reads are then still unwritten, row y's own
// samples too. The rows within radius above and below a band belong to its
// neighbours, which write them meanwhile, so they are copied before any band
// starts (the band's edges).
template <typename T>
struct UsmBandBuffers {
    using Sum = std::conditional_t<sizeof(T) == 1, uint16_t, uint32_t>; // the IPP blur's row sums
    T* ring;       // own blur: k horizontal rows
    Sum* sums;     // IPP blur: k rows of sums
    T* blurred;    // one row
    double* scratch;
    uint8_t* pad;
    T* above;      // the original rows [first - radius, first)
    T* below;      // the original rows [first + rows, first + rows + radius)

    static size_t bytes(size_t n, uint32_t radius, size_t padBytes) {
        const size_t k = 2 * size_t(radius) + 1;
        return 64 * 7 + k * n * sizeof(Sum) + k * n * sizeof(T) + n * sizeof(T) + n * sizeof(double) + padBytes +
               2 * size_t(radius) * n * sizeof(T);
    }
    UsmBandBuffers(uint8_t* base, size_t n, uint32_t radius, size_t padBytes) {
        const size_t k = 2 * size_t(radius) + 1;
        auto take = [&](size_t b) {
            uint8_t* p = base;
            base += (b + 63) & ~size_t(63);
            return p;
        };
        ring = reinterpret_cast<T*>(take(k * n * sizeof(T)));
        sums = reinterpret_cast<Sum*>(take(k * n * sizeof(Sum)));
        blurred = reinterpret_cast<T*>(take(n * sizeof(T)));
        scratch = reinterpret_cast<double*>(take(n * sizeof(double)));
        pad = take(padBytes);
        above = reinterpret_cast<T*>(take(size_t(radius) * n * sizeof(T)));
        below = reinterpret_cast<T*>(take(size_t(radius) * n * sizeof(T)));
    }
};

template <typename T>
struct UsmPass : BandPass {
    T* frame;
    int w, h;
    uint8_t bpp;
    size_t stride; // samples per row
    uint32_t radius;
    const double* weights;
    UsmBlend blend;
    const plat::ipp::GaussianSpec* gauss; // the IPP blur, or none for the own blur
    BandScratch* scratch;                 // per band number, reserved before the pass
};

template <typename T>
void usmRows(const UsmPass<T>& p, const UsmBandBuffers<T>& b, int32_t first, int32_t rows) {
    const int32_t r = int32_t(p.radius), k = 2 * r + 1, h = p.h;
    const size_t n = size_t(p.w) * p.bpp;
    const plat::ipp::GaussianSpec* g = p.gauss;
    // The original samples of row j (inside the frame, within radius of the band).
    auto source = [&](int32_t j) -> const T* {
        if (j < first) return b.above + size_t(j - (first - r)) * n;
        if (j >= first + rows) return b.below + size_t(j - (first + rows)) * n;
        return p.frame + size_t(j) * p.stride;
    };
    auto slot = [&](int32_t j) { return size_t(((j % k) + k) % k) * n; };
    int32_t next = first - r;
    const T* taps[21];
    const typename UsmBandBuffers<T>::Sum* sumTaps[21];
    for (int32_t y = first; y < first + rows; ++y) {
        for (; next <= y + r; ++next) {
            if (g) {
                const T* row = source(std::clamp(next, 0, h - 1)); // the edge rows stand in beyond the frame
                if constexpr (sizeof(T) == 1) g->horizontalRow8u(row, b.sums + slot(next), b.pad);
                else g->horizontalRow16u(row, b.sums + slot(next), b.pad);
            } else if (next >= 0 && next < h) {
                if constexpr (sizeof(T) == 1)
                    UsmBlurRowHByte(source(next), b.ring + slot(next), p.w, p.bpp, p.weights, p.radius, b.scratch);
                else UsmBlurRowHUshort(source(next), b.ring + slot(next), p.w, p.bpp, p.weights, p.radius, b.scratch);
            }
        }
        if (g) {
            for (int32_t t = 0; t < k; ++t) sumTaps[t] = b.sums + slot(y - r + t);
            if constexpr (sizeof(T) == 1) g->verticalRow8u(sumTaps, b.blurred);
            else g->verticalRow16u(sumTaps, b.blurred);
        } else {
            // Only the taps inside the column count.
            const int32_t from = std::max(0, r - y), to = std::min(k, r + h - y);
            for (int32_t t = from; t < to; ++t) taps[t - from] = b.ring + slot(y - r + t);
            if constexpr (sizeof(T) == 1)
                UsmBlurRowVByte(taps, p.weights + from, uint32_t(to - from), b.blurred, p.w, p.bpp);
            else UsmBlurRowVUshort(taps, p.weights + from, uint32_t(to - from), b.blurred, p.w, p.bpp);
        }
        T* row = p.frame + size_t(y) * p.stride;
        if constexpr (sizeof(T) == 1) UsmBlendRowByte(row, b.blurred, row, p.w, p.bpp, p.blend);
        else UsmBlendRowUshort(row, b.blurred, row, p.w, p.bpp, p.blend);
    }
}

template <typename T>
void usmBand(const BandPass* bp, uint32_t band, int32_t first, int32_t rows) {
    const auto& p = *static_cast<const UsmPass<T>*>(bp);
    const size_t n = size_t(p.w) * p.bpp;
    const size_t pad = p.gauss ? p.gauss->padBytes() : 0;
    const UsmBandBuffers<T> b(p.scratch[band].bytes.get(), n, p.radius, pad);
    usmRows(p, b, first, rows);
}

template <typename T>
void usmStage(PlEngineT<T>* e, T* frame, int w, int h, bool inBands) {
    const int32_t amount = e->usmStrength * 128 / 100;
    if (amount <= 0 || w <= 0 || h <= 0 || !frame || e->usmRadius == 0 || e->usmRadius > 10) return;
    const uint8_t bpp = e->bytesPerPixel;
    // The live frames keep their filter and working rows between frames; a
    // frame of another thread (the synchronous capture) has its own.
    std::shared_ptr<UsmGauss> gauss;
    if (e->useIpp) {
        gauss = inBands ? usmGauss(e, w, h) : makeUsmGauss(e, w, h);
        if (!gauss->spec) return; // no blur for this frame: leave it unsharpened
    }
    UsmPass<T> pass;
    pass.run = usmBand<T>;
    pass.frame = frame;
    pass.w = w;
    pass.h = h;
    pass.bpp = bpp;
    pass.stride = OutputPitch<T>(w, bpp) / sizeof(T);
    pass.radius = e->usmRadius;
    double weights[21];
    GaussianWeights(int32_t(2 * e->usmRadius + 1), weights);
    pass.weights = weights;
    pass.blend = UsmBlend{amount, e->usmThreshold, e->maxValue()};
    pass.gauss = gauss ? gauss->spec.get() : nullptr;
    const size_t n = size_t(w) * bpp;
    const size_t bytes = UsmBandBuffers<T>::bytes(n, pass.radius, pass.gauss ? pass.gauss->padBytes() : 0);
    if (!inBands) {
        BandScratch own;
        own.reserve(bytes);
        pass.scratch = &own;
        usmBand<T>(&pass, 0, 0, h);
        return;
    }
    pass.scratch = e->usmRows;
    const uint32_t workers = PL_BandWorkersFor(e, w, h);
    // Every band's edges are taken before any band writes a row.
    for (uint32_t band = 0; band <= e->bandWorkers; ++band) {
        if (band < e->bandWorkers && band >= workers) continue;
        const BandRows rows = PL_BandRowsOf(e, w, h, band);
        const UsmBandBuffers<T> b(e->usmRows[band].reserve(bytes), n, pass.radius,
                                  pass.gauss ? pass.gauss->padBytes() : 0);
        const int32_t r = int32_t(pass.radius);
        for (int32_t j = std::max(0, rows.first - r); j < rows.first; ++j)
            std::memcpy(b.above + size_t(j - (rows.first - r)) * n, frame + size_t(j) * pass.stride, n * sizeof(T));
        for (int32_t j = rows.first + rows.rows; j < std::min(h, rows.first + rows.rows + r); ++j)
            std::memcpy(b.below + size_t(j - (rows.first + rows.rows)) * n, frame + size_t(j) * pass.stride,
                        n * sizeof(T));
    }
    PL_RunInBands(e, w, h, pass);
}

} // namespace

void BlackOffsetRawByte(PlEngine8* e, uint8_t* d, int w, int h, uint8_t pattern) { blackOffsetRaw(e, d, w, h, pattern); }
void BlackOffsetRawUshort(PlEngine16* e, uint16_t* d, int w, int h, uint8_t pattern) { blackOffsetRaw(e, d, w, h, pattern); }
void BlackOffsetBgrByte(PlEngine8* e, uint8_t* d, int w, int h) { blackOffsetPixels(e, d, w, h, true); }
void BlackOffsetRgbByte(PlEngine8* e, uint8_t* d, int w, int h) { blackOffsetPixels(e, d, w, h, false); }
void BlackOffsetBgrUshort(PlEngine16* e, uint16_t* d, int w, int h) { blackOffsetPixels(e, d, w, h, true); }
void BlackOffsetRgbUshort(PlEngine16* e, uint16_t* d, int w, int h) { blackOffsetPixels(e, d, w, h, false); }

template <typename T>
void CalcVignet(PlEngineT<T>* e, int w, int h, std::vector<int32_t>& distance, std::vector<double>& gain) {
    distance.clear();
    gain.clear();
    if (w <= 0 || h <= 0) return;
    const double hw = w / 2.0, hh = h / 2.0;
    const double radius = std::trunc(std::sqrt(hw * hw + hh * hh) + 0.5);
    distance.resize(size_t(w) * size_t(h));
    int32_t largest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dy = h / 2 - y, dx = w / 2 - x;
            const int32_t d = int32_t(std::sqrt(dy * dy + dx * dx));
            distance[size_t(y) * size_t(w) + size_t(x)] = d;
            largest = std::max(largest, d);
        }
    const double amount = e->setting.vignetAmount, mid = e->setting.vignetMidPoint;
    gain.resize(size_t(largest) + 1);
    for (int32_t r = 0; r <= largest; ++r) {
        const double a = std::max(0.0, r - radius * mid) / radius * amount;
        const double c = std::cos(a), c4 = c * c * c * c;
        gain[size_t(r)] = amount >= 0 ? 1 / c4 : c4;
    }
}

template <typename T>
void PL_UpdateVignet(PlEngineT<T>* e) {
    auto t = std::make_shared<PlVignetTables>();
    t->width = e->width;
    t->height = e->height;
    CalcVignet(e, e->width, e->height, t->distance, t->gain);
    e->vignet.publish(std::move(t));
}

template <typename T>
int32_t PL_SetVignet(PlEngineT<T>* e, double amount, double midPoint) {
    e->setting.vignetAmount = std::isnan(amount) ? 0.0 : std::clamp(amount, -100.0, 100.0);
    e->setting.vignetMidPoint = std::isnan(midPoint) ? 0.125 : std::clamp(midPoint, 0.0, 0.25);
    if (e->setting.vignetOn) PL_UpdateVignet(e);
    return 0;
}

template <typename T>
int32_t PL_SetUSM(PlEngineT<T>* e, uint32_t packed) {
    const uint32_t strength = packed & 0xFFFF, threshold = packed >> 24;
    uint32_t radius = (packed >> 16) & 0xFF;
    ZTRACE_DEBUG("%s: strength = %d, radius = %d, threshold = %d", "PL_SetUSM", int(strength), int(radius),
                 int(threshold));
    if (strength > 500) return ZC_E_INVALIDARG;
    if (radius == 0) radius = 2;
    if (radius > 10) return ZC_E_INVALIDARG;
    e->usmStrength = int32_t(strength);
    e->usmRadius = radius;
    e->usmThreshold = uint8_t(threshold);
    return 0;
}

void VignetApplyBgrByte(PlEngine8* e, uint8_t* d, int w, int rows, int first) { vignetApply(e, d, w, rows, first, true); }
void VignetApplyRgbByte(PlEngine8* e, uint8_t* d, int w, int rows, int first) { vignetApply(e, d, w, rows, first, false); }
void VignetApplyBgrUshort(PlEngine16* e, uint16_t* d, int w, int rows, int first) { vignetApply(e, d, w, rows, first, true); }
void VignetApplyRgbUshort(PlEngine16* e, uint16_t* d, int w, int rows, int first) {
    vignetApply(e, d, w, rows, first, false);
}

void UsmStageByte(PlEngine8* e, uint8_t* d, int w, int h, bool inBands) { usmStage(e, d, w, h, inBands); }
void UsmStageUshort(PlEngine16* e, uint16_t* d, int w, int h, bool inBands) { usmStage(e, d, w, h, inBands); }

#define ZEDRA_INSTANTIATE(T)                                                                                     \
    template void CalcVignet<T>(PlEngineT<T>*, int, int, std::vector<int32_t>&, std::vector<double>&);           \
    template void PL_UpdateVignet<T>(PlEngineT<T>*);                                                             \
    template int32_t PL_SetVignet<T>(PlEngineT<T>*, double, double);                                             \
    template int32_t PL_SetUSM<T>(PlEngineT<T>*, uint32_t);
ZEDRA_INSTANTIATE(uint8_t)
ZEDRA_INSTANTIATE(uint16_t)
#undef ZEDRA_INSTANTIATE

} // namespace zedra
