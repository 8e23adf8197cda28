#include "tests/platform/usbfs/UsbfsBridge.h"
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

namespace zedra::test {

namespace {

// One submitted URB: the client's urb (its address answers the reap) and
// its buffer, both written back when the reap completes.
struct Urb {
    UMockdevIoctlData* urb = nullptr;
    UMockdevIoctlData* buffer = nullptr;
    usbdevfs_urb* view() const { return reinterpret_cast<usbdevfs_urb*>(urb->data); }
    void release() {
        if (buffer) umockdev_ioctl_data_unref(buffer);
        if (urb) umockdev_ioctl_data_unref(urb);
        buffer = urb = nullptr;
    }
};

// A device config that carries what the camera path uses: one vendor
// interface with bulk IN 0x81 and bulk OUT 0x01.
const uint8_t kConfig[] = {
    9, 2, 32, 0, 1, 1, 0, 0x80, 250,        // configuration, 32 bytes in all, one interface
    9, 4, 0, 0, 2, 0xFF, 0, 0, 0,           // interface 0, vendor class, two endpoints
    7, 5, 0x81, 2, 0x00, 0x02, 0,           // bulk IN 0x81, 512
    7, 5, 0x01, 2, 0x00, 0x02, 0,           // bulk OUT 0x01, 512
};

std::string hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

// The umockdev record of a USB device on bus 2 below the host controller:
// its udev properties, the sysfs attributes libusb and udev read (values end
// with a newline, as sysfs gives them: "\\n" in the record format), and the
// descriptors (device descriptor, then the configuration).
std::string usbDeviceRecord(const std::string& below, int address, const uint8_t* desc, const uint8_t* config,
                            size_t configLength, const std::string& more) {
    char num[8], ids[64];
    std::snprintf(num, sizeof num, "%03d", address);
    const unsigned vid = desc[8] | desc[9] << 8, pid = desc[10] | desc[11] << 8, rev = desc[12] | desc[13] << 8;
    std::string text = "P: /devices/pci0000:00/0000:00:14.0/" + below + "\n";
    text += std::string("N: bus/usb/002/") + num + "\n";
    text += std::string("E: DEVNAME=/dev/bus/usb/002/") + num + "\n";
    text += "E: DEVTYPE=usb_device\nE: DRIVER=usb\nE: SUBSYSTEM=usb\n";
    text += std::string("E: BUSNUM=002\nE: DEVNUM=") + num + "\n";
    std::snprintf(ids, sizeof ids, "E: PRODUCT=%x/%x/%x\n", vid, pid, rev); // what a removal's event names
    text += ids;
    auto attr = [&](const char* name, const std::string& value) { text += std::string("A: ") + name + "=" + value + "\\n\n"; };
    std::snprintf(ids, sizeof ids, "%04x", vid);
    attr("idVendor", ids);
    std::snprintf(ids, sizeof ids, "%04x", pid);
    attr("idProduct", ids);
    std::snprintf(ids, sizeof ids, "%04x", rev);
    attr("bcdDevice", ids);
    attr("busnum", "2");
    attr("devnum", std::to_string(address));
    const size_t dash = below.rfind('-');
    attr("devpath", dash == std::string::npos ? "0" : below.substr(dash + 1)); // a root hub's is 0
    attr("speed", "480");
    attr("authorized", "1");
    attr("bConfigurationValue", "1");
    attr("bNumConfigurations", "1");
    attr("bNumInterfaces", " 1");
    text += more;
    text += "H: descriptors=" + hex(desc, 18) + hex(config, configLength) + "\n";
    return text;
}

// What the devices hang on: the PCI root (named by its ACPI firmware node),
// an xHCI controller and its USB 2 root hub, so their parent chain reads as
// on a computer.
const uint8_t kRootHub[] = {18, 1, 0x00, 0x02, 9, 0, 1, 64, 0x6b, 0x1d, 0x02, 0x00, 0x01, 0x06, 3, 2, 1, 1};
const uint8_t kRootHubConfig[] = {
    9, 2, 25, 0, 1, 1, 0, 0xE0, 0,  // configuration, one interface
    9, 4, 0, 0, 1, 9, 0, 0, 0,      // hub interface
    7, 5, 0x81, 3, 4, 0, 12,        // status change endpoint
};
const char* const kController = "P: /devices/pci0000:00/0000:00:14.0\n"
                                "E: SUBSYSTEM=pci\nE: DRIVER=xhci_hcd\nE: PCI_ID=8086:A36D\n"
                                "A: vendor=0x8086\\n\nA: device=0xa36d\\n\nA: subsystem_vendor=0x8086\\n\n"
                                "A: subsystem_device=0x7270\\n\nA: revision=0x10\\n\nA: class=0x0c0330\\n\n";

} // namespace

struct UsbfsBridge::Impl {
    struct Device {
        int address = 0;
        std::string syspath, node;
        std::shared_ptr<plat::UsbGadget> gadget;
        UMockdevIoctlBase* handler = nullptr;
        std::deque<Urb> pending; // bulk IN waiting for data
        std::deque<Urb> done;
        UsbfsFaults faults;
        std::mutex* lock = nullptr; // the bridge's: its handler runs under it
        bool claimed = false;
        bool gone = false; // unplugged: every ioctl answers ENODEV, as the kernel's node does
        // Endpoints whose transfer ended short: the rest of its URBs
        // (marked as continuations) end at once, as the kernel does.
        std::map<uint8_t, bool> cutShort;
    };

