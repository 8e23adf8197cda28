// Colour frames from a simulated colour camera: the sensor's colour filter
// mosaic over a scene of flat colour patches, so the host's demosaic can be
// checked colour by colour. The mosaic comes from the simulator's own copy of
// each row's filter pattern, never from the library's tables.
#pragma once
#include "sim/usb/SimFrameStream.h"
#include <array>
#include <cstdint>

namespace zedra::sim {

enum class SimColour : uint8_t { Red, Green, Blue };

// The colour filter pattern of a model-table row (the colours of the top-left
// 2 x 2 cell, row by row: 0 G R / B G, 1 R G / G B, 2 B G / G R, 3 G B / R G),
// or -1 for rows without a colour sensor.
int simBayerPattern(int row);

// Sample a lit filter site gives, and one under a filter of another colour.
inline constexpr uint8_t kPatchLit = 200;
inline constexpr uint8_t kPatchDark = 16;

// One byte a pixel, width x height, top row first. The scene is split into
// quadrants (top-left, top-right, bottom-left, bottom-right), each a flat
// patch of its colour, seen through the filter pattern given.
SimFrameStream::PixelSource colourPatchSource(int pattern, uint32_t width, uint32_t height,
                                              std::array<SimColour, 4> quadrants);

} // namespace zedra::sim
