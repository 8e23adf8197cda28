// Streaming: the thread waits on the node's readiness and on a stop event,
// takes every filled buffer, hands its bytes to the host and queues it again.
#include "platform/uvc/V4l2Capture.h"
#include <sys/ioctl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zedra::plat::uvc {

namespace {

// A request, not a promise: the driver may grant another count, so the loops run over what it
// granted.
constexpr uint32_t kRingSize = 4;
// A node that has never reported readiness (an emulated node, some loopback
// drivers) is still served: the thread also looks for a frame after this wait.
constexpr int kUnreadyPollMs = 10;

// Reads the lowest byte first: 0x56595559 comes out as "YUYV". Unprintable bytes turn into '?' so
// the trace stays readable.
std::string fourccText(uint32_t f)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = char((f >> (8 * i)) & 0xFF);
        s += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return s;
}

// The result 0 means the layer does not take the format; listFormats skips such entries, and
// applyFormat sees them as a mismatch.
uint32_t layerFourcc(uint32_t pixelformat)
{
    switch (pixelformat) {
    case V4L2_PIX_FMT_YUYV: return kFourccYuy2;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG: return kFourccMjpg;
    default: return 0;
    }
}

// At 640x480, YUY2 gives 640 * 480 * 2 = 614400 bytes; MJPG gives the 24-bit size, a stride of
// 1920 times 480 = 921600.
VideoFormat capability(uint32_t fourcc, int32_t w, int32_t h, int64_t interval)
{
    // Sizes as the capture interfaces report them: a compressed frame takes at most a 24-bit one.
    VideoFormat f;
    f.fourcc = fourcc;
    f.width = w;
    f.height = h;
    f.bitCount = fourcc == kFourccYuy2 ? 16 : 24;
    f.imageSize = fourcc == kFourccYuy2 ? uint32_t(w) * uint32_t(h) * 2 : rgb24Stride(w) * uint32_t(h);
    f.frameInterval = interval;
    return f;
}

} // namespace

V4l2Capture::V4l2Capture(const Where& where) : node_(where.devnode, where.syspath), units_(where.units) {}

// On each early return the half-built object is destroyed, and its destructor copes with a missing
// thread and a stopFd_ that was never opened.
std::unique_ptr<V4l2Capture> V4l2Capture::open(const Where& where, HResult* hr)
{
    auto set = [hr](HResult v) {
        if (hr)
            *hr = v;
    };
    std::unique_ptr<V4l2Capture> c(new V4l2Capture(where));
    if (c->node_.fd() < 0) {
        // Saved before the trace text is built, since those calls may change errno.
        const int e = errno;
        v4l2Trace("cannot open " + where.devnode + ": " + std::strerror(e) +
                  (e == EACCES ? " (no access to the device node: is the user in the video group?)" : ""));
        set(e == EACCES || e == EPERM ? kAccessDenied : e == ENOENT || e == ENODEV || e == ENXIO ? kDeviceGone : kFail);
        return nullptr;
    }
    v4l2_capability cap{};
    if (const int e = c->node_.ioctl(VIDIOC_QUERYCAP, &cap, "VIDIOC_QUERYCAP")) {
        set(e == ENODEV ? kDeviceGone : kFail);
        return nullptr;
    }
    // With V4L2_CAP_DEVICE_CAPS set, capabilities covers the whole physical device and device_caps
    // this node alone. A camera's metadata node would otherwise pass for a capture node.
    const uint32_t caps = cap.capabilities & V4L2_CAP_DEVICE_CAPS ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        v4l2Trace(where.devnode + " is no streaming capture device");
        set(kNoInterface);
        return nullptr;
    }
    // Non-blocking, so that the draining read in start() returns at once when no stop was
    // signalled.
    c->stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (c->stopFd_ < 0) {
        set(kFail);
        return nullptr;
    }
    c->listFormats();
    if (!c->caps_.empty())
        c->format_ = c->caps_.front();
    mapVendorControls(c->node_);
    c->procAmp_ = V4l2PropertySet::probe(c->node_, Unit::ProcAmp);
    c->cameraControl_ = V4l2PropertySet::probe(c->node_, Unit::CameraControl);
    set(kOk);
    return c;
}

