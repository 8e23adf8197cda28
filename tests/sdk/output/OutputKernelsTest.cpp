// Mirror and rotation kernels on odd-sized frames at both sample widths and
// every channel count, with the row padding of each layout checked.
#include "sdk/kernels/OutputKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zedra::test {
namespace {

// The result counts samples, not bytes: the row's bytes are rounded up to a multiple of 4, then
// divided by the sample size. Five 8-bit gray samples give a pitch of 8; five 16-bit ones take 10
// bytes, rounded to 12, which gives 6.
template <typename T> size_t pitchOf(int w, int ch) { return ((size_t(w) * ch * sizeof(T) + 3) & ~size_t(3)) / sizeof(T); }

// Every sample names its pixel and channel; padding holds a marker.
template <typename T> constexpr T kPad = T(0xEE);
// With x up to 4, y up to 2 and c up to 3, y * 4 + c stays below 16, so no two samples of a frame
// share a value. The largest 8-bit value is 76, clear of the 0xEE marker. The 0x300 fills the
// upper byte of 16-bit samples, so a kernel that loses that byte fails.
template <typename T> T sampleOf(int x, int y, int c) { return T(1 + x * 16 + y * 4 + c + (sizeof(T) == 2 ? 0x300 : 0)); }

template <typename T> std::vector<T> makeFrame(int w, int h, int ch, size_t capacity) {
    std::vector<T> v(capacity, kPad<T>);
    const size_t p = pitchOf<T>(w, ch);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < ch; ++c) v[p * y + size_t(x) * ch + c] = sampleOf<T>(x, y, c);
    return v;
}

// Both structs offer the kernels under the same four names, so one typed test body covers both
// sample widths. flip and half work in place, while ccw and cw read one buffer and write another.
struct Kernels8 {
    using T = uint8_t;
    static void flip(T* d, int w, int h, uint8_t c, uint8_t dir) { FlipByte(d, w, h, c, dir); }
    static void ccw(const T* s, T* d, int w, int h, uint8_t c) { Rotate90CcwByte(s, d, w, h, c); }
    static void cw(const T* s, T* d, int w, int h, uint8_t c) { Rotate90CwByte(s, d, w, h, c); }
    static void half(T* d, int w, int h, uint8_t c) { Rotate180Byte(d, w, h, c); }
};
struct Kernels16 {
    using T = uint16_t;
    static void flip(T* d, int w, int h, uint8_t c, uint8_t dir) { FlipUshort(d, w, h, c, dir); }
    static void ccw(const T* s, T* d, int w, int h, uint8_t c) { Rotate90CcwUshort(s, d, w, h, c); }
    static void cw(const T* s, T* d, int w, int h, uint8_t c) { Rotate90CwUshort(s, d, w, h, c); }
    static void half(T* d, int w, int h, uint8_t c) { Rotate180Ushort(d, w, h, c); }
};

template <typename K> class OutputKernels : public ::testing::Test {};
using KernelKinds = ::testing::Types<Kernels8, Kernels16>;
TYPED_TEST_SUITE(OutputKernels, KernelKinds);

constexpr int kW = 5, kH = 3; // odd, so both layouts need row padding at 1 and 3 channels

// Where the pixel (x, y) of the source lands, for each operation.
enum class Op { MirrorX, MirrorY, MirrorXY, Ccw, Cw, Half };
// Maps source to destination. Counter-clockwise takes the top right pixel (4, 0) to (0, 0);
// clockwise takes the top left pixel (0, 0) to (2, 0). After either quarter turn the frame is 3
// wide and 5 high.
void target(Op op, int x, int y, int* tx, int* ty) {
    switch (op) {
    case Op::MirrorX: *tx = kW - 1 - x, *ty = y; break;
    case Op::MirrorY: *tx = x, *ty = kH - 1 - y; break;
    case Op::MirrorXY:
    case Op::Half: *tx = kW - 1 - x, *ty = kH - 1 - y; break;
    case Op::Ccw: *tx = y, *ty = kW - 1 - x; break;
    case Op::Cw: *tx = kH - 1 - y, *ty = x; break;
    }
}

TYPED_TEST(OutputKernels, EveryOperationMovesEachPixelWhole) {
    using K = TypeParam;
    using T = typename K::T;
    const Op ops[] = {Op::MirrorX, Op::MirrorY, Op::MirrorXY, Op::Ccw, Op::Cw, Op::Half};
    for (int ch : {1, 3, 4}) {
        // One capacity serves both layouts, so the larger one counts: 8-bit gray needs 8 * 3 = 24
        // samples upright and 4 * 5 = 20 turned. The 8 extra samples stay markers and reveal
        // writes past the frame.
        const size_t cap = std::max(pitchOf<T>(kW, ch) * kH, pitchOf<T>(kH, ch) * kW) + 8;
        for (Op op : ops) {
            SCOPED_TRACE(::testing::Message() << "channels " << ch << " op " << int(op));
            const std::vector<T> src = makeFrame<T>(kW, kH, ch, cap);
            std::vector<T> out = src;
            const bool quarter = op == Op::Ccw || op == Op::Cw;
            // A quarter turn starts from markers alone, so a pixel it fails to write cannot pass
            // on source data left in the buffer.
            if (quarter) out.assign(cap, kPad<T>);
            switch (op) {
            // Bit 0 of the direction mirrors left to right and bit 1 top to bottom, so 3 does
            // both.
            case Op::MirrorX: K::flip(out.data(), kW, kH, uint8_t(ch), 1); break;
            case Op::MirrorY: K::flip(out.data(), kW, kH, uint8_t(ch), 2); break;
            case Op::MirrorXY: K::flip(out.data(), kW, kH, uint8_t(ch), 3); break;
            case Op::Ccw: K::ccw(src.data(), out.data(), kW, kH, uint8_t(ch)); break;
            case Op::Cw: K::cw(src.data(), out.data(), kW, kH, uint8_t(ch)); break;
            case Op::Half: K::half(out.data(), kW, kH, uint8_t(ch)); break;
            }
            // The result's rows are padded for its own width.
            const int ow = quarter ? kH : kW, oh = quarter ? kW : kH;
            const size_t op_ = pitchOf<T>(ow, ch);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    int tx, ty;
                    target(op, x, y, &tx, &ty);
                    for (int c = 0; c < ch; ++c)
                        ASSERT_EQ(out[op_ * ty + size_t(tx) * ch + c], sampleOf<T>(x, y, c)) << x << "," << y << "," << c;
                }
            // Padding samples and everything past the frame are left alone.
            for (int y = 0; y < oh; ++y)
                for (size_t i = size_t(ow) * ch; i < op_; ++i) EXPECT_EQ(out[op_ * y + i], kPad<T>);
            for (size_t i = op_ * oh; i < cap; ++i) EXPECT_EQ(out[i], kPad<T>);
        }
    }
}

TEST(OutputKernels, MirrorBothWaysOnTwoByTwoEqualsHalfTurn) {
    // 2 x 2 gray, rows padded to 4 bytes; the padding keeps its values.
    std::vector<uint8_t> a = {1, 2, 90, 91, 4, 5, 92, 93};
    std::vector<uint8_t> b = a;
    FlipByte(a.data(), 2, 2, 1, 3);
    Rotate180Byte(b.data(), 2, 2, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, (std::vector<uint8_t>{5, 4, 90, 91, 2, 1, 92, 93}));
}

} // namespace
} // namespace zedra::test
