// The stream formats of the simulated UVC cameras.
#include "sim/uvc/SimUvcEncode.h"
#include "platform/uvc/UvcTypes.h"
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace zedra::sim {

namespace {

// Turns one top-down RGB picture into the byte layout that a fourcc asks for. encodeUvcFrame picks
// the branch and replaces the contents of out: Motion JPEG goes through encodeJpeg, YUY2 is
// computed in place, and any other code falls through to flipped 24-bit rows. Nothing is kept
// between calls.
void encodeJpeg(const std::vector<uint8_t>& rgb, int w, int h, std::vector<uint8_t>& out)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // With a null pointer and zero size, libjpeg allocates and grows the buffer itself, so it has
    // to be released with free below.
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(cinfo.next_scanline) * size_t(w) * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes the last bytes and sets mem and size, so the copy into out must come after it.
    jpeg_finish_compress(&cinfo);
    out.assign(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
}

} // namespace

void encodeUvcFrame(const std::vector<uint8_t>& rgb, int w, int h, uint32_t fourcc, std::vector<uint8_t>& out)
{
    using namespace plat::uvc;
    if (fourcc == kFourccMjpg) {
        encodeJpeg(rgb, w, h, out);
    } else if (fourcc == kFourccYuy2) {
        out.resize(size_t(w) * size_t(h) * 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x + 1 < w; x += 2) {
                const uint8_t* a = &rgb[(size_t(y) * w + x) * 3];
                const uint8_t* b = a + 3;
                // Integer studio-range luma: white gives (220 * 255 + 128) >> 8 = 219, plus 16 is
                // 235; black gives 16.
                auto luma = [](const uint8_t* p) { return uint8_t(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16); };
                // Both pixels share one chroma pair, taken from their average. The weights of each
                // chroma sum to zero, so grey gives 128.
                const int r = (a[0] + b[0]) / 2, g = (a[1] + b[1]) / 2, bl = (a[2] + b[2]) / 2;
                uint8_t* o = &out[(size_t(y) * w + x) * 2];
                o[0] = luma(a);
                o[1] = uint8_t(((-38 * r - 74 * g + 112 * bl + 128) >> 8) + 128);
                o[2] = luma(b);
                o[3] = uint8_t(((112 * r - 94 * g - 18 * bl + 128) >> 8) + 128);
            }
    } else {
        const uint32_t stride = rgb24Stride(w);
        out.assign(size_t(stride) * size_t(h), 0);
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = &rgb[size_t(y) * w * 3];
            // Source row 0 lands in the last output row.
            uint8_t* d = &out[size_t(h - 1 - y) * stride];
            for (int x = 0; x < w; ++x) {
                d[3 * x] = s[3 * x + 2];
                d[3 * x + 1] = s[3 * x + 1];
                d[3 * x + 2] = s[3 * x];
            }
        }
    }
}

} // namespace zedra::sim