V4l2Capture::~V4l2Capture()
{
    // Must come first: the thread polls stopFd_ and uses the members, and destroying a std::thread
    // that is still joinable ends the process.
    stop();
    if (stopFd_ >= 0)
        ::close(stopFd_);
}

// Fills caps_ from nested enumerations of formats and sizes, each ended by the ioctl that fails
// past the last index. The order found here is the order hosts see, and its first entry becomes
// the initial format.
void V4l2Capture::listFormats()
{
    for (uint32_t i = 0;; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (node_.ioctl(VIDIOC_ENUM_FMT, &d, "VIDIOC_ENUM_FMT"))
            break;
        const uint32_t fourcc = layerFourcc(d.pixelformat);
        if (!fourcc) {
            v4l2Trace(node_.devnode() + ": format " + fourccText(d.pixelformat) + " is not one the layer takes; skipped");
            continue;
        }
        for (uint32_t j = 0;; ++j) {
            v4l2_frmsizeenum s{};
            s.index = j;
            s.pixel_format = d.pixelformat;
            if (node_.ioctl(VIDIOC_ENUM_FRAMESIZES, &s, "VIDIOC_ENUM_FRAMESIZES"))
                break;
            std::vector<std::pair<uint32_t, uint32_t>> sizes;
            if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                sizes.emplace_back(s.discrete.width, s.discrete.height);
            else // a range: its largest and smallest sizes stand for it
                sizes = {{s.stepwise.max_width, s.stepwise.max_height}, {s.stepwise.min_width, s.stepwise.min_height}};
            for (auto [w, h] : sizes) {
                // The bound also keeps the size arithmetic within 32 bits: 16384 x 16384 in 24-bit
                // takes 805306368 bytes.
                if (w == 0 || h == 0 || w > 16384 || h > 16384)
                    continue;
                v4l2_frmivalenum iv{};
                iv.pixel_format = d.pixelformat;
                iv.width = w;
                iv.height = h;
                int64_t interval = 0; // the fastest rate the device lists
                if (!node_.ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &iv, "VIDIOC_ENUM_FRAMEINTERVALS")) {
                    const v4l2_fract fr = iv.type == V4L2_FRMIVAL_TYPE_DISCRETE ? iv.discrete : iv.stepwise.min;
                    // A frame time of 1/30 s becomes 10000000 / 30 = 333333 units. A zero
                    // denominator leaves 0, for which applyFormat asks no rate.
                    if (fr.denominator)
                        interval = int64_t(fr.numerator) * 10000000 / fr.denominator;
                }
                caps_.push_back(capability(fourcc, int32_t(w), int32_t(h), interval));
            }
            // A range is reported as one entry at index 0, so there is no next size to ask for.
            if (s.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
    }
}

std::vector<VideoFormat> V4l2Capture::streamCaps() { return gone() ? std::vector<VideoFormat>{} : caps_; }

HResult V4l2Capture::getFormat(VideoFormat& out)
{
    if (gone())
        return kDeviceGone;
    if (caps_.empty())
        return kFail;
    // Guards format_, which setFormat may be replacing. caps_ needs no lock because it does not
    // change after open().
    std::lock_guard lock(mutex_);
    out = format_;
    return kOk;
}

HResult V4l2Capture::setFormat(const VideoFormat& format)
{
    if (gone())
        return kDeviceGone;
    // streaming_ stays true when the thread ends by itself, so the format is locked until stop()
    // has been called.
    if (streaming_)
        return kFail;
    // Encoding and size alone decide. The listed entry is stored, not the caller's record, so an
    // interval or image size the caller filled in has no effect.
    auto it = std::find_if(caps_.begin(), caps_.end(), [&](const VideoFormat& c) {
        return c.fourcc == format.fourcc && c.width == format.width && c.height == format.height;
    });
    if (it == caps_.end())
        return kInvalidArg;
    std::lock_guard lock(mutex_);
    format_ = *it;
    return kOk;
}

// A unit's position in this list is the node number that ksProperty expects, so the order of
// units_ must not change.
bool V4l2Capture::topology(std::vector<Guid>& nodes)
{
    nodes.clear();
    for (const UvcUnit& u : units_)
        nodes.push_back(u.type);
    return !nodes.empty();
}

// Returns 0 or an errno value. The caller's data must hold size bytes, which a get fills and a set
// sends.
int V4l2Capture::xuQuery(uint8_t unit, uint8_t selector, uint8_t query, uint16_t size, uint8_t* data)
{
    uvc_xu_control_query q{};
    q.unit = unit;
    q.selector = selector;
    q.query = query;
    q.size = size;
    q.data = data;
    return node_.ioctl(UVCIOC_CTRL_QUERY, &q, "UVCIOC_CTRL_QUERY");
}

// Works in two steps: asks the extension unit how long the control is, then moves exactly that
// many bytes, even if the caller's buffer is larger.
HResult V4l2Capture::ksProperty(const KsNodeProperty& request, void* data, uint32_t length, uint32_t& returned)
{
    returned = 0;
    if (gone())
        return kDeviceGone;
    if (!data && length)
        return kPointer;
    const bool get = request.flags & kKsGet;
    // The comparison turns away requests with both the get and the set flag as well as those with
    // neither.
    if (!(request.flags & kKsTopology) || get == bool(request.flags & kKsSet))
        return kInvalidArg;
    // The selector travels as a single byte, so the range is checked before the cast below;
    // otherwise id 257 would reach selector 1.
    if (request.node >= units_.size() || request.id == 0 || request.id > 255)
        return kPropNotFound;
    const UvcUnit& unit = units_[request.node];
    if (unit.type != kNodeDevSpecific || unit.extension != request.set)
        return kPropNotFound; // the node holds another property set
    const uint8_t selector = uint8_t(request.id);
    uint8_t len[2] = {};
    if (const int e = xuQuery(unit.id, selector, UVC_GET_LEN, 2, len))
        return hresultFromErrno(e);
    // The length arrives little-endian: 3C 00 means 60 bytes.
    const uint16_t size = uint16_t(len[0] | len[1] << 8);
    // Set ahead of the length check so a caller can ask for the size: a get with null data and
    // length 0 yields kInvalidArg with the needed bytes in returned.
    if (get)
        returned = size;
    if (length < size)
        return kInvalidArg; // the buffer is too small for the control
    if (size == 0)
        return kOk;
    const int e = xuQuery(unit.id, selector, get ? UVC_GET_CUR : UVC_SET_CUR, size, static_cast<uint8_t*>(data));
    // Takes back the size announced above, as no data arrived.
    if (e && get)
        returned = 0;
    return hresultFromErrno(e);
}

// Sets the format, reads it back, wishes for a rate and then allocates the ring. bytesPerLine is
// the driver's row distance, which may exceed the pixels of a row.
HResult V4l2Capture::applyFormat(const VideoFormat& f, uint32_t& bytesPerLine)
{
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = uint32_t(f.width);
    fmt.fmt.pix.height = uint32_t(f.height);
    fmt.fmt.pix.pixelformat = f.fourcc == kFourccYuy2 ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (const int e = node_.ioctl(VIDIOC_S_FMT, &fmt, "VIDIOC_S_FMT"))
        return hresultFromErrno(e);
    std::memset(&fmt, 0, sizeof fmt);
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int e = node_.ioctl(VIDIOC_G_FMT, &fmt, "VIDIOC_G_FMT"))
        return hresultFromErrno(e);
    // VIDIOC_S_FMT may succeed with a nearby size or another encoding. Streaming that would hand
    // the host frames that do not fit the format it was told.
    if (fmt.fmt.pix.width != uint32_t(f.width) || fmt.fmt.pix.height != uint32_t(f.height) ||
        layerFourcc(fmt.fmt.pix.pixelformat) != f.fourcc) {
        v4l2Trace(node_.devnode() + ": the driver changed the format to " + fourccText(fmt.fmt.pix.pixelformat) + " " +
                  std::to_string(fmt.fmt.pix.width) + "x" + std::to_string(fmt.fmt.pix.height));
        return kFail;
    }
    // A driver that reports 0 or too little still gets full rows: at width 640, at least 1280
    // bytes. Compressed frames have no rows, hence 0.
    const uint32_t minLine = f.fourcc == kFourccYuy2 ? uint32_t(f.width) * 2 : 0;
    bytesPerLine = std::max(fmt.fmt.pix.bytesperline, minLine);
    if (f.frameInterval > 0) { // the rate is a wish: a device that cannot take it keeps its own
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe = {uint32_t(f.frameInterval), 10000000};
        node_.ioctl(VIDIOC_S_PARM, &parm, "VIDIOC_S_PARM");
    }
    // The ring holds whole frames: at least what the format says a frame takes.
    const uint32_t frameBytes = std::max({fmt.fmt.pix.sizeimage, bytesPerLine * uint32_t(f.height), f.imageSize});
    return allocate(frameBytes);
}

