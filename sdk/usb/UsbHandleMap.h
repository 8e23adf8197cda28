// Process-wide table of open WinUSB device files, so that one process opens
// each device once: shared openers (name reads, accessories) join an entry,
// a second exclusive opener is refused as busy.
#pragma once
#include "platform/usb/UsbBus.h"
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zedra {

class UsbHandleMap {
public:
    struct Acquired {
        std::shared_ptr<plat::UsbDevice> device; // null on failure
        uint32_t error = 0;                      // Windows error on failure
    };

    Acquired acquire(const std::u16string& fileName, bool trivial);
    // Releases one reference of the entry holding this device.
    void release(const plat::UsbDevice* device, bool shared);
    uint16_t refCount(const std::u16string& fileName) const;
    // Drops every entry (library unload).
    void clear();

    static UsbHandleMap& instance();

private:
    struct Entry {
        std::shared_ptr<plat::UsbDevice> device;
        uint32_t lastError = 0;
        bool shareable = false;
        uint16_t refs = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::u16string, Entry> map_; // u16string orders by unsigned 16-bit units, prefix first
};

} // namespace zedra
