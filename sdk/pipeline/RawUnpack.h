// Packed raw formats: 10-bit (4 samples in 5 bytes) and 12-bit (2 samples in
// 3 bytes), and reading any raw frame as 16-bit samples.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra {

// In place, from the end of the buffer: N = width * height samples become N
// 16-bit samples. A trailer of trailerBytes bytes, found behind the packed
// data rounded up to 16 bytes, is first moved to offset N * 2. Only whole
// groups are expanded. The buffer must hold unpackBufferBytes(...) bytes: the
// frame as sent (packed data rounded up, then the trailer) and the result
// (N * 2 bytes, then the trailer), whichever is longer; for frames of a few
// pixels the rounded packed data is the longer one.
void Unpack10BitPacked(void* buffer, uint32_t trailerBytes, uint32_t width, uint32_t height);
void Unpack12BitPacked(void* buffer, uint32_t trailerBytes, uint32_t width, uint32_t height);

// Bytes an in-place unpack of RAW10PACK (19) or RAW12PACK (12) reads and
// writes; 0 for other formats.
size_t unpackBufferBytes(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t trailerBytes);

// Bytes of pixel data of a raw frame of the given pixel-format code
// (packed formats rounded up to 16 bytes); 0 for formats that are not raw.
size_t rawFrameBytes(uint32_t pixelFormat, uint32_t width, uint32_t height);

// Copies a raw frame of any raw pixel format into width * height 16-bit
// samples at their own bit depth, unpacking RAW10PACK and RAW12PACK, without
// touching the frame. Measurements read packed frames through this: taking
// packed bytes as 16-bit samples gives meaningless brightness. False for
// formats that are not raw.
bool ReadRawSamples(const void* frame, uint32_t pixelFormat, uint32_t width, uint32_t height, uint16_t* out);

} // namespace zedra