// Mapped buffers come first, with lengths set by the driver; sizeImage matters just for the
// fallback to user memory.
HResult V4l2Capture::allocate(uint32_t sizeImage)
{
    if (allocateMapped() || allocateUser(sizeImage))
        return kOk;
    return node_.gone() ? kDeviceGone : kFail;
}

bool V4l2Capture::allocateMapped()
{
    v4l2_requestbuffers req{};
    req.count = kRingSize;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (node_.ioctl(VIDIOC_REQBUFS, &req, "VIDIOC_REQBUFS (mmap)") || req.count == 0)
        return false;
    // Set before mapping starts, because release() reads it to choose between munmap and free.
    mapped_ = true;
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        void* p = MAP_FAILED;
        if (!node_.ioctl(VIDIOC_QUERYBUF, &b, "VIDIOC_QUERYBUF"))
            p = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, node_.fd(), b.m.offset);
        if (p == MAP_FAILED) {
            v4l2Trace(node_.devnode() + ": the driver's buffers cannot be mapped; using our own");
            // Unmaps what was mapped so far and returns the ring to the driver, which must let go
            // of it before allocateUser can request another memory type.
            release();
            return false;
        }
        buffers_.push_back({static_cast<uint8_t*>(p), b.length});
    }
    return true;
}

