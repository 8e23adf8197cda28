// The HID layer: HID devices the process can reach, listed with their USB
// ids, and an opened device that takes output reports and answers input
// reports. Two forms: hidraw nodes (Linux's HID driver owns the device) and
// HID class requests over the USB layer (the simulated bus, as the system's
// HID library sends them). The process uses one bus, chosen by
// platform/backend/Backends.h: hidraw, or the USB-carried form in a simulated
// run (ZEDRA_SIM), unless a test sets another.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zedra::plat {

struct HidDeviceEntry {
    std::string path; // what open takes
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// Calls from one thread at a time. report[0] is the report id; length counts it.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    virtual bool gone() const = 0;
    // True when the device took the whole report.
    virtual bool setOutputReport(const uint8_t* report, uint32_t length) = 0;
    // True when the device answered with at least the report id.
    virtual bool getInputReport(uint8_t* report, uint32_t length) = 0;
};

class HidBus {
public:
    virtual ~HidBus() = default;
    virtual std::vector<HidDeviceEntry> devices() = 0;
    // Null on failure, with the Windows error: 2 (not found), 5 (access denied), 31 (general failure).
    virtual std::unique_ptr<HidDevice> open(const std::string& path, uint32_t* error) = 0;
};

HidBus& hidBus();
// Replaces the process's HID bus (tests); null restores the chosen back-end.
void setHidBus(HidBus* bus);

// hidraw nodes, listed through udev.
std::unique_ptr<HidBus> makeHidrawBus();
// HID reports as class requests over the process's USB bus, kept for the life
// of the process.
HidBus& usbCarriedHidBus();

// The device interface class under which the USB-carried form finds HID
// devices: the one the maker's driver lists its HID adapter under.
inline constexpr const char16_t* kHidOverUsbClass = u"{05476310-0000-0000-0000-000000000000}";

} // namespace zedra::plat
