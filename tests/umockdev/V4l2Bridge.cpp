// The bridge's answers, one per request, on the testbed's loop thread.
#include "tests/umockdev/V4l2Bridge.h"
#include "app/camera/directshow/UvcVendorProtocol.h"
#include "platform/uvc/UvcDescriptors.h"
#include <sys/ioctl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <gtest/gtest.h>
#include <umockdev.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

namespace zedra::test {

using namespace plat::uvc;

namespace {

// The driver's view of a layer property: its V4L2 control and how V4L2's
// units relate to the gadget's (which are the layer's own).
enum class Scale { None, Exposure, ArcSecond, Tenth };
// One row ties a V4L2 control id to the unit and property the gadget knows it by. Rows that leave
// out the scale pass their values through unchanged.
struct Control {
    uint32_t cid;
    Unit unit;
    int32_t property;
    Scale scale = Scale::None;
};
// Searched from the front by control(), before the automatic switches and the ids a client mapped
// itself, so an id listed here cannot be redirected by a mapping.
constexpr Control kControls[] = {
    {V4L2_CID_BRIGHTNESS, Unit::ProcAmp, kPaBrightness},
    {V4L2_CID_CONTRAST, Unit::ProcAmp, kPaContrast},
    {V4L2_CID_HUE, Unit::ProcAmp, kPaHue},
    {V4L2_CID_SATURATION, Unit::ProcAmp, kPaSaturation},
    {V4L2_CID_SHARPNESS, Unit::ProcAmp, kPaSharpness},
    {V4L2_CID_GAMMA, Unit::ProcAmp, kPaGamma},
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, Unit::ProcAmp, kPaWhiteBalance},
    {V4L2_CID_BACKLIGHT_COMPENSATION, Unit::ProcAmp, kPaBacklightCompensation},
    {V4L2_CID_GAIN, Unit::ProcAmp, kPaGain},
    {V4L2_CID_POWER_LINE_FREQUENCY, Unit::ProcAmp, kPaPowerlineFrequency},
    {V4L2_CID_PAN_ABSOLUTE, Unit::CameraControl, kCcPan, Scale::ArcSecond},
    {V4L2_CID_TILT_ABSOLUTE, Unit::CameraControl, kCcTilt, Scale::ArcSecond},
    {V4L2_CID_ZOOM_ABSOLUTE, Unit::CameraControl, kCcZoom},
    {V4L2_CID_EXPOSURE_ABSOLUTE, Unit::CameraControl, kCcExposure, Scale::Exposure},
    {V4L2_CID_IRIS_ABSOLUTE, Unit::CameraControl, kCcIris, Scale::Tenth},
    {V4L2_CID_FOCUS_ABSOLUTE, Unit::CameraControl, kCcFocus},
};
// The switches of automatic modes, and the control they switch.
constexpr Control kAutoControls[] = {
    {V4L2_CID_AUTO_WHITE_BALANCE, Unit::ProcAmp, kPaWhiteBalance},
    {V4L2_CID_HUE_AUTO, Unit::ProcAmp, kPaHue},
    {V4L2_CID_EXPOSURE_AUTO, Unit::CameraControl, kCcExposure},
    {V4L2_CID_FOCUS_AUTO, Unit::CameraControl, kCcFocus},
};
// Controls with no V4L2 id of their own, mappable by their UVC selector.
struct Selector {
    // Tells processing unit selectors from camera terminal ones. The two are numbered separately:
    // the digital multiplier limit and absolute roll are both 0x0f, so a selector alone would be
    // ambiguous.
    bool processing;
    uint8_t selector;
    Unit unit;
    int32_t property;
};
constexpr Selector kSelectors[] = {
    {true, UVC_PU_DIGITAL_MULTIPLIER_CONTROL, Unit::ProcAmp, kPaDigitalMultiplier},
    {true, UVC_PU_DIGITAL_MULTIPLIER_LIMIT_CONTROL, Unit::ProcAmp, kPaDigitalMultiplierLimit},
    {true, UVC_PU_WHITE_BALANCE_COMPONENT_CONTROL, Unit::ProcAmp, kPaWhiteBalanceComponent},
    {false, UVC_CT_ROLL_ABSOLUTE_CONTROL, Unit::CameraControl, kCcRoll},
};

int32_t toWire(Scale s, int32_t v)
{
    switch (s) {
    case Scale::Exposure: return int32_t(std::max(1L, std::lround(std::exp2(v) * 1e4))); // 100 us units
    case Scale::ArcSecond: return v * 3600;
    case Scale::Tenth: return v * 10;
    default: return v;
    }
}

// The inverse of toWire(), but lossy. Exposure rounds to the nearest power of two, so 300 and 313
// both become -5; the floor of 1 keeps zero and negative input out of the logarithm. The divisions
// drop the remainder: 5400 arc seconds become 1 degree.
int32_t fromWire(Scale s, int32_t v)
{
    switch (s) {
    case Scale::Exposure: return int32_t(std::lround(std::log2(std::max(v, 1) * 1e-4)));
    case Scale::ArcSecond: return v / 3600;
    case Scale::Tenth: return v / 10;
    default: return v;
    }
}

// Results without a case of their own end as EIO. Some callers translate the answer again, because
// one failure has different errno values in different requests: see STREAMON, G_CTRL and S_CTRL.
int errnoOf(HResult hr)
{
    if (succeeded(hr))
        return 0;
    if (hr == kPropNotFound)
        return ENOENT;
    if (hr == kInvalidArg)
        return EINVAL;
    if (hr == kDeviceGone)
        return ENODEV;
    return EIO;
}

// Whatever is not YUY2 counts as MJPEG, so formats with other fourccs share one entry in the
// format list.
uint32_t pixelFormat(uint32_t fourcc) { return fourcc == kFourccYuy2 ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG; }

// Writes the GUID in USB byte order: the first three fields little-endian, the last eight bytes as
// they stand. A data1 of 0x01020304 goes out as 04 03 02 01.
void putGuid(std::vector<uint8_t>& d, const Guid& g)
{
    for (int i = 0; i < 4; ++i)
        d.push_back(uint8_t(g.data1 >> (8 * i)));
    d.push_back(uint8_t(g.data2));
    d.push_back(uint8_t(g.data2 >> 8));
    d.push_back(uint8_t(g.data3));
    d.push_back(uint8_t(g.data3 >> 8));
    d.insert(d.end(), g.data4.begin(), g.data4.end());
}

// A resolved piece of the client's memory: ours to release once written
// (the request keeps its own reference and copies it back on completion).
struct Resolved {
    UMockdevIoctlData* data = nullptr;
    // The pointer stays null when a resolve fails or was not tried, and g_object_unref() does not
    // accept null.
    ~Resolved()
    {
        if (data)
            g_object_unref(data);
    }
};

} // namespace

