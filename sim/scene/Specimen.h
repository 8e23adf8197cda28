// The slide under the simulated microscope: a stained tissue section (cells
// with nuclei, fibres, red blood cells in vessels, fine texture) and a small
// calibration target of known transmittance, generated from a seed and
// rendered on demand at any sample spacing. Also the slide's depth map.
#pragma once
#include "sim/scene/SceneHash.h"
#include <array>
#include <cstdint>
#include <vector>

namespace zedra::sim::scene {

struct CalibrationPatch {
    double x0, y0, x1, y1;     // specimen pixels
    std::array<float, 3> rgb;  // linear transmittance R, G, B
};

// A grey step wedge (first row, darkest first, the last step clear) and two
// rows of colour patches, on a dark neutral ground.
struct CalibrationTarget {
    double x0, y0, x1, y1;
    float ground;
    std::vector<CalibrationPatch> patches;
    size_t wedgeSteps;         // the first wedgeSteps patches are the grey wedge
};

class Specimen {
public:
    static constexpr double kSlideSize = 16384; // specimen pixels each way
    static constexpr double kUmPerPixel = 0.25;

    explicit Specimen(uint64_t seed);
    uint64_t seed() const { return seed_; }

    // Linear RGB transmittance (0..1 as 0..65535) of the slide in focus, for
    // an n x n block of samples spaced 2^level specimen pixels apart; sample
    // (i, j) covers the square around ((x0 + i + 0.5), (y0 + j + 0.5)) * 2^level.
    // Three planes of n rows of n samples.
    void render(int level, int64_t x0, int64_t y0, int n, uint16_t* r, uint16_t* g, uint16_t* b) const;

    // Height of the slide's surface at a point, in µm (0 near the middle).
    float depthUm(double x, double y) const;

    const CalibrationTarget& target() const { return target_; }

private:
    struct Block;
    float tissue(double x, double y) const;
    void tissueMask(Block& b) const;
    float vessel(double x, double y) const;
    float flow(double x, double y) const;
    float octave(int layer, double x, double y, double wavelength) const;
    void stroma(Block& b) const;
    void fibres(Block& b) const;
    void cells(Block& b) const;
    void bloodCells(Block& b) const;
    void finish(Block& b, uint16_t* r, uint16_t* g, uint16_t* bl) const;

    uint64_t seed_;
    uint32_t key_;
    NoiseTexture noise_;
    CalibrationTarget target_;
};

} // namespace zedra::sim::scene