bool V4l2Capture::allocateUser(uint32_t sizeImage)
{
    v4l2_requestbuffers req{};
    req.count = kRingSize;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_USERPTR;
    if (node_.ioctl(VIDIOC_REQBUFS, &req, "VIDIOC_REQBUFS (user pointers)") || req.count == 0) {
        v4l2Trace(node_.devnode() + ": the driver takes neither mapped nor user buffers");
        return false;
    }
    mapped_ = false;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages, as aligned_alloc wants a multiple of the alignment: with
    // 4096-byte pages, 1000000 becomes 245 pages or 1003520 bytes.
    const size_t length = (size_t(sizeImage) + page - 1) / page * page;
    for (uint32_t i = 0; i < req.count; ++i)
        buffers_.push_back({static_cast<uint8_t*>(std::aligned_alloc(page, length)), length});
    // release() may run over the failed entries too, since free accepts null.
    if (std::any_of(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return !b.data; })) {
        release();
        return false;
    }
    return true;
}

// Unmaps or frees the memory first and then requests zero buffers, because a driver may refuse to
// drop a ring that is still mapped. It also serves start() when the ring is incomplete or empty.
void V4l2Capture::release()
{
    for (const Buffer& b : buffers_) {
        if (mapped_)
            munmap(b.data, b.length);
        else
            std::free(b.data);
    }
    buffers_.clear();
    v4l2_requestbuffers req{};
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = mapped_ ? V4L2_MEMORY_MMAP : V4L2_MEMORY_USERPTR;
    if (!node_.gone())
        node_.ioctl(VIDIOC_REQBUFS, &req, "VIDIOC_REQBUFS (free)");
}

