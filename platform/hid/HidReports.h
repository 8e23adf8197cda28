// HID reports over an open USB device file: the output report a host sets and
// the input report it gets, carried by the HID class's control requests as the
// system's HID library sends them. The library is bound at run time and may be
// missing, so callers ask for it and handle its absence.
#pragma once
#include "platform/usb/UsbBus.h"
#include <cstdint>

namespace zedra::plat {

// HID class requests (device class definition for HID 1.11, section 7.2).
namespace hid {
inline constexpr uint8_t kRequestTypeOut = 0x21; // class, interface, host to device
inline constexpr uint8_t kRequestTypeIn = 0xA1;  // class, interface, device to host
inline constexpr uint8_t kGetReport = 0x01;
inline constexpr uint8_t kSetReport = 0x09;
inline constexpr uint8_t kInputReport = 1; // report type, high byte of the value
inline constexpr uint8_t kOutputReport = 2;
} // namespace hid

// The two calls of the HID library. report[0] is the report id; length counts it.
struct HidLibrary {
    bool (*setOutputReport)(UsbDevice& device, const uint8_t* report, uint32_t length);
    bool (*getInputReport)(UsbDevice& device, uint8_t* report, uint32_t length);
};

// The HID library, or null when it cannot be loaded.
const HidLibrary* loadHidLibrary();
// Tests: loads fail while set, as on a system without the library.
void setHidLibraryMissing(bool missing);

} // namespace zedra::plat
