// An Ethernet camera's frame read by its own description: the first part of
// the input is a discovery reply (its trailer items say where in the frame's
// tail each value lies), the rest is the frame as it arrived. Every item is
// read only where it lies inside the frame.
#include "fuzz/FuzzInput.h"
#include "sdk/net/GDesc.h"
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zedra;
    fuzz::Input in(data, size);
    const size_t descBytes = std::min<size_t>(in.u16(), in.restSize());
    GInfo camera;
    if (unpack_info(in.rest(), descBytes, camera) < 0) return 0;
    for (size_t i = 0; i < descBytes; ++i) in.byte();
    // The frame in a buffer of its own size, so a read past it is caught.
    const std::vector<uint8_t> frame(in.rest(), in.rest() + in.restSize());
    FrameInfo info{};
    readGigeTrailer(camera.desc, frame.data(), uint32_t(frame.size()), info);
    return 0;
}
