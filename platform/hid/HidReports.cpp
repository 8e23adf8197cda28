// The HID library's report calls as HID class control requests on the device file.
#include "platform/hid/HidReports.h"
#include <atomic>

namespace zedra::plat {

namespace {

std::atomic<bool> g_missing{false};

bool setOutput(UsbDevice& device, const uint8_t* report, uint32_t length)
{
    if (!report || length == 0 || length > 0xFFFF) return false;
    UsbSetup s{hid::kRequestTypeOut, hid::kSetReport, uint16_t(hid::kOutputReport << 8 | report[0]), 0, uint16_t(length)};
    // The request carries the buffer as its data stage; the device only reads it.
    const UsbResult r = device.control(s, const_cast<uint8_t*>(report));
    return r.ok && r.transferred == length;
}

bool getInput(UsbDevice& device, uint8_t* report, uint32_t length)
{
    if (!report || length == 0 || length > 0xFFFF) return false;
    UsbSetup s{hid::kRequestTypeIn, hid::kGetReport, uint16_t(hid::kInputReport << 8 | report[0]), 0, uint16_t(length)};
    const UsbResult r = device.control(s, report);
    return r.ok && r.transferred > 0;
}

const HidLibrary g_library{&setOutput, &getInput};

} // namespace

const HidLibrary* loadHidLibrary() { return g_missing.load() ? nullptr : &g_library; }

void setHidLibraryMissing(bool missing) { g_missing.store(missing); }

} // namespace zedra::plat
