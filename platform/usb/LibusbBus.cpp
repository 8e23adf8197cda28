#include "platform/usb/LibusbBus.h"
#include "platform/usb/UsbNodeAccess.h"
#include "platform/usb/UsbText.h"
#include <libusb-1.0/libusb.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace zedra::plat {

namespace {

// WinUSB's default time-out of the control pipe.
constexpr uint32_t kDefaultControlTimeoutMs = 5000;

// The Windows errors WinUSB reports for what libusb says: a stall, a vanished
// device and a device error are ERROR_GEN_FAILURE, as the grab path expects.
uint32_t winError(int e) {
    switch (e) {
    case LIBUSB_ERROR_TIMEOUT: return kErrSemTimeout;
    case LIBUSB_ERROR_ACCESS: return kErrAccessDenied;
    case LIBUSB_ERROR_BUSY: return kErrBusy;
    case LIBUSB_ERROR_NOT_FOUND: return kErrFileNotFound;
    case LIBUSB_ERROR_INVALID_PARAM:
    case LIBUSB_ERROR_NOT_SUPPORTED: return kErrInvalidFunction;
    case LIBUSB_ERROR_INTERRUPTED: return kErrOperationAborted;
    default: return kErrGenFailure; // PIPE, NO_DEVICE, OVERFLOW, IO, OTHER
    }
}

uint32_t winError(libusb_transfer_status s) {
    switch (s) {
    case LIBUSB_TRANSFER_TIMED_OUT: return kErrSemTimeout;
    case LIBUSB_TRANSFER_CANCELLED: return kErrOperationAborted;
    default: return kErrGenFailure; // STALL, NO_DEVICE, OVERFLOW, ERROR
    }
}

bool matches(const std::vector<UsbId>& ids, uint16_t vid, uint16_t pid) {
    for (const UsbId& id : ids)
        if (id.vid == vid && (id.pid == 0 || id.pid == pid)) return true;
    return false;
}

// "<bus>-<port>.<port>...", the kernel's name of the device: stable while it
// stays on its port, as the instance part of a path should be.
std::string instanceOf(libusb_device* d) {
    uint8_t ports[8];
    const int n = libusb_get_port_numbers(d, ports, sizeof ports);
    std::string s = std::to_string(libusb_get_bus_number(d));
    if (n <= 0) return s + "-a" + std::to_string(libusb_get_device_address(d));
    for (int i = 0; i < n; ++i) s += (i ? "." : "-") + std::to_string(ports[i]);
    return s;
}

// A device de-authorised through sysfs (a disabled device node) is still on
// the bus but offers no interface, so it is not listed, as on Windows.
bool authorized(const std::string& instance) {
    if (instance.find("-a") != std::string::npos) return true; // no kernel name known
    std::ifstream f("/sys/bus/usb/devices/" + instance + "/authorized");
    int on = 1;
    return !(f >> on) || on != 0;
}

std::string nodeOf(libusb_device* d) {
    char node[40];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(d), libusb_get_device_address(d));
    return node;
}

struct Listed {
    libusb_device* device;
    libusb_device_descriptor desc;
    std::string instance;
};

// Splits "\\?\usb#vid_vvvv&pid_pppp#<instance>#{class}".
bool parsePath(const std::u16string& path, uint16_t& vid, uint16_t& pid, std::string& instance, std::u16string& cls) {
    const std::string a = toAscii(lowerAscii(path));
    unsigned short v = 0, p = 0;
    int used = 0;
    if (std::sscanf(a.c_str(), "\\\\?\\usb#vid_%4hx&pid_%4hx#%n", &v, &p, &used) != 2 || used == 0) return false;
    const size_t hash = a.find('#', size_t(used));
    if (hash == std::string::npos) return false;
    vid = v;
    pid = p;
    instance = toAscii(path.substr(size_t(used), hash - size_t(used)));
    cls = path.substr(hash + 1);
    return true;
}

} // namespace

// The context and its event thread, which runs while a device is open: a
// process that uses no device runs no thread, and none outlives the last
// device (a library unloaded after closing its cameras leaves none behind).
struct LibusbBus::Core {
    libusb_context* ctx = nullptr;
    int initError = 0;
    std::mutex mutex;
    int users = 0;             // guarded by mutex
    std::thread thread;        // guarded by mutex
    std::string lastProblem;   // guarded by mutex
    std::atomic<int> stop{0};

    Core() {
        initError = libusb_init(&ctx);
        if (initError != 0) ctx = nullptr;
    }
    // Never destroyed (the bus lives as long as the process).

