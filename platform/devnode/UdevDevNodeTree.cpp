#include "platform/devnode/UdevDevNodeTree.h"
#include "platform/text/TextCodec.h"
#include "platform/usb/UsbText.h"
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace zedra::plat {

namespace {

// The computer itself: the parent of every device that has no parent device.
constexpr DevInst kRoot = 1;
constexpr const char* kRootInstanceId = "HTREE\\ROOT\\0";

// A device reference of our own, dropped at the end of the scope.
class DeviceRef {
public:
    explicit DeviceRef(udev_device* d) : d_(d) {}
    ~DeviceRef() {
        if (d_) udev_device_unref(d_);
    }
    DeviceRef(const DeviceRef&) = delete;
    DeviceRef& operator=(const DeviceRef&) = delete;
    udev_device* get() const { return d_; }
    explicit operator bool() const { return d_ != nullptr; }

private:
    udev_device* d_;
};

bool equals(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

bool isUsbDevice(udev_device* d) {
    return equals(udev_device_get_subsystem(d), "usb") && equals(udev_device_get_devtype(d), "usb_device");
}

bool isPci(udev_device* d) { return equals(udev_device_get_subsystem(d), "pci"); }

// A sysfs attribute without the blanks and newline sysfs gives around it.
std::string attr(udev_device* d, const char* name) {
    const char* v = udev_device_get_sysattr_value(d, name);
    std::string s = v ? v : "";
    const size_t b = s.find_first_not_of(" \t\n");
    const size_t e = s.find_last_not_of(" \t\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string property(udev_device* d, const char* name) {
    const char* v = udev_device_get_property_value(d, name);
    return v ? v : "";
}

unsigned hexAttr(udev_device* d, const char* name) { return unsigned(std::strtoul(attr(d, name).c_str(), nullptr, 16)); }

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// A node in the configuration manager's forms.
struct Identity {
    std::string instanceId;
    std::vector<std::string> hardwareIds;
};

Identity identityOf(udev_device* d) {
    const std::string sys = udev_device_get_sysname(d);
    char base[48], more[96];
    if (isUsbDevice(d)) {
        // The device's own record first: a removed device's attributes go one
        // by one while its event is read, its record stays whole.
        unsigned vid = 0, pid = 0, rev = 0;
        if (std::sscanf(property(d, "PRODUCT").c_str(), "%x/%x/%x", &vid, &pid, &rev) != 3) {
            vid = hexAttr(d, "idVendor");
            pid = hexAttr(d, "idProduct");
            rev = hexAttr(d, "bcdDevice");
        }
        std::snprintf(base, sizeof base, "USB\\VID_%04X&PID_%04X", vid & 0xFFFF, pid & 0xFFFF);
        std::snprintf(more, sizeof more, "%s&REV_%04X", base, rev & 0xFFFF);
        return {std::string(base) + "\\" + sys, {more, base}};
    }
    if (isPci(d)) {
        std::snprintf(base, sizeof base, "PCI\\VEN_%04X&DEV_%04X", hexAttr(d, "vendor") & 0xFFFF, hexAttr(d, "device") & 0xFFFF);
        std::snprintf(more, sizeof more, "%s&SUBSYS_%04X%04X&REV_%02X", base, hexAttr(d, "subsystem_device") & 0xFFFF,
                      hexAttr(d, "subsystem_vendor") & 0xFFFF, hexAttr(d, "revision") & 0xFF);
        return {std::string(more) + "\\" + sys, {more, base}};
    }
    // A PCI root bus and the like: named by its ACPI firmware node.
    if (const std::string hid = attr(d, "firmware_node/hid"); !hid.empty())
        return {"ACPI\\" + hid + "\\" + sys, {"ACPI\\" + hid}};
    const char* subsystem = udev_device_get_subsystem(d);
    const std::string kind = subsystem ? upper(subsystem) : "SYS";
    return {kind + "\\" + sys, {kind + "\\" + sys}};
}

std::string descriptionOf(udev_device* d) {
    if (isUsbDevice(d)) {
        if (std::string p = attr(d, "product"); !p.empty()) return p;
        if (std::string m = property(d, "ID_MODEL_FROM_DATABASE"); !m.empty()) return m;
        return "USB device";
    }
    if (std::string m = property(d, "ID_MODEL_FROM_DATABASE"); !m.empty()) return m;
    if (isPci(d)) return "PCI device";
    const std::string hid = attr(d, "firmware_node/hid");
    if (hid == "PNP0A08") return "PCI Express Root Complex";
    if (hid == "PNP0A03") return "PCI Bus";
    return udev_device_get_sysname(d);
}

std::string manufacturerOf(udev_device* d) {
    if (isUsbDevice(d))
        if (std::string m = attr(d, "manufacturer"); !m.empty()) return m;
    return property(d, "ID_VENDOR_FROM_DATABASE");
}

std::string kernelRelease() {
    utsname u{};
    return ::uname(&u) == 0 ? u.release : "";
}

// Watches the kernel's device events on a thread of its own; the destructor
// wakes and joins it.
class UdevWatch final : public DevNodeWatch {
public:
    static std::unique_ptr<UdevWatch> start(DevNodeNotify notify) {
        auto w = std::unique_ptr<UdevWatch>(new UdevWatch(std::move(notify)));
        if (!w->monitor_ || w->stopFd_ < 0) return nullptr;
        for (auto [subsystem, devtype] : kWatched)
            udev_monitor_filter_add_match_subsystem_devtype(w->monitor_, subsystem, devtype);
        if (udev_monitor_enable_receiving(w->monitor_) < 0) return nullptr;
        w->thread_ = std::thread([raw = w.get()] { raw->run(); });
        return w;
    }

    ~UdevWatch() override {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            (void)!::write(stopFd_, &one, sizeof one);
            thread_.join();
        }
        if (stopFd_ >= 0) ::close(stopFd_);
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
    }

private:
    // USB devices, and the video and HID nodes that appear once their driver
    // has bound (a UVC camera's /dev/video node comes after its USB device).
    static constexpr std::pair<const char*, const char*> kWatched[] = {
        {"usb", "usb_device"}, {"video4linux", nullptr}, {"hidraw", nullptr}};

    explicit UdevWatch(DevNodeNotify notify)
        : notify_(std::move(notify)), udev_(udev_new()),
          monitor_(udev_ ? udev_monitor_new_from_netlink(udev_, "udev") : nullptr),
          stopFd_(::eventfd(0, EFD_CLOEXEC)) {}

    static bool watched(udev_device* d) {
        const char* subsystem = udev_device_get_subsystem(d);
        const char* devtype = udev_device_get_devtype(d);
        for (auto [s, t] : kWatched)
            if (equals(subsystem, s) && (!t || equals(devtype, t))) return true;
        return false;
    }

    void run() {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            // The socket does not block: take every event that is there.
            while (udev_device* raw = udev_monitor_receive_device(monitor_)) {
                DeviceRef d(raw);
                // Filtered here too: a monitor's socket filter is only a hint.
                if (!watched(d.get())) continue;
                const char* action = udev_device_get_action(d.get());
                if (!equals(action, "add") && !equals(action, "remove")) continue;
                notify_(equals(action, "add") ? DevNodeChange::Arrival : DevNodeChange::Removal,
                        toU16(identityOf(d.get()).instanceId));
            }
        }
    }

    const DevNodeNotify notify_;
    udev* const udev_;
    udev_monitor* const monitor_;
    const int stopFd_;
    std::thread thread_;
};

} // namespace

// Nodes are numbered on first sight and keep their number for the life of
// the process, as a device instance handle does; one lock around the
// context, which libudev does not share between threads.
struct UdevDevNodeTree::Impl {
    std::mutex mutex;
    udev* const context = udev_new();
    std::vector<std::string> syspaths;             // node kRoot + 1 + i; guarded by mutex
    std::map<std::string, DevInst> numbers;        // by syspath; guarded by mutex
    std::map<std::u16string, DevInst> lastPresent; // by lower-case instance id; guarded by mutex
    const std::string release = kernelRelease();

    DevInst number(const std::string& syspath) {
        auto [it, added] = numbers.try_emplace(syspath, DevInst(kRoot + 1 + syspaths.size()));
        if (added) syspaths.push_back(syspath);
        return it->second;
    }
    // The node's device while it is present; null for the root or a node gone.
    udev_device* device(DevInst node) {
        if (!context || node <= kRoot || node - kRoot - 1 >= syspaths.size()) return nullptr;
        return udev_device_new_from_syspath(context, syspaths[node - kRoot - 1].c_str());
    }

    // Every USB device and the devices above it, the root first.
    void scan(std::vector<std::u16string>& ids) {
        ids.assign(1, toU16(kRootInstanceId));
        lastPresent.clear();
        lastPresent[lowerAscii(ids[0])] = kRoot;
        if (!context) return;
        udev_enumerate* e = udev_enumerate_new(context);
        if (!e) return;
        udev_enumerate_add_match_subsystem(e, "usb");
        udev_enumerate_scan_devices(e);
        std::set<std::string> seen;
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
            DeviceRef d(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
            if (!d || !isUsbDevice(d.get())) continue;
            // Parents belong to their child and are not released here.
            for (udev_device* p = d.get(); p; p = udev_device_get_parent(p)) {
                const std::string path = udev_device_get_syspath(p);
                if (!seen.insert(path).second) break;
                const std::u16string id = toU16(identityOf(p).instanceId);
                ids.push_back(id);
                lastPresent[lowerAscii(id)] = number(path);
            }
        }
        udev_enumerate_unref(e);
    }
};

UdevDevNodeTree::UdevDevNodeTree() : impl_(std::make_unique<Impl>()) {}

UdevDevNodeTree::~UdevDevNodeTree() {
    if (impl_->context) udev_unref(impl_->context);
}

CfgRet UdevDevNodeTree::presentInstanceIds(std::vector<std::u16string>& out) {
    std::lock_guard lock(impl_->mutex);
    impl_->scan(out);
    return kCrSuccess;
}

CfgRet UdevDevNodeTree::locate(const std::u16string& instanceId, DevInst* node) {
    if (!node) return kCrInvalidPointer;
    std::lock_guard lock(impl_->mutex);
    const std::u16string key = lowerAscii(instanceId);
    auto it = impl_->lastPresent.find(key);
    if (it == impl_->lastPresent.end()) {
        // Not among the last list: look again.
        std::vector<std::u16string> ids;
        impl_->scan(ids);
        it = impl_->lastPresent.find(key);
        if (it == impl_->lastPresent.end()) return kCrNoSuchDevnode;
    }
    if (it->second != kRoot && !DeviceRef(impl_->device(it->second))) return kCrNoSuchDevnode;
    *node = it->second;
    return kCrSuccess;
}

CfgRet UdevDevNodeTree::property(DevInst node, DevProp prop, DevPropValue& out) {
    out = {};
    std::lock_guard lock(impl_->mutex);
    auto text = [&](const std::string& s) {
        if (s.empty()) return kCrNoSuchValue;
        out.strings.push_back(utf8ToUtf16(s));
        return kCrSuccess;
    };
    if (node == kRoot) {
        switch (prop) {
        case DevProp::InstanceId: return text(kRootInstanceId);
        case DevProp::HardwareIds: return text("HTREE\\ROOT");
        case DevProp::DeviceDesc: return text("Root");
        default: return kCrNoSuchValue;
        }
    }
    DeviceRef d(impl_->device(node));
    if (!d) return kCrNoSuchDevnode;
    const char* driver = udev_device_get_driver(d.get());
    switch (prop) {
    case DevProp::InstanceId: return text(identityOf(d.get()).instanceId);
    case DevProp::HardwareIds:
        for (const std::string& id : identityOf(d.get()).hardwareIds) out.strings.push_back(toU16(id));
        return kCrSuccess;
    case DevProp::FriendlyName: return kCrNoSuchValue; // Linux names devices by description only
    case DevProp::DeviceDesc: return text(descriptionOf(d.get()));
    case DevProp::Manufacturer: return text(manufacturerOf(d.get()));
    // The kernel's drivers: the driver's name and the kernel it came with.
    case DevProp::DriverProvider: return text(driver ? driver : "");
    case DevProp::DriverVersion: return text(driver ? impl_->release : "");
    case DevProp::DriverDate: return kCrNoSuchValue;
    }
    return kCrNoSuchValue;
}

CfgRet UdevDevNodeTree::parent(DevInst node, DevInst* out) {
    if (!out) return kCrInvalidPointer;
    std::lock_guard lock(impl_->mutex);
    if (node == kRoot) return kCrNoSuchDevnode;
    DeviceRef d(impl_->device(node));
    if (!d) return kCrNoSuchDevnode;
    udev_device* p = udev_device_get_parent(d.get()); // belongs to d
    *out = p ? impl_->number(udev_device_get_syspath(p)) : kRoot;
    return kCrSuccess;
}

namespace {

// A USB device is taken off (and given back to) the system by its
// authorisation: de-authorised, its interfaces go and no program can use it.
CfgRet authorize(udev_device* d, bool on) {
    if (!isUsbDevice(d)) return kCrNotDisableable;
    const int rc = udev_device_set_sysattr_value(d, "authorized", on ? "1" : "0");
    if (rc >= 0) return kCrSuccess;
    if (rc == -EACCES || rc == -EPERM || rc == -EROFS) return kCrAccessDenied;
    if (rc == -ENOENT || rc == -ENODEV) return kCrNoSuchDevnode;
    return kCrFailure;
}

} // namespace

CfgRet UdevDevNodeTree::disable(DevInst node) {
    std::lock_guard lock(impl_->mutex);
    if (node == kRoot) return kCrNotDisableable;
    DeviceRef d(impl_->device(node));
    return d ? authorize(d.get(), false) : kCrNoSuchDevnode;
}

CfgRet UdevDevNodeTree::enable(DevInst node) {
    std::lock_guard lock(impl_->mutex);
    if (node == kRoot) return kCrSuccess;
    DeviceRef d(impl_->device(node));
    return d ? authorize(d.get(), true) : kCrNoSuchDevnode;
}

std::unique_ptr<DevNodeWatch> UdevDevNodeTree::watch(DevNodeNotify notify) {
    if (!notify) return nullptr;
    return UdevWatch::start(std::move(notify));
}

} // namespace zedra::plat
