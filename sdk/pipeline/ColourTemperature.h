// Colour temperature and tint of a light, and the white-balance gains that
// make it neutral (256 = 1.0). TempTint2Gain and Gain2TempTint themselves are
// declared with the library's stand-alone functions (PipelineServices.h).
#pragma once

namespace zedra {

// Linear RGB of a light of this correlated colour temperature (K), scaled so
// that its largest component is 1.
void Cct2Rgb(double kelvin, double& red, double& green, double& blue);

// Temperature and tint whose light matches an RGB white. The three inputs are
// first divided, in place, by the smallest of them; all three must be positive.
void Rgb2Cct(double& red, double& green, double& blue, double& kelvin, double& tint);

} // namespace zedra
