/*
 * Shares open device files between callers through reference-counted entries keyed by file name,
 * all guarded by one mutex. An acquire joins the entry for its name or opens the device and adds
 * one; a release finds the entry by device pointer and removes it with the last reference. A
 * caller must therefore pair a successful acquire with a release of the same device.
 */
#include "sdk/usb/UsbHandleMap.h"
#include "platform/usb/UsbOpenProblem.h"
#include "platform/usb/UsbText.h"
#include "sdk/runtime/Trace.h"
#include "sdk/usb/UsbBusAccess.h"

namespace zedra {

UsbHandleMap& UsbHandleMap::instance() {
    static UsbHandleMap map;
    return map;
}

UsbHandleMap::Acquired UsbHandleMap::acquire(const std::u16string& fileName, bool trivial) {
    std::lock_guard lock(mutex_);
    if (traceDebugOn()) trace_printf("%s: %s, trivial = %d", "acquire", plat::toAscii(fileName).c_str(), int(trivial));
    auto it = map_.find(fileName);
    if (it != map_.end()) {
        Entry& e = it->second;
        // A shared opener may join even an exclusively held entry. An exclusive one needs the flag
        // and clears it: after a shared open, the first exclusive opener joins as reference 2 and
        // the next is refused.
        if (!trivial) {
            if (!e.shareable) {
                ZTRACE_ERROR("%s: busy", "acquire");
                return {nullptr, plat::kErrBusy};
            }
            e.shareable = false;
        }
        ++e.refs;
        ZTRACE_DEBUG("%s: handle = %p, ref = %hu", "acquire", static_cast<void*>(e.device.get()), e.refs);
        return {e.device, 0};
    }
    uint32_t err = 0;
    // Opened with the lock held, so two threads asking for the same file cannot both open it.
    auto dev = usbBus().open(fileName, &err);
    if (!dev) {
        ZTRACE_ERROR("%s: errno = %u, createfile", "acquire", err);
        // The back-end's words on it: which node, which permission or rule.
        if (const std::string why = plat::lastUsbOpenProblem(); !why.empty()) ZTRACE_ERROR("%s: %s", "acquire", why.c_str());
        return {nullptr, err ? err : uint32_t(plat::kErrGenFailure)};
    }
    ZTRACE_DEBUG("%s: ok, handle = %p", "acquire", static_cast<void*>(dev.get()));
    map_[fileName] = Entry{dev, 0, trivial, 1};
    return {dev, 0};
}

void UsbHandleMap::release(const plat::UsbDevice* device, bool shared) {
    // Declared before the lock, so it is destroyed after the mutex is released.
    std::shared_ptr<plat::UsbDevice> last; // closed outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = map_.begin(); it != map_.end(); ++it) {
        if (it->second.device.get() != device) continue;
        if (it->second.refs < 2) {
            last = std::move(it->second.device);
            map_.erase(it);
        } else {
            --it->second.refs;
            if (!shared) it->second.shareable = false;
        }
        return;
    }
}

uint16_t UsbHandleMap::refCount(const std::u16string& fileName) const {
    std::lock_guard lock(mutex_);
    auto it = map_.find(fileName);
    return it == map_.end() ? 0 : it->second.refs;
}

void UsbHandleMap::clear() {
    // As in release, the order of declaration lets the map's device references go after unlocking.
    std::map<std::u16string, Entry> gone;
    std::lock_guard lock(mutex_);
    gone.swap(map_);
}

} // namespace zedra
