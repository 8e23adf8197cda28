/*
 * Converts device-path text between bytes and UTF-16 units one for one, without decoding UTF-8,
 * and folds case for A to Z alone.
 */
#include "platform/usb/UsbText.h"

namespace zedra::plat {

std::u16string toU16(const std::string& s) {
    std::u16string r;
    r.reserve(s.size());
    // Through unsigned char, byte 0xE9 becomes 0x00E9 and cannot be sign-extended.
    for (unsigned char c : s) r.push_back(char16_t(c));
    return r;
}

std::string toAscii(const std::u16string& s) {
    std::string r;
    r.reserve(s.size());
    for (char16_t c : s) r.push_back(c < 0x80 ? char(c) : '?');
    return r;
}

std::u16string lowerAscii(std::u16string s) {
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}

bool equalsNoCase(const std::u16string& a, const std::u16string& b) { return lowerAscii(a) == lowerAscii(b); }

} // namespace zedra::plat