// The order is fixed: set the format and allocate, queue all buffers, switch the stream on, then
// launch the thread. A failure on the way releases the ring, and no thread has started by then.
HResult V4l2Capture::start(SampleOutput output, SampleCallback onSample)
{
    if (gone())
        return kDeviceGone;
    // Also the answer after the thread ended by itself: stop() has to collect it before a new
    // start.
    if (streaming_)
        return kFalse;
    VideoFormat f;
    {
        std::lock_guard lock(mutex_);
        f = format_;
    }
    if (caps_.empty())
        return kFail;
    if (output == SampleOutput::Rgb24 && f.fourcc != kFourccYuy2)
        return kCannotConnect; // no decoder in the graph: compressed samples go out as they are
    uint32_t bytesPerLine = 0;
    HResult hr = applyFormat(f, bytesPerLine);
    auto fail = [this](HResult r) {
        release();
        return r;
    };
    if (!succeeded(hr))
        return fail(hr);
    for (uint32_t i = 0; i < buffers_.size(); ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = mapped_ ? V4L2_MEMORY_MMAP : V4L2_MEMORY_USERPTR;
        b.index = i;
        // A mapped buffer is known to the driver by its index; user memory needs its address and
        // length each time it is queued.
        if (!mapped_) {
            b.m.userptr = reinterpret_cast<unsigned long>(buffers_[i].data);
            b.length = uint32_t(buffers_[i].length);
        }
        if (const int e = node_.ioctl(VIDIOC_QBUF, &b, "VIDIOC_QBUF"))
            return fail(hresultFromErrno(e));
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int e = node_.ioctl(VIDIOC_STREAMON, &type, "VIDIOC_STREAMON"))
        return fail(hresultFromErrno(e));
    // run() polls the event without reading it, so the count written by the last stop() is still
    // there. Left in place, it would end the new thread on its first pass.
    uint64_t drain = 0;
    [[maybe_unused]] ssize_t n = ::read(stopFd_, &drain, sizeof drain); // a stop of the last stream
    streaming_ = true;
    thread_ = std::thread([this, f, bytesPerLine, output, cb = std::move(onSample)] { run(f, bytesPerLine, output, cb); });
    return kOk;
}

HResult V4l2Capture::stop()
{
    // A callback that calls stop() runs on the streaming thread, and joining that thread from
    // itself would never return.
    if (std::this_thread::get_id() == threadId_.load())
        return kWrongThread;
    // A thread that has already ended is still joinable, so this path also cleans up after a
    // stream that broke off.
    if (!thread_.joinable())
        return kFalse;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
    // Ending the stream also wakes a dequeue that waits for a frame.
    if (!node_.gone()) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        node_.ioctl(VIDIOC_STREAMOFF, &type, "VIDIOC_STREAMOFF");
    }
    // The join precedes release() because the thread, and the callback it may be in, still read
    // the buffers.
    thread_.join();
    release();
    streaming_ = false;
    return kOk;
}