// Everything the bridge remembers about one plugged camera. Requests reach it through onIoctl()
// with the bed's lock held; plug() fills in the fixed part before the node can be asked anything.
struct V4l2Bridge::Device {
    std::shared_ptr<UvcGadget> gadget;
    std::string name;
    std::vector<VideoFormat> formats;
    std::vector<uint32_t> pixelFormats; // in listing order
    // Index into formats, moved by S_FMT. It decides the smallest buffer QBUF takes and the format
    // STREAMON starts.
    size_t current = 0;
    bool streaming = false, gone = false;
    // Number of buffers granted by the last REQBUFS. While it is not zero S_FMT answers EBUSY, and
    // QBUF accepts indices below it.
    uint32_t buffers = 0;
    // What the client passed to QBUF, kept because dequeue() clears the client's struct and has to
    // hand the same address and length back.
    struct Queued {
        uint32_t index;
        unsigned long address;
        uint32_t length;
    };
    std::deque<Queued> queued;
    std::map<uint32_t, std::pair<Unit, int32_t>> mapped; // control id -> property
    // Filled by descriptors() and read by xuQuery(), so the ids answered here are the ones the USB
    // descriptors announce.
    std::map<uint8_t, std::pair<uint32_t, Guid>> units;  // extension unit id -> node, property set
    Faults faults;
    std::map<unsigned long, int> counts;
    // Not reset by STREAMOFF or REQBUFS: the numbering runs on across restarts of the stream.
    uint32_t sequence = 0;
    // Our own reference, released in the bridge's destructor.
    UMockdevIoctlBase* handler = nullptr;
    std::mutex* lock = nullptr; // the bed's: handlers run on umockdev's thread

    gboolean answer(UMockdevIoctlClient* client);
    // Returns 0 or an errno value, which answer() turns into the -1 and errno the client sees.
    int handle(unsigned long request, UMockdevIoctlData* arg, long& result);
    // Sets automatic to true when the id is the switch of an automatic mode, not the value it
    // governs.
    std::optional<Control> control(uint32_t cid, bool& automatic) const;
    std::vector<uint8_t> descriptors(uint16_t vid, uint16_t pid, const std::vector<Guid>& topology);
    // YUY2 takes two bytes a pixel, so 640 x 480 needs 614400; for compressed formats the gadget's
    // own figure is used.
    uint32_t sizeImage(const VideoFormat& f) const { return f.fourcc == kFourccYuy2 ? uint32_t(f.width * f.height * 2) : f.imageSize; }
    int xuQuery(UMockdevIoctlData* arg);
    int dequeue(UMockdevIoctlData* arg);
};

