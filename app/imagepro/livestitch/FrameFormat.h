#pragma once
// Frame layouts the processors accept and the conversions between a caller's
// buffer and the 8-bit, 3-channel matrices they work on. Frame type 0 (the
// camera's) is 3 bytes a pixel, R, G, B, rows padded to 4 bytes.

#include <opencv2/core.hpp>

#include <cstdint>

// The row length a caller's buffer has when it passes stride 0.
int defaultFrameStride(int type, int width);

// Wraps (type 0, 1: no copy) or converts (types 2, 3) the caller's buffer;
// with toEightBit 16-bit values become 8 bits (v / 257, rounded).
cv::Mat frameToMat(int type, const uint8_t* data, int width, int height, int stride, bool toEightBit);

// The inverse for an 8-bit 3-channel matrix: type 0 shares src's data.
cv::Mat matToFrame(int type, const cv::Mat& src, bool toSixteenBit);
