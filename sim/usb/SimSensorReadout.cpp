#include "sim/usb/SimSensorReadout.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/SensorRegisters.h"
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

// A five-bit fixed-point gain (32 = 1), per channel.
float fixedPointGain(double v) { return float(v / 32.0); }

// The address-mode sensors without a PLL: the host calls 15 its 100.
float pll15Gain(double v)
{
    const uint16_t c = uint16_t(v);
    return float((c & 0x40 ? 2 : 1) * (c & 0x3F) / 15.0);
}

// The paged sensor: codes up to 127 are the gain x 44, then steps of 2 and 4.
float pagedGain(double v)
{
    const uint16_t c = uint16_t(v);
    const double d = c < 128 ? c : c < 384 ? (c - 128) * 2.0 : (c - 384) * 4.0;
    return float(d / 44.0);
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
    static const int kTimedRows[] = {5, 6, 7, 8, 11, 12, 15, 16, 19, 20, 21, 22, 23, 24, 25, 26, 28, 30, 32, 34, 35};
    if (!g.programmed || std::find(std::begin(kTimedRows), std::end(kTimedRows), row) == std::end(kTimedRows)) return out;
    double clockMHz = 0, lineClocks = 0, frameLines = 0, exposureLines = 0, overheadClocks = 0;
    switch (s.dialect()) {
    case SimSensor::Dialect::Wide16: {
        namespace w = sensorreg::wide16;
        if (row == 21) {
            // The 1280 x 960 sensor: a 24 MHz input through the same PLL, a line
            // register of single clocks and a gain per channel.
            clockMHz = 24.0 * reg(w::kPllMultiplier, 40) /
                       (positive(reg(w::kPllPreDiv, 2), 2) * positive(reg(w::kPllSysDiv, 2), 2) *
                        positive(reg(w::kPllPixDiv, 5), 5));
            lineClocks = positive(reg(w::kLineLength, 1600), 1600);
            static const uint16_t gains[4] = {w::kGainGreen1, w::kGainBlue, w::kGainRed, w::kGainGreen2};
            out.gain = colourGains(reg, gains, 32, fixedPointGain);
        } else {
            // Pixel clock = 40 MHz x multiplier / (pre-divider x system divider x pixel divider);
            // 0x300C counts the line in pairs of clocks.
            clockMHz = 40.0 * reg(0x3030, 147) /
                       (positive(reg(0x302E, 10), 10) * positive(reg(0x302C, 1), 1) * positive(reg(0x302A, 6), 6));
            lineClocks = 2 * positive(reg(0x300C, 1150), 1150);
            const float gain = wideGain(reg(0x3060, 6));
            out.gain = {gain, gain, gain};
        }
        frameLines = positive(reg(0x300A, g.height + 26), g.height + 26);
        exposureLines = reg(0x3012, 16);
        break;
    }
    case SimSensor::Dialect::Pll8: {
        namespace p = sensorreg::pll8;
        static const uint16_t gains[4] = {p::kGainGreen1, p::kGainBlue, p::kGainRed, p::kGainGreen2};
        if (row == 24 || row == 25) {
            // No PLL: 48 MHz divided by 1, 2 or 4 (0x0A). A line is the output
            // columns, the horizontal blank and the read-out of the address
            // mode's 1, 2 or 3 pixels per column, with a shortest line per mode.
            static const double kExtra[3] = {369, 695, 1013}, kShortest[3] = {647, 1305, 1947};
            const size_t f = std::min<size_t>(uint16_t(reg(p::kColMode, 0)) & p::kModeFactorMask, 2);
            clockMHz = 48.0 / double(1u << (uint16_t(reg(p::kClockControl, 0x8000)) & 3));
            lineClocks = std::max(kShortest[f], g.width + reg(p::kHBlank, 0) + kExtra[f]);
            out.gain = colourGains(reg, gains, 15, pll15Gain);
        } else {
            // 24 MHz through the PLL when register 0x10 selects it: x M / (N + 1) / (P1 + 1).
            const double pll = reg(0x11, 0x4001), p1 = double(uint16_t(reg(0x12, 7)) & 0x1F);
            const bool usePll = (uint16_t(reg(0x10, 0x51)) & 2) != 0;
            clockMHz = usePll ? 24.0 * positive(std::floor(pll / 256), 1) / ((uint16_t(pll) & 0xFF) + 1.0) / (p1 + 1) : 24.0;
            // The line is the output columns plus twice the horizontal blank (0x05).
            lineClocks = g.width + 2 * reg(0x05, 0);
            out.gain = colourGains(reg, gains, 12, pllGain);
        }
        frameLines = g.height + reg(0x06, 25);
        exposureLines = double((uint32_t(reg(0x08, 0)) & 0xF) << 16 | uint32_t(reg(0x09, 1000)));
        break;
    }
    case SimSensor::Dialect::Mode16: {
        namespace m = sensorreg::mode16;
        const bool chipIdSensor = row == 19 || row == 20;
        // The large sensors of rows 28-34 take a 24 MHz input and integrate without an overhead.
        const bool large = row >= 28 && row <= 34;
        if (chipIdSensor) {
            // Its pixel array runs at a fixed clock per variant; integration adds 1340 clocks.
            clockMHz = usbproto::isSecondSensorVariant(pid) ? 99.0 : 95.83;
            overheadClocks = 1340;
        } else if (row == 34 && s.variant()) {
            clockMHz = 36.0; // the second sensor of row 34 runs at a fixed clock
        } else {
            // Input x multiplier / (pre-divider x system divider x pixel divider); integration adds 1010 clocks.
            clockMHz = (large ? 24.0 : 20.0) * reg(m::kPllMultiplier, 64) /
                       (positive(reg(m::kPrePllDiv, 4), 4) * positive(reg(m::kSysClkDiv, 1), 1) *
                        positive(reg(m::kPixClkDiv, 4), 4));
            overheadClocks = large ? 0 : 1010;
        }
        lineClocks = positive(reg(m::kLineLength, 3000), 3000);
        // The window sensors of rows 28-32 take two rows per line while they bin.
        const uint16_t mode = uint16_t(reg(m::kReadMode, 0));
        if (large && row != 34 && (mode & m::kReadModeBinning) && (mode & m::kReadModeKMask) > m::kReadModeStep)
            lineClocks *= 2;
        frameLines = positive(reg(m::kFrameLength, g.height + 50), g.height + 50);
        exposureLines = reg(m::kIntegration, 100);
        static const uint16_t gains[4] = {m::kGainGreen1, m::kGainBlue, m::kGainRed, m::kGainGreen2};
        const bool stepGain = chipIdSensor || row == 32 || row == 34; // the top nibble multiplies
        out.gain = colourGains(reg, gains, 0x1069, stepGain ? chipIdGain : modeGain);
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
    case SimSensor::Dialect::Paged8: {
        namespace p = sensorreg::paged8;
        // 24 MHz divided by 4, 2 or 1 as the clock request chose (index 1, 2,
        // 3); a line is the output columns, the horizontal blank and 8 clocks.
        const uint16_t divider = std::clamp<uint16_t>(s.clock() ? s.clock() : 3, 1, 3);
        clockMHz = 24.0 / double(1u << (3 - divider));
        lineClocks = g.width + reg(p::kHBlank, 388) + 8;
        frameLines = g.height + 25;
        exposureLines = reg(p::kShutter, 1000);
        static const uint16_t gains[4] = {p::kGainGreen1, p::kGainBlue, p::kGainRed, p::kGainGreen2};
        out.gain = colourGains(reg, gains, 44, pagedGain);
        break;
    }
    case SimSensor::Dialect::Byte16: {
        namespace b = sensorreg::byte16;
        auto wide = [&](uint16_t high, uint16_t low, double powerUp) {
            return s.written(high) || s.written(low) ? double(uint32_t(reg(high, 0)) << 8 | uint32_t(reg(low, 0))) : powerUp;
        };
        clockMHz = 48.0; // the clock list sets it once
        lineClocks = positive(wide(b::kLineLengthHigh, b::kLineLengthLow, 1800), 1800);
        frameLines = positive(wide(b::kFrameLengthHigh, b::kFrameLengthLow, 1000), 1000);
        // Sixteenths of a line: bits 11-4 of the count, then bits 3-0 in the upper nibble.
        exposureLines = double(uint32_t(reg(b::kExposureHigh, 0x3E)) << 4 | uint32_t(reg(b::kExposureLow, 0x80)) >> 4);
        const float gain = float(wide(b::kGainHigh, b::kGainLow, 16) / 16.0);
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
