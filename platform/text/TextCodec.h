// Conversions between the UTF-16 text of the library's interface and UTF-8.
// Malformed input becomes U+FFFD rather than being dropped.
#pragma once
#include <string>
#include <string_view>

namespace zedra::plat {

std::string utf16ToUtf8(std::u16string_view text);
std::u16string utf8ToUtf16(std::string_view text);

} // namespace zedra::plat
