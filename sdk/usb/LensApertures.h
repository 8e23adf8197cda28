// The aperture codes the lens controller knows (eighths of a stop, in third
// stops from f/1.2 to f/36) and their f-number texts.
#pragma once
#include <cstdint>

namespace zedra {

inline constexpr int kApertureCodeCount = 30;
const uint8_t* apertureCodes();
// Texts in the order of the codes; they live as long as the library.
const char* const* apertureTexts();

} // namespace zedra
