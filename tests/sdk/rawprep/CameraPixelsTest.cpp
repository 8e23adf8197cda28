// Camera-formed RGB888 frames reach the engine as 24-bit rows padded to 4
// bytes; raw formats are left to the sample paths.
#include "sdk/core/RawPrepare.h"
#include <gtest/gtest.h>
#include <vector>

namespace zedra::test {
namespace {

TEST(CameraPixels, Rgb888RowsArePaddedToFourBytes)
{
    for (uint32_t w : {4u, 5u}) { // 12-byte rows need no padding, 15-byte rows do
        SCOPED_TRACE(w);
        constexpr uint32_t h = 3;
        const size_t row = size_t(w) * 3, pitch = (row + 3) / 4 * 4;
        std::vector<uint8_t> frame(row * h);
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i + 1);
        std::vector<uint8_t> out(pitch * h, 0xEE);
        ASSERT_TRUE(cameraPixelsToBgr24(frame.data(), w, h, 8, out.data()));
        for (uint32_t y = 0; y < h; ++y) {
            for (size_t x = 0; x < row; ++x) ASSERT_EQ(out[y * pitch + x], frame[y * row + x]) << y << "," << x;
            for (size_t x = row; x < pitch; ++x) EXPECT_EQ(out[y * pitch + x], 0xEE) << "padding untouched";
        }
    }
    std::vector<uint8_t> frame(16), out(16, 0xEE);
    EXPECT_FALSE(cameraPixelsToBgr24(frame.data(), 4, 4, 0, out.data())) << "RAW8 goes the sample way";
    EXPECT_EQ(out[0], 0xEE);
}

} // namespace
} // namespace zedra::test