namespace {

gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer device)
{
    auto* d = static_cast<V4l2Bridge::Device*>(device);
    std::lock_guard lock(*d->lock);
    return d->answer(client);
}

} // namespace

// Builds the device descriptor followed by the whole configuration, and as a side effect records
// the extension units that xuQuery() looks up. The topology is taken as a chain in which each node
// is fed by the one before it.
std::vector<uint8_t> V4l2Bridge::Device::descriptors(uint16_t vid, uint16_t pid, const std::vector<Guid>& topology)
{
    using namespace uvcdesc;
    std::vector<uint8_t> units;
    // The vendor cameras' extension units, in the order their descriptors list them.
    const Guid sets[] = {uvcvendor::kXuControlSet, uvcvendor::kXuRegisterSet};
    size_t xuCount = 0;
    for (size_t i = 0; i < topology.size(); ++i) {
        // Ids start at 1 because 0 is not a valid unit id, so the id of the preceding node equals
        // this node's index: index 2 becomes id 3 with source 2.
        const uint8_t id = uint8_t(i + 1), source = uint8_t(i);
        const Guid& t = topology[i];
        // The first byte of each descriptor is its own length. Adding or removing a byte in one of
        // these lists means changing that number too; the totals below follow by themselves.
        if (t == kNodeCameraTerminal)
            units.insert(units.end(), {18, kCsInterface, kVcInputTerminal, id, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF});
        else if (t == kNodeVideoProcessing)
            units.insert(units.end(), {11, kCsInterface, kVcProcessingUnit, id, source, 0, 0, 2, 0xFF, 0xFF, 0});
        else if (t == kNodeVideoStreaming)
            units.insert(units.end(), {9, kCsInterface, kVcOutputTerminal, id, 0x01, 0x01, 0, source, 0});
        else if (t == kNodeDevSpecific && xuCount < 2) {
            // The first device-specific node gets the control set and the second the register set.
            // Later ones are left out of the descriptors but still use up an id, so ids and nodes
            // stay in step.
            const Guid set = sets[xuCount++];
            units.insert(units.end(), {27, kCsInterface, kVcExtensionUnit, id});
            putGuid(units, set);
            units.insert(units.end(), {16, 1, source, 2, 0xFF, 0xFF, 0});
            // The key is the id in the descriptor, the value the topology index: the node at index
            // 3 is reached as unit 4. The explicit this is needed because the local byte vector
            // hides the member.
            this->units[id] = {uint32_t(i), set};
        }
    }
    std::vector<uint8_t> config = {9, 4, 0, 0, 0, kClassVideo, kSubclassControl, 0, 0, // video control
                                   13, kCsInterface, 1, 0x00, 0x01, 0, 0, 0x80, 0x8D, 0x5B, 0x00, 1, 1};
    // The class-specific total covers the 13-byte header and the units, not the 9-byte interface
    // descriptor ahead of them, hence the offset of 9 in the patching below. With a camera
    // terminal, processing unit and output terminal it is 13 + 18 + 11 + 9 = 51.
    const size_t vcTotal = 13 + units.size();
    config[9 + 5] = uint8_t(vcTotal);
    config[9 + 6] = uint8_t(vcTotal >> 8);
    config.insert(config.end(), units.begin(), units.end());
    config.insert(config.end(), {9, 4, 1, 0, 0, kClassVideo, 0x02, 0, 0}); // video streaming
    // The configuration's total includes its own 9 bytes but not the 18-byte device descriptor.
    // For the same three units: 9 + 9 + 51 + 9 = 78.
    const size_t total = 9 + config.size();
    std::vector<uint8_t> d = {18, 1, 0x00, 0x02, 0xEF, 0x02, 0x01, 64, uint8_t(vid), uint8_t(vid >> 8),
                              uint8_t(pid), uint8_t(pid >> 8), 0x00, 0x01, 1, 2, 0, 1,
                              9, 2, uint8_t(total), uint8_t(total >> 8), 2, 1, 0, 0x80, 250};
    d.insert(d.end(), config.begin(), config.end());
    return d;
}

V4l2Bridge::V4l2Bridge(UmockdevBed& bed) : bed_(bed) {}

V4l2Bridge::~V4l2Bridge()
{
    // The signal carries a raw Device pointer, so it is disconnected before the map frees the
    // devices; a handler that outlives the bridge then cannot call into freed memory.
    bed_.run([this] {
        for (auto& [node, d] : devices_) {
            g_signal_handlers_disconnect_by_data(d->handler, d.get());
            g_object_unref(d->handler);
        }
    });
}

