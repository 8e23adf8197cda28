// Automatic exposure of the engine: the brightness measures, the controller
// that moves exposure time and gain towards the target, the anti-flicker
// rounding of exposure times and the setters of the controller's range.
// PL_AutoExposure itself is declared with the other grab-thread steps
// (PlGrabSteps.h).
#pragma once
#include "sdk/pipeline/PlEngine.h"
#include "sdk/pipeline/PlSetting.h"

#include <cstdint>

struct FrameInfo;

namespace zedra {

// Results of the controller.
enum AeResult : int32_t {
    kAeNotReady = -2, // the frame does not show the current settings yet
    kAeGaveUp = -1,   // a once run ended without reaching the target
    kAeStep = 0,      // a step was taken, or nothing was due
    kAeStable = 1,
};

// Camera events raised by auto exposure.
inline constexpr uint32_t kEventAeStable = 13;
inline constexpr uint32_t kEventAeOnceFailed = 14;

// Rounds an exposure time to whole mains-flicker periods (HZ50 0: 60 Hz,
// 1: 50 Hz) and returns the time the device will really use for it. t = 1
// returns one period itself. Without an engine, with anti-flicker off, or
// when the device cannot expose one whole period, only the device's answer. Called with engineLock held by the controller.
template <typename T>
uint32_t AntiFlickerExpoTime(const PlEngineT<T>* engine, const PlCallbacks& callbacks, uint32_t t);

// The controller's range; a zero argument keeps its limit. Gains apply only
// to models with a gain range.
template <typename T>
void PL_SetAutoExpoRange(PlEngineT<T>* engine, uint32_t maxTime, uint32_t minTime, uint16_t maxGain,
                         uint16_t minGain);
// Sets the exposure time from outside the controller and restarts its search; always 0.
template <typename T>
int PL_SetExpoTime(PlEngineT<T>* engine, uint32_t time);

// Measure, and one control step under engineLock: 0, or the event to raise (13, 14).
template <typename T>
int AutoExposure(PlEngineT<T>* engine, const void* frameData, const PlRect* roi, const FrameInfo* frame);
// The controller on one brightness (0..255); the caller holds engineLock.
template <typename T>
int AutoExposureControl(PlEngineT<T>* engine, int brightness, const FrameInfo* frame);

// value × permille / 1000, rounded; 0 when the product does not fit.
uint32_t PermilleOf(uint16_t value, uint32_t permille);

// Brightness measures over a rectangle of a bottom-up frame (image row y is
// stored row h - 1 - y; rows without padding). Each returns 0..255, or -1
// when the rectangle clipped to the frame is empty.
int AvgIntensityByte(int w, int h, const PlRect& rect, const uint8_t* data);
int AvgIntensityUshort(int w, int h, const PlRect& rect, int bits, const uint16_t* data);
// Mean of the brightest percent of the samples; hist holds at least 2^bits counters.
int PeakAverageIntensityByte(int percent, int w, int h, const PlRect& rect, const uint8_t* data, uint32_t* hist);
int PeakAverageIntensityUshort(int percent, int w, int h, const PlRect& rect, int bits, const uint16_t* data,
                               uint32_t* hist);
// Luma of VUYY (6) and UYVY (11) frames through the engine's luma table.
int AvgIntensityYuv(int w, int h, const PlRect& rect, const uint8_t* data, const int32_t* lumaTable, int format);
// GMCY frames: 1.5 × the mean sample (8-bit samples; bits > 8 scales 16-bit ones down).
int AvgIntensityGmcy(int w, int h, const PlRect& rect, const uint8_t* data);
int AvgIntensityGmcy(int w, int h, const PlRect& rect, int bits, const uint16_t* data);
// From the red, green and blue sums the camera appends behind the pixel data.
// sixteen: the frame came to the 16-bit engine (two bytes per sample).
int GetAverageIntensityIsp(int w, int h, const PlRect& rect, int bits, const void* data, int format, bool sixteen);

} // namespace zedra
