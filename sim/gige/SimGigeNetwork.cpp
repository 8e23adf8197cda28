/*
 * Gives the process a private network on the loopback range. The constructor claims a free
 * 127.a.b.0/24, puts one simulated adapter in place of the adapter list and then starts a thread
 * in run(). listen() adds a listener to a port and wakes that thread, which receives broadcast
 * datagrams and calls the handlers. Taps are just stored here for senders to look up with tap().
 * m_ guards ports, taps and adapter settings, and is released before handlers or address
 * notifications run.
 */
#include "sim/gige/SimGigeNetwork.h"
#include "platform/net/Adapters.h"
#include "platform/net/AddressWatch.h"
#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zedra::sim {

namespace {
constexpr uint32_t kIfindex = 4700;
} // namespace

struct SimGigeNetwork::Listener {
    uint16_t port;
    Handler handler;
    std::weak_ptr<Port> owner;
};

// One broadcast port: its socket on the broadcast address and the listeners.
struct SimGigeNetwork::Port {
    uint16_t number = 0;
    plat::UdpSocket socket;
    // Weak, so the handle returned by listen() alone decides how long a listener lives; run()
    // drops expired entries when the next datagram arrives.
    std::vector<std::weak_ptr<Listener>> listeners;
};

SimGigeNetwork& SimGigeNetwork::instance()
{
    static SimGigeNetwork* const n = new SimGigeNetwork; // lives as long as the process
    // Its thread ends with the module that holds it: at exit, or when a host
    // unloads the camera library the simulation is linked into (a thread left
    // there would run on in code no longer mapped).
    static const struct ThreadEnd {
        ~ThreadEnd() { n->endThread(); }
    } end;
    return *n;
}

void SimGigeNetwork::endThread()
{
    // Set before the wake-up, so the woken thread sees it. Should the write fail, poll's 100 ms
    // timeout still brings the thread back to the test.
    stop_ = true;
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
}

SimGigeNetwork::SimGigeNetwork()
{
    // A /24 of the loopback range of our own: the process id picks it, a bind
    // that fails (another process) moves on.
    const uint32_t pid = uint32_t(::getpid());
    for (uint32_t k = 0; k < 4096; ++k) {
        const uint32_t n = (pid + k * 7919) % 65000 + 256;
        const uint32_t a = (n >> 8) & 0xFF, b = n & 0xFF;
        if (a == 0) continue;
        base_ = htonl(127u << 24 | a << 16 | b << 8);
        host_ = htonl(ntohl(base_) | 1);
        bcast_ = htonl(ntohl(base_) | 255);
        plat::UdpSocket probe;
        if (probe.open(false) == 0 && probe.bind({bcast_, 59018}) == 0) break;
    }
    mac_[3] = uint8_t(ntohl(base_) >> 16);
    mac_[4] = uint8_t(ntohl(base_) >> 8);
    // The event descriptor must exist before the thread starts, since run() polls it from its
    // first round.
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    installAdapter();
    thread_ = std::thread([this] { run(); });
}

uint32_t SimGigeNetwork::netMask() const { return htonl(0xFFFFFF00u); }

// Slots wrap after 240: n = 0 and n = 240 both give .10, n = 239 gives .249. Host .1 and broadcast
// .255 are never handed out.
uint32_t SimGigeNetwork::cameraAddr(uint32_t n) const { return htonl(ntohl(base_) | (10 + n % 240)); }

bool SimGigeNetwork::inNetwork(uint32_t a) const { return (a & netMask()) == base_; }

void SimGigeNetwork::installAdapter()
{
    plat::setAdapterSource([this](std::vector<plat::NetAdapter>& out) {
        std::lock_guard lock(m_);
        plat::NetAdapter n;
        n.name = "zsim0";
        n.description = "Zedra simulated network";
        n.ifindex = kIfindex;
        n.type = plat::AdapterType::Ethernet;
        n.mtu = mtu_;
        std::copy(mac_, mac_ + 6, n.mac);
        n.macLength = 6;
        n.up = up_;
        // Widened first, because 10000 Mbit/s in bits no longer fits 32 bits.
        n.txBitsPerSecond = n.rxBitsPerSecond = uint64_t(speed_) * 1000000u;
        n.ipv4.push_back({host_, bcast_, netMask()});
        out.push_back(n);
        return true;
    });
}

