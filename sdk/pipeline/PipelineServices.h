// Stand-alone colour and image functions of the pipeline that the library's
// exports call directly.
#pragma once
#include "sdk/pipeline/BayerPattern.h"
#include "sdk/pipeline/DemosaicDispatch.h"
#include <cstdint>

namespace zedra {

// Gains (red, green, blue; 256 = unity) of a temperature (K) and tint; returns the green gain.
int TempTint2Gain(int temperature, int tint, int gain[3]);
// Temperature and tint of three gains; true only inside 2000..15000 K and tint 200..2500.
bool Gain2TempTint(const int gain[3], int* temperature, int* tint);
// Variance of the samples in the window; -1.0 for an unusable image or window.
double ClarityFactor(const void* image, int bits, unsigned width, unsigned height, unsigned x, unsigned y,
                     unsigned windowWidth, unsigned windowHeight);
// One-shot white balance of a bottom-up BGR image; 0 when it changed the image, else 1.
int DllAwbOnce(unsigned char* image, int width, int height, int left, int top, int right, int bottom, int bits);

} // namespace zedra