// Describes the camera first, then adds it to the testbed, and last attaches the ioctl handler to
// the node that now exists.
V4l2Bridge::Plugged V4l2Bridge::plug(std::shared_ptr<UvcGadget> gadget)
{
    auto d = std::make_unique<Device>();
    // Numbers are not reused after an unplug, so a returning camera gets a new node. The first has
    // n = 0: /dev/video0 on port 1-1 with device number 2.
    const int n = next_++;
    const UvcGadgetInfo info = gadget->info();
    d->gadget = std::move(gadget);
    d->name = info.friendlyName.value_or("");
    d->formats = d->gadget->formats();
    // Keeps the order of first appearance: MJPEG 1080p, YUY2 480p, MJPEG 720p lists as MJPEG,
    // YUYV. The sizes are left to ENUM_FRAMESIZES.
    for (const VideoFormat& f : d->formats)
        if (std::find(d->pixelFormats.begin(), d->pixelFormats.end(), pixelFormat(f.fourcc)) == d->pixelFormats.end())
            d->pixelFormats.push_back(pixelFormat(f.fourcc));
    Plugged p;
    p.devnode = "/dev/video" + std::to_string(n);
    p.usbPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(n + 1);
    // The same path without /sys, as the P: lines of a umockdev description want it; usbPath keeps
    // the prefix for unplug().
    const std::string usb = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(n + 1);
    const std::string intf = usb + "/1-" + std::to_string(n + 1) + ":1.0";
    std::string hex;
    // This call also fills the device's unit table, so it has to run before requests can arrive.
    for (uint8_t b : d->descriptors(info.vendorId, info.productId, d->gadget->topology())) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        hex += h;
    }
    char ids[64];
    std::snprintf(ids, sizeof ids, "A: idVendor=%04x\nA: idProduct=%04x\n", info.vendorId, info.productId);
    // Three records separated by blank lines, parents before children: the USB device with its
    // descriptors in hex, its video control interface, and the capture node below it. A client can
    // walk from the node up to the vendor and product ids.
    bed_.add("P: " + usb + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" + ids + "A: busnum=1\nA: devnum=" +
             std::to_string(n + 2) + "\nA: speed=480\nH: descriptors=" + hex + "\n\n" + "P: " + intf +
             "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=00\nA: bInterfaceClass=0e\n\n" +
             "P: " + intf + "/video4linux/video" + std::to_string(n) + "\nN: video" + std::to_string(n) +
             "\nE: SUBSYSTEM=video4linux\nE: DEVNAME=" + p.devnode + "\nA: name=" + d->name + "\n");
    // The buffer is free again, as its first text has already gone into the record. The suffix
    // makes the listed path, for example /dev/video0#usb#vid_1234&pid_5678&mi_00#1-1.
    std::snprintf(ids, sizeof ids, "#usb#vid_%04x&pid_%04x&mi_00#1-%d", info.vendorId, info.productId, n + 1);
    p.path = p.devnode + ids;
    // Stays valid after the move into the map, which transfers the pointer and not the object.
    Device* raw = d.get();
    raw->lock = &bed_.lock();
    // Attached outside the bed's lock: umockdev's thread may be waiting for it.
    raw->handler = umockdev_ioctl_base_new();
    // Connected before the attach, so that the first request already finds its answerer.
    g_signal_connect(raw->handler, "handle-ioctl", G_CALLBACK(onIoctl), raw);
    GError* error = nullptr;
    // A failed attach marks the test as failed but does not stop here: the device is still
    // registered, and later calls with the returned Plugged find their entry.
    if (!umockdev_testbed_attach_ioctl(bed_.testbed(), p.devnode.c_str(), raw->handler, &error)) {
        ADD_FAILURE() << "cannot attach the V4L2 bridge to " << p.devnode << ": " << (error ? error->message : "?");
        g_clear_error(&error);
    }
    devices_[p.devnode] = std::move(d);
    return p;
}

void V4l2Bridge::unplug(const Plugged& p)
{
    bed_.run([&] {
        Device& d = *devices_.at(p.devnode);
        // Set before the node leaves sysfs, so a client that still has it open gets ENODEV from
        // its next request on. The entry stays in the map: its counts remain readable and the
        // handler's pointer valid.
        d.gone = true;
        if (d.streaming)
            d.gadget->stopStream();
        d.streaming = false;
    });
    bed_.remove(p.usbPath);
}

void V4l2Bridge::setFaults(const Plugged& p, const Faults& f)
{
    bed_.run([&] { devices_.at(p.devnode)->faults = f; });
}

int V4l2Bridge::count(const Plugged& p, unsigned long request)
{
    int n = 0;
    // A request that was never made reads as 0. An unknown node makes at() throw.
    bed_.run([&] { n = devices_.at(p.devnode)->counts[request]; });
    return n;
}

