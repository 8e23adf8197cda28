// JPEG frames of an MJPEG camera, decoded at a frame size from the input.
#include "fuzz/FuzzInput.h"
#include "zedranam/MjpegDecoder.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zedra::fuzz::Input in(data, size);
    const int width = 1 + in.byte() % 64, height = 1 + in.byte() % 64;
    // 24-bit rows padded to 4 bytes, as the decoder's callers allocate them.
    std::vector<uint8_t> out(size_t((width * 3 + 3) & ~3) * size_t(height));
    zedra::nam::MjpegDecoder(width, height).decode(in.rest(), int32_t(in.restSize()), out.data());
    return 0;
}
