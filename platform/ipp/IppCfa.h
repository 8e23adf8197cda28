// Bayer (colour filter array) to three channels by plain interpolation.
// Output channels are red, green, blue as the grid names them; row steps are
// in bytes and the destination step may be negative (bottom-up writing).
#pragma once
#include <cstdint>

#include "platform/ipp/IppTypes.h"

namespace zedra::plat::ipp {

// Colours of the first 2 x 2 cell, row by row.
enum class BayerGrid : int32_t { BGGR = 0, RGGB = 1, GBRG = 2, GRBG = 3 };

Status cfaToRgb8u(const uint8_t* src, int32_t srcStep, Size size, uint8_t* dst, int32_t dstStep, BayerGrid grid);
Status cfaToRgb16u(const uint16_t* src, int32_t srcStep, Size size, uint16_t* dst, int32_t dstStep, BayerGrid grid);

} // namespace zedra::plat::ipp
