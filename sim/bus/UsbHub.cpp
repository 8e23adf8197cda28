/*
 * Connects simulated gadgets to code that opens USB devices: the hub keeps the list of ports, and
 * each successful open yields a HubDevice that passes requests to the port's gadget. Control
 * requests and writes are answered at once, while bulk reads queue in the device until poll()
 * finds data, either at submission or when the gadget notifies the hub. Unplugging or disabling a
 * port fails the queued reads and leaves its open files gone for good. Three kinds of lock are
 * used: the hub's for ports, g_openMutex for the open files and one per device for its reads.
 * Transfers are completed with none of them held.
 */
#include "sim/bus/UsbHub.h"
#include "platform/usb/UsbText.h"
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>

namespace zedra::plat {

namespace {

// One queued bulk read. The buffer belongs to the caller and must stay valid until the transfer
// completes, since the gadget writes straight into it.
class HubTransfer : public UsbTransfer {
public:
    HubTransfer(uint8_t ep, uint8_t* buf, uint32_t len) : endpoint(ep), buffer(buf), length(len) {}
    Event& completion() override { return done_; }
    UsbResult result() const override { return result_; }
    // The result is stored before the event is set, so whoever wakes on the event reads the final
    // result.
    void complete(UsbResult r) {
        result_ = r;
        done_.set();
    }
    const uint8_t endpoint;
    uint8_t* const buffer;
    const uint32_t length;
private:
    Event done_{true, false};
    UsbResult result_;
};

} // namespace

// Declared outside the unnamed namespace, as the class is below; declared inside it, the name
// would mean a different type.
class HubDevice;

namespace {
// Open device files, for the gadgets' data notifications. A notification runs
// on the gadget's own thread, so it holds no device: the last release of a
// device (and through it of the gadget) there would end the gadget on its own
// thread. A device that closes waits instead until no notification is in it.
std::mutex g_openMutex;
std::condition_variable g_openIdle;
// Plain pointers that own nothing. Each device takes itself out in its destructor before its
// memory goes.
std::vector<HubDevice*> g_open;
} // namespace

// An open device file on the hub.
class HubDevice : public UsbDevice {
public:
    HubDevice(UsbHub& hub, const UsbHub::Port& port, UsbAttach attach)
        : hub_(hub), port_(port.number), generation_(port.generation), info_(port.info),
          gadget_(port.gadget), attach_(attach) {}
    // Leaving g_open first stops new notifications from picking this device; the wait then lets
    // running ones finish, and only after that are the reads aborted and the hub told. The last
    // reference must not be dropped from inside a notification of this same device, because the
    // count it waits for falls only after that notification returns.
    ~HubDevice() override {
        {
            std::unique_lock lock(g_openMutex);
            std::erase(g_open, this);
            g_openIdle.wait(lock, [&] { return notifying_ == 0; });
        }
        abortAll(kErrOperationAborted);
        hub_.closed(port_, generation_);
    }

    UsbAttach attach() const override { return attach_; }
    UsbDeviceInfo info() const override { return info_; }
    // True when the port was unplugged, is disabled, or was disabled since this file was opened. A
    // file opened at generation 2 sees 3 after a disable, and enabling does not bring 2 back.
    // Takes the hub's lock, so the caller must not hold it.
    bool gone() const override {
        std::lock_guard lock(hub_.mutex_);
        for (auto& p : hub_.ports_)
            if (p.number == port_) return !p.present || p.generation != generation_;
        return true;
    }