    UMockdevTestbed* testbed = nullptr;
    std::string folder; // the testbed's root
    // umockdev answers the nodes on a thread of its own: the handlers, and
    // whatever the test changes of a device, run under this lock. umockdev
    // itself is called outside it, since its thread may be waiting for it.
    std::mutex mutex;
    std::map<int, std::unique_ptr<Device>> devices; // guarded by mutex
    // Unplugged devices whose node a client may still hold open; guarded by mutex.
    std::vector<std::unique_ptr<Device>> unplugged;

    // An unplugged device's handler goes (outside the lock); no handler runs for it after.
    void detach(Device& d) {
        if (d.handler) {
            umockdev_testbed_detach_ioctl(testbed, d.node.c_str(), nullptr);
            g_object_unref(d.handler);
            d.handler = nullptr;
        }
        for (Urb& u : d.done) u.release();
        d.done.clear();
    }

    static void finish(Device& d, Urb u, int status, int actual) {
        u.view()->status = status;
        u.view()->actual_length = actual;
        d.done.push_back(u);
    }

    // Hands waiting bulk reads what the device has, oldest first per endpoint.
    static void fill(Device& d) {
        for (auto it = d.pending.begin(); it != d.pending.end();) {
            const uint8_t ep = it->view()->endpoint;
            bool older = false;
            for (auto jt = d.pending.begin(); jt != it; ++jt) older = older || jt->view()->endpoint == ep;
            if (older) {
                ++it;
                continue;
            }
            const unsigned flags = it->view()->flags;
            if (!(flags & USBDEVFS_URB_BULK_CONTINUATION)) d.cutShort[ep] = false;
            if (d.cutShort[ep]) {
                finish(d, *it, -EREMOTEIO, 0);
                it = d.pending.erase(it);
                continue;
            }
            if (const int s = d.faults.bulkStatus.load()) {
                finish(d, *it, s, 0);
                it = d.pending.erase(it);
                continue;
            }
            const int32_t n = d.gadget->bulkIn(ep, it->buffer->data, uint32_t(it->buffer->data_len));
            if (n < 0) {
                ++it;
                continue;
            }
            int got = std::min<int>(n, it->buffer->data_len);
            if (const int less = d.faults.shortBy.load(); less > 0 && got > 0) {
                got = std::max(0, got - less);
                ++d.faults.shortened;
            }
            const bool cut = got < it->buffer->data_len && (flags & USBDEVFS_URB_SHORT_NOT_OK);
            d.cutShort[ep] = cut;
            finish(d, *it, cut ? -EREMOTEIO : 0, got);
            it = d.pending.erase(it);
        }
    }