gboolean V4l2Bridge::Device::answer(UMockdevIoctlClient* client)
{
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // Counted before the outcome is known, so requests that fail, by a fault or after an unplug,
    // are counted as well.
    ++counts[request];
    long result = 0;
    int error = 0;
    // The argument is the client's pointer; its struct is fetched by the size the request names.
    GError* failure = nullptr;
    Resolved s{_IOC_SIZE(request) ? umockdev_ioctl_data_resolve(arg, 0, _IOC_SIZE(request), &failure) : nullptr};
    // The order sets the precedence: an unplugged device answers ENODEV even for the request a
    // fault is set on, and an injected failure keeps the request from reaching the gadget.
    if (gone)
        error = ENODEV;
    else if (faults.failRequest == request)
        error = faults.failErrno;
    else if (!s.data) {
        ADD_FAILURE() << "cannot reach the argument of request " << request << ": " << (failure ? failure->message : "?");
        error = EFAULT;
    } else
        error = handle(request, s.data, result);
    g_clear_error(&failure);
    // Completing sends the changed struct back along with the result. Returning TRUE tells the
    // signal that the request was dealt with here.
    umockdev_ioctl_client_complete(client, error ? -1 : result, error);
    return TRUE;
}

std::optional<Control> V4l2Bridge::Device::control(uint32_t cid, bool& automatic) const
{
    automatic = false;
    for (const Control& c : kControls)
        if (c.cid == cid)
            return c;
    for (const Control& c : kAutoControls)
        if (c.cid == cid) {
            automatic = true;
            return c;
        }
    // Mapped controls carry no scale, so their values pass in the layer's own units.
    if (auto it = mapped.find(cid); it != mapped.end())
        return Control{cid, it->second.first, it->second.second};
    return std::nullopt;
}

