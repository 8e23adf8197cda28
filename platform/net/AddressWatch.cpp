/*
 * Waits for address or link changes by polling up to three descriptors: a stop eventfd, a wake
 * eventfd and a netlink socket. Each watch enters its wake descriptor in a shared list, and
 * notifyAddressChange writes to every descriptor there. wait reports only that something changed,
 * so the caller has to read the adapters again.
 */
#include "platform/net/AddressWatch.h"
#include "platform/backend/HostLink.h"
#include <algorithm>
#include <cstdint>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace zedra::plat {

namespace {

// Never destroyed: for a host that keeps the library until it exits, the
// library's static objects are gone before its unload hook ends the watches.
std::mutex g_watchMutex;
std::vector<int>& wakeFds()
{
    static std::vector<int>* fds = new std::vector<int>;
    return *fds;
}

void drain(int fd)
{
    uint64_t v;
    // One read takes the eventfd's whole count and resets it to 0; the next fails because the
    // descriptor is non-blocking, which ends the loop.
    while (::read(fd, &v, sizeof v) > 0) {
    }
}

} // namespace

AddressWatch::AddressWatch()
{
    netlink_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlink_ >= 0) {
        sockaddr_nl a{};
        a.nl_family = AF_NETLINK;
        a.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
        if (::bind(netlink_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(netlink_);
            netlink_ = -1; // in-process changes still arrive
        }
    }
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::lock_guard lock(g_watchMutex);
    if (wake_ >= 0) wakeFds().push_back(wake_);
}

AddressWatch::~AddressWatch()
{
    {
        std::lock_guard lock(g_watchMutex);
        auto& v = wakeFds();
        // Removed under the lock before it is closed; otherwise notifyAddressChange could write to
        // a closed number that another file has since been given.
        v.erase(std::remove(v.begin(), v.end(), wake_), v.end());
    }
    for (int fd : {netlink_, wake_, stop_})
        if (fd >= 0) ::close(fd);
}

AddressWatch::Result AddressWatch::wait(int timeoutMs)
{
    if (wake_ < 0 || stop_ < 0) return Failed;
    pollfd p[3] = {{stop_, POLLIN, 0}, {wake_, POLLIN, 0}, {netlink_, POLLIN, 0}};
    // The netlink entry comes last so that it can be left out when there is no socket.
    const int n = ::poll(p, netlink_ >= 0 ? 3 : 2, timeoutMs);
    if (n < 0) return Failed;
    // Stop wins over a change. Its eventfd is never drained, so it stays readable for later waits.
    if (p[0].revents & POLLIN) return Stopped;
    bool changed = false;
    if (p[1].revents & POLLIN) {
        drain(wake_);
        changed = true;
    }
    if (netlink_ >= 0 && (p[2].revents & POLLIN)) {
        char buf[8192];
        // The messages are not parsed; emptying the socket folds a burst into one Changed.
        while (::recv(netlink_, buf, sizeof buf, 0) > 0) {
        }
        changed = true;
    }
    return changed ? Changed : TimedOut;
}

void AddressWatch::stop()
{
    const uint64_t one = 1;
    if (stop_ >= 0) (void)!::write(stop_, &one, sizeof one);
}

void notifyAddressChange()
{
    // A module serving a host joins the host's registry.
    if (const HostLink* h = hostLink()) return h->notifyAddressChange();
    const uint64_t one = 1;
    std::lock_guard lock(g_watchMutex);
    for (int fd : wakeFds()) (void)!::write(fd, &one, sizeof one);
}

} // namespace zedra::plat
