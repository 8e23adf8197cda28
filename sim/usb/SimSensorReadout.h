// What a simulated sensor's registers say about its frames: the frame time
// (pixel clock from the PLL registers, line length, frame length in lines,
// an integration longer than the frame), the exposure and the colour gains,
// per register dialect. The frame stream paces by it and the scene exposes by it.
#pragma once
#include <array>
#include <cstdint>

namespace zedra::sim {

class SimSensor;

struct SensorReadout {
    double frameUs = 0;                // time from one frame to the next
    double exposureUs = 0;             // integration time
    std::array<float, 3> gain{1, 1, 1}; // R, G, B; 1 is the gain the host calls 100
};

// The readout the sensor's registers program. Sensors without timing here
// (rows without a sensor model) answer frameUs = 0: the caller then uses the
// model's nominal rate and default exposure.
// Rows 19 and 20 carry the chip-id sensor, whose pixel clock is fixed per
// variant (second variant: product ids 0x3113, 0x3114).
SensorReadout sensorReadout(const SimSensor& sensor, int row, uint16_t productId);

} // namespace zedra::sim