    UsbResult control(const UsbSetup& setup, uint8_t* data) override {
        if (gone()) return UsbResult::failure(kErrGenFailure);
        std::vector<uint8_t> scratch;
        // A caller may pass no buffer yet announce a length; the gadget then still gets that many
        // bytes of room.
        if (!data && setup.length) {
            scratch.resize(setup.length);
            data = scratch.data();
        }
        GadgetReply r = gadget_->control(setup, data);
        switch (r.kind) {
        // The gadget may report more than was asked for: a reply of 64 to a request for 18 counts
        // as 18.
        case GadgetReply::Ack: return UsbResult::success(std::min<uint32_t>(r.length, setup.length));
        case GadgetReply::Stall: return UsbResult::failure(kErrGenFailure);
        case GadgetReply::NoAnswer: return UsbResult::failure(kErrSemTimeout);
        case GadgetReply::Garbled: return UsbResult::failure(0);
        }
        return UsbResult::failure(kErrGenFailure);
    }
    void setControlTimeout(uint32_t ms) override { controlTimeout_ = ms; }
    void setRawIo(uint8_t, bool) override {}
    UsbResult deviceDescriptor(uint8_t out[18]) override {
        if (gone()) return UsbResult::failure(kErrGenFailure);
        auto d = gadget_->deviceDescriptor();
        std::memcpy(out, d.data(), 18);
        return UsbResult::success(18);
    }

