#pragma once
// Byte operations on 24-bit frames and the time helpers shared by the cameras
// and panels. Rows are ((width * 24 + 31) >> 3) & ~3 bytes apart.

#include <cstdint>

uint32_t rgbRowStride(uint32_t width);

// Exchanges bytes 0 and 2 of every complete 3-byte group of the first count bytes.
void swapRedBlue(uint8_t* data, int count);
// Mirrors each row left to right in place.
void mirrorRgbRows(uint8_t* data, int width, int height);
// Turns the frame upside down in place.
void flipRgbRows(uint8_t* data, int width, int height);

struct SplitTime {
    uint32_t hours, minutes, seconds, milliseconds, microseconds;
};
SplitTime splitMicroseconds(uint64_t us);
void splitMicroseconds(uint64_t us, uint32_t* h, uint32_t* m, uint32_t* s, uint32_t* ms, uint32_t* usOut);

// Exposure microseconds <-> whole base-2 exponent of seconds, in place.
int expTimeToLog2(int* value);
int log2ToExpTime(int* value);
