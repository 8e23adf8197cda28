// Multi-region helpers shared by the device core and the network and
// frame-grabber devices: checking and merging a list of regions into one
// frame, and splitting a grid of regions into its column and row spans.
#pragma once
#include "sdk/usb/Cam.h"
#include <cstdint>
#include <utility>
#include <vector>

namespace zedra {

using Span = std::pair<int32_t, int32_t>; // start, end (exclusive)

// Checks n regions (right and bottom exclusive) and grows `merged` (handed in
// zeroed) to the frame they make packed side by side. A step of 0 counts as 1.
int32_t MergeRoiN(CamRect& merged, const CamRect* rects, uint32_t n, uint32_t xAlign, uint32_t yAlign, uint32_t widthStep,
                  uint32_t heightStep);

struct RoiN {
    // Splits regions given row by row into column spans and row spans.
    static int32_t Split(const CamRect* rects, uint32_t n, std::vector<Span>& columns, std::vector<Span>& rows);
};

} // namespace zedra
