// The camera's time stamps and GPS text turned into the frame information's
// values: UTC nanoseconds, calendar breakdown, position and altitude.
#pragma once
#include <cstdint>

struct FrameInfo;

namespace zedra {

struct UtcTime {
    uint16_t year, month, day, hour, minute, second, millisecond, microsecond, nanosecond;
};

// Nanoseconds since 1970-01-01 UTC broken down; false outside the calendar.
bool UtcTimeFromNs(uint64_t ns, UtcTime* out);
// Seconds since 1970 of a UTC date (month 0-based, year - 1900); months
// outside 0..11 carry into the year.
int64_t UtcToSeconds(int32_t second, int32_t minute, int32_t hour, int32_t day, int32_t month, int32_t year);
// The camera's 15-byte time-stamp block in nanoseconds since 1970.
uint64_t TimeStampToNs(const uint8_t* block);
// Altitude text (6 bytes, metres with one fraction digit) in thousandths of a metre.
int32_t ParseAltitude(const uint8_t* text);
// The camera's GPS record (at least 60 bytes) into the UTC and position
// fields; false when the record is empty. Satellite digits 21, 21: times only.
bool ParseGpsRecord(::FrameInfo* out, const uint8_t* record);

} // namespace zedra
