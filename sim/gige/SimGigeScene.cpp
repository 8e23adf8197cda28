#include "sim/gige/SimGigeScene.h"

namespace zedra::sim {

uint16_t simGigeSample(uint32_t frame, uint32_t x, uint32_t y, uint32_t bits)
{
    const uint32_t v = x * 3 + y * 5 + frame * 7;
    return uint16_t(bits >= 16 ? v & 0xFFFF : v & ((1u << bits) - 1));
}

void simGigeFrame(uint32_t frame, uint32_t width, uint32_t height, uint32_t bits, uint8_t* out)
{
    const bool wide = bits > 8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t v = simGigeSample(frame, x, y, bits);
            if (wide) {
                out[0] = uint8_t(v);
                out[1] = uint8_t(v >> 8);
                out += 2;
            } else {
                *out++ = uint8_t(v);
            }
        }
}

} // namespace zedra::sim
