// The built-in tone curve (a 256-entry and a 65,536-entry table) and the
// generated filmic curve the tone-mapping switches of the settings pick.
#pragma once
#include <cstdint>

namespace zedra {

// Monotone from 0 to full scale; entry i of the byte table is entry 257 i of
// the word table divided by 257.
extern const uint8_t ToneCurveTable8[256];
const uint16_t* ToneCurveTable16(); // 65,536 entries, built on first use

// The generated curve: N = 256 byte entries, or 2^depth 16-bit entries.
void CalcToneCurve(double a, double b, double c, uint8_t* table);
void CalcToneCurveUshort(double a, double b, double c, uint8_t depth, uint16_t* table);

} // namespace zedra
