// Mirror an image in place: reverse each row's pixels, the row order, or both.
#pragma once
#include <cstdint>

#include "platform/ipp/IppTypes.h"

namespace zedra::plat::ipp {

enum class MirrorAxis { LeftRight, TopBottom, Both };

// channels 1, 3 or 4; step in bytes (positive).
Status mirror8u(uint8_t* buf, int32_t step, Size size, int32_t channels, MirrorAxis axis);
Status mirror16u(uint16_t* buf, int32_t step, Size size, int32_t channels, MirrorAxis axis);

} // namespace zedra::plat::ipp
