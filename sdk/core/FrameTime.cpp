/*
 * Turns the camera's stamps and GPS bytes into numbers and splits nanosecond times into calendar
 * fields. ParseGpsRecord drives the parsing: it passes two stamps to TimeStampToNs, which relies
 * on UtcToSeconds, and hands the last six bytes to ParseAltitude. UtcTimeFromNs goes the other
 * way, from nanoseconds to a date. Nothing is kept between calls.
 */
#include "sdk/core/FrameTime.h"

#include <zedracam.h>

#include <ctime>

namespace zedra {

namespace {
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Digits arrive as values 0 to 9, not as ASCII characters, so no '0' is subtracted; only
// separators, signs and hemisphere letters are characters.
int two(const uint8_t* p) { return p[0] * 10 + p[1]; }
int64_t digits(const uint8_t* p, int n)
{
    int64_t v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + p[i];
    return v;
}
} // namespace

bool UtcTimeFromNs(uint64_t ns, UtcTime* out)
{
    if (!out) return false;
    // The remainder splits into three groups of three digits: 123456789 gives 123 ms, 456 us and
    // 789 ns.
    const uint64_t r = ns % 1'000'000'000ull;
    const time_t seconds = time_t(ns / 1'000'000'000ull);
    std::tm tm{};
    if (!gmtime_r(&seconds, &tm)) return false;
    const int64_t year = int64_t(tm.tm_year) + 1900;
    if (year < 0 || year > 0xFFFF) return false;
    *out = UtcTime{uint16_t(year),          uint16_t(tm.tm_mon + 1),        uint16_t(tm.tm_mday),
                   uint16_t(tm.tm_hour),    uint16_t(tm.tm_min),            uint16_t(tm.tm_sec),
                   uint16_t(r / 1'000'000), uint16_t(r % 1'000'000 / 1000), uint16_t(r % 1000)};
    return true;
}

int64_t UtcToSeconds(int32_t second, int32_t minute, int32_t hour, int32_t day, int32_t month, int32_t year)
{
    static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t y = int64_t(year) + 1900;
    int64_t m = month;
    if (m < 0 || m > 11) {
        // Rounds towards the earlier year for negative months: -1 gives carry -1 and month 11, -12
        // gives carry -1 and month 0.
        const int64_t carry = m >= 0 ? m / 12 : -((11 - m) / 12);
        y += carry;
        m -= carry * 12;
    }
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int64_t p = y - 1;
    // Counts the days of all full years before y; 719162 is that count for 1970, so 1 January 1970
    // gives 0.
    int64_t days = 365 * p + p / 4 - p / 100 + p / 400 + kBefore[m] + (leap && m >= 2 ? 1 : 0) - 719'162;
    return (days + day - 1) * 86'400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
}

uint64_t TimeStampToNs(const uint8_t* b)
{
    // The year has two digits counted from 2000, hence 100 + two(b) as years since 1900.
    const int64_t s = UtcToSeconds(b[8], b[7], b[6], two(b + 4), two(b + 2) - 1, 100 + two(b));
    return ((uint64_t(s) * 1000 + le16(b + 9)) * 1000 + le16(b + 11)) * 1000 + le16(b + 13);
}

int32_t ParseAltitude(const uint8_t* t)
{
    // The number is right-aligned with t[4] skipped as the decimal point, so short values leave
    // separators in front: ",M,5.3" gives 5300. These narrower patterns must be tested before the
    // general ',' and '-' cases, or a letter or sign would be summed as a digit.
    if (t[0] == ',' && t[1] == 'M' && t[2] == ',') return t[3] * 1000 + t[5] * 100;
    if (t[0] == 'M' && t[1] == ',' && t[2] == '-') return -t[3] * 1000 - t[5] * 100;
    if (t[0] == 'M' && t[1] == ',') return t[2] * 10'000 + t[3] * 1000 + t[5] * 100;
    if (t[0] == ',' && t[1] == '-') return -(t[2] * 10'000 + t[3] * 1000 + t[5] * 100);
    const int32_t a = t[1] * 100 + t[2] * 10 + t[3];
    if (t[0] == ',') return (a * 10 + t[5]) * 100;
    if (t[0] == '-') return -(a * 10 + t[5]) * 100;
    return (t[0] * 10'000 + a * 10 + t[5]) * 100;
}

bool ParseGpsRecord(::FrameInfo* out, const uint8_t* rec)
{
    if (!out || !rec || rec[53] == 0) return false;
    out->utcStart = TimeStampToNs(rec);
    out->utcEnd = TimeStampToNs(rec + 15);
    if (rec[30] == 21 && rec[31] == 21) return true;
    // Three degree digits, then minutes with five decimals; dividing by 6 gives millionths of a
    // degree: 30.30000 minutes is 3030000, giving 505000.
    int64_t lon = digits(rec + 32, 3) * 1'000'000 + digits(rec + 35, 7) / 6;
    int64_t lat = digits(rec + 43, 2) * 1'000'000 + digits(rec + 45, 7) / 6;
    if (rec[42] == 'W') lon = -lon;
    if (rec[52] == 'S') lat = -lat;
    out->longitude = int32_t(lon);
    out->latitude = int32_t(lat);
    out->altitude = ParseAltitude(rec + 54);
    out->satellites = uint16_t(rec[30] * 10 + rec[31]);
    return true;
}

} // namespace zedra
