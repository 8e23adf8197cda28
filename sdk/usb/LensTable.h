// The constant table of known auto-focus lenses.
#pragma once
#include <cstdint>

namespace zedra {

// The name of the first lens whose 16-bit id equals lensId; null when none.
const char* lensNameById(uint16_t lensId);

} // namespace zedra
