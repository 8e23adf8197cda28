// Option ids of put_Option / get_Option. A plain id is the whole number; an
// indexed id carries a family in the top byte and an index in the low 24 bits.
#pragma once
#include <cstdint>

namespace zedra {

using OptionId = uint32_t;

namespace opt {

// Plain ids other parts of the library use by name.
inline constexpr OptionId kNoFrameTimeout = 1;
inline constexpr OptionId kRaw = 4;
inline constexpr OptionId kBitDepth = 6;
inline constexpr OptionId kTrigger = 11;
inline constexpr OptionId kRgbLayout = 12;
inline constexpr OptionId kFrameRateLimit = 17;
inline constexpr OptionId kBinning = 23;
inline constexpr OptionId kRotate = 24;
inline constexpr OptionId kPixelFormat = 26;
inline constexpr OptionId kFfc = 27;
inline constexpr OptionId kDdrDepth = 28;
inline constexpr OptionId kDfc = 29;
inline constexpr OptionId kDeviceReset = 34;
inline constexpr OptionId kByteOrder = 42;
inline constexpr OptionId kCallbackThread = 48;
inline constexpr OptionId kFrontLength = 49;
inline constexpr OptionId kOpenResult = 59;
inline constexpr OptionId kFlush = 61;
inline constexpr OptionId kDumpCfg = 63;
inline constexpr OptionId kBackLength = 65;
inline constexpr OptionId kEepromSize = 91;
inline constexpr OptionId kIsp = 95;
inline constexpr OptionId kFpnc = 103;
inline constexpr OptionId kZeroPadding = 120;
inline constexpr OptionId kUptime = 121;
inline constexpr OptionId kPixelFormat22 = 0x1002;
// A plain id with a top byte of its own: tested before the families.
inline constexpr OptionId kBlackLevelRaw = 0x80000015;

// Families of indexed ids.
inline constexpr OptionId kFamilyMask = 0xFF000000;
inline constexpr OptionId kIndexMask = 0x00FFFFFF;
inline constexpr OptionId kSequencerExpoTime = 0x01000000;
inline constexpr OptionId kSequencerGain = 0x02000000;
inline constexpr OptionId kHwEvent = 0x04000000;
inline constexpr OptionId kMotorPos = 0x10000000;
inline constexpr OptionId kTimedTriggerLow = 0x20000000;
inline constexpr OptionId kTimedTriggerHigh = 0x40000000;

// Filter-wheel ids served by that accessory.
inline constexpr OptionId kWheelSlot = 72;
inline constexpr OptionId kWheelPosition = 73;

} // namespace opt
} // namespace zedra
