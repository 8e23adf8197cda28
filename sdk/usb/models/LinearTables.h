// The models' built-in 8-bit linear tables (non-decreasing, 0 to 255).
#pragma once
#include <cstdint>

namespace zedra {

const uint8_t* linearTable01(); // also CModel12 and CModel13
const uint8_t* linearTable02();
const uint8_t* linearTable04(); // also CModel06
const uint8_t* linearTable08();
const uint8_t* linearTable09(); // also CModel22
const uint8_t* linearTable10();
const uint8_t* linearTable14();
const uint8_t* linearTable16(); // also CModel18 and CModel20

} // namespace zedra
