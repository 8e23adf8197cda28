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

// The bridged 16-bit sensor's one gain register: bits 7 up a digital gain
// in 64ths, bits 0-6 the analogue gain 1 + n / 16.
float bridgeModeGain(double v)
{
    const uint16_t c = uint16_t(v);
    return float(((c >> 7) & 0xFF) / 64.0 * (1 + (c & 0x7F) / 16.0));
}

// An 11-bit code c of the Sony sensors: the gain is 2048 / (2048 - c).
float sonyGain(uint32_t c) { return float(2048.0 / (2048.0 - double(c & 0x7FF))); }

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
    if (!g.programmed || row < 5 || row > 43) return out;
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
        if (s.bridged()) {
            // Behind the bridge (rows 9, 10, 27): 191.325 clocks a microsecond,
            // one gain for every colour.
            clockMHz = 191.325;
            lineClocks = positive(reg(m::kLineLength, 5880), 5880);
            frameLines = positive(reg(m::kFrameLength, g.height + 74), g.height + 74);
            exposureLines = reg(m::kIntegration, 100);
            const float gain = bridgeModeGain(reg(m::kGainCode, 0x2000));
            out.gain = {gain, gain, gain};
            break;
        }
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
    case SimSensor::Dialect::Split16: {
        namespace b = sensorreg::split16;
        // Byte registers, wide values high byte first. The USB 3.0 rows run
        // the sensor at 420 clocks a microsecond, the others at 168. A long
        // exposure is written halved: 0x3100 counts the halvings of the
        // integration and the frame length.
        auto pair = [&](uint16_t high, double powerUp) {
            return s.written(high) || s.written(uint16_t(high + 1))
                       ? double(uint32_t(reg(high, 0)) << 8 | uint32_t(reg(uint16_t(high + 1), 0)))
                       : powerUp;
        };
        clockMHz = row == 13 || row == 17 ? 420.0 : 168.0;
        lineClocks = positive(pair(b::kLineLength, 5880), 5880);
        const double shift = std::exp2(std::min<uint16_t>(uint16_t(reg(b::kShiftA, 0)), 16));
        frameLines = positive(pair(b::kFrameLength, g.height + 60), g.height + 60) * shift;
        exposureLines = pair(b::kIntegration, 100) * shift;
        const uint32_t code = uint32_t(reg(b::kGain, 0)) << 8 & 0x300 | uint32_t(reg(uint16_t(b::kGain + 1), 0));
        const float gain = float(1024.0 / (1024.0 - double(code)));
        out.gain = {gain, gain, gain};
        break;
    }
    case SimSensor::Dialect::Sony: {
        // The control logic keeps frame and line length; the sensor behind
        // its port integrates from its shutter line to the end of the frame.
        const int model = row <= 37 ? 24 : row <= 39 ? 25 : row <= 41 ? 26 : 27;
        if (model == 27) {
            // The 16-bit-address sensor: 72 clocks a microsecond.
            auto bytes = [&](uint16_t low, int n) {
                uint32_t v = 0;
                for (int i = n - 1; i >= 0; --i) v = v << 8 | s.sensor16(uint16_t(low + i));
                return double(v);
            };
            clockMHz = 72.0;
            lineClocks = positive(bytes(0x3036, 2), 2320);
            frameLines = positive(double(uint32_t(bytes(0x3038, 3)) & 0xFFFFF), g.height + 145);
            exposureLines = std::max(frameLines - bytes(0x303B, 2), 1.0);
            out.gain.fill(sonyGain(uint32_t(bytes(0x3042, 2))));
            break;
        }
        // Line clocks: 48 a microsecond (49.005 on the second map), and the
        // sensor's own read-out start per mode on all but the first model.
        const bool mapB = model == 25;
        clockMHz = mapB ? 49.005 : 48.0;
        lineClocks = positive(reg(mapB ? 0x0700 : 0x8000, mapB ? 690 : 2320), mapB ? 690 : 2320);
        frameLines = positive(double(uint32_t(reg(mapB ? 0x0500 : 0x4000, 0)) << 16 | uint32_t(reg(mapB ? 0x0600 : 0x5000, 0))),
                              3728);
        const double shutter = double(s.sonySensorReg(0x0B) | s.sonySensorReg(0x0C) << 8);
        exposureLines = std::max(frameLines - shutter, 1.0);
        if (model != 24) {
            static const double kStart[3] = {209, 157, 135};
            overheadClocks = kStart[std::min<uint16_t>(uint16_t(reg(mapB ? 0x0400 : 0x2000, 0)), 2)];
        }
        out.gain.fill(sonyGain(uint32_t(s.sonySensorReg(0x09) | (s.sonySensorReg(0x0A) & 7) << 8)));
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
