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
    std::vector<uint8_t> buffers[4]; // one work buffer per band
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

// The copy of the frame, the blurred frame and the own blur's intermediate image.
template <typename T>
struct UsmImages {
    std::vector<T>* copy;
    std::vector<T>* blurred;
    std::vector<T>* work;
};

template <typename T>
struct UsmPass : BandPass {
    PlEngineT<T>* e;
    T* frame;
    int w, h;
    size_t stride; // samples per row
    const double* weights;
    UsmBlend blend;
    UsmGauss* gauss;       // the IPP blur, or none for the own blur
    T *copy, *blurred, *work;
    bool horizontal;       // own blur: the horizontal pass (else vertical and blend)
    std::vector<double>* scratch; // per band
};

template <typename T>
void usmBand(const BandPass* bp, uint32_t band, int32_t first, int32_t rows) {
    const auto& p = *static_cast<const UsmPass<T>*>(bp);
    PlEngineT<T>* e = p.e;
    const uint8_t bpp = e->bytesPerPixel;
    const uint32_t r = e->usmRadius;
    const T* copy = p.copy;
    T* blurred = p.blurred;
    if (p.gauss) {
        const int32_t step = int32_t(p.stride * sizeof(T));
        std::vector<uint8_t>& buffer = p.gauss->buffers[band];
        if (buffer.size() < p.gauss->spec->bufferSize()) buffer.resize(p.gauss->spec->bufferSize());
        if constexpr (sizeof(T) == 1)
            p.gauss->spec->apply8u(copy, step, blurred + size_t(first) * p.stride, step, first, rows, buffer.data());
        else
            p.gauss->spec->apply16u(copy, step, blurred + size_t(first) * p.stride, step, first, rows, buffer.data());
    } else if (p.horizontal) {
        std::vector<double>& s = p.scratch[band];
        for (int32_t y = first; y < first + rows; ++y) {
            const size_t o = size_t(y) * p.stride;
            if constexpr (sizeof(T) == 1) UsmBlurRowHByte(copy + o, p.work + o, p.w, bpp, p.weights, r, s.data());
            else UsmBlurRowHUshort(copy + o, p.work + o, p.w, bpp, p.weights, r, s.data());
        }
        return;
    } else {
        const T* taps[21];
        for (int32_t y = first; y < first + rows; ++y) {
            const int32_t from = std::max<int32_t>(0, int32_t(r) - y);
            const int32_t to = std::min<int32_t>(int32_t(2 * r + 1), int32_t(r) + p.h - y);
            for (int32_t k = from; k < to; ++k) taps[k - from] = p.work + size_t(y + k - int32_t(r)) * p.stride;
            T* out = blurred + size_t(y) * p.stride;
            if constexpr (sizeof(T) == 1) UsmBlurRowVByte(taps, p.weights + from, uint32_t(to - from), out, p.w, bpp);
            else UsmBlurRowVUshort(taps, p.weights + from, uint32_t(to - from), out, p.w, bpp);
        }
    }
    for (int32_t y = first; y < first + rows; ++y) {
        const size_t o = size_t(y) * p.stride;
        if constexpr (sizeof(T) == 1) UsmBlendRowByte(copy + o, blurred + o, p.frame + o, p.w, bpp, p.blend);
        else UsmBlendRowUshort(copy + o, blurred + o, p.frame + o, p.w, bpp, p.blend);
    }
}

template <typename T>
void usmStage(PlEngineT<T>* e, T* frame, int w, int h, bool inBands) {
    const int32_t amount = e->usmStrength * 128 / 100;
    if (amount <= 0 || w <= 0 || h <= 0 || !frame || e->usmRadius == 0 || e->usmRadius > 10) return;
    const uint8_t bpp = e->bytesPerPixel;
    const size_t stride = OutputPitch<T>(w, bpp) / sizeof(T), samples = stride * size_t(h);
    // The live frames keep their filter and images between frames (the images
    // grow only when a larger frame comes); a frame of another thread (the
    // synchronous capture) has its own.
    std::shared_ptr<UsmGauss> gauss;
    if (e->useIpp) {
        gauss = inBands ? usmGauss(e, w, h) : makeUsmGauss(e, w, h);
        if (!gauss->spec) return; // no blur for this frame: leave it unsharpened
    }
    std::vector<T> own[3];
    const UsmImages<T> images = inBands ? UsmImages<T>{&e->usmCopy, &e->usmBlurred, &e->usmWork}
                                        : UsmImages<T>{&own[0], &own[1], &own[2]};
    if (images.copy->size() < samples) images.copy->resize(samples);
    if (images.blurred->size() < samples) images.blurred->resize(samples);
    if (!gauss && images.work->size() < samples) images.work->resize(samples);
    std::memcpy(images.copy->data(), frame, samples * sizeof(T));

    UsmPass<T> pass;
    pass.gauss = gauss.get();
    pass.copy = images.copy->data();
    pass.blurred = images.blurred->data();
    pass.work = images.work->data();

    double weights[21];
    GaussianWeights(int32_t(2 * e->usmRadius + 1), weights);
    std::vector<double> scratch[4];
    auto run = [&](const UsmPass<T>& p) {
        if (inBands) PL_RunInBands(e, h, p);
        else p.run(&p, 0, 0, h);
    };
    pass.run = usmBand<T>;
    pass.e = e;
    pass.frame = frame;
    pass.w = w;
    pass.h = h;
    pass.stride = stride;
    pass.weights = weights;
    pass.blend = UsmBlend{amount, e->usmThreshold, e->maxValue()};
    pass.scratch = scratch;
    if (!pass.gauss) {
        for (auto& s : scratch) s.resize(size_t(w) * bpp);
        pass.horizontal = true;
        run(pass); // every horizontal row before any vertical tap reads it
    }
    pass.horizontal = false;
    run(pass);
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
