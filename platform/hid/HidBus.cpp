// The USB-carried form of the HID layer: devices of the USB layer listed
// under the adapter's interface class, reports as HID class requests through
// the HID library (which may be missing, as on a system without it).
#include "platform/hid/HidBus.h"
#include "platform/backend/Backends.h"
#include "platform/hid/HidReports.h"
#include "platform/text/TextCodec.h"
#include <atomic>
#include <cstdio>

namespace zedra::plat {

namespace {

std::atomic<HidBus*> g_bus{nullptr};

class UsbHidDevice : public HidDevice {
public:
    UsbHidDevice(std::shared_ptr<UsbDevice> device, const HidLibrary* hid) : device_(std::move(device)), hid_(hid) {}
    bool gone() const override { return device_->gone(); }
    bool setOutputReport(const uint8_t* report, uint32_t length) override
    {
        return hid_->setOutputReport(*device_, report, length);
    }
    bool getInputReport(uint8_t* report, uint32_t length) override
    {
        return hid_->getInputReport(*device_, report, length);
    }

private:
    const std::shared_ptr<UsbDevice> device_;
    const HidLibrary* const hid_;
};

class UsbHidBus : public HidBus {
public:
    std::vector<HidDeviceEntry> devices() override
    {
        std::vector<HidDeviceEntry> out;
        for (const std::u16string& path : usbBus().interfacePaths(kHidOverUsbClass)) {
            const std::string a = utf16ToUtf8(path);
            unsigned short v = 0, p = 0;
            if (std::sscanf(a.c_str(), "\\\\?\\usb#vid_%04hx&pid_%04hx", &v, &p) != 2 &&
                std::sscanf(a.c_str(), "\\\\?\\USB#VID_%04hx&PID_%04hx", &v, &p) != 2)
                continue;
            out.push_back({a, v, p});
        }
        return out;
    }

    std::unique_ptr<HidDevice> open(const std::string& path, uint32_t* error) override
    {
        std::shared_ptr<UsbDevice> device = usbBus().open(utf8ToUtf16(path), error);
        if (!device)
            return nullptr;
        const HidLibrary* hid = loadHidLibrary();
        if (!hid) {
            if (error)
                *error = 126; // ERROR_MOD_NOT_FOUND
            return nullptr;
        }
        return std::make_unique<UsbHidDevice>(std::move(device), hid);
    }
};

} // namespace

HidBus& usbCarriedHidBus()
{
    static UsbHidBus* usbCarried = new UsbHidBus; // never destroyed: hosts may guide during exit
    return *usbCarried;
}

HidBus& hidBus()
{
    HidBus* b = g_bus.load();
    return b ? *b : defaultHidBus();
}

void setHidBus(HidBus* bus) { g_bus = bus; }

} // namespace zedra::plat
