// Types of the USB layer: Windows error codes that transfers report, the
// control setup packet and what a device list entry holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zedra::plat {

// Windows error codes, as the USB back-ends report them.
enum UsbError : uint32_t {
    kUsbOk = 0,
    kErrInvalidFunction = 1,
    kErrFileNotFound = 2,
    kErrAccessDenied = 5,
    kErrGenFailure = 31,
    kErrSemTimeout = 121,
    kErrBusy = 170,
    kErrOperationAborted = 995,
    kErrIoPending = 997,
    kErrDeviceNotConnected = 1167,
};

// Outcome of one transfer. A failure normally carries an error code, but a
// back-end may fail without one; callers must not read code 0 as success.
struct UsbResult {
    bool ok = true;
    uint32_t error = 0;
    uint32_t transferred = 0;
    static UsbResult success(uint32_t n) { return {true, 0, n}; }
    static UsbResult failure(uint32_t e) { return {false, e, 0}; }
};

// Standard 8-byte control setup. requestType 0xC0 = vendor IN, 0x40 = vendor OUT.
struct UsbSetup {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    bool isIn() const { return requestType & 0x80; }
};

// How a device is reached: through its device interfaces (WinUSB) or
// through the camera kernel driver's device name.
enum class UsbAttach { WinUsb, KernelDriver };

struct UsbDeviceInfo {
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::string instance;    // device instance part of the path
    UsbAttach attach = UsbAttach::WinUsb;
    uint32_t driverIndex = 0; // kernel driver: the N of "orvocam-N-pppp"
    // Device interface classes ("{guid}") the device offers, in order.
    std::vector<std::u16string> interfaceClasses;
};

} // namespace zedra::plat
