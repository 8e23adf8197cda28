// The MJPEG decoder entries against JPEGs encoded here with libjpeg-turbo.
#include "zedranam/zedranam.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

// Rounds a 24-bit row up to a multiple of four bytes: a width of 30 gives 92, while 32 gives 96
// with no padding.
uint32_t stride(int w) { return (uint32_t(w) * 3u + 3u) & ~3u; }

// Top half red, bottom half blue, as a baseline JPEG of w x h.
std::vector<uint8_t> encodeJpeg(int w, int h)
{
    std::vector<uint8_t> rgb(size_t(w) * 3 * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = y < h / 2 ? 255 : 0;
            p[1] = 0;
            p[2] = y < h / 2 ? 0 : 255;
        }
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // Must be set before jpeg_create_compress(), which already reports its errors through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null pointer and size 0 libjpeg allocates the output itself and grows it as needed;
    // the caller frees it, which happens below once the bytes are copied.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    // The library advances next_scanline with each row written, which ends the loop.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = &rgb[size_t(c.next_scanline) * w * 3];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// Closes the decoder on every exit, including the early return of a failed ASSERT. After a failed
// open it passes null to close, which the last test covers.
struct Decoder {
    void* d;
    Decoder(int w, int h) : d(MJPGDecoderOpen(ZN_FOURCC_MJPG, w, h)) {}
    ~Decoder() { MJPGDecoderClose(d); }
};

TEST(MjpegDecoder, DecodesBottomUpBgrWithPaddedRows)
{
    const int w = 30, h = 16; // 90 bytes of pixels in a 92-byte row
    Decoder dec(w, h);
    ASSERT_NE(dec.d, nullptr);
    const auto jpeg = encodeJpeg(w, h);
    // The filler differs from both 0 and 255, so a write into the padding shows.
    std::vector<uint8_t> out(size_t(stride(w)) * h, 0xEE);
    ASSERT_GE(MJPGDecoderDecode(dec.d, jpeg.data(), int32_t(jpeg.size()), out.data()), 0);

    // Bottom-up: the buffer's first row is the picture's bottom (blue), its
    // last row the picture's top (red).
    const uint8_t* pictureBottom = out.data();
    // Row 15 of 16, at 15 * 92 = 1380 bytes. The comparisons below allow a difference of 8 because
    // JPEG is lossy.
    const uint8_t* pictureTop = out.data() + size_t(h - 1) * stride(w);
    for (int x = 0; x < w; ++x) {
        EXPECT_NEAR(pictureTop[3 * x + 2], 255, 8) << x; // R
        EXPECT_NEAR(pictureTop[3 * x + 0], 0, 8) << x;   // B
        EXPECT_NEAR(pictureBottom[3 * x + 0], 255, 8) << x;
        EXPECT_NEAR(pictureBottom[3 * x + 2], 0, 8) << x;
    }
    EXPECT_EQ(out[90], 0xEE); // padding untouched
    EXPECT_EQ(out[91], 0xEE);
}

TEST(MjpegDecoder, RefusesDamagedOrForeignFrames)
{
    const int w = 32, h = 16;
    Decoder dec(w, h);
    ASSERT_NE(dec.d, nullptr);
    std::vector<uint8_t> out(size_t(stride(w)) * h);
    const auto good = encodeJpeg(w, h);
    // This and the next are intact JPEGs that only fail to match the 32 x 16 the decoder was
    // opened for.
    const auto wider = encodeJpeg(48, 16);
    const auto taller = encodeJpeg(32, 24);
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> garbage(good.size(), 0x5A);
    // Drops the two bytes of the end-of-image marker; the picture data itself is complete.
    std::vector<uint8_t> noEnd(good.begin(), good.end() - 2);

    struct Case {
        const char* what;
        const std::vector<uint8_t>* data;
    } cases[] = {{"wider", &wider}, {"taller", &taller}, {"truncated", &truncated},
                 {"garbage", &garbage}, {"no end marker", &noEnd}};
    // One decoder takes the bad frames in turn, so an error it did not recover from would show in
    // the final decode.
    for (const auto& c : cases)
        EXPECT_LT(MJPGDecoderDecode(dec.d, c.data->data(), int32_t(c.data->size()), out.data()), 0) << c.what;

    EXPECT_LT(MJPGDecoderDecode(dec.d, nullptr, 10, out.data()), 0);
    EXPECT_LT(MJPGDecoderDecode(dec.d, good.data(), 0, out.data()), 0);
    EXPECT_LT(MJPGDecoderDecode(dec.d, good.data(), int32_t(good.size()), nullptr), 0);
    // A valid address that did not come from open: the decoder has to tell its own handles from
    // others.
    int notADecoder = 0;
    EXPECT_LT(MJPGDecoderDecode(&notADecoder, good.data(), int32_t(good.size()), out.data()), 0);
    EXPECT_LT(MJPGDecoderDecode(nullptr, good.data(), int32_t(good.size()), out.data()), 0);

    // After all that the decoder still works.
    EXPECT_GE(MJPGDecoderDecode(dec.d, good.data(), int32_t(good.size()), out.data()), 0);
}

TEST(MjpegDecoder, OpensOnlyForMjpegOfAUsableSize)
{
    EXPECT_EQ(MJPGDecoderOpen(0x32595559u /* YUY2 */, 32, 16), nullptr);
    EXPECT_EQ(MJPGDecoderOpen(ZN_FOURCC_MJPG, 0, 16), nullptr);
    EXPECT_EQ(MJPGDecoderOpen(ZN_FOURCC_MJPG, 32, -16), nullptr);
    // Closing null has to be harmless; the check is that the call returns.
    MJPGDecoderClose(nullptr);
}

} // namespace
