// The simulated UVC bus and its opened devices. A capture asks its gadget
// for frames on a streaming thread of its own, paced by the gadget on the
// platform clock, and converts them when the host wants Rgb24.
#include "sim/bus/UvcHub.h"
#include "platform/sync/Event.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace zedra::plat::uvc {

namespace {


// The capture interface class every video capture device is listed under.
constexpr const char* kCaptureClass = "{65e8773d-8f56-11d0-a3b9-00a0c9223196}";

} // namespace

// The registry style text form: 8-4-4-4-12 upper-case hex digits in braces. That is 38 characters,
// so with the terminating null it fills 39 of the 40 bytes in buf.
std::string Guid::text() const
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(data1),
                  unsigned(data2), unsigned(data3), data4[0], data4[1], data4[2], data4[3], data4[4], data4[5],
                  data4[6], data4[7]);
    return buf;
}

class HubCapture;

// One standard unit of an opened device.
class HubPropertySet : public PropertySet {
public:
    // Holds a plain reference to the capture that owns it through a unique_ptr, so a pointer
    // handed out by procAmp() or cameraControl() is good only while that capture lives.
    HubPropertySet(HubCapture& capture, Unit unit) : capture_(capture), unit_(unit) {}
    HResult getRange(int32_t property, PropertyRange& out) override;
    HResult get(int32_t property, int32_t& value, int32_t& flags) override;
    HResult set(int32_t property, int32_t value, int32_t flags) override;

private:
    HubCapture& capture_;
    const Unit unit_;
};

// One opened device. It shares ownership of its gadget, so the gadget outlives an unplug; what
// ends at the unplug is the hub's listing, which gone() looks up. The hub is held by reference and
// must outlive the capture.
class HubCapture : public UvcCapture {
public:
    // The initializers read gadget_, not the moved-from parameter. That works because gadget_ is
    // declared before caps_, and members are initialized in declaration order.
    HubCapture(UvcHub& hub, int port, std::shared_ptr<UvcGadget> gadget)
        : hub_(hub), port_(port), gadget_(std::move(gadget)), caps_(gadget_->formats())
    {
        // The first listed format is the default until setFormat() picks another. With no formats,
        // getFormat() fails instead of returning this member.
        if (!caps_.empty())
            format_ = caps_.front();
        // A property set exists only for a unit the gadget has; otherwise the accessor returns
        // null, and callers must check for it.
        if (gadget_->hasUnit(Unit::ProcAmp))
            procAmp_ = std::make_unique<HubPropertySet>(*this, Unit::ProcAmp);
        if (gadget_->hasUnit(Unit::CameraControl))
            cameraControl_ = std::make_unique<HubPropertySet>(*this, Unit::CameraControl);
    }
    // Never destroyed from its own sample callback: the thread is joined here.
    ~HubCapture() override { stop(); }

    // Asks the hub each time, taking the hub's mutex, and the streaming thread does so before
    // every frame. Nothing that waits for that thread may therefore hold the hub's mutex.
    bool gone() const override { return !hub_.present(port_, gadget_.get()); }
    UvcGadget& gadget() { return *gadget_; }

    std::vector<VideoFormat> streamCaps() override { return gone() ? std::vector<VideoFormat>{} : caps_; }

    HResult getFormat(VideoFormat& out) override
    {
        if (gone())
            return kDeviceGone;
        if (caps_.empty())
            return kFail;
        std::lock_guard lock(mutex_);
        out = format_;
        return kOk;
    }

    HResult setFormat(const VideoFormat& format) override
    {
        if (gone())
            return kDeviceGone;
        if (streaming_)
            return kFail; // the format changes only while the stream is stopped
        // Only fourcc, width and height are compared, and the device's own entry is stored, so any
        // other field in the caller's format has no effect.
        auto same = [&format](const VideoFormat& c) {
            return c.fourcc == format.fourcc && c.width == format.width && c.height == format.height;
        };
        auto it = std::find_if(caps_.begin(), caps_.end(), same);
        if (it == caps_.end())
            return kInvalidArg;
        std::lock_guard lock(mutex_);
        format_ = *it;
        return kOk;
    }

    PropertySet* procAmp() override { return procAmp_.get(); }
    PropertySet* cameraControl() override { return cameraControl_.get(); }

    bool topology(std::vector<Guid>& nodes) override
    {
        nodes = gadget_->topology();
        // An empty node list is reported as false.
        return !nodes.empty();
    }

