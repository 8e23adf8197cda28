// The camera's time stamps, GPS text and the front buffers' frame sizes.
#include "sdk/core/FrameBuffers.h"
#include "sdk/core/FrameTime.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace zedra::test {
namespace {

// A 15-byte camera time-stamp block.
std::array<uint8_t, 15> stamp(int year, int month, int day, int h, int m, int s, int ms, int us, int ns)
{
    // Year, month and day are stored as one decimal digit per byte, the hour, minute and second as
    // plain binary bytes, and the three sub-second fields as 16-bit values, low byte first.
    // 2024-02-29 therefore starts 2, 4, 0, 2, 2, 9. Only two year digits are kept, so the year has
    // to lie in 2000 to 2099.
    std::array<uint8_t, 15> b{};
    const int y = year - 2000;
    b[0] = uint8_t(y / 10), b[1] = uint8_t(y % 10);
    b[2] = uint8_t(month / 10), b[3] = uint8_t(month % 10);
    b[4] = uint8_t(day / 10), b[5] = uint8_t(day % 10);
    b[6] = uint8_t(h), b[7] = uint8_t(m), b[8] = uint8_t(s);
    b[9] = uint8_t(ms), b[10] = uint8_t(ms >> 8);
    b[11] = uint8_t(us), b[12] = uint8_t(us >> 8);
    b[13] = uint8_t(ns), b[14] = uint8_t(ns >> 8);
    return b;
}

TEST(FrameTime, TimeStampsAndCalendar)
{
    // 1'709'208'000 seconds is 2024-02-29 12:00:00 UTC; the 1 ms, 2 us and 3 ns fields add
    // 1'002'003 ns.
    EXPECT_EQ(TimeStampToNs(stamp(2024, 2, 29, 12, 0, 0, 1, 2, 3).data()), 1'709'208'000'001'002'003ull);
    EXPECT_EQ(TimeStampToNs(stamp(2000, 1, 1, 0, 0, 0, 0, 0, 0).data()), 946'684'800'000'000'000ull);

    // Fields follow the convention of struct tm: month counts from 0 and year from 1900, so 70 is
    // 1970. Months outside 0 to 11 carry into the neighbouring year.
    struct Case {
        int s, m, h, day, month, year;
        int64_t want;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 0, 70, 0},                 // the epoch
        {59, 59, 23, 31, 11, 99, 946'684'799},  // 1999-12-31 23:59:59
        {0, 0, 0, 1, 12, 99, 946'684'800},      // month 12 of 1999 is January 2000
        {0, 0, 0, 1, -1, 100, 944'006'400},     // month -1 of 2000 is December 1999
        {0, 0, 0, 1, 2, 100, 951'868'800},      // 2000-03-01: 2000 is a leap year
        {0, 0, 0, 1, 2, 200, 4'107'542'400},    // 2100-03-01: 2100 is not
    };
    for (const Case& c : cases)
        EXPECT_EQ(UtcToSeconds(c.s, c.m, c.h, c.day, c.month, c.year), c.want) << c.year << "/" << c.month;

    UtcTime t{};
    ASSERT_TRUE(UtcTimeFromNs(1'709'208'000'001'002'003ull, &t));
    // The memcmp needs UtcTime to begin with nine consecutive 16-bit fields in this order. The
    // month counts from 1 here, unlike the argument of UtcToSeconds.
    const uint16_t want[9] = {2024, 2, 29, 12, 0, 0, 1, 2, 3};
    EXPECT_EQ(std::memcmp(&t, want, sizeof want), 0);
    // 2^64 - 1 ns is about 584.5 years after 1970, which falls in 2554.
    ASSERT_TRUE(UtcTimeFromNs(~0ull, &t)) << "the largest time is still a date";
    EXPECT_EQ(t.year, 2554);
}

TEST(FrameTime, Altitude)
{
    struct Case {
        std::array<uint8_t, 6> text;
        int32_t want;
    };
    const uint8_t s = '.';
    // Digits are the values 0 to 9, not ASCII characters, while the signs and the point are
    // characters. Leading commas and 'M' are skipped, and the result is in thousandths: '-', 1, 2,
    // 3, '.', 4 is -123.4, so -123'400.
    const Case cases[] = {
        {{',', 'M', ',', 1, s, 5}, 1500},      {{'M', ',', '-', 2, s, 5}, -2500},
        {{'-', 1, 2, 3, s, 4}, -123'400},      {{1, 2, 3, 4, s, 5}, 1'234'500},
        {{'M', ',', 4, 2, s, 0}, 42'000},      {{',', '-', 1, 7, s, 3}, -17'300},
        {{',', 9, 8, 7, s, 6}, 987'600},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseAltitude(c.text.data()), c.want) << int(c.text[0]);
}

// Builds a 60-byte record: start stamp at 0, end stamp at 15, two satellite digits at 30,
// longitude at 32, latitude at 43, a valid mark at 53 and the altitude at 54.
std::array<uint8_t, 60> gps(bool fix)
{
    std::array<uint8_t, 60> r{};
    const auto a = stamp(2024, 2, 29, 12, 0, 0, 0, 0, 0), b = stamp(2024, 2, 29, 12, 0, 1, 0, 0, 0);
    std::memcpy(r.data(), a.data(), 15);
    std::memcpy(r.data() + 15, b.data(), 15);
    r[30] = fix ? 0 : 21, r[31] = fix ? 7 : 21;
    const uint8_t lon[10] = {0, 1, 3, 3, 0, 0, 0, 0, 0, 0}; // 013 degrees 30.00000 minutes
    std::memcpy(r.data() + 32, lon, 10);
    r[42] = 'W';
    const uint8_t lat[9] = {4, 8, 1, 5, 0, 0, 0, 0, 0}; // 48 degrees 15.00000 minutes
    std::memcpy(r.data() + 43, lat, 9);
    r[52] = 'N';
    r[53] = 1;
    const uint8_t alt[6] = {',', 5, 2, 1, '.', 5};
    std::memcpy(r.data() + 54, alt, 6);
    return r;
}

TEST(FrameTime, GpsRecord)
{
    ::FrameInfo info{};
    ASSERT_TRUE(ParseGpsRecord(&info, gps(true).data()));
    EXPECT_EQ(info.utcStart, 1'709'208'000'000'000'000ull);
    EXPECT_EQ(info.utcEnd, 1'709'208'001'000'000'000ull);
    // 30 minutes are half a degree, so 13.5 degrees in millionths; 'W' makes it negative.
    EXPECT_EQ(info.longitude, -13'500'000);
    EXPECT_EQ(info.latitude, 48'250'000);
    EXPECT_EQ(info.altitude, 521'500);
    EXPECT_EQ(info.satellites, 7);

    ::FrameInfo none{};
    ASSERT_TRUE(ParseGpsRecord(&none, gps(false).data()));
    EXPECT_EQ(none.utcStart, info.utcStart);
    EXPECT_EQ(none.longitude, 0) << "satellites 21, 21: no position";
    EXPECT_EQ(none.satellites, 0);

    auto empty = gps(true);
    // A zero at byte 53 rejects the whole record, and even the well-formed time stamps must not
    // reach the caller.
    empty[53] = 0;
    ::FrameInfo untouched{};
    EXPECT_FALSE(ParseGpsRecord(&untouched, empty.data()));
    EXPECT_EQ(untouched.utcStart, 0u);
}

TEST(FrontBufferBytes, ByFormatRegionAndTrailer)
{
    struct Case {
        uint8_t format;
        uint32_t want; // for 100 x 10
    };
    // 100 x 10 is 1000 pixels. Formats 12 and 19 give 1504 and 1264, the next multiples of 16
    // above 1500 and 1250.
    const Case cases[] = {{0, 1000}, {4, 2000}, {2, 2000}, {7, 3000}, {8, 3000}, {6, 2000},
                          {11, 2000}, {12, 1504}, {19, 1264}, {5, 1000}};
    FrontBuffer fb;
    for (const Case& c : cases) {
        fb.pixelFormat = c.format;
        EXPECT_EQ(fb.frameBytes(100, 10), c.want) << int(c.format);
    }
    fb.pixelFormat = 0;
    fb.extraBytes = 68;
    fb.frameRoiFlag = 1;
    // The region is left, top, right, bottom: 30 - 10 by 6 - 2 is 20 x 4. It replaces the 100 x 10
    // passed in.
    fb.frameRoi = {10, 2, 30, 6};
    EXPECT_EQ(fb.frameBytes(100, 10), 20u * 4 + 68) << "the region's area and the trailer";
}

} // namespace
} // namespace zedra::test
