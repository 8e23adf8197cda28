/*
 * Fills a caller's buffer with one camera frame, either a test pattern made by plain arithmetic or
 * a rendering of the shared scene. simGigeSample() and simGigeFrame() must keep the same formula,
 * so that a receiver can check a pattern frame sample by sample. The caller sizes the buffer for
 * the chosen format.
 */
#include "sim/gige/SimGigeScene.h"
#include "sim/scene/Scene.h"
#include "sim/scene/SensorRender.h"

namespace zedra::sim {

uint16_t simGigeSample(uint32_t frame, uint32_t x, uint32_t y, uint32_t bits)
{
    // Frame 1, x = 100, y = 0 gives 307: stored as 51 at 8 bits, unchanged at 12.
    const uint32_t v = x * 3 + y * 5 + frame * 7;
    return uint16_t(bits >= 16 ? v & 0xFFFF : v & ((1u << bits) - 1));
}

void simGigeFrame(uint32_t frame, uint32_t width, uint32_t height, uint32_t bits, uint8_t* out)
{
    // Row by row from the row's first sample, in loops the compiler vectorises:
    // the unpaced stream builds frames as fast as it sends them.
    const uint32_t mask = bits >= 16 ? 0xFFFFu : (1u << bits) - 1;
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t first = y * 5 + frame * 7;
        if (bits > 8) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t v = (first + x * 3) & mask;
                // Low byte first: 307 (0x133) is written as 0x33, 0x01.
                out[2 * x] = uint8_t(v);
                out[2 * x + 1] = uint8_t(v >> 8);
            }
            out += 2 * size_t(width);
        } else {
            for (uint32_t x = 0; x < width; ++x) out[x] = uint8_t((first + x * 3) & mask);
            out += width;
        }
    }
}

bool simGigeScene(const SimGigeShot& s, uint8_t* out)
{
    scene::SensorFrame f;
    f.sensorWidth = s.sensorWidth;
    f.sensorHeight = s.sensorHeight;
    f.bin = s.bin ? s.bin : 1;
    f.width = s.width;
    f.height = s.height;
    f.cfa = s.cfa;
    f.bitDepth = uint8_t(s.bits);
    switch (s.format) {
    // Three-channel formats override the camera's filter code with -1; the raw ones keep it.
    case 7: f.format = scene::PixelFormat::Rgb24; f.cfa = -1; break;
    case 8: f.format = scene::PixelFormat::Bgr24; f.cfa = -1; break;
    case 12: f.format = scene::PixelFormat::Raw12Packed; break;
    case 19: f.format = scene::PixelFormat::Raw10Packed; break;
    // Other codes are told apart by bit depth alone, not by their number.
    default: f.format = s.bits > 8 ? scene::PixelFormat::Raw16 : scene::PixelFormat::Raw8; break;
    }
    f.exposureUs = s.exposureUs;
    f.gain = s.gain;
    f.seed = s.seed;
    f.frame = s.frame;
    return scene::renderFrame(*scene::Scene::shared(1), scene::View{}, f, scene::SensorModel{}, out);
}

} // namespace zedra::sim
