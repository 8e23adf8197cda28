// Channel copies between 4-sample and 3-sample pixels. AC4C3 drops the fourth
// sample; C3AC4 writes the first three samples and leaves the fourth as it was.
// Row steps are in bytes and may be negative.
#pragma once
#include <cstdint>

#include "platform/ipp/IppTypes.h"

namespace zedra::plat::ipp {

Status copyAC4C3_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, Size size);
Status copyAC4C3_16u(const uint16_t* src, int32_t srcStep, uint16_t* dst, int32_t dstStep, Size size);
Status copyC3AC4_8u(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, Size size);
Status copyC3AC4_16u(const uint16_t* src, int32_t srcStep, uint16_t* dst, int32_t dstStep, Size size);

} // namespace zedra::plat::ipp
