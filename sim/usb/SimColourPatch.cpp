#include "sim/usb/SimColourPatch.h"

namespace zedra::sim {

int simBayerPattern(int row)
{
    // The filter pattern of rows 5..43, as the sensors of those models are built.
    static const int8_t patterns[] = {
        0, 0, 1, 1, 1, 1, 0, 0, 1, 1,   // rows 5-14
        0, 0, 1, 1, 0, 0, 0, 0, 1, 0,   // rows 15-24
        0, 0, 1, 0, 1, 0, 1, 0, 1, 0,   // rows 25-34
        -1, 1, 1, 1, 1, 0, 0, 1, 1,     // rows 35-43
    };
    if (row < 5 || row >= 5 + int(sizeof patterns)) return -1;
    return patterns[row - 5];
}

namespace {

// Filter colour of the site at (x, y) of a pattern.
SimColour filterAt(int pattern, uint32_t x, uint32_t y)
{
    using C = SimColour;
    static const C cells[4][2][2] = {
        {{C::Green, C::Red}, {C::Blue, C::Green}},
        {{C::Red, C::Green}, {C::Green, C::Blue}},
        {{C::Blue, C::Green}, {C::Green, C::Red}},
        {{C::Green, C::Blue}, {C::Red, C::Green}},
    };
    return cells[pattern & 3][y & 1][x & 1];
}

} // namespace

SimFrameStream::PixelSource colourPatchSource(int pattern, uint32_t width, uint32_t height,
                                              std::array<SimColour, 4> quadrants)
{
    return [=](uint32_t, uint32_t offset) -> uint8_t {
        if (!width) return 0;
        const uint32_t x = offset % width, y = offset / width;
        if (y >= height) return 0; // trailer bytes
        const SimColour scene = quadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
        return filterAt(pattern, x, y) == scene ? kPatchLit : kPatchDark;
    };
}

} // namespace zedra::sim
