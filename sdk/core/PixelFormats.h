// The pixel-format table the whole library shares: index, name, bits per
// pixel and bytes per processed pixel.
#pragma once
#include <cstdint>

namespace zedra {

inline constexpr uint32_t kPixelFormatCount = 20;
inline constexpr uint8_t kPixelFormatNone = 20;

struct PixelFormatInfo {
    const char* name;
    uint8_t bits;
    uint8_t bytes;
};

const PixelFormatInfo& pixelFormatInfo(uint32_t index); // index below kPixelFormatCount
// Formats the camera delivers as YUV: no demosaic.
bool isYuvFormat(uint32_t index);

} // namespace zedra
