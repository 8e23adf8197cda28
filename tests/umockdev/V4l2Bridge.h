// Presents UVC gadgets (the simulated cameras of sim/uvc, unchanged) as
// V4L2 capture nodes under umockdev, answering as the UVC driver over such a
// device would: the capability, format, frame-size and interval lists from
// the gadget's formats; S_FMT/G_FMT; buffers (driver-mapped ones are refused:
// umockdev cannot map memory, so the host must fall back to its own);
// streaming frames the gadget takes; the standard controls in V4L2's units;
// the driver's control mappings; and extension-unit queries for the units of
// the USB descriptors it writes from the gadget's topology.
#pragma once
#include "platform/uvc/UvcGadget.h"
#include "tests/umockdev/UmockdevBed.h"
#include <map>
#include <memory>
#include <string>

namespace zedra::test {

class V4l2Bridge {
public:
    struct Faults {
        unsigned long failRequest = 0; // every request of this number fails with failErrno
        int failErrno = 0;
        bool oversized = false;        // filled buffers claim more bytes than they hold
        bool unknownFormat = false;    // an H.264 format leads the format list
        bool otherSize = false;        // S_FMT answers a size that was not asked for
    };
    struct Plugged {
        std::string devnode;  // /dev/videoN
        std::string usbPath;  // sysfs path of the USB device
        std::string path;     // what the UVC layer lists it under
    };

    explicit V4l2Bridge(UmockdevBed& bed);
    ~V4l2Bridge();
    // A gadget as a USB camera with its capture node.
    Plugged plug(std::shared_ptr<plat::uvc::UvcGadget> gadget);
    // The device leaves sysfs and its open nodes answer ENODEV.
    void unplug(const Plugged& p);
    void setFaults(const Plugged& p, const Faults& f);
    // Requests the bridge answered for a node, by number (VIDIOC_*, UVCIOC_*).
    int count(const Plugged& p, unsigned long request);

    struct Device;

private:
    UmockdevBed& bed_;
    std::map<std::string, std::unique_ptr<Device>> devices_; // by node; the loop thread's
    int next_ = 0;
};

} // namespace zedra::test
