/*
 * Lists network adapters either from an installed source function or from the system. The system
 * path groups getifaddrs entries by interface name, then completes each adapter from sysfs. The
 * installed source is shared state under one mutex, and when a host link is present
 * setAdapterSource hands the function to the host instead of storing it here.
 */
#include "platform/net/Adapters.h"
#include "platform/backend/HostLink.h"
#include <arpa/inet.h>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <map>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zedra::plat {

namespace {

// Never destroyed: the network manager's threads list adapters until the
// library's unload hook ends them, which for a host that keeps the library
// comes after the static objects are gone.
std::mutex g_sourceMutex;
AdapterSource& source()
{
    static AdapterSource* s = new AdapterSource;
    return *s;
}

std::string readLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A missing file, an empty line and text that stol rejects or finds out of range all give the
// fallback.
long readNumber(const std::string& path, long fallback)
{
    const std::string s = readLine(path);
    if (s.empty()) return fallback;
    try {
        return std::stol(s);
    } catch (...) {
        return fallback;
    }
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Linux keeps no description: the interface alias when one is set, else
// the name of its driver.
std::string describe(const std::string& dir)
{
    std::string alias = readLine(dir + "/ifalias");
    if (!alias.empty()) return alias;
    char target[256];
    const ssize_t n = ::readlink((dir + "/device/driver").c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    std::string driver(target, size_t(n));
    // The link's target is a path; its last component is the driver's name.
    return driver.substr(driver.find_last_of('/') + 1);
}

bool systemAdapters(std::vector<NetAdapter>& out)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    std::map<std::string, NetAdapter> byName;
    // The map sorts by name, so this list keeps the order in which the system first reported each
    // interface.
    std::vector<std::string> order;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs can report an interface without an address; such an entry has no family to
        // look at.
        if (!a->ifa_name || !a->ifa_addr) continue;
        // An interface appears once per address, so later entries add to the adapter made by the
        // first one. An eth0 with a packet entry and two IPv4 entries becomes one adapter with two
        // addresses.
        auto [it, fresh] = byName.try_emplace(a->ifa_name);
        NetAdapter& n = it->second;
        if (fresh) {
            n.name = a->ifa_name;
            order.push_back(n.name);
        }
        if (a->ifa_addr->sa_family == AF_INET) {
            NetAdapter::Address ad;
            ad.addr = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
            if (a->ifa_netmask) ad.mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
            if ((a->ifa_flags & IFF_BROADCAST) && a->ifa_broadaddr)
                ad.broadcast = reinterpret_cast<const sockaddr_in*>(a->ifa_broadaddr)->sin_addr.s_addr;
            n.ipv4.push_back(ad);
        } else if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            // The length is capped at the 8 bytes that mac and sll_addr hold.
            n.macLength = ll->sll_halen <= 8 ? ll->sll_halen : 8;
            for (uint32_t i = 0; i < n.macLength; ++i) n.mac[i] = ll->sll_addr[i];
        }
    }
    ::freeifaddrs(list);
    for (const std::string& name : order) {
        NetAdapter n = byName[name];
        const std::string dir = "/sys/class/net/" + name;
        n.ifindex = ::if_nametoindex(name.c_str());
        n.mtu = uint32_t(readNumber(dir + "/mtu", 0));
        // ARPHRD_ETHER is 1; a wireless link is an Ethernet-framed one with a wireless folder.
        if (readNumber(dir + "/type", 0) == 1)
            n.type = exists(dir + "/wireless") || exists(dir + "/phy80211") ? AdapterType::Wireless : AdapterType::Ethernet;
        n.up = readLine(dir + "/operstate") == "up";
        const long mbps = readNumber(dir + "/speed", -1);
        // The file gives megabits per second: 1000 becomes 1000000000 bits per second both ways. A
        // missing or negative speed leaves both at 0.
        if (mbps > 0) n.txBitsPerSecond = n.rxBitsPerSecond = uint64_t(mbps) * 1000000u;
        n.description = describe(dir);
        out.push_back(std::move(n));
    }
    return true;
}

} // namespace

bool listAdapters(std::vector<NetAdapter>& out)
{
    // Cleared before the read, so a failed system read leaves an empty list and not the previous
    // one.
    out.clear();
    AdapterSource s;
    {
        std::lock_guard lock(g_sourceMutex);
        // The function is copied and called after the lock is released, so a slow source does not
        // hold up setAdapterSource and may itself call it.
        s = source();
    }
    return s ? s(out) : systemAdapters(out);
}

void setAdapterSource(AdapterSource s)
{
    // A module serving a host joins the host's registry.
    if (const HostLink* h = hostLink()) return h->setAdapterSource(std::move(s));
    std::lock_guard lock(g_sourceMutex);
    source() = std::move(s);
}

} // namespace zedra::plat
