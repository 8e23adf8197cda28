// The simulated Ethernet network: a /24 of the loopback range that belongs to
// this process (127.a.b.0, a.b from the process id), with one simulated host
// adapter (127.a.b.1) put in place of the computer's adapter list. Datagrams
// sent to the network's broadcast address (127.a.b.255) reach every
// simulated camera, as a switch would pass them; nothing ever leaves the
// loopback interface. A simulated packet driver can tap the stream sent to a
// host address and port.
#pragma once
#include "platform/net/UdpSocket.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zedra::sim {

class SimGigeNetwork {
public:
    // The process's network, made on first use (installs the simulated adapter).
    static SimGigeNetwork& instance();

    uint32_t hostAddr() const { return host_; }   // network order
    uint32_t broadcastAddr() const { return bcast_; }
    uint32_t netMask() const;
    const uint8_t* hostMac() const { return mac_; }
    // The address of camera slot n (10 + n within the network).
    uint32_t cameraAddr(uint32_t n) const;
    bool inNetwork(uint32_t addrNet) const;
    // The adapter's MTU (1500 by default; jumbo frames with 9000) and speed;
    // a change is announced as an address change.
    void setMtu(uint32_t mtu);
    uint32_t mtu() const;
    void setSpeedMbps(uint32_t mbps);
    // Takes the adapter away (false) or puts it back.
    void setAdapterUp(bool up);

    // Broadcast listeners: handler(data, length, sender) is called on the
    // network's thread for every datagram sent to the broadcast address at
    // that port. A handle removes its listener when destroyed.
    using Handler = std::function<void(const uint8_t* data, size_t length, const plat::Ipv4Endpoint& from)>;
    struct Listener;
    std::shared_ptr<Listener> listen(uint16_t port, Handler handler);

    // Stream taps: packets a camera sends to the host endpoint go to the tap
    // instead of the socket. tap() answers the tap of an endpoint, if any.
    using Tap = std::function<void(const uint8_t* data, size_t length, const plat::Ipv4Endpoint& from)>;
    void setTap(const plat::Ipv4Endpoint& host, Tap tap);
    void clearTap(const plat::Ipv4Endpoint& host);
    Tap tap(const plat::Ipv4Endpoint& host);

private:
    SimGigeNetwork();
    ~SimGigeNetwork() = delete;
    void run();
    void endThread(); // for good: at exit or unload (instance())
    void installAdapter();

    uint32_t host_ = 0, bcast_ = 0, base_ = 0;
    uint8_t mac_[6] = {0x02, 0x5a, 0x48, 0, 0, 1};
    mutable std::mutex m_;
    uint32_t mtu_ = 1500, speed_ = 1000;
    bool up_ = true;
    struct Port;
    std::vector<std::shared_ptr<Port>> ports_;
    std::vector<std::pair<plat::Ipv4Endpoint, Tap>> taps_;
    int wake_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace zedra::sim
