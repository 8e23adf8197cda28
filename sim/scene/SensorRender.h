// The simulated sensor: turns the slide the optics deliver into the bytes a
// camera sends. Irradiance x exposure -> electrons (colour filter response,
// vignetted illumination, dark current with its hot pixels), shot and read
// noise, gain and black level, column offsets, quantisation to the bit depth
// and the pixel format. Any simulated device kind renders its frames here.
#pragma once
#include "sim/scene/SceneTypes.h"
#include <cstdint>

namespace zedra::sim::scene {

class Scene;

// Writes frameBytes(frame) bytes of the frame into out. False (and nothing
// written) when the frame cannot be rendered: no size, a bit depth outside
// 8..16, or a colour format with a colour filter or a depth other than 8.
bool renderFrame(Scene& scene, const View& view, const SensorFrame& frame, const SensorModel& model, uint8_t* out);

} // namespace zedra::sim::scene
