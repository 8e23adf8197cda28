#pragma once
// Decoder of the JPEG frames that MJPEG cameras deliver, into 24-bit
// blue-green-red rows, bottom-up, padded to 4 bytes.

#include <cstdint>

namespace zedra::nam {

class MjpegDecoder {
public:
    MjpegDecoder(int width, int height) : m_width(width), m_height(height) {}
    int width() const { return m_width; }
    int height() const { return m_height; }

    // 0 when the frame was decoded into output; negative when the data is not
    // a complete JPEG of the opened size (output may then hold partial rows).
    int32_t decode(const uint8_t* data, int32_t length, uint8_t* output) const;

private:
    int m_width;
    int m_height;
};

constexpr int32_t kDecodeBadArgument = -1;
constexpr int32_t kDecodeWrongSize = -2;
constexpr int32_t kDecodeCorrupt = -3;

} // namespace zedra::nam
