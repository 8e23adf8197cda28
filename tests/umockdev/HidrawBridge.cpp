/*
 * Puts a USB gadget behind a faked hidraw node. Plugging describes the device to umockdev as
 * nested sysfs records and attaches a handler, whose callbacks turn a client's ioctls and writes
 * into HID control requests and send back a byte count or an errno. The callbacks run under the
 * bed's lock, and the unplug and failure flags they check are changed under the same lock.
 */
#include "tests/umockdev/HidrawBridge.h"
#include "platform/hid/HidReports.h"
#include <sys/ioctl.h>
#include <linux/hidraw.h>
#include <gtest/gtest.h>
#include <umockdev.h>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace zedra::test {

// The signal handlers hold this object's raw address. It stays in devices_ after an unplug, so a
// request on a handle still open finds it and sees gone.
struct HidrawBridge::Device {
    std::shared_ptr<plat::UsbGadget> gadget;
    uint16_t vendorId = 0, productId = 0;
    bool gone = false;
    int fail = 0;
    UMockdevIoctlBase* handler = nullptr;
    std::mutex* lock = nullptr; // the bed's: handlers run on umockdev's thread

    // A HID class request to the device; the bytes it took or gave, or -errno.
    long report(bool output, uint8_t* data, uint32_t length)
    {
        // The setup packet holds the length in 16 bits, and data[0] below needs at least one byte.
        if (length == 0 || length > 0xFFFF)
            return -EINVAL;
        const uint8_t type = output ? plat::hid::kOutputReport : plat::hid::kInputReport;
        // The value field holds the report type in its high byte and the report id, the first byte
        // of the data, in its low byte. An output report (type 2) with id 3 gives 0x0203.
        plat::UsbSetup s{output ? plat::hid::kRequestTypeOut : plat::hid::kRequestTypeIn,
                         output ? plat::hid::kSetReport : plat::hid::kGetReport, uint16_t(type << 8 | data[0]), 0,
                         uint16_t(length)};
        const plat::GadgetReply r = gadget->control(s, data);
        if (r.kind != plat::GadgetReply::Ack)
            return -EPIPE; // the device stalled the request
        return long(r.length);
    }
};

namespace {

gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer device)
{
    auto* d = static_cast<HidrawBridge::Device*>(device);
    std::lock_guard lock(*d->lock);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // The argument is the client's pointer; its bytes are fetched by the size the request names.
    UMockdevIoctlData* s = umockdev_ioctl_data_resolve(arg, 0, _IOC_SIZE(request), nullptr);
    // This stays the answer for a request that no branch matches. An unplugged node is checked
    // before a set failure, so ENODEV wins over it.
    long result = -ENOTTY;
    if (d->gone)
        result = -ENODEV;
    else if (d->fail)
        result = -d->fail;
    else if (!s)
        result = -EFAULT;
    else if (request == HIDIOCGRAWINFO) {
        auto* info = reinterpret_cast<hidraw_devinfo*>(s->data);
        info->bustype = 3; // BUS_USB
        // The kernel's struct has signed 16-bit ids: 0xc52b is stored as -15061, and a reader must
        // cast it back to uint16_t.
        info->vendor = int16_t(d->vendorId);
        info->product = int16_t(d->productId);
        result = 0;
    } else if (_IOC_TYPE(request) == 'H' && _IOC_NR(request) == _IOC_NR(HIDIOCGINPUT(0))) {
        // HIDIOCGINPUT encodes the buffer length in the request code, so the match compares only
        // type and number, and the length is taken from the code here.
        result = d->report(false, s->data, uint32_t(_IOC_SIZE(request)));
    }
    // umockdev takes the return value and errno apart: -EPIPE becomes -1 with EPIPE, a count of 8
    // becomes 8 with 0.
    umockdev_ioctl_client_complete(client, result < 0 ? -1 : result, result < 0 ? int(-result) : 0);
    if (s)
        g_object_unref(s);
    return TRUE;
}

// write(): the bytes are the output report, id first.
gboolean onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer device)
{
    auto* d = static_cast<HidrawBridge::Device*>(device);
    std::lock_guard lock(*d->lock);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // Copied because report takes a writable buffer. An empty write ends in its length check with
    // EINVAL.
    std::vector<uint8_t> bytes(arg->data, arg->data + arg->data_len);
    long result = d->gone ? -ENODEV : d->fail ? -d->fail : d->report(true, bytes.data(), uint32_t(bytes.size()));
    umockdev_ioctl_client_complete(client, result < 0 ? -1 : result, result < 0 ? int(-result) : 0);
    return TRUE;
}

} // namespace

