// Registers, bit fields and chip ids of the image sensors behind the CCmos
// cameras, one namespace per register map. Shared by the model drivers and the
// simulated sensors (which implement the sensor's side on their own), so the
// two name the same register alike. Register lists that are only ever written
// as a block (start-up lists) stay tables of numbers in the drivers.
#pragma once
#include <cstdint>

namespace zedra::sensorreg {

// Lists of (register, value) pairs: this register is a pause of value ms.
inline constexpr uint16_t kPause = 0xFFFF;

// 16-bit addresses, 16-bit values; window by first and last row and column
// (rows 5, 6 and the 1280 x 960 sensor of row 21).
namespace wide16 {
inline constexpr uint16_t kChipVersion = 0x3000;
inline constexpr uint16_t kRowStart = 0x3002;
inline constexpr uint16_t kColStart = 0x3004;
inline constexpr uint16_t kRowEnd = 0x3006;
inline constexpr uint16_t kColEnd = 0x3008;
inline constexpr uint16_t kFrameLength = 0x300A;
inline constexpr uint16_t kLineLength = 0x300C;
inline constexpr uint16_t kIntegration = 0x3012;
inline constexpr uint16_t kControl = 0x301A;
inline constexpr uint16_t kPllPixDiv = 0x302A;
inline constexpr uint16_t kPllSysDiv = 0x302C;
inline constexpr uint16_t kPllPreDiv = 0x302E;
inline constexpr uint16_t kPllMultiplier = 0x3030;
inline constexpr uint16_t kBinning = 0x3032; // 2: 2 x 2 binning
inline constexpr uint16_t kReadMode = 0x3040;
inline constexpr uint16_t kGainGreen1 = 0x3056;
inline constexpr uint16_t kGainBlue = 0x3058;
inline constexpr uint16_t kGainRed = 0x305A;
inline constexpr uint16_t kGainGreen2 = 0x305C;
inline constexpr uint16_t kGlobalGain = 0x3060;
inline constexpr uint16_t kColIncrement = 0x30A2; // 1 every column, 3 one pair of four
inline constexpr uint16_t kRowIncrement = 0x30A6;
inline constexpr uint16_t kColumnGain = 0x30B0;   // bits 4 and 5: column gain
inline constexpr uint16_t kAnalogControl = 0x3EE4;
inline constexpr uint16_t kMode = 0x0100;         // 0 stops the sensor around a line-length change
inline constexpr uint16_t kBinning2x2 = 2;
inline constexpr uint16_t kColumnGainMask = 0x0030;
inline constexpr uint16_t kAnalogControlBit = 0x0100;
inline constexpr uint16_t kChip1280 = 0x2402; // the 1280 x 960 sensor of row 21
} // namespace wide16

// 16-bit addresses: stream, reset and hold at 0x0100..0x0104, clock tree at
// 0x0300..0x030A, window 0x0344..0x034E (rows 11-20 and 28-34).
namespace mode16 {
inline constexpr uint16_t kChipId = 0x0000;
inline constexpr uint16_t kStream = 0x0100;
inline constexpr uint16_t kSoftReset = 0x0103;
inline constexpr uint16_t kHold = 0x0104; // grouped-parameter hold
inline constexpr uint16_t kDataFormat = 0x0112;
inline constexpr uint16_t kPixClkDiv = 0x0300;
inline constexpr uint16_t kSysClkDiv = 0x0302;
inline constexpr uint16_t kPrePllDiv = 0x0304;
inline constexpr uint16_t kPllMultiplier = 0x0306;
inline constexpr uint16_t kOpPixClkDiv = 0x0308;
inline constexpr uint16_t kOpSysClkDiv = 0x030A;
inline constexpr uint16_t kColStart = 0x0344;
inline constexpr uint16_t kRowStart = 0x0346;
inline constexpr uint16_t kColEnd = 0x0348;
inline constexpr uint16_t kRowEnd = 0x034A;
inline constexpr uint16_t kOutWidth = 0x034C;
inline constexpr uint16_t kOutHeight = 0x034E;
inline constexpr uint16_t kScalingMode = 0x0400;
inline constexpr uint16_t kScaleM = 0x0404;
inline constexpr uint16_t kFrameLength = 0x300A;
inline constexpr uint16_t kLineLength = 0x300C;
inline constexpr uint16_t kIntegration = 0x3012;
inline constexpr uint16_t kBinningMode = 0x3016;
inline constexpr uint16_t kControl = 0x301A;
inline constexpr uint16_t kReadMode = 0x3040;
inline constexpr uint16_t kGainGreen1 = 0x3056;
inline constexpr uint16_t kGainBlue = 0x3058;
inline constexpr uint16_t kGainRed = 0x305A;
inline constexpr uint16_t kGainGreen2 = 0x305C;
inline constexpr uint16_t kOn = 0x0100; // stream on, reset, hold
// Read mode: 65 x k in bits 0-8 (k = 1, 3, 7: every pixel, one of two, one
// of four), plus a binning bit (0x400; 0x800 on the first sensor of row 34).
inline constexpr uint16_t kReadModeStep = 65;
inline constexpr uint16_t kReadModeKMask = 0x01FF;
inline constexpr uint16_t kReadModeBase = 0x0200;
inline constexpr uint16_t kReadModeBinning = 0x0400;
inline constexpr uint16_t kReadModeBinningWide = 0x0800;
// Chip ids: the high byte tells the sensor.
inline constexpr uint8_t kChipHigh4096 = 0x2E; // rows 19, 20 and 34
inline constexpr uint8_t kChipHighLarge = 0x2C; // rows 28, 30 and 32
// The 2592 x 1944 sensor behind the bridge chip (CModel03, CModel15).
inline constexpr uint16_t kGainCode = 0x305E;
inline constexpr uint16_t kControlStreaming = 0x021C; // control value that starts the read-out
inline constexpr uint16_t kControlStreamBit = 0x0004;
inline constexpr uint16_t kChipBridge = 0x0457;
} // namespace mode16

// The bridge chip between the sensor and the USB controller of the bridge
// family: byte registers written with request 0x51 (unmasked), the frame size
// it delivers (request 0x11) and its stream states (request 0x01, index 15).
namespace bridge {
inline constexpr uint16_t kFormat = 0x2710;
inline constexpr uint16_t kCropColLow = 0x2720, kCropColHigh = 0x2721;
inline constexpr uint16_t kCropRowLow = 0x2722, kCropRowHigh = 0x2723;
inline constexpr uint16_t kWidthLow = 0x2724, kWidthHigh = 0x2725;
inline constexpr uint16_t kHeightLow = 0x2726, kHeightHigh = 0x2727;
inline constexpr uint16_t kStateIndex = 15;
inline constexpr uint16_t kStateLoad = 2;   // the start list may be loaded
inline constexpr uint16_t kStateStream = 3; // the bridge passes frames
inline constexpr uint16_t kStateHalt = 4;   // halted for reconfiguration
} // namespace bridge

// 16-bit addresses holding bytes, wide values as a high and a low byte at
// consecutive addresses (the sensor with chip id 0x0577 behind the bridge of
// CModel05, 07, 17, 19 and 21). Each name is the high byte's address.
namespace split16 {
inline constexpr uint16_t kChipIdHigh = 0x0016, kChipIdLow = 0x0017;
inline constexpr uint16_t kMode = 0x0100; // 1: streaming
inline constexpr uint16_t kHold = 0x0104;
inline constexpr uint16_t kIntegration = 0x0202;
inline constexpr uint16_t kGain = 0x0204; // bits 8-9, then the low byte
inline constexpr uint16_t kFrameLength = 0x0340;
inline constexpr uint16_t kLineLength = 0x0342;
inline constexpr uint16_t kColStart = 0x0344, kRowStart = 0x0346;
inline constexpr uint16_t kColEnd = 0x0348, kRowEnd = 0x034A;
inline constexpr uint16_t kOutWidth = 0x034C, kOutHeight = 0x034E;
inline constexpr uint16_t kOutWidth2 = 0x040C, kOutHeight2 = 0x040E;
inline constexpr uint16_t kShiftA = 0x3100, kShiftB = 0x3210; // long-exposure halvings
inline constexpr uint16_t kChip = 0x0577;
} // namespace split16

// 8-bit addresses, 16-bit values: window 0x01..0x04, blanking, shutter, row
// and column address modes (rows 7, 8 and 24-26; 0x10..0x12 only on those with a PLL).
namespace pll8 {
inline constexpr uint16_t kRowStart = 0x01;
inline constexpr uint16_t kColStart = 0x02;
inline constexpr uint16_t kRowSize = 0x03; // rows - 1
inline constexpr uint16_t kColSize = 0x04; // columns - 1
inline constexpr uint16_t kHBlank = 0x05;
inline constexpr uint16_t kVBlank = 0x06;
inline constexpr uint16_t kShutterHigh = 0x08;
inline constexpr uint16_t kShutter = 0x09;
inline constexpr uint16_t kClockControl = 0x0A; // 0x8000 + divider selection
inline constexpr uint16_t kRestart = 0x0B;
inline constexpr uint16_t kReset = 0x0D;
inline constexpr uint16_t kPllControl = 0x10; // 0x51 while changing, 0x53 to use the PLL
inline constexpr uint16_t kPllConfig1 = 0x11; // M x 256 + 1
inline constexpr uint16_t kPllConfig2 = 0x12; // P - 1
inline constexpr uint16_t kReadMode1 = 0x1E;
inline constexpr uint16_t kReadMode2 = 0x20;
inline constexpr uint16_t kRowMode = 0x22;
inline constexpr uint16_t kColMode = 0x23;
inline constexpr uint16_t kGainGreen1 = 0x2B;
inline constexpr uint16_t kGainBlue = 0x2C;
inline constexpr uint16_t kGainRed = 0x2D;
inline constexpr uint16_t kGainGreen2 = 0x2E;
inline constexpr uint16_t kPllUse = 0x53, kPllChange = 0x51;
// Address mode: the low nibble is the factor less one, a non-zero high nibble bins.
inline constexpr uint16_t kModeFactorMask = 0x0F;
inline constexpr uint16_t kModeBinMask = 0xF0;
} // namespace pll8

// 8-bit addresses with a page register, reached through requests 0x12/0x13 (row 22).
// The simulated sensor keeps page p's register r as p x 256 + r.
namespace paged8 {
inline constexpr uint16_t kPage = 0xF0;
inline constexpr uint16_t kRowStart = 0x01;
inline constexpr uint16_t kRowSize = 0x03; // rows
inline constexpr uint16_t kColSize = 0x04; // columns
inline constexpr uint16_t kHBlank = 0x05;
inline constexpr uint16_t kShutter = 0x09;
inline constexpr uint16_t kReset = 0x0D;
inline constexpr uint16_t kReadMode = 0x20; // 0x0C: one of two rows and columns, 0x30: one of four
inline constexpr uint16_t kGainGreen1 = 0x2B;
inline constexpr uint16_t kGainBlue = 0x2C;
inline constexpr uint16_t kGainRed = 0x2D;
inline constexpr uint16_t kGainGreen2 = 0x2E;
inline constexpr uint16_t kSkip2 = 0x0C, kSkip4 = 0x30;
// The clock is chosen by request 0x0A as an OUT without data, index 1..3.
inline constexpr uint8_t kReqClock = 0x0A;
} // namespace paged8

// 8-bit monochrome sensor reached through requests 0x12/0x13 (row 35).
namespace mono8 {
inline constexpr uint16_t kControl = 0x00; // 3 stops the read-out
inline constexpr uint16_t kRowSize = 0x03; // rows - 1
inline constexpr uint16_t kColSize = 0x04; // columns - 1
inline constexpr uint16_t kHBlank = 0x05;
inline constexpr uint16_t kVBlank = 0x06;
inline constexpr uint16_t kShutter = 0x09;
inline constexpr uint16_t kGain = 0x35;
// The speed change begins with request 0x0A as an OUT without data.
inline constexpr uint8_t kReqClock = 0x0A;
} // namespace mono8

// 16-bit addresses holding 8-bit values; wide values split into high and low
// byte registers (row 23).
namespace byte16 {
inline constexpr uint16_t kStream = 0x0100;
inline constexpr uint16_t kSoftReset = 0x0103;
inline constexpr uint16_t kOutWidthHigh = 0x3208, kOutWidthLow = 0x3209;
inline constexpr uint16_t kOutHeightHigh = 0x320A, kOutHeightLow = 0x320B;
inline constexpr uint16_t kLineLengthHigh = 0x320C, kLineLengthLow = 0x320D;
inline constexpr uint16_t kFrameLengthHigh = 0x320E, kFrameLengthLow = 0x320F;
inline constexpr uint16_t kColStartHigh = 0x3210, kColStartLow = 0x3211;
inline constexpr uint16_t kRowStartHigh = 0x3212, kRowStartLow = 0x3213;
inline constexpr uint16_t kClock1 = 0x3039, kClock2 = 0x303A;
inline constexpr uint16_t kSetupDone = 0x3228; // written 0 once the set-up is complete
// Integration in sixteenths of a line: bits 11-4 of the line count, then bits 3-0 in the upper nibble.
inline constexpr uint16_t kExposureHigh = 0x3E01, kExposureLow = 0x3E02;
inline constexpr uint16_t kGainHigh = 0x3E08, kGainLow = 0x3E09;
inline constexpr uint32_t kMaxLines = 0x0FFF; // the widest count the two registers hold
} // namespace byte16

} // namespace zedra::sensorreg