// Each case reads and rewrites the client's struct in place through arg->data. Checks come before
// the writes, since the fields asked about and the answer share the same memory.
int V4l2Bridge::Device::handle(unsigned long request, UMockdevIoctlData* arg, long& result)
{
    (void)result;
    UvcGadget& g = *gadget;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = reinterpret_cast<v4l2_capability*>(arg->data);
        std::memset(cap, 0, sizeof *cap);
        std::snprintf(reinterpret_cast<char*>(cap->driver), sizeof cap->driver, "uvcvideo");
        std::snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "%s", name.c_str());
        std::snprintf(reinterpret_cast<char*>(cap->bus_info), sizeof cap->bus_info, "usb-0000:00:14.0-1");
        cap->version = 0x060100;
        // device_caps describes this node, capabilities the whole device. Metadata capture appears
        // in the second alone, so a host that wants to know what this node does has to read
        // device_caps.
        cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS | V4L2_CAP_META_CAPTURE;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* d = reinterpret_cast<v4l2_fmtdesc*>(arg->data);
        uint32_t index = d->index;
        if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        uint32_t pf = 0;
        if (faults.unknownFormat && index == 0)
            pf = V4L2_PIX_FMT_H264;
        else if ((index -= faults.unknownFormat ? 1 : 0) < pixelFormats.size())
            pf = pixelFormats[index];
        else
            return EINVAL;
        d->pixelformat = pf;
        d->flags = pf == V4L2_PIX_FMT_YUYV ? 0 : V4L2_FMT_FLAG_COMPRESSED;
        std::snprintf(reinterpret_cast<char*>(d->description), sizeof d->description, "%s",
                      pf == V4L2_PIX_FMT_YUYV ? "YUYV 4:2:2" : pf == V4L2_PIX_FMT_H264 ? "H.264" : "Motion-JPEG");
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = reinterpret_cast<v4l2_frmsizeenum*>(arg->data);
        uint32_t i = 0;
        for (const VideoFormat& f : formats)
            if (pixelFormat(f.fourcc) == s->pixel_format && i++ == s->index) {
                s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                s->discrete = {uint32_t(f.width), uint32_t(f.height)};
                return 0;
            }
        // The invented format has one size and no frame interval: the next request answers EINVAL
        // for it.
        if (faults.unknownFormat && s->pixel_format == V4L2_PIX_FMT_H264 && s->index == 0) {
            s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            s->discrete = {1920, 1080};
            return 0;
        }
        return EINVAL;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* iv = reinterpret_cast<v4l2_frmivalenum*>(arg->data);
        for (const VideoFormat& f : formats)
            if (pixelFormat(f.fourcc) == iv->pixel_format && uint32_t(f.width) == iv->width &&
                uint32_t(f.height) == iv->height && iv->index == 0) {
                iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                // The interval is in units of 100 ns, hence the denominator of ten million: 333333
                // / 10000000 is about 1/30 s. Each size offers a single interval, at index 0.
                iv->discrete = {uint32_t(f.frameInterval), 10000000};
                return 0;
            }
        return EINVAL;
    }
    case VIDIOC_S_FMT:
    case VIDIOC_G_FMT: {
        auto* fmt = reinterpret_cast<v4l2_format*>(arg->data);
        if (fmt->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        if (request == VIDIOC_S_FMT) {
            // Granted buffers were sized for the current format, so the client must give them back
            // with a REQBUFS of 0 before it may change the format.
            if (streaming || buffers)
                return EBUSY;
            // As the driver does: the closest format it has, never a refusal.
            size_t pick = formats.size();
            for (size_t i = 0; i < formats.size() && pick == formats.size(); ++i)
                if (pixelFormat(formats[i].fourcc) == fmt->fmt.pix.pixelformat && uint32_t(formats[i].width) == fmt->fmt.pix.width &&
                    uint32_t(formats[i].height) == fmt->fmt.pix.height)
                    pick = i;
            // Without an exact match the first format is taken; no distance is computed. The
            // otherSize fault moves a match at 0 to 1 and other matches to 0, which needs at least
            // two formats to make a difference.
            if (pick == formats.size() || faults.otherSize)
                pick = pick == 0 && formats.size() > 1 ? 1 : 0;
            current = pick;
        }
        // Both requests end here, so S_FMT reports what was really chosen and the client has to
        // compare it with what it asked for.
        const VideoFormat& f = formats[current];
        std::memset(&fmt->fmt.pix, 0, sizeof fmt->fmt.pix);
        fmt->fmt.pix.width = uint32_t(f.width);
        fmt->fmt.pix.height = uint32_t(f.height);
        fmt->fmt.pix.pixelformat = pixelFormat(f.fourcc);
        fmt->fmt.pix.field = V4L2_FIELD_NONE;
        // Compressed frames have no fixed row length, which V4L2 expresses as 0.
        fmt->fmt.pix.bytesperline = f.fourcc == kFourccYuy2 ? uint32_t(f.width * 2) : 0;
        fmt->fmt.pix.sizeimage = sizeImage(f);
        fmt->fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
        return 0;
    }
    // Accepted without effect: the frame interval belongs to the chosen format.
    case VIDIOC_S_PARM: return 0;
    case VIDIOC_REQBUFS: {
        auto* req = reinterpret_cast<v4l2_requestbuffers*>(arg->data);
        if (req->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || req->memory != V4L2_MEMORY_USERPTR)
            return EINVAL; // umockdev cannot map memory: only the host's own buffers
        if (streaming)
            return EBUSY;
        // The client must read the count back, as a request for more than 8 is cut to 8. A count
        // of 0 releases the buffers and opens the way for S_FMT.
        req->count = std::min<uint32_t>(req->count, 8);
        buffers = req->count;
        queued.clear();
        return 0;
    }
    case VIDIOC_QBUF: {
        auto* b = reinterpret_cast<v4l2_buffer*>(arg->data);
        // Requires a buffer that holds a full image of the current format, so a YUY2 frame always
        // fits.
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_USERPTR || b->index >= buffers ||
            !b->m.userptr || b->length < sizeImage(formats[current]))
            return EINVAL;
        queued.push_back({b->index, b->m.userptr, b->length});
        return 0;
    }
    case VIDIOC_DQBUF: return dequeue(arg);
    case VIDIOC_STREAMON: {
        if (!buffers)
            return EINVAL;
        if (streaming)
            return 0;
        // EINVAL is kept for a start without buffers; a format the gadget refuses comes out as
        // EIO. The streaming flag is set only after success, so a failed start can be tried again.
        if (const int e = errnoOf(g.startStream(formats[current])))
            return e == EINVAL ? EIO : e;
        streaming = true;
        return 0;
    }
    case VIDIOC_STREAMOFF:
        // May be called on a stopped stream. The queue is dropped but the buffers stay granted, so
        // the client has to queue them again to get frames after the next start.
        if (streaming)
            g.stopStream();
        streaming = false;
        queued.clear();
        return 0;
    case VIDIOC_QUERYCTRL: {
        auto* q = reinterpret_cast<v4l2_queryctrl*>(arg->data);
        bool automatic = false;
        const auto c = control(q->id, automatic);
        if (!c || !g.hasUnit(c->unit))
            return EINVAL;
        PropertyRange r;
        if (!succeeded(g.range(c->unit, c->property, r)))
            return EINVAL;
        // Saved because the struct is cleared next, which also provides the minimum of 0 for the
        // automatic switches.
        const uint32_t id = q->id;
        std::memset(q, 0, sizeof *q);
        q->id = id;
        if (automatic) {
            // A switch exists only where the gadget's range offers automatic mode; otherwise it is
            // reported like an unknown control.
            if (!(r.capsFlags & kFlagsAuto))
                return EINVAL;
            // Automatic exposure is a menu of modes in V4L2, the other switches are plain
            // booleans.
            const bool menu = id == V4L2_CID_EXPOSURE_AUTO;
            q->type = menu ? V4L2_CTRL_TYPE_MENU : V4L2_CTRL_TYPE_BOOLEAN;
            q->maximum = menu ? V4L2_EXPOSURE_APERTURE_PRIORITY : 1;
            q->step = 1;
            q->default_value = menu ? V4L2_EXPOSURE_APERTURE_PRIORITY : 1;
            return 0;
        }
        q->type = V4L2_CTRL_TYPE_INTEGER;
        q->minimum = toWire(c->scale, r.minimum);
        q->maximum = toWire(c->scale, r.maximum);
        // The exposure scale is exponential, so a layer step has no constant size in V4L2 units:
        // converting a step of 1 would claim 20000.
        q->step = c->scale == Scale::Exposure ? 1 : toWire(c->scale, r.step);
        q->default_value = toWire(c->scale, r.defaultValue);
        return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* v = reinterpret_cast<v4l2_control*>(arg->data);
        bool automatic = false;
        const auto c = control(v->id, automatic);
        if (!c || !g.hasUnit(c->unit))
            return EINVAL;
        int32_t value = 0, flags = 0;
        // Read for S_CTRL too: the value is needed when only the mode changes. A property the
        // gadget lacks is an unknown control here, so ENOENT becomes EINVAL.
        if (const int e = errnoOf(g.get(c->unit, c->property, value, flags)))
            return e == ENOENT ? EINVAL : e;
        if (request == VIDIOC_G_CTRL) {
            if (automatic)
                v->value = c->cid == V4L2_CID_EXPOSURE_AUTO ? (flags & kFlagsAuto ? V4L2_EXPOSURE_APERTURE_PRIORITY : V4L2_EXPOSURE_MANUAL)
                                                            : (flags & kFlagsAuto ? 1 : 0);
            else
                v->value = toWire(c->scale, value);
            return 0;
        }
        PropertyRange r;
        g.range(c->unit, c->property, r);
        if (automatic) {
            // For exposure each menu entry except manual counts as automatic; for the others
            // nonzero does.
            const bool on = c->cid == V4L2_CID_EXPOSURE_AUTO ? v->value != V4L2_EXPOSURE_MANUAL : v->value != 0;
            // The gadget takes value and mode together, so the value just read is sent back with
            // the new mode and switching does not move it.
            return errnoOf(g.set(c->unit, c->property, value, on ? kFlagsAuto : kFlagsManual));
        }
        // UVC carries no flags: a control the device offers for manual use is set as such, a carrier plainly.
        const int e = errnoOf(g.set(c->unit, c->property, fromWire(c->scale, v->value), r.capsFlags & kFlagsManual ? kFlagsManual : 0));
        // V4L2 reports a value outside the control's range as ERANGE.
        return e == EINVAL ? ERANGE : e;
    }
    case UVCIOC_CTRL_MAP: {
        auto* m = reinterpret_cast<uvc_xu_control_mapping*>(arg->data);
        static const uint8_t camera[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
        static const uint8_t processing[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01};
        // Selector and entity must both match, since the same selector number can mean another
        // control in the other unit.
        for (const Selector& s : kSelectors)
            if (s.selector == m->selector && std::memcmp(m->entity, s.processing ? processing : camera, 16) == 0) {
                if (mapped.count(m->id))
                    return EEXIST;
                PropertyRange r;
                // Nothing is recorded for a property the gadget cannot describe, so the id stays
                // unknown to the control requests.
                if (!g.hasUnit(s.unit) || !succeeded(g.range(s.unit, s.property, r)))
                    return ENOENT;
                // From here on control() finds the id. A mapping lasts as long as the device; a
                // second one for the same id gets EEXIST.
                mapped[m->id] = {s.unit, s.property};
                return 0;
            }
        return ENOENT;
    }
    case UVCIOC_CTRL_QUERY: return xuQuery(arg);
    default: return ENOTTY;
    }
}

