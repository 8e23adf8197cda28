// Packed 10- and 12-bit raw frames: unpacked in place in a buffer of exactly
// the size the unpackers' contract names, and read as samples for measuring.
#include "fuzz/FuzzInput.h"
#include "sdk/pipeline/RawUnpack.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zedra::fuzz::Input in(data, size);
    const uint8_t how = in.byte();
    const uint32_t format = how & 1 ? 19u : 12u; // RAW10PACK, RAW12PACK
    const uint32_t width = 1 + in.byte() % 96, height = 1 + in.byte() % 32;
    const uint32_t trailer = (how >> 1) % 48;
    const size_t packed = zedra::rawFrameBytes(format, width, height);
    std::vector<uint8_t> frame(packed);
    std::memcpy(frame.data(), in.rest(), std::min(packed, in.restSize()));
    std::vector<uint16_t> samples(size_t(width) * height);
    zedra::ReadRawSamples(frame.data(), format, width, height, samples.data());

    std::vector<uint8_t> buffer(zedra::unpackBufferBytes(format, width, height, trailer));
    std::memcpy(buffer.data(), frame.data(), packed);
    (format == 19 ? zedra::Unpack10BitPacked : zedra::Unpack12BitPacked)(buffer.data(), trailer, width, height);
    // Whole groups must come out as the measuring read gives them.
    const size_t whole = format == 19 ? samples.size() / 4 * 4 : samples.size() / 2 * 2;
    if (std::memcmp(buffer.data(), samples.data(), 2 * whole) != 0) __builtin_trap();
    return 0;
}