    void acquire() {
        std::lock_guard lock(mutex);
        if (users++ > 0) return;
        stop = 0;
        thread = std::thread([this] {
            while (!stop.load()) {
                timeval tv{0, 200000};
                // libusb reads the flag as a plain int (same layout).
                libusb_handle_events_timeout_completed(ctx, &tv, reinterpret_cast<int*>(&stop));
            }
        });
    }
    void release() {
        std::thread t;
        {
            std::lock_guard lock(mutex);
            if (--users > 0) return;
            stop = 1;
            t = std::move(thread);
        }
        libusb_interrupt_event_handler(ctx);
        if (t.joinable()) t.join();
    }
    void problem(std::string text) {
        setUsbOpenProblem(text);
        std::lock_guard lock(mutex);
        lastProblem = std::move(text);
    }
};

namespace {

class LibusbDevice;

class LibusbTransfer : public UsbTransfer {
public:
    LibusbTransfer(LibusbDevice& device, uint8_t endpoint) : device(device), endpoint(endpoint), xfer(libusb_alloc_transfer(0)) {}
    ~LibusbTransfer() override {
        if (xfer) libusb_free_transfer(xfer);
    }
    Event& completion() override { return done_; }
    UsbResult result() const override { return result_; }
    void complete(UsbResult r) {
        result_ = r;
        done_.set();
    }

    LibusbDevice& device; // outlives the transfer while it is in flight
    const uint8_t endpoint;
    libusb_transfer* const xfer;

private:
    Event done_{true, false};
    UsbResult result_;
};

class LibusbDevice : public UsbDevice {
public:
    LibusbDevice(std::shared_ptr<LibusbBus::Core> core, libusb_device_handle* handle, int iface, bool claimed,
                 UsbDeviceInfo info, libusb_device_descriptor desc, std::string node)
        : core_(std::move(core)), handle_(handle), iface_(iface), claimed_(claimed), info_(std::move(info)),
          desc_(desc), node_(std::move(node)) {}

    ~LibusbDevice() override {
        // Nothing may complete into a closed handle: cancel what is in flight
        // and wait until the event thread has handed every transfer back.
        std::unique_lock lock(mutex_);
        while (!inFlight_.empty()) {
            for (auto& t : inFlight_) libusb_cancel_transfer(t->xfer);
            idle_.wait_for(lock, std::chrono::milliseconds(100));
        }
        lock.unlock();
        if (claimed_) libusb_release_interface(handle_, iface_);
        libusb_close(handle_);
        core_->release();
    }

    UsbAttach attach() const override { return UsbAttach::WinUsb; }
    UsbDeviceInfo info() const override { return info_; }
    bool gone() const override {
        if (gone_.load()) return true;
        if (::access(node_.c_str(), F_OK) != 0) gone_ = true;
        return gone_.load();
    }

    UsbResult control(const UsbSetup& setup, uint8_t* data) override {
        std::vector<uint8_t> scratch;
        if (!data && setup.length) {
            scratch.resize(setup.length);
            data = scratch.data();
        }
        const uint32_t t = controlTimeout_.load();
        const int n = libusb_control_transfer(handle_, setup.requestType, setup.request, setup.value, setup.index, data,
                                              setup.length, t ? t : kDefaultControlTimeoutMs);
        if (n >= 0) return UsbResult::success(std::min<uint32_t>(uint32_t(n), setup.length));
        return failure(n);
    }
    void setControlTimeout(uint32_t ms) override { controlTimeout_ = ms; }
    void setRawIo(uint8_t, bool) override {} // libusb hands reads to the device as they are
    UsbResult deviceDescriptor(uint8_t out[18]) override {
        if (gone()) return UsbResult::failure(kErrGenFailure);
        const libusb_device_descriptor& d = desc_;
        const uint8_t bytes[18] = {d.bLength, d.bDescriptorType, uint8_t(d.bcdUSB), uint8_t(d.bcdUSB >> 8),
                                   d.bDeviceClass, d.bDeviceSubClass, d.bDeviceProtocol, d.bMaxPacketSize0,
                                   uint8_t(d.idVendor), uint8_t(d.idVendor >> 8), uint8_t(d.idProduct),
                                   uint8_t(d.idProduct >> 8), uint8_t(d.bcdDevice), uint8_t(d.bcdDevice >> 8),
                                   d.iManufacturer, d.iProduct, d.iSerialNumber, d.bNumConfigurations};
        std::memcpy(out, bytes, 18);
        return UsbResult::success(18);
    }

