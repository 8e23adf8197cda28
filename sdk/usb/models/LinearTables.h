// The models' built-in 8-bit linear tables (non-decreasing, 0 to 255).
#pragma once
#include <cstdint>

namespace zedra {

const uint8_t* linearTable01();
const uint8_t* linearTable02();
const uint8_t* linearTable04(); // also CModel06
const uint8_t* linearTable08();

} // namespace zedra
