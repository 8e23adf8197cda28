// What a simulated camera asks of the scene: where the microscope looks
// (View), what the sensor was programmed to send (SensorFrame) and the
// sensor's physics (SensorModel). Plain records, shared by every simulated
// device kind; docs/simulation.md gives the units.
#pragma once
#include <array>
#include <cstdint>

namespace zedra::sim::scene {

// The optics: stage position in specimen pixels (the slide is 16384 x 16384 of
// them, 0.25 µm each), focus in µm, the light.
struct View {
    double stageX = 8192, stageY = 8192; // field centre on the slide
    double zoom = 1;                     // full-resolution sensor pixels per specimen pixel
    double focusUm = 0;                  // focus position; the slide's depth is about 0 at its centre
    double light = 1;                    // illumination level (1: clear glass fills 60 % of the well in 10 ms)
    double colourTempK = 5000;           // illuminant colour temperature
};

enum class PixelFormat : uint8_t {
    Raw8,        // one sample a byte
    Raw16,       // two bytes a sample, little-endian, value in the low bitDepth bits
    Raw10Packed, // four samples in five bytes (40 bits, big-endian, first sample lowest)
    Raw12Packed, // two samples in three bytes (low byte, two nibbles, high byte)
    Rgb24,       // R, G, B bytes (an on-camera processor's output, 8 bits)
    Bgr24,       // B, G, R bytes
};

// Colour filter codes as the model table gives them for the top-left 2 x 2
// cell: 0 G R / B G, 1 R G / G B, 2 B G / G R, 3 G B / R G; -1 monochrome.
inline int cfaChannel(int cfa, uint32_t x, uint32_t y) // 0 red, 1 green, 2 blue
{
    static const int8_t cells[4][2][2] = {
        {{1, 0}, {2, 1}}, {{0, 1}, {1, 2}}, {{2, 1}, {1, 0}}, {{1, 2}, {0, 1}}};
    return cells[cfa & 3][y & 1][x & 1];
}

// One frame as the sensor sends it.
struct SensorFrame {
    uint32_t sensorWidth = 0, sensorHeight = 0; // full-resolution active area (the optical centre is its middle)
    uint32_t bin = 1;                           // binning or skipping factor
    bool skip = false;                          // skipping reads one pixel of bin x bin: no averaging of noise
    uint32_t x = 0, y = 0;                      // region origin, in output (binned) pixels
    uint32_t width = 0, height = 0;             // output size
    int cfa = -1;                               // colour filter of output pixel (0, 0), or -1 monochrome
    uint8_t bitDepth = 8;                       // 8..16 (Rgb24/Bgr24: 8)
    PixelFormat format = PixelFormat::Raw8;
    double exposureUs = 10000;
    double gain = 1;                            // analogue gain (1: unity)
    std::array<float, 3> channelGain{1, 1, 1};  // per filter colour R, G, B (sensor colour gains)
    double temperatureC = 25;
    bool noise = true;                          // temporal noise (shot and read)
    uint64_t seed = 1;                          // fixed pattern, hot pixels and noise
    uint32_t frame = 0;                         // frame counter: the temporal noise differs per frame
};

// The sensor's physics. The defaults are a plausible small-pixel CMOS.
struct SensorModel {
    double fullWellE = 12000;
    double readNoiseE = 3;
    double fluxEPerUs = 1.25;                  // electrons a µs of clear glass under unit light, for QE 1
    // Colour filter response R, G, B: under the default 5000 K lamp, clear glass
    // comes out about 0.67 : 1 : 0.69, the cast the model table's default
    // white-balance gains (about 1.5, 1, 1.45) take out.
    std::array<float, 3> qe{0.35f, 0.60f, 0.55f};
    std::array<float, 3> qeMono{0.55f, 0.70f, 0.60f}; // a monochrome pixel's response to R, G, B light
    double darkEPerS = 2;                      // dark current at 25 °C
    double darkDoublingC = 6.5;                // it doubles every this many degrees
    double black8 = 4;                         // black level, in 8-bit units (scaled to the bit depth)
    double fpnSigma8 = 0.35;                   // column offsets, standard deviation in 8-bit units
    double hotFraction = 2e-5;                 // share of hot pixels
    double hotDarkEPerS = 40000;               // their dark current at 25 °C
    double vignetting = 0.3;                   // fall-off at the sensor's corners (1 - a r^2)
};

// Bytes of one frame of this spec (rows packed without padding).
uint64_t frameBytes(const SensorFrame& f);

// Relative photon flux of a black body of this temperature seen through
// red, green and blue bands, green = 1.
std::array<float, 3> illuminantRgb(double kelvin);

} // namespace zedra::sim::scene