    HResult ksProperty(const KsNodeProperty& request, void* data, uint32_t length, uint32_t& returned) override
    {
        // Cleared before the checks, so the early error returns leave a count of zero.
        returned = 0;
        if (gone())
            return kDeviceGone;
        // Null data with zero length is let through to the gadget; only null data with a nonzero
        // length is refused here.
        if (!data && length)
            return kPointer;
        return gadget_->ksProperty(request, static_cast<uint8_t*>(data), length, returned);
    }

    HResult start(SampleOutput output, SampleCallback onSample) override
    {
        if (gone())
            return kDeviceGone;
        if (streaming_)
            return kFalse;
        // Copied under the lock, so the decoder check, the gadget and the streaming thread all
        // work from the same format.
        VideoFormat f;
        {
            std::lock_guard lock(mutex_);
            f = format_;
        }
        if (output == SampleOutput::Rgb24 && f.fourcc != kFourccRgb24 && f.fourcc != kFourccYuy2)
            return kCannotConnect; // no decoder in the graph: compressed samples go out as they are
        // The gadget starts before the thread exists. If it refuses, there is nothing to undo and
        // the capture stays stopped.
        const HResult hr = gadget_->startStream(f);
        if (!succeeded(hr))
            return hr;
        // stop() leaves the event set, so it has to be cleared before the new thread first waits
        // on it, or a restarted stream would end at once.
        stop_.reset();
        streaming_ = true;
        thread_ = std::thread([this, f, output, cb = std::move(onSample)] { run(f, output, cb); });
        return kOk;
    }

    HResult stop() override
    {
        // A sample callback runs on the streaming thread, which cannot join itself. While no
        // stream runs, threadId_ holds the empty id, which matches no running thread.
        if (std::this_thread::get_id() == threadId_.load())
            return kWrongThread;
        // Joinable, not streaming_, decides: after an unplug the thread has left its loop by
        // itself but must still be joined.
        if (!thread_.joinable())
            return kFalse;
        stop_.set();
        // The join comes before stopStream(), so no takeFrame() call can reach the gadget after
        // its stream has been stopped. streaming_ stays true until this point, even if the thread
        // ended early because of an unplug.
        thread_.join();
        streaming_ = false;
        gadget_->stopStream();
        return kOk;
    }

    bool streaming() const override { return streaming_; }

private:
    // Body of the streaming thread. Both buffers are reused from frame to frame, so the pointer
    // given to onSample is good only during the call.
    void run(const VideoFormat f, SampleOutput output, const SampleCallback& onSample)
    {
        threadId_ = std::this_thread::get_id();
        std::vector<uint8_t> sample, converted;
        // Only YUY2 needs converting. A device already in Rgb24 passes its samples through, and
        // start() has refused every other format for Rgb24 output.
        const bool convert = output == SampleOutput::Rgb24 && f.fourcc == kFourccYuy2;
        if (convert)
            converted.resize(size_t(rgb24Stride(f.width)) * size_t(f.height));
        // The gadget paces frames on the platform clock; the stop event ends any wait.
        while (!stop_.wait(gadget_->msUntilFrame())) {
            if (gone())
                break; // an unplugged camera sends nothing more
            // No frame was ready after all, so go back to waiting.
            if (!gadget_->takeFrame(sample))
                continue;
            if (convert) {
                // YUY2 takes two bytes a pixel: 640x480 needs 614400 bytes, and anything shorter
                // is dropped without a callback.
                if (sample.size() < size_t(f.width) * size_t(f.height) * 2)
                    continue; // the converter refuses a short frame
                yuy2ToRgb24(sample.data(), f.width, f.height, converted.data());
                onSample(converted.data(), uint32_t(converted.size()));
            } else {
                onSample(sample.data(), uint32_t(sample.size()));
            }
        }
        // Thread ids can be reused once a thread is joined. Clearing this keeps a later thread
        // with the same id from being turned away by stop().
        threadId_ = std::thread::id();
    }

    UvcHub& hub_;
    const int port_;
    const std::shared_ptr<UvcGadget> gadget_;
    const std::vector<VideoFormat> caps_;
    std::unique_ptr<HubPropertySet> procAmp_, cameraControl_;
    std::mutex mutex_;
    VideoFormat format_; // guarded by mutex_ (the streaming thread takes a copy at start)
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::atomic<bool> streaming_{false};
    Event stop_{true, false};
};