// Works in three steps: unit id to topology node and property set, then the control's length, then
// the query itself. An unknown unit or selector ends with ENOENT before the client's buffer is
// touched.
int V4l2Bridge::Device::xuQuery(UMockdevIoctlData* arg)
{
    auto* q = reinterpret_cast<uvc_xu_control_query*>(arg->data);
    auto it = units.find(q->unit);
    if (it == units.end())
        return ENOENT;
    const auto [node, set] = it->second;
    KsNodeProperty p;
    p.set = set;
    p.id = q->selector;
    p.node = node;
    // The control's length, as its descriptor would give it: the register
    // window's are fixed, the control set's the device reports.
    uint16_t length = 0;
    if (set == uvcvendor::kXuRegisterSet) {
        switch (q->selector) {
        case uvcvendor::kXuReg8Value: length = 1; break;
        case uvcvendor::kXuReg8Address:
        case uvcvendor::kXuReg16Address:
        case uvcvendor::kXuReg16Value: length = 2; break;
        default: return ENOENT;
        }
    } else {
        uint8_t probe[64];
        uint32_t got = 0;
        p.flags = kKsTopology | kKsGet;
        // The length is learned by really reading the property, so each query on the control set,
        // a SET_CUR included, costs the gadget one extra get.
        const HResult hr = gadget->ksProperty(p, probe, sizeof probe, got);
        if (hr == kPropNotFound)
            return ENOENT;
        length = uint16_t(got);
    }
    GError* error = nullptr;
    Resolved r;
    // A reference into r, so whatever a case resolves is released on every way out of the
    // function.
    UMockdevIoctlData*& data = r.data;
    switch (q->query) {
    case UVC_GET_LEN:
        if (q->size != 2)
            return EINVAL;
        // The client's buffer lies behind a pointer inside the struct, so it takes a second
        // resolve at that member's offset. The length goes out as two bytes, low byte first: 2
        // becomes 02 00.
        data = umockdev_ioctl_data_resolve(arg, offsetof(uvc_xu_control_query, data), 2, &error);
        if (!data)
            break;
        data->data[0] = uint8_t(length);
        data->data[1] = uint8_t(length >> 8);
        return 0;
    case UVC_GET_INFO:
        if (q->size != 1)
            return EINVAL;
        data = umockdev_ioctl_data_resolve(arg, offsetof(uvc_xu_control_query, data), 1, &error);
        if (!data)
            break;
        // The same answer for each selector that got this far: readable and writable.
        data->data[0] = UVC_CONTROL_CAP_GET | UVC_CONTROL_CAP_SET;
        return 0;
    case UVC_GET_CUR:
    case UVC_SET_CUR: {
        if (q->size != length)
            return ENOBUFS; // the driver's answer to a size other than the control's
        data = umockdev_ioctl_data_resolve(arg, offsetof(uvc_xu_control_query, data), length, &error);
        if (!data)
            break;
        uint32_t got = 0;
        // Reuses the property that the length probe filled in, with the direction set anew. The
        // gadget reads or writes the client's resolved memory directly.
        p.flags = kKsTopology | (q->query == UVC_GET_CUR ? kKsGet : kKsSet);
        return errnoOf(gadget->ksProperty(p, data->data, length, got));
    }
    default: return EINVAL;
    }
    // Reached only by the breaks above, when a resolve failed.
    ADD_FAILURE() << "cannot reach the client's buffer: " << (error ? error->message : "?");
    g_clear_error(&error);
    return EFAULT;
}