    // The argument is the client's pointer: what it points at, n bytes.
    static UMockdevIoctlData* target(UMockdevIoctlData* arg, size_t n) {
        GError* error = nullptr;
        UMockdevIoctlData* t = umockdev_ioctl_data_resolve(arg, 0, n, &error);
        g_clear_error(&error);
        return t;
    }

    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        Device& d = *static_cast<Device*>(self);
        std::lock_guard lock(*d.lock);
        return answer(d, client);
    }

    static gboolean answer(Device& d, UMockdevIoctlClient* client) {
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        if (request == USBDEVFS_GET_CAPABILITIES || request == USBDEVFS_CLEAR_HALT || request == USBDEVFS_RESETEP ||
            request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_SUBMITURB) {
            const size_t n = request == USBDEVFS_SUBMITURB ? sizeof(usbdevfs_urb)
                             : request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY ? sizeof(void*)
                                                                                               : sizeof(uint32_t);
            UMockdevIoctlData* t = target(arg, n);
            if (!t) {
                umockdev_ioctl_client_complete(client, -1, EFAULT);
                return TRUE;
            }
            arg = t; // a child of the argument: written back with it
        }
        // Gone: URBs the disconnect ended can still be reaped, nothing else.
        const bool reap = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;
        if (d.gone && !(reap && !d.done.empty())) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        if (d.faults.failRequest.load() == request) {
            d.faults.failRequest = 0;
            umockdev_ioctl_client_complete(client, -1, d.faults.failErrno.load());
            return TRUE;
        }
        switch (request) {
        case USBDEVFS_GET_CAPABILITIES:
            *reinterpret_cast<uint32_t*>(arg->data) = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_CONTINUATION;
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_DISCONNECT_CLAIM:
            if (!d.claimed) d.gadget->hostOpened();
            d.claimed = true;
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        case USBDEVFS_RELEASEINTERFACE:
            if (d.claimed) d.gadget->hostClosed();
            d.claimed = false;
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:
            umockdev_ioctl_client_complete(client, -1, ENODATA); // no kernel driver bound
            return TRUE;
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESETEP:
            d.gadget->pipeReset(uint8_t(*reinterpret_cast<unsigned*>(arg->data)));
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_RESET:
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        case USBDEVFS_SUBMITURB: return submit(d, client, arg);
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            fill(d);
            if (d.done.empty()) {
                umockdev_ioctl_client_complete(client, -1, EAGAIN);
                return TRUE;
            }
            {
                Urb u = d.done.front();
                d.done.pop_front();
                umockdev_ioctl_data_set_ptr(arg, 0, u.urb);
                umockdev_ioctl_client_complete(client, 0, 0);
                u.release();
            }
            return TRUE;
        case USBDEVFS_DISCARDURB: {
            uint64_t address = 0; // the argument is the urb's address
            std::memcpy(&address, arg->data, std::min<size_t>(sizeof address, size_t(arg->data_len)));
            for (auto it = d.pending.begin(); it != d.pending.end(); ++it)
                if (it->urb->client_addr == address) {
                    finish(d, *it, -ENOENT, 0);
                    d.pending.erase(it);
                    umockdev_ioctl_client_complete(client, 0, 0);
                    return TRUE;
                }
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return TRUE;
        }
        default:
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return TRUE;
        }
    }

