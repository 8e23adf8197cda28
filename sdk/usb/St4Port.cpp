// The stand-alone ST4 guide port: one per process, either a camera whose model
// has the ST4 flag, reached as a bare USB device, or the HID guide adapter.
// Connect, guide and state calls are serialised: a host may pulse from one
// thread while another disconnects.
#include "sdk/usb/St4Port.h"
#include "platform/hid/HidBus.h"
#include "sdk/devices/Enumerate.h"
#include "sdk/usb/CUsb.h"
#include "sdk/usb/St4Protocol.h"
#include "sdk/usb/UsbProtocol.h"
#include <memory>
#include <mutex>
#include <string_view>

namespace zedra {

namespace {

namespace sp = st4proto;
constexpr uint64_t kSt4ModelFlag = 0x200;
constexpr size_t kMaxRecords = 128;

std::mutex g_mutex; // guards both ports
std::unique_ptr<CUsb> g_usb;
std::unique_ptr<plat::HidDevice> g_hid;

// The USB-carried HID form finds the adapter under the maker's driver class.
static_assert(std::u16string_view(plat::kHidOverUsbClass) == std::u16string_view(usbproto::kWinUsbClassGuid));

bool connectCamera()
{
    std::vector<DeviceRecordV2> list = enumerateDevices(EnumForm::DllV2);
    if (list.size() > kMaxRecords) list.resize(kMaxRecords);
    for (const DeviceRecordV2& r : list) {
        if (!r.model || !(r.model->flag & kSt4ModelFlag)) continue;
        auto dev = std::make_unique<CUsb>(nullptr, r.id);
        if (dev->NewHandle() >= 0) {
            g_usb = std::move(dev);
            return true;
        }
    }
    return false;
}

bool connectHid()
{
    for (const plat::HidDeviceEntry& e : plat::hidBus().devices()) {
        if (e.vendorId != sp::kHidVendorId || e.productId != sp::kHidProductId) continue;
        // Only the first adapter is tried.
        uint32_t error = 0;
        g_hid = plat::hidBus().open(e.path, &error);
        return g_hid != nullptr;
    }
    return false;
}

void disconnect()
{
    if (g_usb) g_usb->DelHandle();
    g_usb.reset();
    g_hid.reset(); // closes the device
}

} // namespace

int32_t DllST4Connect(int32_t connect)
{
    std::lock_guard lock(g_mutex);
    if (!connect) {
        disconnect();
        return 1;
    }
    if (g_usb || g_hid) return 1;
    return connectCamera() || connectHid() ? 1 : 0;
}

void DllST4PlusGuide(uint32_t direction, uint32_t durationMs)
{
    // Anything else would become another vendor request or wrap in the report.
    if (direction >= sp::kDirections || durationMs > sp::kMaxDurationMs) return;
    std::lock_guard lock(g_mutex);
    if (g_usb) {
        g_usb->ST4PlusGuide(direction, durationMs);
    } else if (g_hid) {
        const uint8_t report[sp::kPulseReportBytes] = {sp::kPulseReportId, uint8_t(direction + sp::kDirectionBase),
                                                       uint8_t(durationMs), uint8_t(durationMs >> 8)};
        g_hid->setOutputReport(report, sizeof report);
    }
}

int32_t DllST4PlusGuideState()
{
    std::lock_guard lock(g_mutex);
    if (g_usb) return g_usb->ST4PlusGuideState();
    if (g_hid) {
        uint8_t report[sp::kStateReportBytes] = {sp::kStateReportId, 0};
        return g_hid->getInputReport(report, sizeof report) && report[1] ? 1 : 0;
    }
    return 0;
}

} // namespace zedra
