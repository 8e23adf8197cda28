#include "sim/usb/SimSensorReadout.h"
#include "sdk/usb/ModelIds.h"
#include "sim/usb/SimSensor.h"
#include <algorithm>
#include <cmath>

namespace zedra::sim {

namespace {

// A register's value, or what it holds at power-up when the host never wrote it.
struct Regs {
    const SimSensor& s;
    double operator()(uint16_t r, double powerUp) const { return s.written(r) ? double(s.reg(r)) : powerUp; }
};

double positive(double v, double fallback) { return v > 0 ? v : fallback; }

// The 16-bit-address sensor with the window at 0x3002..0x3008: its analogue
// gain steps (register 0x3060 code -> gain), between them linear.
float wideGain(double code)
{
    static const double steps[][2] = {{6, 1.00},  {7, 1.06},  {8, 1.105}, {9, 1.155}, {10, 1.205}, {11, 1.265},
                                      {12, 1.335}, {13, 1.405}, {14, 1.485}, {15, 1.575}, {16, 1.675}, {18, 1.795},
                                      {20, 1.93},  {22, 2.085}, {24, 2.265}, {26, 2.48},  {28, 2.745}, {30, 2.95}};
    if (code <= steps[0][0]) return float(steps[0][1] * std::max(code, 1.0) / steps[0][0]);
    for (size_t i = 1; i < std::size(steps); ++i)
        if (code <= steps[i][0]) {
            const double t = (code - steps[i - 1][0]) / (steps[i][0] - steps[i - 1][0]);
            return float(steps[i - 1][1] + (steps[i][1] - steps[i - 1][1]) * t);
        }
    return float(steps[std::size(steps) - 1][1]);
}

// Bits 0..5 in eighths, bit 6 doubles; the host calls 1.5 its 100.
float pllGain(double v)
{
    const uint16_t c = uint16_t(v);
    return float((c & 0x40 ? 2 : 1) * (c & 0x3F) / 8.0 / 1.5);
}

// Fine gain in bits 0..6 (105 = 1); the chip-id sensor's top nibble
// multiplies, the other sensor's bits 7, 8 and 11 each double.
float chipIdGain(double v)
{
    const uint16_t c = uint16_t(v);
    return float(std::max(1, c >> 12) * (c & 0x7F) / 105.0);
}

float modeGain(double v)
{
    const uint16_t c = uint16_t(v);
    const int coarse = (c & 0x080 ? 2 : 1) * (c & 0x100 ? 2 : 1) * (c & 0x800 ? 2 : 1);
    return float(coarse * (c & 0x7F) / 105.0);
}

// Green 1, blue, red, green 2 gain registers -> R, G, B.
std::array<float, 3> colourGains(const Regs& reg, const uint16_t regs[4], double powerUp, float (*decode)(double))
{
    const float g1 = decode(reg(regs[0], powerUp)), b = decode(reg(regs[1], powerUp));
    const float r = decode(reg(regs[2], powerUp)), g2 = decode(reg(regs[3], powerUp));
    return {r, (g1 + g2) / 2, b};
}

} // namespace

SensorReadout sensorReadout(const SimSensor& s, int row, uint16_t pid)
{
    SensorReadout out;
    const Regs reg{s};
    const FrameGeometry g = s.frameGeometry();
    // The sensors whose clocks are modelled here; the others share a dialect's
    // register layout but not its timing.
    static const int kTimedRows[] = {5, 6, 7, 8, 11, 12, 15, 16, 19, 20, 35};
    if (!g.programmed || std::find(std::begin(kTimedRows), std::end(kTimedRows), row) == std::end(kTimedRows)) return out;
    double clockMHz = 0, lineClocks = 0, frameLines = 0, exposureLines = 0, overheadClocks = 0;
    switch (s.dialect()) {
    case SimSensor::Dialect::Wide16: {
        // Pixel clock = 40 MHz x multiplier / (pre-divider x system divider x pixel divider);
        // 0x300C counts the line in pairs of clocks.
        clockMHz = 40.0 * reg(0x3030, 147) /
                   (positive(reg(0x302E, 10), 10) * positive(reg(0x302C, 1), 1) * positive(reg(0x302A, 6), 6));
        lineClocks = 2 * positive(reg(0x300C, 1150), 1150);
        frameLines = positive(reg(0x300A, g.height + 26), g.height + 26);
        exposureLines = reg(0x3012, 16);
        const float gain = wideGain(reg(0x3060, 6));
        out.gain = {gain, gain, gain};
        break;
    }
    case SimSensor::Dialect::Pll8: {
        // 24 MHz through the PLL when register 0x10 selects it: x M / (N + 1) / (P1 + 1).
        const double pll = reg(0x11, 0x4001), p1 = double(uint16_t(reg(0x12, 7)) & 0x1F);
        const bool usePll = (uint16_t(reg(0x10, 0x51)) & 2) != 0;
        clockMHz = usePll ? 24.0 * positive(std::floor(pll / 256), 1) / ((uint16_t(pll) & 0xFF) + 1.0) / (p1 + 1) : 24.0;
        // The line is the output columns plus twice the horizontal blank (0x05).
        lineClocks = g.width + 2 * reg(0x05, 0);
        frameLines = g.height + reg(0x06, 25);
        exposureLines = double((uint32_t(reg(0x08, 0)) & 0xF) << 16 | uint32_t(reg(0x09, 1000)));
        static const uint16_t gains[4] = {0x2B, 0x2C, 0x2D, 0x2E};
        out.gain = colourGains(reg, gains, 12, pllGain);
        break;
    }
    case SimSensor::Dialect::Mode16: {
        const bool chipIdSensor = row == 19 || row == 20;
        if (chipIdSensor) {
            // Its pixel array runs at a fixed clock per variant; integration adds 1340 clocks.
            clockMHz = usbproto::isSecondSensorVariant(pid) ? 99.0 : 95.83;
            overheadClocks = 1340;
        } else {
            // 20 MHz x multiplier / (pre-divider x system divider x pixel divider); integration adds 1010 clocks.
            clockMHz = 20.0 * reg(0x0306, 64) /
                       (positive(reg(0x0304, 4), 4) * positive(reg(0x0302, 1), 1) * positive(reg(0x0300, 4), 4));
            overheadClocks = 1010;
        }
        lineClocks = positive(reg(0x300C, 3000), 3000);
        frameLines = positive(reg(0x300A, g.height + 50), g.height + 50);
        exposureLines = reg(0x3012, 100);
        static const uint16_t gains[4] = {0x3056, 0x3058, 0x305A, 0x305C};
        out.gain = colourGains(reg, gains, 0x1069, chipIdSensor ? chipIdGain : modeGain);
        break;
    }
    case SimSensor::Dialect::Mono8: {
        // 24 MHz; a line is the columns, the horizontal blank (0x05) and 225 clocks of the sensor's own.
        clockMHz = 24.0;
        lineClocks = g.width + reg(0x05, 48) + 225;
        frameLines = g.height + reg(0x06, 40);
        exposureLines = reg(0x09, 1000);
        // Bits 0..5 in eighths, bit 6 doubles; the host calls 2.5 its 100.
        const uint16_t c = uint16_t(reg(0x35, 20));
        const float gain = float((c & 0x40 ? 2 : 1) * (c & 0x3F) / 20.0);
        out.gain = {gain, gain, gain};
        break;
    }
    default: return out;
    }
    if (!(clockMHz > 0) || !(lineClocks > 0)) return out;
    const double lineUs = lineClocks / clockMHz;
    // Integration in whole lines plus the sensor's own overhead; the frame
    // lasts its lines, or longer when the integration does.
    out.exposureUs = exposureLines * lineUs + overheadClocks / clockMHz;
    out.frameUs = std::max(frameLines, exposureLines + 1) * lineUs;
    return out;
}

} // namespace zedra::sim
