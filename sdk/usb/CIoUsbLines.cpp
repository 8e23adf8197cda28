/*
 * Checks type and line, writes the setting to the camera and keeps a copy, from which get answers
 * without a device read.
 */
#include "sdk/usb/CIoUsbLines.h"
#include "sdk/usb/CUsb.h"

namespace zedra {

namespace {
constexpr int32_t kHrInvalidArg = int32_t(0x80070057);
constexpr int32_t kHrPointer = int32_t(0x80004003);
// Register of each setting (rows: types 62, 64, 66) on lines 1..3.
constexpr uint16_t kReg[3][3] = {{0xEC75, 0xEC78, 0xEC7B}, {0xEC76, 0xEC79, 0xEC7C}, {0xEC77, 0xEC7A, 0xEC7D}};

int settingOf(uint32_t type) { return type == 62 || type == 61 ? 0 : type == 64 || type == 63 ? 1 : type == 66 || type == 65 ? 2 : -1; }
} // namespace

int32_t CIoUsbLines::put(uint32_t setType, uint32_t ioLine, uint16_t value) {
    const int s = settingOf(setType);
    // settingOf takes both types of a pair, so the parity test is what refuses 61 here.
    if (s < 0 || setType % 2 || ioLine < 1 || ioLine > 3) return kHrInvalidArg;
    const int32_t hr = owner_.CUsb::bWriteReg(kReg[s][ioLine - 1], value);
    // Stored only after an accepted write; until then get gives 0 or the earlier value.
    if (hr >= 0) values_[s][ioLine - 1] = value;
    return hr;
}

int32_t CIoUsbLines::get(uint32_t getType, uint32_t ioLine, int32_t* out) const {
    const int s = settingOf(getType);
    if (s < 0 || getType % 2 == 0 || ioLine < 1 || ioLine > 3) return kHrInvalidArg;
    if (!out) return kHrPointer;
    *out = values_[s][ioLine - 1];
    return 0;
}

} // namespace zedra
