// Pixel conversions of the USB frame path that other code also calls: the
// camera's packed 4:2:2 formats (and the YUY2 order of the deBayer exports)
// to 24-bit blue-green-red.
#pragma once
#include <cstdint>

namespace zedra {

// Packed 4:2:2 to 24-bit BGR: six output bytes from every four input bytes,
// width * height / 2 groups back to back, no row alignment.
// UYVY groups are U Y0 V Y1.
void UyvyToBgr24(const void* input, void* output, int32_t width, int32_t height);
// YUY2 (also called YUYV) groups are Y0 U Y1 V: the order of a UVC or V4L2
// YUYV camera, and what the deBayer exports take under those codes.
void Yuy2ToBgr24(const void* input, void* output, int32_t width, int32_t height);
// VUYY groups are V U Y1 Y0 (the second pixel's luma comes first).
void VuyyToBgr24(void* output, const void* input, int32_t width, int32_t height);

} // namespace zedra