// Each pass waits, dequeues one buffer, checks it, delivers its bytes and queues it again. Leaving
// the loop does not free the ring or clear streaming_; that is left to stop().
void V4l2Capture::run(const VideoFormat f, const uint32_t bytesPerLine, SampleOutput output, SampleCallback onSample)
{
    threadId_ = std::this_thread::get_id();
    const size_t lineBytes = size_t(f.width) * 2, frameBytes = lineBytes * size_t(f.height);
    const bool yuy2 = f.fourcc == kFourccYuy2, convert = output == SampleOutput::Rgb24;
    std::vector<uint8_t> packed, converted;
    if (convert)
        converted.resize(size_t(rgb24Stride(f.width)) * size_t(f.height));
    bool readiness = false;
    uint64_t damaged = 0, oversized = 0;
    pollfd fds[2] = {{node_.fd(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    // Asks with a zero timeout whether stop() has signalled, so a dequeue broken by
    // VIDIOC_STREAMOFF is not traced as a failure.
    auto stopping = [this] {
        pollfd p{stopFd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    };
    for (;;) {
        // A node that reported readiness once is trusted to do so again: only
        // then is a buffer dequeued (the node is blocking). One that never did
        // is asked after a short wait; the long wait only guards against a
        // device that stops without a word.
        const int r = ::poll(fds, 2, readiness ? 1000 : kUnreadyPollMs);
        if (r < 0 && errno != EINTR)
            break;
        // Looked at before the node's error bits, so an ordinary stop does not mark the device as
        // gone.
        if (fds[1].revents & POLLIN)
            break;
        if (fds[0].revents & (POLLERR | POLLHUP))
            node_.markGone();
        if (node_.gone())
            break;
        if (fds[0].revents & POLLIN)
            readiness = true;
        else if (readiness)
            continue;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = mapped_ ? V4L2_MEMORY_MMAP : V4L2_MEMORY_USERPTR;
        const int e = node_.ioctl(VIDIOC_DQBUF, &b, "VIDIOC_DQBUF");
        if (e == EAGAIN)
            continue;
        // The index comes from the driver and is checked before it selects an element of buffers_.
        if (e || b.index >= buffers_.size()) {
            // stop() ends the stream under a dequeue that waits: that is no failure.
            if (!stopping())
                v4l2Trace(node_.devnode() + (e ? ": streaming ends" : ": the driver returned an unknown buffer"));
            break;
        }
        const Buffer& buf = buffers_[b.index];
        size_t used = b.bytesused;
        if (used > buf.length) {
            ++oversized;
            used = buf.length; // never past the buffer, whatever the driver says
        }
        if (b.flags & V4L2_BUF_FLAG_ERROR) {
            // The frame is dropped but its buffer still goes back to the driver below; otherwise
            // each bad frame would shrink the ring until none were left.
            ++damaged; // a frame the device did not finish
        } else if (yuy2 && (convert || bytesPerLine != lineBytes) &&
                   used < size_t(bytesPerLine) * size_t(f.height - 1) + lineBytes) {
            // The last row needs no padding: 640x480 with 1344 bytes per line needs 1344 * 479 +
            // 1280 = 645056 bytes, not 645120.
            ++damaged; // too short to convert or to repack
        } else {
            const uint8_t* data = buf.data;
            if (yuy2 && bytesPerLine != lineBytes) { // padded rows: pack them as the layer delivers
                packed.resize(frameBytes);
                for (int32_t y = 0; y < f.height; ++y)
                    std::memcpy(packed.data() + size_t(y) * lineBytes, data + size_t(y) * bytesPerLine, lineBytes);
                data = packed.data();
                used = frameBytes;
            }
            if (convert) {
                yuy2ToRgb24(data, f.width, f.height, converted.data());
                onSample(converted.data(), uint32_t(converted.size()));
            } else {
                onSample(data, uint32_t(used));
            }
        }
        // Queued after onSample has returned, because from then on the driver may write the next
        // frame into this memory.
        if (!mapped_) {
            b.m.userptr = reinterpret_cast<unsigned long>(buf.data);
            b.length = uint32_t(buf.length);
        }
        if (node_.ioctl(VIDIOC_QBUF, &b, "VIDIOC_QBUF"))
            break;
    }
    if (damaged || oversized)
        v4l2Trace(node_.devnode() + ": " + std::to_string(damaged) + " damaged or short frames dropped, " +
                  std::to_string(oversized) + " frames claimed more bytes than their buffer");
    // Cleared because the system may give the same id to a later thread, whose stop() would then
    // be refused with kWrongThread.
    threadId_ = std::thread::id();
}

} // namespace zedra::plat::uvc