    // Never returns null: a refused read comes back as a transfer already completed with an error,
    // so callers wait on it the same way.
    std::shared_ptr<UsbTransfer> submitBulkIn(uint8_t ep, uint8_t* buf, uint32_t len) override {
        auto t = std::make_shared<HubTransfer>(ep, buf, len);
        if (gone()) {
            t->complete(UsbResult::failure(kErrGenFailure));
            return t;
        }
        {
            // Checked again under the lock: an unplug between the check above
            // and the queueing would leave a read the device could still fill.
            std::lock_guard lock(mutex_);
            if (detached_) {
                t->complete(UsbResult::failure(kErrGenFailure));
                return t;
            }
            pending_.push_back(t);
        }
        // The gadget may already hold data; without this the read would sit until its next
        // notification.
        poll();
        return t;
    }
    UsbResult writePipe(uint8_t ep, const uint8_t* data, uint32_t len) override {
        if (gone()) return UsbResult::failure(kErrGenFailure);
        int32_t n = gadget_->bulkOut(ep, data, len);
        if (n < 0) return UsbResult::failure(kErrGenFailure);
        return UsbResult::success(uint32_t(n));
    }
    // Matching reads are gathered under the lock and completed after it is released. Having
    // nothing to abort is a success, and a device that is gone can still be aborted.
    UsbResult abortPipe(uint8_t ep) override {
        std::deque<std::shared_ptr<HubTransfer>> aborted;
        {
            std::lock_guard lock(mutex_);
            for (auto it = pending_.begin(); it != pending_.end();) {
                if ((*it)->endpoint == ep) {
                    aborted.push_back(*it);
                    it = pending_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& t : aborted) t->complete(UsbResult::failure(kErrOperationAborted));
        return UsbResult::success(0);
    }
    UsbResult resetPipe(uint8_t ep) override {
        if (gone()) return UsbResult::failure(kErrGenFailure);
        gadget_->pipeReset(ep);
        return UsbResult::success(0);
    }

    UsbResult ioctl(uint32_t code, const uint8_t* in, uint32_t inLen, uint8_t* out, uint32_t outLen) override {
        if (attach_ != UsbAttach::KernelDriver) return UsbResult::failure(kErrInvalidFunction);
        // Answered before the general gone() check, which would otherwise turn the answer "yes"
        // into a failure.
        if (code == kIoctlIsGone) {
            if (!out || outLen < 1) return UsbResult::failure(kErrInvalidFunction);
            out[0] = gone() ? 1 : 0;
            return UsbResult::success(1);
        }
        if (gone()) return UsbResult::failure(kErrGenFailure);
        // Reads the leading 32-bit argument in the machine's byte order; a missing or short input
        // counts as 0.
        auto in32 = [&]() -> uint32_t {
            uint32_t v = 0;
            if (in && inLen >= 4) std::memcpy(&v, in, 4);
            return v;
        };
        switch (code) {
        case kIoctlVendorRequest: {
            // Byte 0 selects the direction (non-zero reads from the device), byte 4 is the
            // request, and bytes 6-7 and 8-9 are value and index, low byte first: 0x34, 0x12 gives
            // 0x1234. The data stage uses the out buffer in both directions.
            if (!in || inLen < 10) return UsbResult::failure(kErrInvalidFunction);
            UsbSetup s;
            s.requestType = in[0] ? 0xC0 : 0x40;
            s.request = in[4];
            s.value = uint16_t(in[6] | (in[7] << 8));
            s.index = uint16_t(in[8] | (in[9] << 8));
            s.length = uint16_t(outLen);
            return control(s, out);
        }
        case kIoctlReadPipe: {
            // Pipes are numbered from 0 here, so pipe 0 is endpoint 0x81. The wait has no time
            // limit: it ends with data, an abort, or the device leaving the bus.
            auto t = submitBulkIn(uint8_t((in32() + 1) | 0x80), out, outLen);
            return usbWait(*t, kUsbInfinite);
        }
        // Here the number is used as the endpoint unchanged, and the bytes to send come from the
        // out buffer.
        case kIoctlWritePipe: return writePipe(uint8_t(in32()), out, outLen);
        case kIoctlAbortPipe: return abortPipe(0x80 | uint8_t(in32() + 1));
        case kIoctlResetPipe: return resetPipe(0x80 | uint8_t(in32() + 1));
        case kIoctlResetPort: return UsbResult::success(0);
        case kIoctlDeviceDescriptor:
            if (!out || outLen < 18) return UsbResult::failure(kErrInvalidFunction);
            return deviceDescriptor(out);
        case kIoctlInterfaceState:
            if (!out || outLen < 4) return UsbResult::failure(kErrInvalidFunction);
            std::memcpy(out, &altSetting_, 4);
            return UsbResult::success(4);
        // The setting is only remembered for kIoctlInterfaceState; the gadget is not told.
        case kIoctlSetInterface:
            if (in && inLen >= 2) altSetting_ = in[1];
            return UsbResult::success(0);
        case kIoctlInterfaceCommit: return UsbResult::success(0);
        default: return UsbResult::failure(kErrInvalidFunction);
        }
    }

    int port() const { return port_; }

    // Hands waiting transfers whatever the device has to send.
    void poll() {
        // Each round finishes at most one read and then starts over, because the queue may have
        // changed while unlocked. With reads A and B on endpoint 0x81 and C on 0x82, a round tries
        // A, then C; B gets its turn only once A has left the queue.
        for (;;) {
            std::shared_ptr<HubTransfer> t;
            int32_t n = -1;
            {
                std::lock_guard lock(mutex_);
                if (pending_.empty()) return;
                // Transfers complete in submission order per endpoint; look at the oldest of each.
                for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                    bool older = false;
                    for (auto jt = pending_.begin(); jt != it; ++jt)
                        if ((*jt)->endpoint == (*it)->endpoint) older = true;
                    if (older) continue;
                    // Called with mutex_ held, so that an abort cannot take the read away while
                    // its buffer is being filled. The gadget must not notify the host from inside
                    // this call, as that would lock the same mutex again.
                    n = gadget_->bulkIn((*it)->endpoint, (*it)->buffer, (*it)->length);
                    // Zero is a valid, empty read; only a negative count means there is nothing to
                    // send yet.
                    if (n >= 0) {
                        t = *it;
                        pending_.erase(it);
                        break;
                    }
                }
            }
            if (!t) return;
            t->complete(UsbResult::success(uint32_t(n)));
        }
    }
    void abortAll(uint32_t error) {
        std::deque<std::shared_ptr<HubTransfer>> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(pending_);
        }
        for (auto& t : all) t->complete(UsbResult::failure(error));
    }
    // The device left the bus (unplugged or disabled): pending reads fail and
    // no new one is queued, so none can still take data from it.
    void detach() {
        {
            std::lock_guard lock(mutex_);
            // Set before the queue is emptied: a read queued earlier is caught by abortAll, a
            // later one sees the flag.
            detached_ = true;
        }
        abortAll(kErrGenFailure);
    }

private:
    UsbHub& hub_;
    const int port_;
    const uint32_t generation_;
    const UsbDeviceInfo info_;
    // Shared, so the gadget outlives an unplug for as long as a file on it is open.
    std::shared_ptr<UsbGadget> gadget_;
    const UsbAttach attach_;
    uint32_t controlTimeout_ = 0;
    int32_t altSetting_ = 0;
    std::mutex mutex_;
    std::deque<std::shared_ptr<HubTransfer>> pending_;
    bool detached_ = false; // under mutex_

public:
    uint32_t notifying_ = 0; // notifications inside this device, under g_openMutex
};

namespace {
// The count is raised under the lock and f runs without it, so f may complete transfers whose
// waiters open or close other devices. The raised count keeps each pointer valid, since the
// destructor waits for it to return to zero.
void forEachOpen(int port, const std::function<void(HubDevice&)>& f) {
    std::vector<HubDevice*> live;
    {
        std::lock_guard lock(g_openMutex);
        for (HubDevice* d : g_open) {
            if (d->port() != port) continue;
            ++d->notifying_;
            live.push_back(d);
        }
    }
    for (HubDevice* d : live) f(*d);
    {
        std::lock_guard lock(g_openMutex);
        for (HubDevice* d : live) --d->notifying_;
    }
    g_openIdle.notify_all();
}
} // namespace

UsbHub& usbHub() {
    static UsbHub hub;
    return hub;
}

std::u16string UsbHub::interfacePath(const UsbDeviceInfo& info, const std::u16string& classGuid) {
    char head[64];
    std::snprintf(head, sizeof head, "\\\\?\\usb#vid_%04x&pid_%04x#", info.vid, info.pid);
    return toU16(head) + toU16(info.instance) + u"#" + classGuid;
}

// The index is decimal and the product id hexadecimal: index 0 with pid 0xAB gives orvocam-0-00ab.
std::u16string UsbHub::driverName(const UsbDeviceInfo& info) {
    char name[48];
    std::snprintf(name, sizeof name, "orvocam-%u-%04x", info.driverIndex, info.pid);
    return toU16(name);
}

// The gadget must not be null. An instance the caller supplied is kept; otherwise one is made from
// the port number.
int UsbHub::plug(std::shared_ptr<UsbGadget> gadget, UsbDeviceInfo info) {
    int number;
    {
        std::lock_guard lock(mutex_);
        number = next_++;
        char inst[48];
        std::snprintf(inst, sizeof inst, "7&2a61c0f&0&%d", number);
        if (info.instance.empty()) info.instance = inst;
        if (info.attach == UsbAttach::KernelDriver) {
            // The driver numbers its devices per product id from 0.
            uint32_t idx = 0;
            // Finds the lowest free index. The ports are in no index order, so a clash forces
            // another pass: with 1 and 0 taken in that order, the first pass moves to 1, the
            // second to 2, and the third finds no clash. Disabled devices keep their index.
            for (bool taken = true; taken; ) {
                taken = false;
                for (auto& p : ports_)
                    if (p.info.attach == UsbAttach::KernelDriver && p.info.pid == info.pid && p.info.driverIndex == idx) {
                        taken = true;
                        ++idx;
                    }
            }
            info.driverIndex = idx;
        }
        Port p;
        p.number = number;
        p.info = info;
        p.gadget = gadget;
        ports_.push_back(p);
    }
    // Connected after the hub's lock is released. The callback holds only the port number, so it
    // keeps nothing alive and finds no file once all are closed.
    gadget->connectHost([number] { forEachOpen(number, [](HubDevice& d) { d.poll(); }); });
    return number;
}

// The port leaves the list first, so it cannot be opened again; then open files are detached, and
// last the gadget loses its callback. The local reference keeps the gadget alive until then. An
// unknown port is ignored.
void UsbHub::unplug(int port) {
    std::shared_ptr<UsbGadget> g;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(ports_.begin(), ports_.end(), [&](const Port& p) { return p.number == port; });
        if (it == ports_.end()) return;
        g = it->gadget;
        ports_.erase(it);
    }
    forEachOpen(port, [](HubDevice& d) { d.detach(); });
    g->connectHost({});
}

