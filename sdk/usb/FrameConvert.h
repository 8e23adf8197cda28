// Pixel conversions of the USB frame path that other code also calls.
#pragma once
#include <cstdint>

namespace zedra {

// Packed 4:2:2 to 24-bit BGR: six output bytes from every four input bytes,
// width * height / 2 groups back to back, no row alignment.
void UyvyToBgr24(const void* input, void* output, int32_t width, int32_t height);

} // namespace zedra
