// The ST4 guide port's wire facts, shared by the library and the simulated
// devices: the HID guide adapter's identity and reports, and the guide-pulse
// limits both kinds of port accept.
#pragma once
#include <cstdint>

namespace zedra::st4proto {

inline constexpr uint16_t kHidVendorId = 0x10C4;
inline constexpr uint16_t kHidProductId = 0x82CD;

// Output report: id, direction + kDirectionBase, duration in ms (u16 little-endian).
inline constexpr uint8_t kPulseReportId = 3;
inline constexpr uint32_t kPulseReportBytes = 4;
// Input report: id, then non-zero while a pulse runs.
inline constexpr uint8_t kStateReportId = 5;
inline constexpr uint32_t kStateReportBytes = 2;

inline constexpr uint8_t kDirectionBase = 130; // also the camera's pulse request (0x82 + direction)
inline constexpr uint32_t kDirections = 4;      // north, south, east, west: 0..3
inline constexpr uint32_t kMaxDurationMs = 0xFFFF;

} // namespace zedra::st4proto