// A call that changes nothing returns early, so the generation rises once per actual removal. The
// port's entry stays, and with it the number, instance and driver index.
void UsbHub::setPresent(int port, bool present) {
    {
        std::lock_guard lock(mutex_);
        Port* p = find(port);
        if (!p || p->present == present) return;
        p->present = present;
        if (!present) ++p->generation;
    }
    if (!present) forEachOpen(port, [](HubDevice& d) { d.detach(); });
}

void UsbHub::unplugAll() {
    // Walks a copy, because unplug() locks the hub and erases from the list.
    for (auto& p : ports()) unplug(p.number);
}

std::vector<UsbHub::Port> UsbHub::ports() const {
    std::lock_guard lock(mutex_);
    return ports_;
}

// The caller holds mutex_, and the pointer is good only until ports_ changes.
UsbHub::Port* UsbHub::find(int port) {
    for (auto& p : ports_)
        if (p.number == port) return &p;
    return nullptr;
}

void UsbHub::closed(int port, uint32_t generation) {
    std::shared_ptr<UsbGadget> g;
    {
        std::lock_guard lock(mutex_);
        Port* p = find(port);
        if (!p || p->generation != generation || p->opens == 0) return;
        --p->opens;
        g = p->gadget;
    }
    // Told after the hub's lock is released, so the gadget's handler may call the hub.
    g->hostClosed();
}