    static gboolean submit(Device& d, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        const usbdevfs_urb* urb = reinterpret_cast<usbdevfs_urb*>(arg->data);
        GError* error = nullptr;
        UMockdevIoctlData* buffer =
            umockdev_ioctl_data_resolve(arg, offsetof(usbdevfs_urb, buffer), size_t(urb->buffer_length), &error);
        if (!buffer) {
            g_clear_error(&error);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return TRUE;
        }
        Urb u{umockdev_ioctl_data_ref(arg), umockdev_ioctl_data_ref(buffer)};
        if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
            plat::UsbSetup s;
            const uint8_t* b = buffer->data;
            s.requestType = b[0];
            s.request = b[1];
            s.value = uint16_t(b[2] | b[3] << 8);
            s.index = uint16_t(b[4] | b[5] << 8);
            s.length = uint16_t(b[6] | b[7] << 8);
            if (urb->buffer_length < 8 + s.length) {
                u.release();
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return TRUE;
            }
            const plat::GadgetReply r = d.gadget->control(s, buffer->data + 8);
            // As the kernel counts a control URB: the data stage only, not the setup packet.
            switch (r.kind) {
            case plat::GadgetReply::Ack: finish(d, u, 0, int(std::min<uint32_t>(r.length, s.length))); break;
            case plat::GadgetReply::Stall: finish(d, u, -EPIPE, 0); break;
            case plat::GadgetReply::NoAnswer: d.pending.push_back(u); break; // until libusb gives up and discards it
            case plat::GadgetReply::Garbled: finish(d, u, -EPROTO, 0); break;
            }
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK && (urb->endpoint & 0x80)) {
            d.pending.push_back(u);
        } else if (urb->type == USBDEVFS_URB_TYPE_BULK) {
            const int32_t n = d.gadget->bulkOut(urb->endpoint, buffer->data, uint32_t(urb->buffer_length));
            finish(d, u, n < 0 ? -EPIPE : 0, std::max(n, 0));
        } else {
            u.release();
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return TRUE;
        }
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }

    // The device leaves as the kernel has it: URBs in flight end with
    // -ESHUTDOWN (libusb: LIBUSB_TRANSFER_NO_DEVICE) and can still be reaped,
    // every other ioctl answers ENODEV (under the lock). The handler stays
    // until the address is used again.
    static void drop(Device& d) {
        d.gone = true;
        for (Urb& u : d.pending) finish(d, u, -ESHUTDOWN, 0);
        d.pending.clear();
        if (d.claimed) d.gadget->hostClosed();
        d.gadget->connectHost({});
    }
    // Then its sysfs and udev entries go, with its "remove" event (outside the lock).
    void remove(const Device& d) {
        umockdev_testbed_uevent(testbed, d.syspath.c_str(), "remove");
        umockdev_testbed_remove_device(testbed, d.syspath.c_str());
    }
};

UsbfsBridge::UsbfsBridge() : impl_(new Impl) {
    // The testbed first, in this thread: it sets the environment that tells
    // the preload library where sysfs and /dev are, before libusb starts.
    impl_->testbed = umockdev_testbed_new();
    GError* error = nullptr;
    const std::string hub = usbDeviceRecord("usb2", 1, kRootHub, kRootHubConfig, sizeof kRootHubConfig,
                                            "A: product=xHCI Host Controller\\n\nA: manufacturer=Linux xhci-hcd\\n\n");
    for (const std::string& record : {std::string(kController), hub})
        if (!umockdev_testbed_add_from_string(impl_->testbed, record.c_str(), &error)) {
            std::fprintf(stderr, "usbfs bridge: %s\n", error ? error->message : "cannot add the host controller");
            g_clear_error(&error);
        }
    // umockdev wants a subsystem for every device it adds; the PCI root has
    // none, only a firmware node, so its files are written directly.
    gchar* folder = umockdev_testbed_get_root_dir(impl_->testbed);
    impl_->folder = folder;
    g_free(folder);
    const std::filesystem::path root = std::filesystem::path(impl_->folder) / "sys/devices/pci0000:00";
    std::filesystem::create_directories(root / "firmware_node");
    std::ofstream(root / "uevent") << "";
    std::ofstream(root / "firmware_node" / "hid") << "PNP0A08\n";
    // The testbed lives as long as the process; its folder goes at exit.
    static const std::string whole = impl_->folder;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(whole, ec);
    });
}

