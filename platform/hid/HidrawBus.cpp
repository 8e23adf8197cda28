// The HID layer on Linux: hidraw nodes. The kernel's HID driver owns the
// device; an output report is a write of the report (id first), an input
// report is asked for with HIDIOCGINPUT, which the driver sends as the same
// GET_REPORT request the system's HID library sends elsewhere.
#include "platform/hid/HidBus.h"
#include "platform/debugout/DebugOutput.h"
#include "platform/devnode/UdevDevices.h"
#include <sys/ioctl.h>
#include <linux/hidraw.h>
#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace zedra::plat {

namespace {

void hidTrace(const std::string& line) { debugOutput("hidraw: " + line + "\n"); }

// What describe learns of one node: the entry callers see, the device file to open, and the sysfs
// folder whose disappearance shows an unplug.
struct Found {
    HidDeviceEntry entry;
    std::string devnode, syspath;
};

// The node's HID device and its ids ("HID_ID=0003:000010C4:000082CD": bus, vendor, product).
std::optional<Found> describe(udev_device* dev)
{
    const char* node = udev_device_get_devnode(dev);
    // The ids are on the parent in the "hid" subsystem, not on the hidraw node. The parent belongs
    // to dev and is not released here.
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
    const char* id = hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr;
    unsigned bus = 0, vid = 0, pid = 0;
    // The null tests come first, so sscanf never sees a missing id. A node without a device file
    // or all three numbers is left out.
    if (!node || !id || std::sscanf(id, "%x:%x:%x", &bus, &vid, &pid) != 3)
        return std::nullopt;
    Found f;
    f.devnode = node;
    f.syspath = udev_device_get_syspath(dev);
    // HID_ID pads the ids to eight digits; 000010C4 becomes 0x10C4.
    f.entry.vendorId = uint16_t(vid);
    f.entry.productId = uint16_t(pid);
    char path[512];
    // A node gives for example "/dev/hidraw3#hid#vid_10c4&pid_82cd#" followed by the HID device's
    // sysname. open compares this whole text, so a change of format makes paths kept from earlier
    // listings unknown.
    std::snprintf(path, sizeof path, "%s#hid#vid_%04x&pid_%04x#%s", node, vid & 0xFFFF, pid & 0xFFFF,
                  udev_device_get_sysname(hid));
    f.entry.path = path;
    return f;
}

// The visitor returns true to go on to the next node and false to stop.
template <typename Visit> void forEachHidraw(Visit visit)
{
    if (!forEachUdevDevice("hidraw", visit))
        hidTrace("udev is not available: no HID devices listed");
}

// Owns the descriptor and closes it when destroyed.
class HidrawDevice : public HidDevice {
public:
    HidrawDevice(int fd, Found where) : fd_(fd), where_(std::move(where)) {}
    ~HidrawDevice() override { ::close(fd_); }

    // True after a call has failed with ENODEV, or as soon as the node's sysfs folder is missing,
    // so an unplug shows even when no report is being sent.
    bool gone() const override { return gone_ || ::access(where_.syspath.c_str(), F_OK) != 0; }

    bool setOutputReport(const uint8_t* report, uint32_t length) override
    {
        if (!report || length == 0 || length > kMaxReport)
            return false;
        ssize_t n;
        do
            n = ::write(fd_, report, length);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return failed("output report");
        // A partly written report counts as a failure.
        return uint32_t(n) == length;
    }

    // report[0] must hold the wanted id on entry, since the driver reads it from the buffer that
    // it then fills with the answer.
    bool getInputReport(uint8_t* report, uint32_t length) override
    {
        if (!report || length == 0 || length > kMaxReport)
            return false;
        int n;
        do
            n = ::ioctl(fd_, HIDIOCGINPUT(length), report);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return failed("input report");
        return n > 0;
    }

private:
    // hidraw's own limit on one report.
    static constexpr uint32_t kMaxReport = 4096;

    // Reads errno before anything else, because building and writing the trace line may change it.
    // ENODEV marks the device as gone for good; the result is false so that callers can return it
    // directly.
    bool failed(const char* what)
    {
        const int e = errno;
        if (e == ENODEV)
            gone_ = true;
        hidTrace(where_.devnode + ": " + what + " failed: " + std::strerror(e));
        return false;
    }

    const int fd_;
    const Found where_;
    std::atomic<bool> gone_{false};
};

class HidrawBus : public HidBus {
public:
    std::vector<HidDeviceEntry> devices() override
    {
        std::vector<HidDeviceEntry> out;
        forEachHidraw([&out](udev_device* dev) {
            if (auto f = describe(dev))
                out.push_back(f->entry);
            return true;
        });
        return out;
    }

    // Lists the nodes again rather than trusting the node name in path: if hidraw3 now belongs to
    // another device, the ids or sysname differ and the result is error 2. On success *error is
    // left as it was.
    std::unique_ptr<HidDevice> open(const std::string& path, uint32_t* error) override
    {
        auto fail = [error](uint32_t code) -> std::unique_ptr<HidDevice> {
            if (error)
                *error = code;
            return nullptr;
        };
        std::optional<Found> found;
        forEachHidraw([&](udev_device* dev) {
            if (auto f = describe(dev); f && f->entry.path == path)
                found = std::move(f);
            return !found;
        });
        if (!found) {
            hidTrace("no HID device at " + path);
            return fail(2); // ERROR_FILE_NOT_FOUND
        }
        // Reports go both ways, so the node is opened for reading and writing; O_CLOEXEC keeps the
        // descriptor out of programs the process starts.
        const int fd = ::open(found->devnode.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            const int e = errno;
            if (e == EACCES || e == EPERM) {
                hidTrace("no permission to open " + found->devnode +
                         ": the udev rule 70-zedracam.rules (TAG+=\"uaccess\") gives the logged-in user access");
                return fail(5); // ERROR_ACCESS_DENIED
            }
            hidTrace("cannot open " + found->devnode + ": " + std::strerror(e));
            // ENOENT and ENODEV mean that the device left between the listing and the open, hence
            // "not found"; EIO, for example, becomes 31.
            return fail(e == ENOENT || e == ENODEV ? 2 : 31);
        }
        return std::make_unique<HidrawDevice>(fd, std::move(*found));
    }
};

} // namespace

std::unique_ptr<HidBus> makeHidrawBus() { return std::make_unique<HidrawBus>(); }

} // namespace zedra::plat
