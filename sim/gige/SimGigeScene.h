// What a simulated Ethernet camera sees. By default the shared simulated scene
// (sim/scene): the slide rendered for the camera's sensor, resolution,
// format, exposure and gain. A test pattern that tests can compute on their
// own (simGigeSample) stands in where the scene's cost would be measured.
#pragma once
#include <cstdint>

namespace zedra::sim {

// Sample (x, y) of frame n of the test pattern, within the bit depth given.
uint16_t simGigeSample(uint32_t frame, uint32_t x, uint32_t y, uint32_t bits);
// One pattern frame: width x height samples of one byte (bits <= 8) or two
// little-endian bytes.
void simGigeFrame(uint32_t frame, uint32_t width, uint32_t height, uint32_t bits, uint8_t* out);

// One frame of the scene as a camera sends it; false when the format is
// not one the scene renders (nothing is written then).
struct SimGigeShot {
    uint32_t sensorWidth = 0, sensorHeight = 0; // the camera's full resolution
    uint32_t width = 0, height = 0, bin = 1;    // this resolution
    int cfa = -1;                               // colour filter code, -1 monochrome
    uint8_t format = 0;                         // pixel format code
    uint32_t bits = 8;
    double exposureUs = 10000, gain = 1;
    uint64_t seed = 1;
    uint32_t frame = 0;
};
bool simGigeScene(const SimGigeShot& shot, uint8_t* out);

} // namespace zedra::sim
