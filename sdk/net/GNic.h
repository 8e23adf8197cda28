// One usable network adapter of the Ethernet transport: what the adapter list
// said about it and the manager's socket on it.
#pragma once
#include "platform/net/UdpSocket.h"
#include <atomic>
#include <cstdint>
#include <string>

namespace zedra {

struct GNic {
    plat::Ipv4Endpoint address; // first IPv4 unicast address, port 0
    uint8_t mac[8] = {};
    uint32_t ifindex = 0;
    uint32_t mtu = 0;
    uint32_t speed = 0; // Mbit/s
    std::string description, name, ip;
    // Discovery and manager requests go to the adapter's own directed
    // broadcast address, so they never leave the adapter's network; 0 when
    // the link has none (the adapter then only listens).
    plat::Ipv4Endpoint broadcast;
    plat::UdpSocket socket; // send and receive; the manager thread's alone
    std::atomic<uint32_t> sendCount{0}, recvCount{0};
};

// The speed text of trace lines ("1.0G", "100M" or empty).
std::string speedText(uint32_t mbps);

} // namespace zedra
