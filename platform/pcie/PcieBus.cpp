// The process's list of PCIe boards: simulated boards plug in here and the
// transport opens their files by path.
#include "platform/pcie/PcieBus.h"
#include "platform/backend/HostLink.h"
#include <cstdio>
#include <map>
#include <mutex>

namespace zedra::plat {

namespace {

// Boards are found by interface path in the map, while order keeps the plug sequence that the
// sorted map loses. Both change together under the mutex.
struct Bus {
    std::mutex mutex;
    std::map<std::u16string, std::shared_ptr<PcieDevice>> boards; // guarded by mutex
    std::vector<std::u16string> order;                             // plug order, guarded by mutex
    unsigned next = 1;
};

Bus& bus()
{
    static Bus* b = new Bus; // outlives the statics of tests that unplug at exit
    return *b;
}

// Copies byte by byte, which is right for ASCII text such as the path built in plugPcie.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

} // namespace

std::vector<std::u16string> pcieInterfaces()
{
    std::lock_guard lock(bus().mutex);
    return bus().order;
}

std::unique_ptr<PcieFile> openPcieFile(const std::u16string& path, uint32_t& error)
{
    // The last backslash parts the interface path from the file name. A bare interface path is cut
    // inside its "\\?\" prefix instead, matches no board and gives file not found.
    const size_t slash = path.rfind(u'\\');
    std::shared_ptr<PcieDevice> device;
    if (slash != std::u16string::npos) {
        std::lock_guard lock(bus().mutex);
        auto it = bus().boards.find(path.substr(0, slash));
        // The shared pointer keeps the board alive after the lock is released, even if it is
        // unplugged meanwhile.
        if (it != bus().boards.end()) device = it->second;
    }
    if (!device) {
        error = kPcieErrorFileNotFound;
        return nullptr;
    }
    std::string file;
    // Characters outside ASCII become '?'.
    for (char16_t c : path.substr(slash + 1)) file.push_back(c < 0x80 ? char(c) : '?');
    error = 0;
    auto f = device->open(file, error);
    // A device that returns null without naming an error still gives the caller a nonzero code.
    if (!f && !error) error = kPcieErrorFileNotFound;
    return f;
}

std::u16string plugPcie(std::shared_ptr<PcieDevice> device)
{
    // A module serving a host joins the host's registry.
    if (const HostLink* h = hostLink()) return h->plugPcie(std::move(device));
    Bus& b = bus();
    std::lock_guard lock(b.mutex);
    char text[96];
    // The counter only goes up, so a board plugged in again gets a new path: the first ends in
    // 0001 before the "#", the tenth in 000a.
    std::snprintf(text, sizeof text, "\\\\?\\pci#ven_1d6b&dev_0c01&subsys_00011d6b&rev_01#4&2f6c1a0&0&%04x#", b.next++);
    const std::u16string path = widen(text) + kPcieInterfaceClass;
    b.boards[path] = std::move(device);
    b.order.push_back(path);
    return path;
}

void unplugPcie(const std::u16string& path)
{
    if (const HostLink* h = hostLink()) return h->unplugPcie(path);
    std::shared_ptr<PcieDevice> gone;
    {
        std::lock_guard lock(bus().mutex);
        auto it = bus().boards.find(path);
        if (it == bus().boards.end()) return;
        // Taken out under the lock but told after it, so the board's unplugged() may call back
        // into the bus without deadlock.
        gone = std::move(it->second);
        bus().boards.erase(it);
        std::erase(bus().order, path);
    }
    gone->unplugged();
}

void unplugAllPcie()
{
    if (const HostLink* h = hostLink()) return h->unplugAllPcie();
    std::map<std::u16string, std::shared_ptr<PcieDevice>> gone;
    {
        std::lock_guard lock(bus().mutex);
        // The swap empties the bus in one step; the boards are then told one by one without the
        // lock.
        gone.swap(bus().boards);
        bus().order.clear();
    }
    for (auto& [path, device] : gone) device->unplugged();
}

} // namespace zedra::plat
