// Kernels of the three frame corrections: adding frames into the capture
// sums, turning the sums into flat-field gains, dark frames and hot pixels,
// or fixed-pattern offsets, and applying the data to frames. Raw and mono
// data are packed planes (index y * width + x); colour data are three planes
// red, green, blue, whatever the byte order of the frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zedra {

// Which class each sample of a plane belongs to: of[2 * (x & 1) + (y & 1)],
// 0 .. count - 1. A Bayer mosaic has the three colours of its pattern (green
// 1), a monochrome plane one class.
struct SampleClasses {
    uint8_t of[4] = {};
    uint8_t count = 1;
};
// The classes of a Bayer plane with pattern code `pattern` by the engine's
// 16-entry colour table.
SampleClasses BayerClasses(const uint8_t* colorTable, uint8_t pattern);

using HotPixelList = std::vector<std::pair<uint16_t, uint16_t>>;

// Capture: sums[i] += sample i of a packed plane.
void AccumulatePlane(uint32_t* sums, const uint8_t* samples, size_t count);
void AccumulatePlane(uint32_t* sums, const uint16_t* samples, size_t count);
// Capture of a colour frame: sums[3 * (y * width + x) + c] += byte c of the
// pixel, pixels bytesPerPixel apart, rows `stride` bytes apart.
void AccumulateColor(uint32_t* sums, const uint8_t* pixels, int width, int height, size_t stride,
                     int bytesPerPixel);

// Flat-field gains in 1/4096: class total x 4096 / (class count x sum, a sum
// of 0 counting as 1), capped at 0xFFFFFFFF >> bitDepth, truncated. False,
// with gains untouched, when a class sums to 0.
bool FfcGainsPlane(const uint32_t* sums, int width, int height, const SampleClasses& classes, uint8_t bitDepth,
                   uint32_t* gains);
// The same per channel of colour sums (red is channel redIndex: 2 for
// blue-green-red frames, 0 for red-green-blue ones), 8-bit cap.
bool FfcGainsColor(const uint32_t* sums, int width, int height, int redIndex, uint32_t* const planes[3]);

// Dark frame: sum / frames, truncated.
template <typename T>
void DarkPlane(const uint32_t* sums, size_t count, uint32_t frames, T* dark);
void DarkColor(const uint32_t* sums, int width, int height, int redIndex, uint32_t frames, uint8_t* const planes[3]);

// Appends the hot pixels of a dark frame: interior samples (2 <= x <=
// width - 3, 2 <= y <= height - 3) whose weighted value, on the 8-bit scale,
// exceeds the weighted mean over the whole area + 16; nothing when that mean
// is above 64 (not a dark frame). weights[2 * (x & 1) + (y & 1)].
template <typename T>
void DarkHotPixels(const T* dark, int width, int height, const double weights[4], uint8_t bitDepth,
                   HotPixelList& out);

// Fixed-pattern offsets: sum / frames - class mean, truncated toward zero.
// False, with offsets untouched, when a class sums to 0.
bool FpncOffsetsPlane(const uint32_t* sums, int width, int height, const SampleClasses& classes, uint32_t frames,
                      int32_t* offsets);
bool FpncOffsetsColor(const uint32_t* sums, int width, int height, int redIndex, uint32_t frames,
                      int32_t* const planes[3]);

// v = clamp(v - offset, 0, max) on a packed plane.
void FpncApplyPlane(uint8_t* samples, size_t count, const int32_t* offsets, uint32_t max);
void FpncApplyPlane(uint16_t* samples, size_t count, const int32_t* offsets, uint32_t max);

// Colour frames (rows `stride` bytes, pixels bytesPerPixel apart, a fourth
// byte untouched): the plane formulas per channel with max 255.
struct ColorFrame {
    uint8_t* pixels;
    int width, height;
    size_t stride;
    int bytesPerPixel;
    int redIndex;
};
void FfcApplyColor(const ColorFrame& f, const uint32_t* const planes[3]);
void DfcApplyColor(const ColorFrame& f, const uint8_t* const planes[3]);
void FpncApplyColor(const ColorFrame& f, const int32_t* const planes[3]);

// Hot-pixel repair in list order, in place: the mean (>> 2) of the four
// samples at distance d (2 keeps a Bayer colour, 1 for mono); positions whose
// neighbours leave the frame are skipped.
template <typename T>
void RepairHotPixels(T* samples, int width, int height, int d, const HotPixelList& list);
void RepairHotPixelsColor(const ColorFrame& f, const HotPixelList& list);

} // namespace zedra
