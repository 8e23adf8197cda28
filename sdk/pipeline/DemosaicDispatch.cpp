/*
 * Turns raw mosaic or monochrome frames into finished images, choosing at run time between the
 * caller's callback, the IPP layer and the library's own kernels. The exported functions are thin
 * wrappers over templates, which reach the kernels of their sample width through Ops. Each
 * demosaic or mono output call shows the frame to the hook, offers it to the callback, and only
 * then does its own work. DemosaicRowsByte, DemosaicRowsUshort and DemosaicAhdInPasses repeat
 * those choices without running anything, so they must change together with demosaic(). No state
 * is held here between calls; buffers that outlive a frame belong to the setup.
 */
#include "sdk/pipeline/DemosaicDispatch.h"

#include <new>
#include <utility>

#include "platform/ipp/IppCfa.h"
#include "platform/ipp/IppCopy.h"
#include "sdk/runtime/Trace.h"
#include "sdk/kernels/DemosaicBilinear.h"
#include "sdk/kernels/DemosaicKinds.h"
#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/PixelKernels.h"
#include "sdk/pipeline/BayerPattern.h"

namespace zedra {

namespace {

constexpr int kSOk = 0;
// The hexadecimal literals are unsigned, so the casts yield negative ints; every failure code here
// is below zero and success is 0.
constexpr int kEPointer = int(0x80004003);
constexpr int kEInvalidArg = int(0x80070057);
constexpr int kEOutOfMemory = int(0x8007000E);

// IPP grid code per pattern: the grid names red where our blue lies when the
// output is blue-green-red, since the IPP operation writes red first.
plat::ipp::BayerGrid ippGrid(uint32_t pattern, bool bgr) {
    // The two tables differ by exchanging 0 with 1 and 2 with 3: pattern 0 gives 2 for blue-first
    // output and 3 for red-first. Masking with 3 keeps any pattern value inside the tables.
    static const int32_t bgrGrid[4] = {2, 0, 1, 3}, rgbGrid[4] = {3, 1, 0, 2};
    return plat::ipp::BayerGrid((bgr ? bgrGrid : rgbGrid)[pattern & 3]);
}

// Sample type traits: kernels and IPP operations of each width.
template <class T> struct Ops;

// The primary template has no definition, so a sample type without a specialisation fails to
// compile. Both specialisations must offer the same names, as the templates below use them
// blindly. stride() counts samples, not bytes, which is why byte steps are multiplied by
// sizeof(T).
template <> struct Ops<uint8_t> {
    static constexpr auto bilinearBgr = DemosaicBilinearBgrByte;
    static constexpr auto bilinearRgb = DemosaicBilinearRgbByte;
    static constexpr auto vngBgr = DemosaicVngBgrByte, vngRgb = DemosaicVngRgbByte;
    static constexpr auto gradBgr = DemosaicGradientBgrByte, gradRgb = DemosaicGradientRgbByte;
    static constexpr auto ahdBgr = DemosaicAhdBgrByte, ahdRgb = DemosaicAhdRgbByte;
    static constexpr auto vngIpp = DemosaicVngIppByte, ahdIpp = DemosaicAhdIppByte;
    static constexpr auto cfa = plat::ipp::cfaToRgb8u;
    static constexpr auto widen = plat::ipp::copyC3AC4_8u;
    static size_t stride(int32_t w, uint32_t spp) { return strideByte(uint32_t(w), spp); }
    static uint32_t max(uint8_t bits) { return maxByte(bits); }
};

template <> struct Ops<uint16_t> {
    static constexpr auto bilinearBgr = DemosaicBilinearBgrUshort;
    static constexpr auto bilinearRgb = DemosaicBilinearRgbUshort;
    static constexpr auto vngBgr = DemosaicVngBgrUshort, vngRgb = DemosaicVngRgbUshort;
    static constexpr auto gradBgr = DemosaicGradientBgrUshort, gradRgb = DemosaicGradientRgbUshort;
    static constexpr auto ahdBgr = DemosaicAhdBgrUshort, ahdRgb = DemosaicAhdRgbUshort;
    static constexpr auto vngIpp = DemosaicVngIppUshort, ahdIpp = DemosaicAhdIppUshort;
    static constexpr auto cfa = plat::ipp::cfaToRgb16u;
    static constexpr auto widen = plat::ipp::copyC3AC4_16u;
    static size_t stride(int32_t w, uint32_t spp) { return strideUshort(uint32_t(w), spp); }
    static uint32_t max(uint8_t bits) { return maxUshort(bits); }
};

// Kind 4 through the IPP layer: 3 channels straight into the output, or into
// the scratch image and then widened; bottom-up by a negative row step.
template <class T>
bool demosaicIpp(const DemosaicSetup& s, uint32_t pattern, int32_t w, int32_t h, const T* in, T* out) {
    using plat::ipp::Status;
    const plat::ipp::Size size{w, h};
    // Raw rows are packed without padding, unlike the output rows, whose step comes from stride().
    const int32_t srcStep = int32_t(sizeof(T)) * w;
    const size_t outStride = Ops<T>::stride(w, s.bytesPerPixel);
    const int32_t outStep = int32_t(outStride * sizeof(T));
    T* dst = out;
    int32_t dstStep = outStep;
    std::vector<uint8_t> local;
    if (s.bytesPerPixel == 4) {
        const size_t bytes = Ops<T>::stride(w, 3) * sizeof(T) * size_t(h);
        std::vector<uint8_t>& buf = s.scratch ? *s.scratch : local;
        try {
            // The buffer only ever grows, so a kept scratch image is allocated once and reused for
            // frames of the same or a smaller size. A failed allocation is reported as false,
            // which sends the caller to its bilinear kernel instead of losing the frame.
            if (buf.size() < bytes) buf.resize(bytes);
        } catch (const std::bad_alloc&) {
            ZTRACE_ERROR("DemosaicIpp: no scratch image for %dx%d\n", w, h);
            return false;
        }
        dst = reinterpret_cast<T*>(buf.data());
        dstStep = int32_t(Ops<T>::stride(w, 3) * sizeof(T));
    }
    // For bottom-up output the first raw row goes to the last output row and the step runs
    // backwards: with h = 4, writing starts 3 rows down and raw row 3 ends at output row 0. The
    // row count is widened before the multiplication so that the offset of a large image does not
    // overflow 32 bits.
    T* first = s.upsideDown ? dst : reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(dst) + ptrdiff_t(h - 1) * dstStep);
    Status st = Ops<T>::cfa(in, srcStep, size, first, s.upsideDown ? dstStep : -dstStep, ippGrid(pattern, s.colorBgr));
    // Both steps are positive here because the scratch image already has its rows in output order;
    // a second flip would undo the first.
    if (st == plat::ipp::kOk && s.bytesPerPixel == 4) st = Ops<T>::widen(dst, dstStep, out, outStep, size);
    if (st != plat::ipp::kOk) {
        ZTRACE_ERROR("DemosaicIpp: %s (%d)\n", plat::ipp::statusText(st), int(st));
        return false;
    }
    return true;
}

// The samples are announced as monochrome whatever the Bayer pattern. The hook gets the very
// buffer that is processed next, so anything it writes there shows up in the output.
void hook(const DemosaicSetup& s, bool still, int32_t w, int32_t h, const void* in) {
    if (s.rawFrameHook)
        s.rawFrameHook(kHookDemosaic, still, kFourCCMono, w, h, const_cast<void*>(in), s.pixelFormat, s.rawFrameCtx);
}

// The hook runs first, so it sees the frame even when a callback then replaces the demosaic. The
// colour table goes only to our own kernels; the IPP forms work from the pattern and the setup.
template <class T>
void demosaic(const DemosaicSetup& s, bool still, uint32_t pattern, const uint8_t* table, uint32_t kind, int32_t w,
              int32_t h, const T* in, T* out) {
    hook(s, still, w, h, in);
    if (s.demosaicCallback) {
        s.demosaicCallback(bayerFourCC(pattern), w, h, in, out, s.bitDepth, s.demosaicCtx);
        return;
    }
    const bool bgr = s.colorBgr;
    const uint8_t bpp = s.bytesPerPixel, bits = s.bitDepth;
    // A refused call of the IPP layer falls back to our own kernel of the same kind.
    switch (kind) {
    case kDemosaicVng:
        if (s.useIpp && Ops<T>::vngIpp(s, pattern, w, h, in, out)) return;
        return (bgr ? Ops<T>::vngBgr : Ops<T>::vngRgb)(pattern, table, w, h, in, out, bits, bpp, s.upsideDown,
                                                      s.useSimd);
    case kDemosaicGradient:
        return (bgr ? Ops<T>::gradBgr : Ops<T>::gradRgb)(pattern, table, w, h, in, out, bits, bpp, s.upsideDown,
                                                        s.useSimd);
    case kDemosaicAhd: {
        if (s.useIpp && Ops<T>::ahdIpp(s, pattern, w, h, in, out)) return;
        // Without kept working images the kernel gets a temporary set that lasts for this call
        // only, so the result is the same but the buffers are built anew each time.
        AhdWork local;
        AhdWork& work = s.ahdWork ? *s.ahdWork : local;
        return (bgr ? Ops<T>::ahdBgr : Ops<T>::ahdRgb)(work, pattern, table, w, h, in, out, bits, bpp, s.upsideDown,
                                                      s.useSimd);
    }
    case kDemosaicIpp:
        // Leaving the switch, either because IPP is off or because its call failed, leads to the
        // bilinear kernel below.
        if (s.useIpp && demosaicIpp(s, pattern, w, h, in, out)) return;
        break;
    default:
        break;
    }
    // Bilinear: the default kind, and what runs when an IPP-layer form failed.
    (bgr ? Ops<T>::bilinearBgr : Ops<T>::bilinearRgb)(pattern, table, w, h, in, out, bits, bpp, s.upsideDown, s.useSimd);
}

// Spreads each sample over the pixel: one byte or word for bpp 1, three equal channels for 3, and
// a zero fourth channel for 4. Padding at the end of a row is not written.
template <class T>
void monoOutput(const DemosaicSetup& s, bool still, int32_t w, int32_t h, const T* in, T* out) {
    hook(s, still, w, h, in);
    if (s.demosaicCallback) {
        s.demosaicCallback(kFourCCMono, w, h, in, out, s.bitDepth, s.demosaicCtx);
        return;
    }
    if (w <= 0 || h <= 0) return;
    const uint32_t bpp = s.bytesPerPixel;
    const size_t stride = Ops<T>::stride(w, bpp);
    for (int32_t i = 0; i < h; ++i) {
        const T* src = in + size_t(i) * w;
        // Without upsideDown the rows are mirrored: with h = 4, input row 0 goes to output row 3.
        T* o = out + size_t(s.upsideDown ? i : h - 1 - i) * stride;
        for (int32_t x = 0; x < w; ++x, o += bpp) {
            o[0] = src[x];
            if (bpp >= 3) o[1] = o[2] = src[x];
            if (bpp == 4) o[3] = 0;
        }
    }
}

// One channel of a frame: samples `step` apart within a row, rows `stride` apart.
template <class T>
void dynamicDefect(T* f, int32_t w, int32_t h, size_t step, size_t stride, uint8_t t1, uint8_t t2) {
    if ((t1 == 0 && t2 == 0) || w < 3 || h < 3) return;
    // A threshold of 0 turns off its own side, since no sample is below 0. With both at 50 and all
    // neighbours at 100, a sample is dark below 50 and bright above 200; a lower t2 thus demands a
    // stronger outlier.
    const double lo = t1 / 100.0, hi = t2 / 100.0;
    auto at = [&](int32_t x, int32_t y) -> T& { return f[size_t(y) * stride + size_t(x) * step]; };
    // The outermost rows and columns are never altered, though they do serve as neighbours.
    for (int32_t y = 1; y <= h - 2; ++y)
        for (int32_t x = 1; x <= w - 2; ++x) {
            uint32_t a[8];
            int k = 0;
            for (int dy = -2; dy <= 2; dy += 2)
                for (int dx = -2; dx <= 2; dx += 2) {
                    const int32_t xx = x + dx, yy = y + dy;
                    // Neighbours lie two apart, so next to the border some fall outside: a sample
                    // has 8 in the interior, but at (1, 1) of a large frame only 3.
                    if ((dx == 0 && dy == 0) || xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    a[k++] = at(xx, yy);
                }
            // Needed for a 3 x 3 frame, whose centre has no neighbours: 0 would equal k below and
            // the median would read a[-1].
            if (k == 0) continue;
            T& r = at(x, y);
            int dark = 0, bright = 0;
            for (int i = 0; i < k; ++i) {
                const bool isDark = r < a[i] * lo;
                dark += isDark;
                bright += !isDark && a[i] < r * hi;
            }
            // One neighbour that disagrees is enough to keep the sample, which protects edges and
            // lines that continue through a neighbour.
            if (dark != k && bright != k) continue;
            for (int i = 1; i < k; ++i)  // at most 8 values: insertion sort
                for (int j = i; j > 0 && a[j - 1] > a[j]; --j) std::swap(a[j - 1], a[j]);
            // An odd count takes the middle value; an even one the mean of the middle two, rounded
            // down: 10 and 13 give 11. The sum is formed in 32 bits, so 16-bit samples cannot
            // overflow it.
            r = T(k & 1 ? a[k / 2] : (a[k / 2 - 1] + a[k / 2]) >> 1);
        }
}

// Each colour channel of an output image with rows padded to 4 bytes.
template <class T>
void dynamicDefectColour(T* img, int32_t w, int32_t h, uint32_t spp, uint8_t t1, uint8_t t2) {
    // Must precede stride(), which converts the width to unsigned and would turn a negative one
    // into a huge value.
    if (w <= 0 || h <= 0) return;
    const size_t stride = Ops<T>::stride(w, spp);
    for (uint32_t c = 0; c < 3; ++c) dynamicDefect(img + c, w, h, spp, stride, t1, t2);
}

} // namespace

namespace {

// The bilinear kind, and VNG and gradient unless the IPP layer takes VNG; AHD
// and the layer's forms work on whole frames.
template <class T>
DemosaicRowsFn<T> rowsFor(const DemosaicSetup& s, uint32_t kind, DemosaicRowsFn<T> bilinear, DemosaicRowsFn<T> vng,
                          DemosaicRowsFn<T> gradient) {
    // A null result tells the caller to use the whole-frame call. That call runs the hook itself,
    // so calling DemosaicHook as well would run it twice.
    if (s.demosaicCallback) return nullptr;
    switch (kind) {
    case kDemosaicVng: return s.useIpp ? nullptr : vng;
    case kDemosaicGradient: return gradient;
    case kDemosaicAhd: return nullptr;
    // With IPP off this kind ends in the bilinear kernel in demosaic() too, so the rows form gives
    // the same choice.
    case kDemosaicIpp: return s.useIpp ? nullptr : bilinear;
    default: return bilinear;
    }
}

} // namespace

DemosaicRowsFn<uint8_t> DemosaicRowsByte(const DemosaicSetup& s, uint32_t kind) {
    return rowsFor<uint8_t>(s, kind, DemosaicBilinearRowsByte, DemosaicVngRowsByte, DemosaicGradientRowsByte);
}

DemosaicRowsFn<uint16_t> DemosaicRowsUshort(const DemosaicSetup& s, uint32_t kind) {
    return rowsFor<uint16_t>(s, kind, DemosaicBilinearRowsUshort, DemosaicVngRowsUshort, DemosaicGradientRowsUshort);
}

// For this kind the row functions return null, so at most one of the two band forms is on offer
// for a frame.
bool DemosaicAhdInPasses(const DemosaicSetup& s, uint32_t kind) {
    return kind == kDemosaicAhd && !s.demosaicCallback && !s.useIpp;
}

void DemosaicHook(const DemosaicSetup& setup, bool still, int32_t width, int32_t height, const void* input) {
    hook(setup, still, width, height, input);
}

void DemosaicByte(const DemosaicSetup& setup, bool still, uint32_t pattern, const uint8_t* colorTable, uint32_t kind,
                  int32_t width, int32_t height, const uint8_t* input, uint8_t* output) {
    demosaic(setup, still, pattern, colorTable, kind, width, height, input, output);
}

void DemosaicUshort(const DemosaicSetup& setup, bool still, uint32_t pattern, const uint8_t* colorTable, uint32_t kind,
                    int32_t width, int32_t height, const uint16_t* input, uint16_t* output) {
    demosaic(setup, still, pattern, colorTable, kind, width, height, input, output);
}

void MonoOutputByte(const DemosaicSetup& setup, bool still, int32_t width, int32_t height, const uint8_t* samples,
                    uint8_t* output) {
    monoOutput(setup, still, width, height, samples, output);
}

void MonoOutputUshort(const DemosaicSetup& setup, bool still, int32_t width, int32_t height, const uint16_t* samples,
                      uint16_t* output) {
    monoOutput(setup, still, width, height, samples, output);
}

void DynamicDefectMonoByte(uint8_t* samples, int32_t width, int32_t height, uint8_t t1, uint8_t t2) {
    // A negative width becomes stride 0 rather than a huge size_t; the filter then returns before
    // using it.
    dynamicDefect(samples, width, height, 1, size_t(width > 0 ? width : 0), t1, t2);
}

void DynamicDefectMonoUshort(uint16_t* samples, int32_t width, int32_t height, uint8_t t1, uint8_t t2) {
    dynamicDefect(samples, width, height, 1, size_t(width > 0 ? width : 0), t1, t2);
}

void DynamicDefectRgb24Byte(uint8_t* image, int32_t width, int32_t height, uint8_t t1, uint8_t t2) {
    dynamicDefectColour(image, width, height, 3, t1, t2);
}

void DynamicDefectRgb32Byte(uint8_t* image, int32_t width, int32_t height, uint8_t t1, uint8_t t2) {
    dynamicDefectColour(image, width, height, 4, t1, t2);
}

void DynamicDefectRgb48Ushort(uint16_t* image, int32_t width, int32_t height, uint8_t t1, uint8_t t2) {
    dynamicDefectColour(image, width, height, 3, t1, t2);
}

void DynamicDefectRgb64Ushort(uint16_t* image, int32_t width, int32_t height, uint8_t t1, uint8_t t2) {
    dynamicDefectColour(image, width, height, 4, t1, t2);
}

// All arguments are checked before any output is written. The kernel is always the bilinear one,
// called with upsideDown set, so raw row 0 becomes output row 0.
int DeBayerCfa(unsigned code, int width, int height, const void* input, void* output, unsigned char bits,
               unsigned char outputBits) {
    if (!input || !output) return kEPointer;
    if (width <= 0 || height <= 0) return kEInvalidArg;
    const uint32_t pattern = bayerPatternOf(code);
    const bool simd = simdAllowed();
    if (bits == 8) {
        if (outputBits != 24 && outputBits != 32) return kEInvalidArg;
        DemosaicBilinearBgrByte(pattern, kBayerColorTableBgr, width, height, static_cast<const uint8_t*>(input),
                                static_cast<uint8_t*>(output), 8, outputBits / 8, true, simd);
        return kSOk;
    }
    if (bits < 9 || bits > 16) return kEInvalidArg;
    const auto* in = static_cast<const uint16_t*>(input);
    if (outputBits == 48 || outputBits == 64) {
        // The divisor is the sample width: 48 / 16 = 3 and 64 / 16 = 4 samples per pixel, as 24 /
        // 8 and 32 / 8 are for bytes.
        DemosaicBilinearBgrUshort(pattern, kBayerColorTableBgr, width, height, in, static_cast<uint16_t*>(output),
                                  bits, outputBits / 16, true, simd);
        return kSOk;
    }
    if (outputBits != 24 && outputBits != 32) return kEInvalidArg;
    const uint8_t spp = outputBits / 8;
    // Zeroed, so the fourth channel of 32-bit output is 0 rather than whatever
    // the allocation held.
    std::vector<uint16_t> temp;
    // Deep input with 8-bit output takes two steps: a 16-bit colour image at full depth, then the
    // reduction to bytes. Failing here leaves the caller's output untouched.
    try {
        temp.assign(strideUshort(uint32_t(width), spp) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        return kEOutOfMemory;
    }
    DemosaicBilinearBgrUshort(pattern, kBayerColorTableBgr, width, height, in, temp.data(), bits, spp, true, simd);
    ConvertUshortToByte(temp.data(), static_cast<uint8_t*>(output), uint32_t(width), uint32_t(height), spp, bits, simd);
    return kSOk;
}

} // namespace zedra
