/*
 * Maps device names to factories under one mutex. Opening strips the "\\.\" prefix, looks up what
 * is left and runs the factory found there.
 */
#include "platform/devio/DeviceFile.h"
#include "platform/backend/HostLink.h"
#include <map>
#include <mutex>

namespace zedra::plat {

namespace {
std::mutex g_mutex;
std::map<std::string, DeviceFactory>& devices()
{
    // Built on first use, so a registration from another file's static initialiser finds the map
    // ready.
    static std::map<std::string, DeviceFactory> d;
    return d;
}
} // namespace

void registerDevice(const std::string& name, DeviceFactory factory)
{
    // A module serving a host joins the host's registry.
    if (const HostLink* h = hostLink()) return h->registerDevice(name, std::move(factory));
    std::lock_guard lock(g_mutex);
    devices()[name] = std::move(factory);
}

void unregisterDevice(const std::string& name)
{
    if (const HostLink* h = hostLink()) return h->unregisterDevice(name);
    std::lock_guard lock(g_mutex);
    devices().erase(name);
}

std::unique_ptr<DeviceFile> openDevice(const std::string& path, uint32_t& error)
{
    static const std::string prefix = "\\\\.\\";
    // Copied out under the lock and run after it is released, so a factory may itself register or
    // open devices without deadlock.
    DeviceFactory factory;
    if (path.compare(0, prefix.size(), prefix) == 0) {
        std::lock_guard lock(g_mutex);
        auto it = devices().find(path.substr(prefix.size()));
        if (it != devices().end()) factory = it->second;
    }
    if (!factory) {
        error = kErrorFileNotFound;
        return nullptr;
    }
    error = 0;
    auto dev = factory(error);
    // Null with no code from the factory still reports a failure: 0 becomes 2.
    if (!dev && error == 0) error = kErrorFileNotFound;
    return dev;
}

} // namespace zedra::plat
