// The last step of every frame path: mirror, pseudo colour, negative and
// rotation of the finished frame; and the pseudo-colour tables it applies.
#include "platform/ipp/IppMirror.h"
#include "sdk/kernels/OutputKernels.h"
#include "sdk/kernels/PixelKernels.h"
#include "sdk/kernels/PseudoMaps.h"
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlStages.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zedra {

namespace {

// The scratch a quarter turn copies the frame into: large enough for the
// model's largest frame and for this one, in either orientation, so that a
// later frame of the other layout never outgrows it.
template <typename T, typename S>
S* ensureRotateBuffer(PlEngineT<T>* e, int w, int h, uint8_t channels) {
    // The maximum of three sources covers an engine without a model, and a frame larger than
    // either the model or the engine declares.
    const size_t mw = size_t(std::max({e->model ? e->model->maxWidth : 0, e->width, w}));
    const size_t mh = size_t(std::max({e->model ? e->model->maxHeight : 0, e->height, h}));
    // Rows are padded up to a multiple of 4 bytes: 5 pixels of 3 byte channels take 15 bytes and
    // occupy 16.
    auto pitch = [channels](size_t n) { return (n * channels * sizeof(S) + 3) & ~size_t(3); };
    // Padding makes the two orientations differ in size. A 5 x 2 frame of 3 byte channels needs 16
    // * 2 = 32 bytes as it stands but 8 * 5 = 40 once turned, so the larger of the two is taken.
    const size_t need = std::max(pitch(mw) * mh, pitch(mh) * mw);
    // The buffer only grows and is kept between frames. A failed allocation records 0 bytes and
    // returns null, which rotateStep tests, and the next frame tries again.
    if (!e->rotateBuffer || e->rotateBytes < need) {
        e->rotateBuffer = allocAligned(need);
        e->rotateBytes = e->rotateBuffer ? need : 0;
    }
    return reinterpret_cast<S*>(e->rotateBuffer.get());
}

// Picks the kernels by the sample type of the image, not of the engine, because either engine may
// be handed an 8-bit and a 16-bit image for the same frame.
template <typename S> struct Ops;
template <> struct Ops<uint8_t> {
    static void flip(uint8_t* d, int w, int h, uint8_t c, uint8_t dir) { FlipByte(d, w, h, c, dir); }
    // Any status other than kOk counts as not done, and mirrorStep then falls through to the plain
    // flip kernel.
    static bool ippBoth(uint8_t* d, int32_t step, int w, int h, uint8_t c) {
        return plat::ipp::mirror8u(d, step, {w, h}, c, plat::ipp::MirrorAxis::Both) == plat::ipp::kOk;
    }
    static constexpr auto ccw = Rotate90CcwByte;
    static constexpr auto cw = Rotate90CwByte;
    static constexpr auto half = Rotate180Byte;
};
template <> struct Ops<uint16_t> {
    static void flip(uint16_t* d, int w, int h, uint8_t c, uint8_t dir) { FlipUshort(d, w, h, c, dir); }
    static bool ippBoth(uint16_t* d, int32_t step, int w, int h, uint8_t c) {
        return plat::ipp::mirror16u(d, step, {w, h}, c, plat::ipp::MirrorAxis::Both) == plat::ipp::kOk;
    }
    static constexpr auto ccw = Rotate90CcwUshort;
    static constexpr auto cw = Rotate90CwUshort;
    static constexpr auto half = Rotate180Ushort;
};

// The mirror byte and the flags word are written whole by the caller's thread
// while frames run (the property slots); a frame reads each once.
template <typename T> uint8_t mirrorBits(PlEngineT<T>* e) {
    return std::atomic_ref<uint8_t>(e->setting.mirror).load(std::memory_order_relaxed);
}
template <typename T> uint32_t settingFlags(PlEngineT<T>* e) {
    return std::atomic_ref<uint32_t>(e->setting.flags).load(std::memory_order_relaxed);
}

// Only the two low bits of the mirror byte count, and 0 leaves the frame alone. The IPP route is
// tried just for value 3, both axes at once; single-axis mirrors go to the flip kernel.
template <typename T, typename S> void mirrorStep(PlEngineT<T>* e, S* image, int w, int h, uint8_t channels) {
    const uint8_t dir = mirrorBits(e) & 3;
    if (!dir) return;
    if (dir == 3 && e->useIpp &&
        Ops<S>::ippBoth(image, int32_t(OutputPitch<S>(w, channels)), w, h, channels))
        return;
    Ops<S>::flip(image, w, h, channels, dir);
}

template <typename T, typename S> void rotateStep(PlEngineT<T>* e, S* image, int w, int h, uint8_t channels) {
    // The first set bit of the three decides.
    const uint32_t f = settingFlags(e) & kFlagRotateMask;
    // Keeps the lowest set bit: 0x30 (180 and 270) gives 0x10, so the frame turns by 180, and 0x18
    // gives 0x08. With no bit set the result is 0 and neither branch below runs.
    const uint32_t turn = f & (~f + 1);
    if (turn == kFlagRotate90 || turn == kFlagRotate270) {
        S* scratch = ensureRotateBuffer<T, S>(e, w, h, channels);
        if (!scratch) return; // no memory: the frame leaves unturned rather than torn
        // A quarter turn cannot be done in place here, so the frame is copied out first and turned
        // from the copy back into image.
        std::memcpy(scratch, image, OutputPitch<S>(w, channels) * size_t(h));
        if (turn == kFlagRotate90) Ops<S>::ccw(scratch, image, w, h, channels);
        else Ops<S>::cw(scratch, image, w, h, channels);
    } else if (turn == kFlagRotate180) {
        Ops<S>::half(image, w, h, channels);
    }
}

// Pseudo colour of a byte frame through the 8-bit tables.
template <typename T> void pseudoByte(PlEngineT<T>* e, uint8_t* image, int w, int h, uint8_t ch, bool gray) {
    const uint8_t* t = e->pseudo8.data();
    // The table is three planes of 256 entries in one vector, at offsets 0, 256 and 512. A shorter
    // one leaves the frame uncoloured instead of reading past its end.
    if (e->pseudo8.size() < 768) return;
    if (gray) {
        (e->colorBgr ? PseudoColorGrayBgrByte : PseudoColorGrayRgbByte)(image, w, h, ch, t, t + 256, t + 512);
    } else {
        (e->colorBgr ? PseudoColorRgbBgrByte : PseudoColorRgbRgbByte)(image, w, h, ch, t, t + 256, t + 512,
                                                                      e->lumaWeights[0].data(),
                                                                      e->lumaWeights[1].data(),
                                                                      e->lumaWeights[2].data());
    }
}

// Pseudo colour of a 16-bit frame through the 16-bit tables of 2^depth entries.
void pseudoUshort(PlEngine16* e, uint16_t* image, int w, int h, uint8_t ch, bool gray) {
    // At 12 bits each plane has 4096 entries, the planes start at 0, 4096 and 8192, and the
    // largest index is 4095. Tables built for a smaller depth fail the size test below, and the
    // frame passes uncoloured.
    const uint32_t n = 1u << e->bitDepth;
    if (e->pseudo16.size() < 3 * size_t(n)) return;
    const uint16_t* t = e->pseudo16.data();
    if (gray) {
        (e->colorBgr ? PseudoColorGrayBgrUshort : PseudoColorGrayRgbUshort)(image, w, h, ch, t, t + n, t + 2 * n,
                                                                          n - 1);
    } else {
        (e->colorBgr ? PseudoColorRgbBgrUshort : PseudoColorRgbRgbUshort)(
            image, w, h, ch, t, t + n, t + 2 * n, e->lumaWeights[0].data(), e->lumaWeights[1].data(),
            e->lumaWeights[2].data(), n - 1);
    }
}

// The order shows in the result: the negative comes after pseudo colour and so inverts the mapped
// colours, and the rotation comes last because a quarter turn swaps width and height, which the
// steps before it take as w and h.
template <typename T> void byteSteps(PlEngineT<T>* e, uint8_t* image, int w, int h, bool gray) {
    const uint8_t ch = e->bytesPerPixel;
    mirrorStep(e, image, w, h, ch);
    if (e->pseudoValid && ch > 1) pseudoByte(e, image, w, h, ch, gray);
    if (settingFlags(e) & kFlagNegative) NegativeByte(image, w, h, ch, e->useSimd);
    rotateStep(e, image, w, h, ch);
}

} // namespace

// Either image may be null, and each one given runs through the whole sequence on its own.
void OutputStage(PlEngine8* e, uint8_t* image8, uint16_t* image16, int w, int h, bool gray) {
    if (!e || w <= 0 || h <= 0) return;
    if (image8) byteSteps(e, image8, w, h, gray);
    if (image16) {
        // The 8-bit engine has no 16-bit tables: such a frame gets no pseudo colour.
        const uint8_t ch = e->bytesPerPixel;
        mirrorStep(e, image16, w, h, ch);
        // The inversion is told 16 bits here, whereas the 16-bit engine passes its own bit depth.
        if (settingFlags(e) & kFlagNegative) NegativeUshort(image16, w, h, ch, 16, e->useSimd);
        rotateStep(e, image16, w, h, ch);
    }
}

void OutputStageUshort(PlEngine16* e, uint8_t* image8, uint16_t* image16, int w, int h, bool gray) {
    if (!e || w <= 0 || h <= 0) return;
    if (image8) byteSteps(e, image8, w, h, gray);
    if (image16) {
        const uint8_t ch = e->bytesPerPixel;
        mirrorStep(e, image16, w, h, ch);
        if (e->pseudoValid && ch > 1) pseudoUshort(e, image16, w, h, ch, gray);
        if (settingFlags(e) & kFlagNegative) NegativeUshort(image16, w, h, ch, e->bitDepth, e->useSimd);
        rotateStep(e, image16, w, h, ch);
    }
}

template <typename T> void PL_UpdatePseudoColor(PlEngineT<T>* e) {
    if (!e) return;
    // Cleared first and set again only at the end, so every early return leaves pseudo colour off.
    e->pseudoValid = false;
    if (e->bytesPerPixel <= 1) return;
    const PlSetting& s = e->setting;
    const uint8_t choice = s.pseudoEnable;
    constexpr bool deep = sizeof(T) == 2;
    const uint32_t n = deep ? 1u << e->bitDepth : 0;
    if (choice == 255) {
        // A gradient needs both end colours marked as set by bit 31; otherwise pseudo colour stays
        // off.
        if (!(s.pseudoStart & 0x80000000u) || !(s.pseudoEnd & 0x80000000u)) return;
        auto rgb = [](uint32_t c, double* out) {
            // The lowest byte becomes out[0]: 0x800080FF gives 1.0, 128/255 (about 0.502) and 0.0.
            for (int i = 0; i < 3; ++i) out[i] = double((c >> (8 * i)) & 0xFF) / 255.0;
        };
        double a[3], b[3];
        rgb(s.pseudoStart, a);
        rgb(s.pseudoEnd, b);
        // The byte tables are built for the 16-bit engine too, because its 8-bit output goes
        // through pseudoByte.
        e->pseudo8.assign(768, 0);
        PseudoGradient(a, b, e->pseudo8.data());
        if constexpr (deep) {
            e->pseudo16.assign(3 * size_t(n), 0);
            PseudoGradientUshort(a, b, n, n - 1, e->pseudo16.data());
        }
    } else if (choice >= 1 && choice <= kPseudoMapCount) {
        // Choices count from 1, so choice 1 is entry 0 of the map table.
        const PseudoMap& m = PseudoMapTable()[choice - 1];
        e->pseudo8.assign(768, 0);
        ExpandPseudoMap(m.red, m.green, m.blue, m.count, e->pseudo8.data());
        if constexpr (deep) {
            e->pseudo16.assign(3 * size_t(n), 0);
            ExpandPseudoMapUshort(m.red, m.green, m.blue, m.count, n, n - 1, e->pseudo16.data());
        }
    } else {
        // Covers 0, which is off, and numbers beyond the last map.
        return;
    }
    e->pseudoValid = true;
}

template void PL_UpdatePseudoColor<uint8_t>(PlEngineT<uint8_t>*);
template void PL_UpdatePseudoColor<uint16_t>(PlEngineT<uint16_t>*);

} // namespace zedra
