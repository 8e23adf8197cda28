// Lists the video4linux nodes that capture and stream, with the USB identity
// of the device they belong to (so the path carries "vid_%04x&pid_%04x" as the
// layer's users expect) and the video-control units from its descriptors.
#include "platform/uvc/V4l2Bus.h"
#include "platform/devnode/UdevDevices.h"
#include "platform/uvc/V4l2Capture.h"
#include <sys/ioctl.h>
#include <linux/videodev2.h>
#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace zedra::plat::uvc {

namespace {

struct Found {
    UvcDeviceEntry entry;
    V4l2Capture::Where where;
};

std::string attr(udev_device* d, const char* name)
{
    const char* v = d ? udev_device_get_sysattr_value(d, name) : nullptr;
    std::string s = v ? v : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the node captures and streams video. A node we may not open is
// listed all the same, so that opening it reports why instead of the camera
// silently missing.
bool capturesVideo(const std::string& devnode)
{
    const int fd = ::open(devnode.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        v4l2Trace("cannot open " + devnode + " to list it: " + std::strerror(e));
        return e == EACCES || e == EPERM;
    }
    v4l2_capability cap{};
    int r;
    do
        r = ::ioctl(fd, VIDIOC_QUERYCAP, &cap);
    while (r < 0 && errno == EINTR);
    ::close(fd);
    if (r < 0)
        return false;
    const uint32_t caps = cap.capabilities & V4L2_CAP_DEVICE_CAPS ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

std::optional<Found> describe(udev_device* dev)
{
    const char* node = udev_device_get_devnode(dev);
    if (!node || !capturesVideo(node))
        return std::nullopt;
    Found f;
    f.where.devnode = node;
    f.entry.friendlyName = attr(dev, "name");
    f.entry.hasFriendlyName = !f.entry.friendlyName.empty();
    udev_device* intf = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_interface");
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device");
    unsigned vid = 0, pid = 0;
    if (usb && std::sscanf(attr(usb, "idVendor").c_str(), "%x", &vid) == 1 &&
        std::sscanf(attr(usb, "idProduct").c_str(), "%x", &pid) == 1) {
        const int number = intf ? int(std::strtol(attr(intf, "bInterfaceNumber").c_str(), nullptr, 16)) : 0;
        char path[512];
        std::snprintf(path, sizeof path, "%s#usb#vid_%04x&pid_%04x&mi_%02x#%s", node, vid & 0xFFFF, pid & 0xFFFF,
                      unsigned(number) & 0xFF, udev_device_get_sysname(usb));
        f.entry.path = path;
        f.where.syspath = udev_device_get_syspath(usb);
        const std::vector<uint8_t> d = readFile(f.where.syspath + "/descriptors");
        f.where.units = parseUvcUnits(d.data(), d.size(), number);
    } else {
        f.entry.path = node; // not a USB device: no id to carry
        f.where.syspath = udev_device_get_syspath(dev);
    }
    return f;
}

template <typename Visit> void forEachVideoNode(Visit visit)
{
    if (!forEachUdevDevice("video4linux", visit))
        v4l2Trace("udev is not available: no capture devices listed");
}

class V4l2Bus : public UvcBus {
public:
    std::vector<UvcDeviceEntry> devices() override
    {
        std::vector<UvcDeviceEntry> out;
        forEachVideoNode([&out](udev_device* dev) {
            if (auto f = describe(dev))
                out.push_back(std::move(f->entry));
            return true;
        });
        return out;
    }

    std::unique_ptr<UvcCapture> open(const std::string& path, HResult* hr) override
    {
        std::optional<Found> found;
        forEachVideoNode([&](udev_device* dev) {
            const char* node = udev_device_get_devnode(dev);
            // Only the node the path names is looked at closely.
            if (!node || path.compare(0, std::strlen(node), node) != 0)
                return true;
            if (auto f = describe(dev); f && f->entry.path == path)
                found = std::move(f);
            return !found;
        });
        if (!found) {
            v4l2Trace("no capture device at " + path);
            if (hr)
                *hr = kDeviceGone;
            return nullptr;
        }
        return V4l2Capture::open(found->where, hr);
    }
};

} // namespace

std::unique_ptr<UvcBus> makeV4l2Bus() { return std::make_unique<V4l2Bus>(); }

} // namespace zedra::plat::uvc
