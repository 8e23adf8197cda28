// Demosaic kinds 1 (VNG) and 3 (AHD) through our image-primitive layer. The
// layer's operations take a Bayer grid code, write 4-channel B, G, R, A (VNG)
// or 3-channel R, G, B (AHD) rows with a signed byte step, and are backed by
// our own kernels. The adapters pick the grid so the engine's red lands in
// its red channel, place the result (directly or through the engine's
// scratch image), and clamp 16-bit results to the bit depth. A refused call
// returns false and the dispatcher runs our own kernel of the same kind.
#include <new>

#include "platform/ipp/IppCopy.h"
#include "platform/ipp/IppTypes.h"
#include "sdk/kernels/ClampUshort.h"
#include "sdk/kernels/DemosaicKinds.h"
#include "sdk/kernels/KernelConventions.h"
#include "sdk/pipeline/DemosaicDispatch.h"
#include "sdk/runtime/Trace.h"

namespace zedra {

namespace {

using plat::ipp::Size;
using plat::ipp::Status;

// Grid codes: 0 = B G / G R, 1 = R G / G B, 2 = G B / R G, 3 = G R / B G.
constexpr int32_t kTrueLayout[4] = {3, 1, 0, 2};  // by pattern code
constexpr int32_t kExchanged[4] = {2, 0, 1, 3};   // red and blue change places
constexpr uint32_t kPatternOfGrid[4] = {2, 1, 3, 0};

template <class T>
size_t strideOf(int32_t w, uint32_t spp) {
    return sizeof(T) == 1 ? strideByte(uint32_t(w), spp) : strideUshort(uint32_t(w), spp);
}

// Checks shared by the two operations; the kernels want packed source rows
// and destination rows of exactly the layout's stride.
template <class T>
Status check(const T* src, int32_t srcStep, Size size, const T* dst, int32_t dstStep, int32_t grid, uint32_t spp) {
    if (!src || !dst) return plat::ipp::kNullPtrErr;
    if (size.width < 5 || size.height < 5) return plat::ipp::kSizeErr;
    if (grid < 0 || grid > 3) return plat::ipp::kBadArg;
    const int64_t row = int64_t(strideOf<T>(size.width, spp) * sizeof(T));
    if (int64_t(srcStep) != int64_t(size.width) * int64_t(sizeof(T)) || (dstStep != row && dstStep != -row))
        return plat::ipp::kStepErr;
    return plat::ipp::kOk;
}

// First row in memory of an image written with a signed step from `dst`.
template <class T>
T* memoryTop(T* dst, int32_t dstStep, int32_t height) {
    return dstStep > 0 ? dst : reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(dst) + ptrdiff_t(height - 1) * dstStep);
}

void vngKernel(uint32_t p, int32_t w, int32_t h, const uint8_t* s, uint8_t* d, bool up) {
    DemosaicVngBgrByte(p, kBayerColorTableBgr, w, h, s, d, 8, 4, up, simdAllowed());
}
void vngKernel(uint32_t p, int32_t w, int32_t h, const uint16_t* s, uint16_t* d, bool up) {
    DemosaicVngBgrUshort(p, kBayerColorTableBgr, w, h, s, d, 16, 4, up, simdAllowed());
}
void ahdKernel(AhdWork& work, uint32_t p, int32_t w, int32_t h, const uint8_t* s, uint8_t* d, bool up) {
    DemosaicAhdRgbByte(work, p, kBayerColorTableRgb, w, h, s, d, 8, 3, up, simdAllowed());
}
void ahdKernel(AhdWork& work, uint32_t p, int32_t w, int32_t h, const uint16_t* s, uint16_t* d, bool up) {
    DemosaicAhdRgbUshort(work, p, kBayerColorTableRgb, w, h, s, d, 16, 3, up, simdAllowed());
}

// The layer's VNG: B, G, R, A pixels (the fourth sample is not written).
template <class T>
Status cfaToBgraVng(const T* src, int32_t srcStep, Size size, T* dst, int32_t dstStep, int32_t grid) {
    const Status st = check(src, srcStep, size, dst, dstStep, grid, 4);
    if (st != plat::ipp::kOk) return st;
    vngKernel(kPatternOfGrid[grid], size.width, size.height, src, memoryTop(dst, dstStep, size.height), dstStep > 0);
    return plat::ipp::kOk;
}

// The layer's AHD: R, G, B pixels; `work` stands for the operation's buffer.
template <class T>
Status demosaicAhd(const T* src, int32_t srcStep, Size size, T* dst, int32_t dstStep, int32_t grid, AhdWork* work) {
    if (!work) return plat::ipp::kNullPtrErr;
    const Status st = check(src, srcStep, size, dst, dstStep, grid, 3);
    if (st != plat::ipp::kOk) return st;
    ahdKernel(*work, kPatternOfGrid[grid], size.width, size.height, src, memoryTop(dst, dstStep, size.height),
              dstStep > 0);
    return plat::ipp::kOk;
}

Status copyTo(const uint8_t* s, int32_t ss, uint8_t* d, int32_t ds, Size z, uint32_t from) {
    return from == 4 ? plat::ipp::copyAC4C3_8u(s, ss, d, ds, z) : plat::ipp::copyC3AC4_8u(s, ss, d, ds, z);
}
Status copyTo(const uint16_t* s, int32_t ss, uint16_t* d, int32_t ds, Size z, uint32_t from) {
    return from == 4 ? plat::ipp::copyAC4C3_16u(s, ss, d, ds, z) : plat::ipp::copyC3AC4_16u(s, ss, d, ds, z);
}

enum class Op { Vng, Ahd };

template <class T>
bool adapter(Op op, const DemosaicSetup& s, uint32_t pattern, int32_t w, int32_t h, const T* raw, T* out) {
    if (w <= 0 || h <= 0) return false;
    const uint32_t spp = op == Op::Vng ? 4 : 3;  // what the operation writes
    const bool direct = s.bytesPerPixel == spp;
    const int32_t step = int32_t(strideOf<T>(w, spp) * sizeof(T));
    T* dst = out;
    if (!direct) {
        if (!s.scratch) return false;
        try {
            const size_t bytes = size_t(step) * size_t(h);
            if (s.scratch->size() < bytes) s.scratch->resize(bytes);
        } catch (const std::bad_alloc&) {
            ZTRACE_ERROR("DemosaicIpp: no scratch image for %dx%d\n", w, h);
            return false;
        }
        dst = reinterpret_cast<T*>(s.scratch->data());
    }
    // VNG writes blue first, AHD red first: the grid names the colour the
    // operation takes for red.
    const bool trueLayout = (op == Op::Vng) == s.colorBgr;
    const int32_t grid = (trueLayout ? kTrueLayout : kExchanged)[pattern & 3];
    T* first = s.upsideDown ? dst : reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(dst) + ptrdiff_t(h - 1) * step);
    const int32_t dstStep = s.upsideDown ? step : -step;
    const Size size{w, h};
    const int32_t srcStep = int32_t(sizeof(T)) * w;
    Status st = op == Op::Vng ? cfaToBgraVng(raw, srcStep, size, first, dstStep, grid)
                              : demosaicAhd(raw, srcStep, size, first, dstStep, grid, s.ahdWork);
    if (st == plat::ipp::kOk && !direct) {
        const int32_t outStep = int32_t(strideOf<T>(w, s.bytesPerPixel) * sizeof(T));
        st = copyTo(dst, step, out, outStep, size, spp);
    }
    if (st != plat::ipp::kOk) {
        ZTRACE_ERROR("DemosaicIpp: %s (%d)\n", plat::ipp::statusText(st), int(st));
        return false;
    }
    if constexpr (sizeof(T) == 2) ClampUshort(out, w, h, s.bytesPerPixel, s.bitDepth);
    return true;
}

} // namespace

bool DemosaicVngIppByte(const DemosaicSetup& s, uint32_t pattern, int32_t w, int32_t h, const uint8_t* raw,
                        uint8_t* out) {
    return adapter(Op::Vng, s, pattern, w, h, raw, out);
}
bool DemosaicAhdIppByte(const DemosaicSetup& s, uint32_t pattern, int32_t w, int32_t h, const uint8_t* raw,
                        uint8_t* out) {
    return adapter(Op::Ahd, s, pattern, w, h, raw, out);
}
bool DemosaicVngIppUshort(const DemosaicSetup& s, uint32_t pattern, int32_t w, int32_t h, const uint16_t* raw,
                          uint16_t* out) {
    return adapter(Op::Vng, s, pattern, w, h, raw, out);
}
bool DemosaicAhdIppUshort(const DemosaicSetup& s, uint32_t pattern, int32_t w, int32_t h, const uint16_t* raw,
                          uint16_t* out) {
    return adapter(Op::Ahd, s, pattern, w, h, raw, out);
}

} // namespace zedra