HidrawBridge::HidrawBridge(UmockdevBed& bed) : bed_(bed) {}

HidrawBridge::~HidrawBridge()
{
    bed_.run([this] {
        for (auto& [node, d] : devices_) {
            // Both signals were connected with the Device pointer as their data, so one call
            // removes both.
            g_signal_handlers_disconnect_by_data(d->handler, d.get());
            g_object_unref(d->handler);
        }
    });
}

HidrawBridge::Plugged HidrawBridge::plug(std::shared_ptr<plat::UsbGadget> gadget, uint16_t vendorId, uint16_t productId)
{
    auto d = std::make_unique<Device>();
    d->gadget = std::move(gadget);
    d->vendorId = vendorId;
    d->productId = productId;
    // Numbers are not reused after an unplug. The first plug, n = 0, gives /dev/hidraw0, USB port
    // 2-1, device number 2 and a HID name ending in .0001.
    const int n = next_++;
    Plugged p;
    p.devnode = "/dev/hidraw" + std::to_string(n);
    const std::string usb = "/devices/pci0000:00/0000:00:14.0/usb2/2-" + std::to_string(n + 1);
    p.usbPath = "/sys" + usb;
    const std::string intf = usb + "/2-" + std::to_string(n + 1) + ":1.0";
    char hidName[64], hidId[64], ids[64];
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", vendorId, productId, n + 1);
    std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", vendorId, productId);
    std::snprintf(ids, sizeof ids, "A: idVendor=%04x\nA: idProduct=%04x\n", vendorId, productId);
    const std::string hid = intf + "/" + hidName;
    // The nesting of the four paths is what gives the hidraw node its HID, interface and USB
    // parents.
    bed_.add("P: " + usb + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" + ids + "A: busnum=2\nA: devnum=" +
             std::to_string(n + 2) + "\n\n" + "P: " + intf +
             "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=00\nA: bInterfaceClass=03\n\n" + "P: " +
             hid + "\nE: SUBSYSTEM=hid\nE: HID_ID=" + hidId + "\nE: HID_NAME=Guide adapter\n\n" + "P: " + hid +
             "/hidraw/hidraw" + std::to_string(n) + "\nN: hidraw" + std::to_string(n) +
             "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=" + p.devnode + "\n");
    char path[128];
    // Must match the back-end's own listing, as the tests compare the two. Ids are lower case in
    // the middle and upper case in the HID name:
    // /dev/hidraw1#hid#vid_046d&pid_c52b#0003:046D:C52B.0002.
    std::snprintf(path, sizeof path, "%s#hid#vid_%04x&pid_%04x#%s", p.devnode.c_str(), vendorId, productId, hidName);
    p.path = path;
    Device* raw = d.get();
    // Set before the handler is attached, because the callbacks lock through it first.
    raw->lock = &bed_.lock();
    // Attached outside the bed's lock: umockdev's thread may be waiting for it.
    raw->handler = umockdev_ioctl_base_new();
    g_signal_connect(raw->handler, "handle-ioctl", G_CALLBACK(onIoctl), raw);
    g_signal_connect(raw->handler, "handle-write", G_CALLBACK(onWrite), raw);
    GError* error = nullptr;
    // A failed attach marks the test failed, but the plug still completes and returns its names.
    if (!umockdev_testbed_attach_ioctl(bed_.testbed(), p.devnode.c_str(), raw->handler, &error)) {
        ADD_FAILURE() << "cannot attach the hidraw bridge to " << p.devnode << ": " << (error ? error->message : "?");
        g_clear_error(&error);
    }
    // Moving the pointer leaves the Device where it is, so raw in the handlers stays valid.
    devices_[p.devnode] = std::move(d);
    return p;
}

void HidrawBridge::unplug(const Plugged& p)
{
    // The flag goes up first, so open handles get ENODEV. Removing the USB device then takes its
    // child nodes along, outside the lock.
    bed_.run([&] { devices_.at(p.devnode)->gone = true; });
    bed_.remove(p.usbPath);
}

void HidrawBridge::failWith(const Plugged& p, int error)
{
    bed_.run([&] { devices_.at(p.devnode)->fail = error; });
}

} // namespace zedra::test
