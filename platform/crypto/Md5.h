// MD5 digest (RFC 1321) of a byte range, through the system's crypto library.
// Used only to check that a file arrived whole, never for security.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace zedra::plat {

std::array<uint8_t, 16> md5(const uint8_t* data, size_t length);

} // namespace zedra::plat