    std::shared_ptr<UsbTransfer> submitBulkIn(uint8_t ep, uint8_t* buf, uint32_t len) override {
        auto t = std::make_shared<LibusbTransfer>(*this, ep);
        if (!t->xfer) {
            t->complete(UsbResult::failure(kErrGenFailure));
            return t;
        }
        // No time-out of its own: the grab path times its waits and aborts.
        libusb_fill_bulk_transfer(t->xfer, handle_, ep, buf, int(len), &LibusbDevice::completed, t.get(), 0);
        std::lock_guard lock(mutex_);
        const int rc = libusb_submit_transfer(t->xfer);
        if (rc != 0) {
            if (rc == LIBUSB_ERROR_NO_DEVICE) gone_ = true;
            t->complete(UsbResult::failure(winError(rc)));
            return t;
        }
        inFlight_.push_back(t);
        return t;
    }
    UsbResult writePipe(uint8_t ep, const uint8_t* data, uint32_t len) override {
        int done = 0;
        const int rc = libusb_bulk_transfer(handle_, ep, const_cast<uint8_t*>(data), int(len), &done,
                                            kDefaultControlTimeoutMs);
        if (rc == 0) return UsbResult::success(uint32_t(done));
        return failure(rc);
    }
    UsbResult abortPipe(uint8_t ep) override {
        // Completes asynchronously: each read reports ERROR_OPERATION_ABORTED.
        std::lock_guard lock(mutex_);
        for (auto& t : inFlight_)
            if (t->endpoint == ep) libusb_cancel_transfer(t->xfer);
        return UsbResult::success(0);
    }
    UsbResult resetPipe(uint8_t ep) override {
        const int rc = libusb_clear_halt(handle_, ep);
        return rc == 0 ? UsbResult::success(0) : failure(rc);
    }
    UsbResult ioctl(uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t) override {
        return UsbResult::failure(kErrInvalidFunction); // no camera kernel driver here
    }

private:
    UsbResult failure(int rc) {
        if (rc == LIBUSB_ERROR_NO_DEVICE) gone_ = true;
        return UsbResult::failure(winError(rc));
    }

    // On the event thread.
    static void LIBUSB_CALL completed(libusb_transfer* xfer) {
        auto* raw = static_cast<LibusbTransfer*>(xfer->user_data);
        LibusbDevice& d = raw->device;
        UsbResult r = xfer->status == LIBUSB_TRANSFER_COMPLETED ? UsbResult::success(uint32_t(xfer->actual_length))
                                                                : UsbResult::failure(winError(xfer->status));
        if (xfer->status == LIBUSB_TRANSFER_NO_DEVICE) d.gone_ = true;
        std::shared_ptr<LibusbTransfer> t;
        {
            std::lock_guard lock(d.mutex_);
            auto it = std::find_if(d.inFlight_.begin(), d.inFlight_.end(), [&](auto& p) { return p.get() == raw; });
            if (it == d.inFlight_.end()) return;
            t = std::move(*it);
            d.inFlight_.erase(it);
            // The device may be destroyed as soon as the lock is let go.
            d.idle_.notify_all();
        }
        t->complete(r);
    }

    std::shared_ptr<LibusbBus::Core> core_;
    libusb_device_handle* const handle_;
    const int iface_;
    const bool claimed_;
    const UsbDeviceInfo info_;
    const libusb_device_descriptor desc_;
    const std::string node_;
    mutable std::atomic<bool> gone_{false};
    std::atomic<uint32_t> controlTimeout_{0};
    std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<std::shared_ptr<LibusbTransfer>> inFlight_; // guarded by mutex_
};

} // namespace

LibusbBus::LibusbBus(LibusbBusConfig config) : core_(new Core, [](Core*) {}), config_(std::move(config)) {}

LibusbBus::~LibusbBus() = default;

namespace {

// The present devices; the caller frees the list.
std::vector<Listed> listDevices(libusb_context* ctx, libusb_device*** raw) {
    std::vector<Listed> out;
    *raw = nullptr;
    if (!ctx) return out;
    const ssize_t n = libusb_get_device_list(ctx, raw);
    for (ssize_t i = 0; i < n; ++i) {
        Listed l{(*raw)[i], {}, {}};
        if (libusb_get_device_descriptor(l.device, &l.desc) != 0) continue;
        l.instance = instanceOf(l.device);
        if (!authorized(l.instance)) continue;
        out.push_back(std::move(l));
    }
    return out;
}

} // namespace

std::vector<std::u16string> LibusbBus::interfacePaths(const std::u16string& classGuid) {
    const bool camera = equalsNoCase(classGuid, config_.cameraClassGuid);
    if (!camera && !equalsNoCase(classGuid, config_.deviceClassGuid)) return {};
    libusb_device** raw = nullptr;
    std::vector<std::u16string> paths;
    for (const Listed& l : listDevices(core_->ctx, &raw)) {
        if (camera && !matches(config_.cameraClass, l.desc.idVendor, l.desc.idProduct)) continue;
        char head[48];
        std::snprintf(head, sizeof head, "\\\\?\\usb#vid_%04x&pid_%04x#", l.desc.idVendor, l.desc.idProduct);
        paths.push_back(toU16(head) + toU16(l.instance) + u"#" + classGuid);
    }
    if (raw) libusb_free_device_list(raw, 1);
    return paths;
}