void SimGigeNetwork::setMtu(uint32_t mtu)
{
    {
        std::lock_guard lock(m_);
        mtu_ = mtu;
    }
    // Called without m_: the adapter source locks it, so a receiver that rereads the adapter list
    // during this call would otherwise deadlock.
    plat::notifyAddressChange();
}

uint32_t SimGigeNetwork::mtu() const
{
    std::lock_guard lock(m_);
    return mtu_;
}

void SimGigeNetwork::setSpeedMbps(uint32_t mbps)
{
    {
        std::lock_guard lock(m_);
        speed_ = mbps;
    }
    plat::notifyAddressChange();
}

void SimGigeNetwork::setAdapterUp(bool up)
{
    {
        std::lock_guard lock(m_);
        up_ = up;
    }
    plat::notifyAddressChange();
}

std::shared_ptr<SimGigeNetwork::Listener> SimGigeNetwork::listen(uint16_t port, Handler handler)
{
    auto l = std::make_shared<Listener>();
    l->port = port;
    l->handler = std::move(handler);
    std::lock_guard lock(m_);
    std::shared_ptr<Port> p;
    for (auto& q : ports_)
        if (q->number == port) p = q;
    if (!p) {
        p = std::make_shared<Port>();
        p->number = port;
        if (p->socket.open(true) == 0) p->socket.bind({bcast_, port});
        ports_.push_back(p);
    }
    p->listeners.push_back(l);
    l->owner = p;
    // Wakes poll so that a new port's socket is watched at once, not after the timeout.
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    return l;
}

void SimGigeNetwork::setTap(const plat::Ipv4Endpoint& host, Tap tap)
{
    std::lock_guard lock(m_);
    for (auto& t : taps_)
        if (t.first == host) {
            t.second = std::move(tap);
            return;
        }
    taps_.emplace_back(host, std::move(tap));
}

void SimGigeNetwork::clearTap(const plat::Ipv4Endpoint& host)
{
    std::lock_guard lock(m_);
    for (auto it = taps_.begin(); it != taps_.end(); ++it)
        if (it->first == host) {
            taps_.erase(it);
            return;
        }
}

SimGigeNetwork::Tap SimGigeNetwork::tap(const plat::Ipv4Endpoint& host)
{
    std::lock_guard lock(m_);
    // Returns a copy, called without m_. A packet already under way can therefore still reach a
    // tap just cleared.
    for (auto& t : taps_)
        if (t.first == host) return t.second;
    return nullptr;
}

void SimGigeNetwork::run()
{
    std::vector<std::shared_ptr<Port>> ports;
    std::vector<pollfd> fds;
    uint8_t buf[9100];
    while (!stop_.load()) {
        {
            std::lock_guard lock(m_);
            // The copied pointers keep the sockets alive while poll waits without the lock.
            ports = ports_;
        }
        // Entry 0 is the wake descriptor, so ports[i] belongs to fds[i + 1].
        fds.assign(1, pollfd{wake_, POLLIN, 0});
        for (auto& p : ports) fds.push_back({p->socket.fd(), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            // Reading resets the counter; left set, it would make every later poll return
            // immediately.
            uint64_t v;
            (void)!::read(wake_, &v, sizeof v);
        }
        for (size_t i = 0; i < ports.size(); ++i) {
            if (!(fds[i + 1].revents & POLLIN)) continue;
            for (;;) {
                plat::Ipv4Endpoint from;
                const int n = ports[i]->socket.recvFrom(buf, sizeof buf, from);
                if (n < 0) break;
                std::vector<std::shared_ptr<Listener>> live;
                {
                    std::lock_guard lock(m_);
                    auto& ls = ports[i]->listeners;
                    for (auto it = ls.begin(); it != ls.end();) {
                        if (auto l = it->lock()) {
                            // The strong reference keeps the listener alive through its call, even
                            // if its handle is dropped meanwhile. Calling after m_ is released
                            // lets a handler use listen() or the tap methods.
                            live.push_back(l);
                            ++it;
                        } else {
                            it = ls.erase(it);
                        }
                    }
                }
                for (auto& l : live) l->handler(buf, size_t(n), from);
            }
        }
    }
}

} // namespace zedra::sim
