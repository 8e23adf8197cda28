/*
 * Decompresses one JPEG frame per call through libjpeg into the caller's buffer. decode checks the
 * arguments and keeps all libjpeg state on its own stack, so nothing carries over between frames.
 * decodeInto does the work, and libjpeg's errors and warnings return to its setjmp through the two
 * handlers.
 */
#include "zedranam/MjpegDecoder.h"

#include "zedranam/VideoWriter.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace zedra::nam {

namespace {

// pub has to stay first: onError casts libjpeg's pointer to it back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// A warning means damaged data (a truncated frame above all): refuse the
// frame rather than hand out grey rows as a picture.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        onError(cinfo);
}

// Kept free of objects with destructors: longjmp leaves it from inside libjpeg.
int32_t decodeInto(jpeg_decompress_struct* cinfo, ErrorManager* err, const uint8_t* data, int32_t length,
                   uint8_t* output, int width, int height)
{
    cinfo->err = jpeg_std_error(&err->pub);
    err->pub.error_exit = onError;
    err->pub.emit_message = onMessage;
    // The handlers are set before the create call, which can itself fail. decode zeroes cinfo, so
    // destroying it is harmless even then.
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(cinfo);
        return kDecodeCorrupt;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(cinfo);
        return kDecodeCorrupt;
    }
    // Checked before any row is written, since the caller's buffer is sized for the opened
    // dimensions.
    if (static_cast<int>(cinfo->image_width) != width || static_cast<int>(cinfo->image_height) != height) {
        jpeg_destroy_decompress(cinfo);
        return kDecodeWrongSize;
    }
    cinfo->out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(cinfo);
    const uint32_t stride = paddedRowBytes(static_cast<uint32_t>(width));
    while (cinfo->output_scanline < cinfo->output_height) {
        // JPEG rows arrive top first: at height 480, scanline 0 goes to row 479.
        JSAMPROW row = output + static_cast<size_t>(height - 1 - static_cast<int>(cinfo->output_scanline)) * stride;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return 0;
}

} // namespace

int32_t MjpegDecoder::decode(const uint8_t* data, int32_t length, uint8_t* output) const
{
    if (!data || length <= 0 || !output)
        return kDecodeBadArgument;
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    return decodeInto(&cinfo, &err, data, length, output, m_width, m_height);
}

} // namespace zedra::nam