void UsbfsBridge::denyAccess(int address) {
    const std::string file = impl_->folder + node(address);
    if (::chmod(file.c_str(), 0) != 0) std::fprintf(stderr, "usbfs bridge: cannot change %s\n", file.c_str());
}

UsbfsBridge& UsbfsBridge::instance() {
    static UsbfsBridge* const bridge = new UsbfsBridge; // lives as long as the process
    return *bridge;
}

std::string UsbfsBridge::node(int address) const {
    char n[32];
    std::snprintf(n, sizeof n, "/dev/bus/usb/002/%03d", address);
    return n;
}

void UsbfsBridge::plug(int address, std::shared_ptr<plat::UsbGadget> gadget, bool withNode) {
    auto d = std::make_unique<Impl::Device>();
    d->address = address;
    d->syspath = "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-" + std::to_string(address);
    d->node = node(address);
    d->gadget = std::move(gadget);
    const std::array<uint8_t, 18> desc = d->gadget->deviceDescriptor();
    const std::string text = usbDeviceRecord("usb2/2-" + std::to_string(address), address, desc.data(), kConfig,
                                             sizeof kConfig, "");
    Impl::Device* raw = d.get();
    raw->lock = &impl_->mutex;
    std::vector<std::unique_ptr<Impl::Device>> earlier; // unplugged from this address before
    {
        std::lock_guard lock(impl_->mutex);
        for (auto it = impl_->unplugged.begin(); it != impl_->unplugged.end();)
            if ((*it)->address == address) {
                earlier.push_back(std::move(*it));
                it = impl_->unplugged.erase(it);
            } else {
                ++it;
            }
    }
    for (auto& e : earlier) impl_->detach(*e);
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(impl_->testbed, text.c_str(), &error)) {
        std::fprintf(stderr, "usbfs bridge: %s\n", error ? error->message : "cannot add the device");
        g_clear_error(&error);
        return;
    }
    // No "add" event of our own: umockdev sent one as it added the device.
    raw->gadget->connectHost([] {}); // libusb polls for completions: nothing to wake
    if (withNode) {
        raw->handler = umockdev_ioctl_base_new();
        g_signal_connect(raw->handler, "handle-ioctl", G_CALLBACK(&Impl::onIoctl), raw);
        if (!umockdev_testbed_attach_ioctl(impl_->testbed, raw->node.c_str(), raw->handler, &error)) {
            std::fprintf(stderr, "usbfs bridge: %s\n", error ? error->message : "cannot attach the node");
            g_clear_error(&error);
        }
    }
    std::lock_guard lock(impl_->mutex);
    impl_->devices[address] = std::move(d);
}

void UsbfsBridge::unplug(int address) {
    const Impl::Device* gone = nullptr; // kept in `unplugged`
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->devices.find(address);
        if (it == impl_->devices.end()) return;
        Impl::drop(*it->second);
        gone = it->second.get();
        impl_->unplugged.push_back(std::move(it->second));
        impl_->devices.erase(it);
    }
    impl_->remove(*gone);
}

void UsbfsBridge::unplugAll() {
    std::vector<const Impl::Device*> gone;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& [address, d] : impl_->devices) {
            Impl::drop(*d);
            gone.push_back(d.get());
            impl_->unplugged.push_back(std::move(d));
        }
        impl_->devices.clear();
    }
    for (const Impl::Device* d : gone) impl_->remove(*d);
}

UsbfsFaults& UsbfsBridge::faults(int address) {
    std::lock_guard lock(impl_->mutex);
    return impl_->devices.at(address)->faults; // its fields are atomics
}

} // namespace zedra::test
