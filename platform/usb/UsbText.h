// Small helpers for the ASCII-only wide texts of device paths.
#pragma once
#include <string>

namespace zedra::plat {

std::u16string toU16(const std::string& s);
std::string toAscii(const std::u16string& s); // non-ASCII units become '?'
std::u16string lowerAscii(std::u16string s);
bool equalsNoCase(const std::u16string& a, const std::u16string& b);

} // namespace zedra::plat