std::vector<std::u16string> UsbHub::interfacePaths(const std::u16string& classGuid) {
    std::vector<std::u16string> r;
    std::lock_guard lock(mutex_);
    for (auto& p : ports_) {
        if (!p.present) continue;
        for (auto& c : p.info.interfaceClasses)
            if (equalsNoCase(c, classGuid)) r.push_back(interfacePath(p.info, c));
    }
    return r;
}

// Driver names must match exactly, unlike interface paths, which ignore case.
bool UsbHub::driverNameExists(const std::u16string& name) {
    std::lock_guard lock(mutex_);
    for (auto& p : ports_)
        if (p.present && p.info.attach == UsbAttach::KernelDriver && driverName(p.info) == name) return true;
    return false;
}

// Accepts a driver name behind the device prefix or an interface path from interfacePaths(). A
// null result comes with an error: not found, access denied when in use, or invalid function for a
// kernel driver's device reached by interface path.
std::shared_ptr<UsbDevice> UsbHub::open(const std::u16string& file, uint32_t* error) {
    uint32_t dummy;
    if (!error) error = &dummy;
    *error = kErrFileNotFound;
    std::shared_ptr<UsbGadget> gadget;
    std::shared_ptr<HubDevice> dev;
    {
        std::lock_guard lock(mutex_);
        const std::u16string driverPrefix = u"\\\\.\\";
        Port* hit = nullptr;
        UsbAttach attach = UsbAttach::WinUsb;
        if (file.rfind(driverPrefix, 0) == 0) {
            std::u16string name = file.substr(driverPrefix.size());
            for (auto& p : ports_)
                if (p.present && p.info.attach == UsbAttach::KernelDriver && driverName(p.info) == name) hit = &p;
            attach = UsbAttach::KernelDriver;
        } else {
            for (auto& p : ports_) {
                if (!p.present) continue;
                for (auto& c : p.info.interfaceClasses)
                    if (equalsNoCase(interfacePath(p.info, c), file)) hit = &p;
            }
            // The kernel driver owns its devices: WinUSB cannot take them.
            if (hit && hit->info.attach == UsbAttach::KernelDriver) {
                *error = kErrInvalidFunction;
                return nullptr;
            }
        }
        if (!hit) return nullptr;
        if (hit->opens > 0 || hit->gadget->heldElsewhere()) {
            *error = kErrAccessDenied;
            return nullptr;
        }
        // Raised under the same lock as the check above, so two callers cannot both get the
        // device.
        ++hit->opens;
        gadget = hit->gadget;
        dev = std::make_shared<HubDevice>(*this, *hit, attach);
    }
    {
        std::lock_guard lock(g_openMutex);
        // Listed before the gadget hears of the opening, so a notification it sends in response
        // already reaches this file.
        g_open.push_back(dev.get());
    }
    gadget->hostOpened();
    *error = 0;
    return dev;
}

} // namespace zedra::plat
