/*
 * Maps a pixel-format index to its name, bit depth and bytes per pixel from one constant table,
 * and tells which indexes are YUV.
 */
#include "sdk/core/PixelFormats.h"

namespace zedra {

namespace {
constexpr PixelFormatInfo kFormats[kPixelFormatCount] = {
    {"RAW8", 8, 1},     {"RAW10", 10, 2},   {"RAW12", 12, 2},   {"RAW14", 14, 2},     {"RAW16", 16, 2},
    {"YUV411", 8, 2},   {"VUYY", 8, 2},     {"YUV444", 8, 3},   {"RGB888", 8, 3},     {"GMCY8", 8, 1},
    {"GMCY12", 12, 2},  {"UYVY", 8, 2},     {"RAW12PACK", 12, 2}, {"RAW11", 11, 2},   {"HDR8HL", 16, 2},
    {"HDR10HL", 16, 2}, {"HDR11HL", 16, 2}, {"HDR12HL", 16, 2}, {"HDR14HL", 16, 2},   {"RAW10PACK", 10, 2},
};
} // namespace

// An index of 20 or more gives entry 0, RAW8, so the reference stays valid.
const PixelFormatInfo& pixelFormatInfo(uint32_t index) { return kFormats[index < kPixelFormatCount ? index : 0]; }

bool isYuvFormat(uint32_t index) { return index == 5 || index == 6 || index == 7 || index == 11; }

} // namespace zedra
