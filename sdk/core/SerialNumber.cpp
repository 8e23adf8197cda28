/*
 * Checks a serial number in two stages: a scan for printable characters that also finds the
 * length, then rules chosen by that length. With 9 to 30 characters, three numbers must be
 * readable after the first two characters; with 31, date, time and character ranges are checked as
 * well. Each refusal returns 0 and, except for a null text, leaves a trace line.
 */
#include "sdk/core/SerialNumber.h"

#include "sdk/runtime/Trace.h"

#include <cstdio>
#include <string>

namespace zedra {

int ValidateSN(const char* text, size_t avail)
{
    if (!text)
        return 0;
    // Text longer than 31 characters is judged by its first 31.
    const size_t limit = avail < 31 ? avail : 31;
    size_t n = 0;
    for (; n < limit && text[n]; ++n) {
        const auto c = static_cast<unsigned char>(text[n]);
        if (c < 0x21 || c > 0x7E) {
            ZTRACE_ERROR("%s: bad char, %hhu", "ValidateSN", c);
            return 0;
        }
    }
    const std::string sn(text, n); // terminated copy for sscanf
    if (n >= 9 && n <= 30) {
        unsigned y, m, d;
        if (std::sscanf(sn.c_str() + 2, "%2u%02u%02u", &y, &m, &d) != 3) {
            ZTRACE_ERROR("%s: bad sscanf", "ValidateSN");
            return 0;
        }
        return int(n);
    }
    if (n == 31) {
        unsigned y, mo, d, h, mi, s;
        if (std::sscanf(sn.c_str() + 2, "%2u%02u%02u%02u%02u%02u", &y, &mo, &d, &h, &mi, &s) != 6) {
            ZTRACE_ERROR("%s: bad sscanf", "ValidateSN");
            return 0;
        }
        if (y < 11 || y > 99 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) {
            ZTRACE_ERROR("%s: bad date/time, %u, %u, %u, %u, %u, %u", "ValidateSN", y, mo, d, h, mi, s);
            return 0;
        }
        // Two leading letters, 12 date and time digits and these 17 tail characters make up the
        // 31.
        for (size_t i = 14; i < 31; ++i) {
            const char c = sn[i];
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) {
                ZTRACE_ERROR("%s: bad tail char", "ValidateSN");
                return 0;
            }
        }
        for (size_t i = 0; i < 2; ++i) {
            if (sn[i] < 'A' || sn[i] > 'Z') {
                ZTRACE_ERROR("%s: bad first two char", "ValidateSN");
                return 0;
            }
        }
        return 31;
    }
    ZTRACE_ERROR("%s: bad snlen = %d", "ValidateSN", int(n));
    return 0;
}

} // namespace zedra