bool LibusbBus::driverNameExists(const std::u16string&) { return false; }

std::string LibusbBus::lastOpenProblem() const {
    std::lock_guard lock(core_->mutex);
    return core_->lastProblem;
}

std::shared_ptr<UsbDevice> LibusbBus::open(const std::u16string& file, uint32_t* error) {
    uint32_t dummy;
    if (!error) error = &dummy;
    *error = kErrFileNotFound;
    core_->problem({});
    uint16_t vid = 0, pid = 0;
    std::string instance;
    std::u16string cls;
    if (!parsePath(file, vid, pid, instance, cls)) return nullptr;
    const bool camera = equalsNoCase(cls, config_.cameraClassGuid);
    if (!camera && !equalsNoCase(cls, config_.deviceClassGuid)) return nullptr;
    if (camera && !matches(config_.cameraClass, vid, pid)) return nullptr;
    if (!core_->ctx) {
        core_->problem("libusb could not start (error " + std::to_string(core_->initError) + ")");
        *error = kErrGenFailure;
        return nullptr;
    }

    libusb_device** raw = nullptr;
    const std::vector<Listed> devices = listDevices(core_->ctx, &raw);
    auto it = std::find_if(devices.begin(), devices.end(), [&](const Listed& l) {
        return l.desc.idVendor == vid && l.desc.idProduct == pid && l.instance == instance;
    });
    if (it == devices.end()) {
        if (raw) libusb_free_device_list(raw, 1);
        return nullptr; // gone since it was listed
    }
    const Listed hit = *it;
    const std::string node = nodeOf(hit.device);
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", vid, pid);

    libusb_device_handle* handle = nullptr;
    int rc = libusb_open(hit.device, &handle);
    // The interface the camera path talks to: the first of the active configuration.
    int iface = 0;
    libusb_config_descriptor* config = nullptr;
    if (rc == 0 && libusb_get_active_config_descriptor(hit.device, &config) == 0) {
        if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0)
            iface = config->interface[0].altsetting[0].bInterfaceNumber;
        libusb_free_config_descriptor(config);
    }
    if (raw) libusb_free_device_list(raw, 1); // the handle keeps its device
    if (rc != 0) {
        *error = rc == LIBUSB_ERROR_NO_DEVICE ? kErrFileNotFound : winError(rc);
        if (rc == LIBUSB_ERROR_ACCESS)
            core_->problem(std::string("no permission to open ") + node + " (USB " + ids + "): the udev rule " +
                           kUsbUdevRule + " is missing, or the user is not logged in at this seat");
        else
            core_->problem(std::string("cannot open ") + node + " (USB " + ids + "): " + libusb_error_name(rc));
        return nullptr;
    }

    // The camera path wants the device to itself, as WinUSB has it; other
    // devices keep their kernel driver and are not claimed while it holds them.
    bool claimed = false;
    const bool exclusive = matches(config_.exclusive, vid, pid);
    if (exclusive) libusb_set_auto_detach_kernel_driver(handle, 1);
    if (exclusive || libusb_kernel_driver_active(handle, iface) != 1) {
        rc = libusb_claim_interface(handle, iface);
        if (rc != 0) {
            libusb_close(handle);
            // Held by another handle or program: as an exclusive open refused.
            *error = rc == LIBUSB_ERROR_NO_DEVICE ? kErrFileNotFound
                     : rc == LIBUSB_ERROR_BUSY   ? kErrAccessDenied
                                                 : winError(rc);
            core_->problem(std::string("cannot claim interface ") + std::to_string(iface) + " of " + node + " (USB " +
                           ids + "): " + libusb_error_name(rc));
            return nullptr;
        }
        claimed = true;
    }

    UsbDeviceInfo info;
    info.vid = vid;
    info.pid = pid;
    info.instance = instance;
    info.attach = UsbAttach::WinUsb;
    if (matches(config_.cameraClass, vid, pid)) info.interfaceClasses.push_back(config_.cameraClassGuid);
    info.interfaceClasses.push_back(config_.deviceClassGuid);
    core_->acquire();
    *error = 0;
    return std::make_shared<LibusbDevice>(core_, handle, iface, claimed, std::move(info), hit.desc, node);
}

} // namespace zedra::plat
