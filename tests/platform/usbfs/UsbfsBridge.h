// A simulated USB device (a plat::UsbGadget, e.g. sim/usb's camera) as a
// usbfs device node under umockdev: its sysfs attributes and descriptors in
// the testbed, and the node's ioctls (URBs submitted, reaped and discarded,
// claims, halts) answered in-process from the device. libusb and everything
// above it run unchanged against it, in this process or in a child that has
// umockdev's preload (the handlers answer it through the testbed). One bridge
// per process: umockdev runs the handlers on a thread of its own, under the
// bridge's lock; the testbed's folder is removed at exit.
#pragma once
#include "platform/usb/UsbGadget.h"
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

namespace zedra::test {

// Faults of the wire and the node, set by a test while the device is plugged.
struct UsbfsFaults {
    // Bulk IN URBs end with this status (-EPIPE: a stall, -EOVERFLOW: the
    // device sent more than asked) instead of data, while set.
    std::atomic<int> bulkStatus{0};
    // Bulk IN URBs carry this many bytes less than the device sent (lost on
    // the wire), while set; `shortened` counts them.
    std::atomic<int> shortBy{0};
    std::atomic<int> shortened{0};
    // The next ioctl of this request fails with this errno (EIO, ENODEV).
    std::atomic<unsigned long> failRequest{0};
    std::atomic<int> failErrno{0};
};

class UsbfsBridge {
public:
    static UsbfsBridge& instance(); // made on first use: the testbed before libusb starts

    // Puts the device on bus 2 at this address (2..127) and answers its node.
    // withNode = false: descriptors and attributes only, no ioctl handler (a
    // faked device that cannot be opened).
    void plug(int address, std::shared_ptr<plat::UsbGadget> gadget, bool withNode = true);
    // Takes it away: node, sysfs and udev entry; URBs in flight end with ENODEV.
    void unplug(int address);
    void unplugAll();
    UsbfsFaults& faults(int address);
    std::string node(int address) const;
    // The node's file loses every permission, as a node no udev rule opened
    // to the user (root still opens it, unless it gives up its override).
    void denyAccess(int address);

    struct Impl;
private:
    UsbfsBridge();
    Impl* impl_;
};

} // namespace zedra::test
