// Where a frame's information record carries the exposure the frame was
// taken with and the brightness a camera measured itself. The transports
// fill these bytes; the core copies them without reading them.
//   bytes 24-27  exposure time in microseconds (u32)
//   bytes 28-29  analogue gain in percent (u16)
//   bytes 104-107 camera-measured mean brightness, 0..255 (u32)
//   bytes 108-111 camera-measured peak-average brightness, 0..255 (u32)
#pragma once
#include <zedracam.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zedra {

inline constexpr size_t kFrameExpoTimeAt = 24;
inline constexpr size_t kFrameExpoGainAt = 28;
inline constexpr size_t kFrameMeanBrightnessAt = 104;
inline constexpr size_t kFramePeakBrightnessAt = 108;
static_assert(sizeof(FrameInfo) == 112);

namespace detail {
template <typename V>
V frameField(const FrameInfo& f, size_t at) {
    V v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&f) + at, sizeof v);
    return v;
}
template <typename V>
void setFrameField(FrameInfo& f, size_t at, V v) {
    std::memcpy(reinterpret_cast<uint8_t*>(&f) + at, &v, sizeof v);
}
} // namespace detail

inline uint32_t frameExpoTime(const FrameInfo& f) { return detail::frameField<uint32_t>(f, kFrameExpoTimeAt); }
inline uint16_t frameExpoGain(const FrameInfo& f) { return detail::frameField<uint16_t>(f, kFrameExpoGainAt); }
inline uint32_t frameMeanBrightness(const FrameInfo& f) { return detail::frameField<uint32_t>(f, kFrameMeanBrightnessAt); }
inline uint32_t framePeakBrightness(const FrameInfo& f) { return detail::frameField<uint32_t>(f, kFramePeakBrightnessAt); }

inline void setFrameExposure(FrameInfo& f, uint32_t time, uint16_t gain) {
    detail::setFrameField(f, kFrameExpoTimeAt, time);
    detail::setFrameField(f, kFrameExpoGainAt, gain);
}
inline void setFrameBrightness(FrameInfo& f, uint32_t mean, uint32_t peak) {
    detail::setFrameField(f, kFrameMeanBrightnessAt, mean);
    detail::setFrameField(f, kFramePeakBrightnessAt, peak);
}

} // namespace zedra
