// The vendor protocols of the UVC cameras the application drives: the two
// extension-unit property sets with their controls, and the firmware
// registers that kinds 4, 5 and 6 reach through standard controls used as
// carriers. One home for these numbers, read by the host code in this folder
// and by the simulated cameras (sim/uvc).
#pragma once
#include "platform/uvc/UvcTypes.h"
#include <cstdint>

namespace uvcvendor {

using zedra::plat::uvc::Guid;

// Extension-unit property sets: the controls on the first vendor node, the
// register window on the second.
inline constexpr Guid kXuControlSet{0x0FB885C3, 0x68C2, 0x4547, {0x90, 0xF7, 0x8F, 0x47, 0x57, 0x9D, 0x95, 0xFC}};
inline constexpr Guid kXuRegisterSet{0x63610682, 0x5070, 0x49AB, {0xB8, 0xCC, 0xB3, 0x85, 0x5E, 0x8D, 0x22, 0x1D}};

// Controls of the control set.
enum XuControl : uint32_t {
    kXuAutoExposure = 6,     // 1 byte, on/off
    kXuAeTarget = 7,         // 2 bytes
    kXuAeWindow = 8,         // 4 x int16: x, y, width, height in full-resolution pixels
    kXuAutoWhiteBalance = 9, // 1 byte
    kXuWbGains = 10,         // 3 x int16: red, green, blue
    kXuExposure = 13,        // 3 to 6 bytes, layout per sensor family
};

// Controls of the register set: an address, then the value at it.
enum XuRegisterControl : uint32_t {
    kXuReg8Address = 2,  // 2 bytes
    kXuReg8Value = 3,    // 1 byte
    kXuReg16Address = 4, // 2 bytes
    kXuReg16Value = 5,   // 2 bytes
};

// Kind-4 firmware registers: the processing unit's gamma selects a register
// (flags 0), its hue carries the value.
namespace k4 {
enum : int32_t {
    kMono = 1,
    kHFlip = 3,
    kVFlip = 4,
    kPowerFrequency = 6,
    kAutoExposure = 7,
    kWbMode = 8,
    kExposure = 12,
    kGain = 14,
    kSharpness = 65,
    kSaturation = 66,
    kContrast = 67,
    kAeTarget = 68,
    kWbRed = 69,
    kWbBlue = 71,
    kGamma = 72,
    kDenoise = 73,
    kWbLeft = 113,
    kWbRight = 114,
    kWbTop = 115,
    kWbBottom = 116,
};
} // namespace k4

// Kind-5 and kind-6 firmware registers: the camera terminal's roll selects a
// register, its zoom carries the value; after a select with flags 0 the
// processing unit's hue, digital multiplier and white-balance component (or
// digital multiplier limit) report the register's minimum, maximum and default.
namespace k56 {
enum : int32_t {
    kHFlip = 2,
    kVFlip = 3,
    kAeTarget = 4,
    kDenoise = 5,
    kWbX = 6,
    kWbWidth = 7,
    kWbY = 8,
    kWbHeight = 10, // written last: a one-push white balance (mode 2) runs over the window then
    kWbMode = 16,   // 0 manual, 1 automatic, 2 one push
    kAutoExposure = 19,
    kSharpness = 22,
    kSaturation = 23,
    kGamma = 24,
    kContrast = 25,
    kBrightness = 26,
    kPowerFrequency = 27, // kind 6: 0 60 Hz, 1 50 Hz, 2 none
    kMono = 32,
};
// Kind 5 keeps its light frequency in the ISP bank reached like kind 4's registers.
inline constexpr int32_t kK5IspPowerFrequency = 6;
} // namespace k56

} // namespace uvcvendor