HResult HubPropertySet::getRange(int32_t property, PropertyRange& out)
{
    // Property calls follow the capture's rule: once the port no longer holds this gadget the
    // answer is kDeviceGone, though the gadget object still exists.
    if (capture_.gone())
        return kDeviceGone;
    return capture_.gadget().range(unit_, property, out);
}

HResult HubPropertySet::get(int32_t property, int32_t& value, int32_t& flags)
{
    if (capture_.gone())
        return kDeviceGone;
    return capture_.gadget().get(unit_, property, value, flags);
}

HResult HubPropertySet::set(int32_t property, int32_t value, int32_t flags)
{
    if (capture_.gone())
        return kDeviceGone;
    return capture_.gadget().set(unit_, property, value, flags);
}

// The port number makes the path unique, even for two devices with the same USB ids: port 3 gives
// 2a000003 in a USB path, and 00000003 at the head of the software source's id.
std::string UvcHub::devicePath(const UvcGadgetInfo& info, int port)
{
    char buf[200];
    if (info.softwareSource)
        std::snprintf(buf, sizeof buf, "@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\{%08X-5A45-4452-4100-564944454F00}",
                      unsigned(port));
    else
        std::snprintf(buf, sizeof buf, "@device:pnp:\\\\?\\usb#vid_%04x&pid_%04x&mi_00#7&%08x&0&0000#%s\\global",
                      unsigned(info.vendorId), unsigned(info.productId), unsigned(0x2a000000u + unsigned(port)),
                      kCaptureClass);
    return buf;
}

int UvcHub::plug(std::shared_ptr<UvcGadget> gadget)
{
    std::lock_guard lock(mutex_);
    Port p;
    // Numbers only go up and are not given back, so a device plugged in again gets a new port and
    // path, and captures opened before stay gone.
    p.number = next_++;
    // The path needs the gadget's info, so it is built before the pointer is moved into the port.
    p.path = devicePath(gadget->info(), p.number);
    p.gadget = std::move(gadget);
    ports_.push_back(std::move(p));
    return ports_.back().number;
}

void UvcHub::unplug(int port)
{
    std::shared_ptr<UvcGadget> last; // released unlocked: a device may join threads as it goes
    std::lock_guard lock(mutex_);
    auto it = std::find_if(ports_.begin(), ports_.end(), [port](const Port& p) { return p.number == port; });
    if (it == ports_.end())
        return;
    last = std::move(it->gadget);
    ports_.erase(it);
}

void UvcHub::unplugAll()
{
    // Declared before the lock, so it is destroyed after the unlock, as in unplug(). A capture's
    // thread may be waiting for this mutex in present() meanwhile.
    std::vector<Port> gone;
    std::lock_guard lock(mutex_);
    gone.swap(ports_);
}

std::vector<UvcHub::Port> UvcHub::ports() const
{
    std::lock_guard lock(mutex_);
    return ports_;
}

bool UvcHub::present(int port, const UvcGadget* gadget) const
{
    std::lock_guard lock(mutex_);
    // Both number and gadget must match. The pointer is only compared, never followed.
    return std::any_of(ports_.begin(), ports_.end(),
                       [&](const Port& p) { return p.number == port && p.gadget.get() == gadget; });
}

std::vector<UvcDeviceEntry> UvcHub::devices()
{
    std::vector<UvcDeviceEntry> out;
    // Works on a copy of the list, so the gadgets are called without the hub's mutex held, and the
    // copied shared pointers keep them alive through the loop.
    for (const Port& p : ports()) {
        const UvcGadgetInfo info = p.gadget->info();
        out.push_back({p.path, info.friendlyName.value_or(std::string()), info.friendlyName.has_value()});
    }
    return out;
}

std::unique_ptr<UvcCapture> UvcHub::open(const std::string& path, HResult* hr)
{
    for (const Port& p : ports())
        if (p.path == path) {
            if (hr)
                *hr = kOk;
            // Built from the copy, outside the lock. If the device is unplugged in between, the
            // capture is still returned but reports itself gone from the start.
            return std::make_unique<HubCapture>(*this, p.number, p.gadget);
        }
    if (hr)
        *hr = kDeviceGone;
    return nullptr;
}

UvcHub& uvcHub()
{
    static UvcHub* hub = new UvcHub; // never destroyed: captures may outlive static destruction order
    return *hub;
}

} // namespace zedra::plat::uvc
