// Registers of the image processor in a camera's FPGA and of the cooling
// control of the cameras that have one. Shared by the USB device class and
// the simulated cameras, which implement the device side on their own.
#pragma once
#include <cstdint>

namespace zedra::ispreg {

// Switches of the image processor (masked single writes).
inline constexpr uint16_t kEnable = 0xF200;
inline constexpr uint16_t kGammaOn = 0xFA00;
inline constexpr uint16_t kBayer = 0xF400;
inline constexpr uint16_t kDebayer = 0xF600;
inline constexpr uint16_t kWbOn = 0xFC00;
inline constexpr uint16_t kMatrixOn = 0xF800;

// Stream controls.
inline constexpr uint16_t kRealtime = 0xB000;
inline constexpr uint16_t kDdrFlush = 0xB200;
inline constexpr uint16_t kReload = 0xB400;
inline constexpr uint16_t kTestPattern = 0x1C00;
inline constexpr uint16_t kSequencerNumber = 0xEC51; // number of steps - 1
inline constexpr uint16_t kSequencerMode = 0xEA50;   // bit 0: the sequencer runs

// Colour: nine matrix coefficients (row by row, x 1023, 16-bit two's
// complement) and three white-balance gains (256 = unity).
inline constexpr uint16_t kMatrix = 0x6000;
inline constexpr uint16_t kMatrixStep = 0x200;
inline constexpr uint16_t kWb[3] = {0xD400, 0xD600, 0xD800};

// Statistics rectangles: x / 4, y counted from the bottom, width / 4, height.
inline constexpr uint16_t kAwbRect[4] = {0x3200, 0x3400, 0x3600, 0x3800};
inline constexpr uint16_t kAeRect[4] = {0x7200, 0x7400, 0x7600, 0x7800};

// Level range: the switch, and the record of 17 (register, value) pairs that
// one bulk request carries. Monochrome cameras name their registers; on the
// others every pair addresses register 0 and the device reads the pairs by
// position.
inline constexpr uint16_t kLevelRangeOn = 0x4000;
inline constexpr uint32_t kLevelRangePairs = 17;
inline constexpr uint16_t kDefaultLevels[kLevelRangePairs] = {0x4E00, 0x4A00, 0x4A00, 0x4A00, 0x4A00, 0x4C00,
                                                               0x4C00, 0x4C00, 0x4C00, 0x3C00, 0x3E00, 0x3800,
                                                               0x3A00, 0x4400, 0x4200, 0x4800, 0x4600};

// Gamma table: request 0xD9 carries blocks of 1024 16-bit entries; block k of
// a 16-bit table goes to index kGamma + k, of a shallower table to kGamma + 512 k.
inline constexpr uint16_t kGamma = 0x2200;
inline constexpr uint32_t kGammaBlockEntries = 1024;

// Cooling of the cameras with a cooler (control logic of their FPGA). Two
// layouts: the first for the cameras of class 24, the second for class 25.
namespace cool1 {
inline constexpr uint16_t kTarget = 0x2600;      // target, 0.1 degC (signed)
inline constexpr uint16_t kPower = 0x2700;       // cooler power: 0 off
inline constexpr uint16_t kTemperature = 0x6000; // sensor temperature, 0.1 degC (signed), read
inline constexpr uint16_t kFanOn = 0xB000;       // any write starts the fan
inline constexpr uint16_t kFanOff = 0xE000;      // any write stops the fan
inline constexpr uint16_t kAllOff = 0xF000;      // any write stops fan and cooler
inline constexpr uint16_t kPrepare[2] = {0xD000, 0xA000};
} // namespace cool1
namespace cool2 {
inline constexpr uint16_t kTemperature = 0x4000; // sensor temperature, 0.1 degC (signed), read
inline constexpr uint16_t kPower = 0x4200;       // cooler: 1 on, 0 off
inline constexpr uint16_t kTarget = 0x4300;      // target, 0.1 degC (signed)
inline constexpr uint16_t kPrepare[2] = {0x4400, 0x4800};
inline constexpr uint16_t kAllOff = 0x4500;      // any write stops fan and cooler
inline constexpr uint16_t kFanOn = 0x4900;       // any write starts the fan
inline constexpr uint16_t kFanOff = 0x4A00;      // any write stops the fan
inline constexpr uint16_t kHeaterOn = 0x4D00;    // 1 on, 0 off
inline constexpr uint16_t kHeaterValue = 0x4E00; // heater power
} // namespace cool2

// Identity registers the named properties read.
inline constexpr uint16_t kFpgaVersion = 0xFEFF;
inline constexpr uint16_t kMcuVersion[3] = {0xFD00, 0xFB00, 0xF900};
inline constexpr uint16_t kMcuLatch = 0x4F00;
inline constexpr uint16_t kOemId[2] = {0xF700, 0xF500};

} // namespace zedra::ispreg
