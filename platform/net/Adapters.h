// The computer's network adapters as the Ethernet transport needs them: IPv4
// addresses with their directed broadcast, link type, MTU, MAC, state and
// speed, read from getifaddrs and sysfs. A simulated adapter list can be put
// in place of the system's (the simulated network of sim/ does).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zedra::plat {

enum class AdapterType { Ethernet, Wireless, Other };

struct NetAdapter {
    std::string name;        // the system's name ("eth0")
    std::string description; // driver or alias text
    uint32_t ifindex = 0;
    AdapterType type = AdapterType::Other;
    uint32_t mtu = 0;
    uint8_t mac[8] = {};
    uint32_t macLength = 0;
    bool up = false;
    uint64_t txBitsPerSecond = 0, rxBitsPerSecond = 0;
    // IPv4 unicast addresses in network byte order, in system order, each
    // with its directed broadcast address (0 when the link has none).
    struct Address {
        uint32_t addr = 0, broadcast = 0, mask = 0;
    };
    std::vector<Address> ipv4;
};

// The current adapters; false when they could not be read.
bool listAdapters(std::vector<NetAdapter>& out);

// Replaces the system list (an empty function puts it back).
using AdapterSource = std::function<bool(std::vector<NetAdapter>&)>;
void setAdapterSource(AdapterSource source);

} // namespace zedra::plat
