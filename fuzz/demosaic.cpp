// The stand-alone demosaic export with sizes, patterns and bit depths from
// the input, into an output buffer of exactly the documented size.
#include "fuzz/FuzzInput.h"
#include <zedracam.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr uint32_t code(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zedra::fuzz::Input in(data, size);
    static const uint32_t codes[] = {code("RGGB"), code("BGGR"), code("GRBG"), code("GBRG"),
                                     code("YUY2"), code("MONO"), code("Y800")};
    static const uint8_t outBits[] = {24, 32, 48, 64, 16};
    const uint32_t fourcc = codes[in.byte() % 7];
    const uint8_t bits = uint8_t(7 + in.byte() % 11); // 7..17: one below and one above the range
    const uint8_t outputBits = outBits[in.byte() % 5];
    const int32_t width = 1 + in.u16() % 96, height = 1 + in.u16() % 64;

    const bool yuv = fourcc == code("YUY2");
    const size_t sampleBytes = yuv || bits > 8 ? 2 : 1;
    std::vector<uint8_t> input(size_t(width) * size_t(height) * sampleBytes);
    for (size_t i = 0; i < input.size() && in.restSize(); ++i) input[i] = in.byte();
    // Deep samples keep within their bit depth, as a camera delivers them.
    if (!yuv && bits > 8)
        for (size_t i = 1; i < input.size(); i += 2) input[i] &= uint8_t((1u << (bits - 8)) - 1);
    const uint32_t written = yuv ? 24u : std::max<uint32_t>(outputBits, 8u);
    const size_t pitch = (size_t(width) * written / 8 + 3) & ~size_t(3);
    std::vector<uint8_t> output(pitch * size_t(height));
    Zedracam_deBayerV2(fourcc, width, height, input.data(), output.data(), bits, outputBits);
    return 0;
}
