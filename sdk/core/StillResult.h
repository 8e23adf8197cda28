// The outcome of one synchronously captured still.
#pragma once
#include "sdk/core/ICam.h"
#include <cstdint>

namespace zedra {

struct StillResult {
    int32_t status = -1;      // 1 frame, 0 stopped before one came, < 0 failure
    uint8_t pixelFormat = 20; // 20: none
    ::FrameInfo info{};
};

// One still request: resolution index, frames, raw samples instead of processed.
struct StillRequest {
    uint32_t resolution = 0;
    uint32_t count = 0;
    bool raw = false;
};

} // namespace zedra