// Pairs the oldest queued buffer with the gadget's next frame. Until both are at hand nothing
// changes, so the client can simply ask again after EAGAIN.
int V4l2Bridge::Device::dequeue(UMockdevIoctlData* arg)
{
    auto* b = reinterpret_cast<v4l2_buffer*>(arg->data);
    if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_USERPTR || !streaming)
        return EINVAL;
    // Non-blocking, as the host opens the node: no frame ready yet is EAGAIN.
    if (queued.empty() || gadget->msUntilFrame() > 0)
        return EAGAIN;
    std::vector<uint8_t> frame;
    if (!gadget->takeFrame(frame))
        return EAGAIN;
    const Queued q = queued.front();
    queued.pop_front();
    // A frame longer than the buffer is cut to the buffer's length.
    const uint32_t n = std::min<uint32_t>(uint32_t(frame.size()), q.length);
    // Clears the type and memory checked above as well, so the fields are written again below,
    // some of them from the queue entry.
    std::memset(b, 0, sizeof *b);
    b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b->memory = V4L2_MEMORY_USERPTR;
    b->index = q.index;
    // Has to be back in place before the resolve below, which follows the pointer stored in the
    // struct.
    b->m.userptr = q.address;
    b->length = q.length;
    // The fault changes the claim, not the copy: a 614400-byte buffer reports 618496 while at most
    // its real length is written.
    b->bytesused = faults.oversized ? q.length + 4096 : n;
    b->flags = V4L2_BUF_FLAG_DONE | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    b->field = V4L2_FIELD_NONE;
    b->sequence = sequence++;
    // An empty frame is delivered with bytesused 0 and leaves the client's memory alone.
    if (n) {
        GError* error = nullptr;
        Resolved r{umockdev_ioctl_data_resolve(arg, offsetof(v4l2_buffer, m.userptr), n, &error)};
        UMockdevIoctlData* data = r.data;
        if (!data) {
            ADD_FAILURE() << "cannot reach the host's buffer: " << (error ? error->message : "?");
            g_clear_error(&error);
            return EFAULT;
        }
        std::memcpy(data->data, frame.data(), n);
    }
    return 0;
}

} // namespace zedra::test
