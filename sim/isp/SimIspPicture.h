// What the sensor and image processor of a simulated camera that delivers
// finished colour frames (a UVC camera, a camera of the second library) make
// of the scene: the sensor frame rendered by sim/scene at the camera's
// exposure, gain and colour gains, then the camera's own processing (tone
// curve, brightness, contrast, saturation, hue, monochrome, flips). Device
// side: nothing here knows the host.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace zedra::sim {

// The picture settings in the camera's own terms, from its controls and registers.
struct IspPicture {
    double exposureUs = 10000;
    double gain = 1;                        // analogue gain, 1 = unity
    std::array<double, 3> wb{1.5, 1.0, 1.45}; // colour gains R, G, B (these balance the default lamp)
    double gamma = 2.2;                     // the tone curve's exponent (output = input ^ (1 / gamma))
    double brightness = 0;                  // offset in 8-bit units
    double contrast = 1;                    // around mid grey
    double saturation = 1;
    double hueDeg = 0;
    bool mono = false;
    bool hflip = false, vflip = false;
};

// Top-down RGB, 3 bytes a pixel, no row padding. The scene comes turned over
// (the first row sees the bottom of the field), as the camera library's raw
// sensors see it; the test picture comes the right way up. fullWidth is the widest
// format's width, so every format sees the same field. testPicture draws the
// orientation picture instead of the scene: red grows to the right, green
// downwards, blue 64, and a white bar 8 pixels wide moving right with the
// frame number; only the flips and monochrome apply to it.
void renderIspPicture(const IspPicture& p, int width, int height, int fullWidth, uint32_t frame, uint64_t salt,
                      bool testPicture, std::vector<uint8_t>& rgb);

// Mean of each colour over a rectangle of a top-down RGB picture (the whole
// picture for an empty one).
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
};
// Colour gains that make grey look grey under a lamp of this colour temperature.
std::array<double, 3> balanceFor(double kelvin);
// The colour temperature the scene's lamp has now (the knobs in force).
double lampKelvin();

std::array<double, 3> channelMeans(const std::vector<uint8_t>& rgb, int width, int height, Rect area = {});

} // namespace zedra::sim
