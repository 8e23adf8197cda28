// The camera's serial-number text as stored behind its defect table.
#pragma once
#include <cstddef>

namespace zedra {

inline constexpr size_t kSerialField = 32;

// The length of a valid serial number (9..31), or 0. At most `avail` bytes
// are looked at, so a field without a terminator is read within itself.
int ValidateSN(const char* text, size_t avail = kSerialField);

} // namespace zedra
