/*
 * Wraps one non-blocking IPv4 datagram socket and converts between Ipv4Endpoint and the system's
 * address form. A UdpSocket owns its descriptor, with -1 meaning none; open comes before bind,
 * connect and the transfers. Setup calls return 0 or an errno value, while transfers return a
 * count or -1 and leave the reason in errno. The two wait functions let callers sleep until a
 * receive is worthwhile.
 */
#include "platform/net/UdpSocket.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace zedra::plat {

namespace {

sockaddr_in toSockaddr(const Ipv4Endpoint& e)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = e.addr;
    a.sin_port = htons(e.port);
    return a;
}

// Has to be given the system call's result directly, before another call can change errno.
int result(int r) { return r == 0 ? 0 : errno; }

} // namespace

bool parseIpv4(const std::string& text, uint32_t& addrNet)
{
    unsigned part[4];
    char tail;
    if (text.empty() || text.size() > 15) return false;
    // sscanf's %u would also take leading spaces and signs, so other characters are refused first.
    for (char c : text)
        if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
    // Exactly four conversions are wanted: fewer means a part is missing, and a fifth means text
    // follows the address.
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &part[0], &part[1], &part[2], &part[3], &tail) != 4) return false;
    uint32_t host = 0;
    for (unsigned p : part) {
        if (p > 255) return false;
        host = host << 8 | p;
    }
    addrNet = htonl(host);
    return true;
}

std::string ipv4Text(uint32_t addrNet)
{
    const uint32_t h = ntohl(addrNet);
    // Fifteen characters at most, plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", h >> 24, (h >> 16) & 0xFF, (h >> 8) & 0xFF, h & 0xFF);
    return text;
}

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept
{
    // Without this test a self-move would close the socket it is meant to keep.
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

int UdpSocket::open(bool broadcast)
{
    close();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    if (broadcast) {
        const int on = 1;
        if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            // Saved first because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return err;
        }
    }
    fd_ = fd;
    return 0;
}

int UdpSocket::bind(const Ipv4Endpoint& local)
{
    const sockaddr_in a = toSockaddr(local);
    // On an unopened socket fd_ is -1 and the system call itself fails with EBADF.
    return result(::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

int UdpSocket::connect(const Ipv4Endpoint& remote)
{
    const sockaddr_in a = toSockaddr(remote);
    return result(::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

int UdpSocket::localAddress(Ipv4Endpoint& out) const
{
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) return errno;
    out.addr = a.sin_addr.s_addr;
    out.port = ntohs(a.sin_port);
    return 0;
}

int UdpSocket::setReceiveBuffer(int bytes)
{
    return result(::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes));
}

void UdpSocket::close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int UdpSocket::send(const void* data, size_t length)
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    return int(::send(fd_, data, length, MSG_NOSIGNAL));
}

int UdpSocket::sendTo(const void* data, size_t length, const Ipv4Endpoint& to)
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    const sockaddr_in a = toSockaddr(to);
    return int(::sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

int UdpSocket::recv(void* buffer, size_t capacity)
{
    Ipv4Endpoint ignored;
    return recvFrom(buffer, capacity, ignored);
}

int UdpSocket::recvFrom(void* buffer, size_t capacity, Ipv4Endpoint& from)
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    sockaddr_in a{};
    socklen_t n = sizeof a;
    // MSG_TRUNC answers the datagram's real length, so a cut one is seen.
    const ssize_t r = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &n);
    if (r < 0) return -1;
    from.addr = a.sin_addr.s_addr;
    from.port = ntohs(a.sin_port);
    // The sender is already filled in here, even though the call fails. A 1500-byte datagram in a
    // 1000-byte buffer gives r = 1500.
    if (size_t(r) > capacity) {
        errno = EMSGSIZE;
        return -1;
    }
    return int(r);
}

int UdpSocket::recvBatch(const Split* into, int32_t* lengths, size_t count)
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    // The arrays below hold kBatch entries, so a larger count is cut to 64 and the caller has to
    // call again for more.
    count = std::min(count, kBatch);
    mmsghdr msg[kBatch];
    iovec iov[kBatch][2];
    for (size_t i = 0; i < count; ++i) {
        iov[i][0] = {into[i].head, into[i].headBytes};
        iov[i][1] = {into[i].body, into[i].bodyBytes};
        msg[i] = {};
        msg[i].msg_hdr.msg_iov = iov[i];
        // With no body space only the head is passed, and the body pointer is not used.
        msg[i].msg_hdr.msg_iovlen = into[i].bodyBytes ? 2 : 1;
    }
    const int n = ::recvmmsg(fd_, msg, unsigned(count), MSG_DONTWAIT, nullptr);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    // Only the first n lengths are written; the rest keep their old values.
    for (int i = 0; i < n; ++i)
        lengths[i] = (msg[i].msg_hdr.msg_flags & MSG_TRUNC) ? -1 : int32_t(msg[i].msg_len);
    return n;
}

bool UdpSocket::waitReadable(int timeoutMs) const
{
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // An error without readable data gives false here, while pollReadable counts it as readable.
    return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN);
}

int pollReadable(const int* fds, size_t count, bool* readable, int timeoutUs)
{
    std::vector<pollfd> p(count);
    for (size_t i = 0; i < count; ++i) p[i] = {fds[i], POLLIN, 0};
    // 1500000 microseconds become 1 second and 500000000 nanoseconds.
    const timespec t{timeoutUs / 1000000, long(timeoutUs % 1000000) * 1000};
    const int n = ::ppoll(p.data(), p.size(), &t, nullptr);
    // A pending socket error counts as readable so that the caller's next receive picks it up. On
    // timeout or failure all entries are false.
    for (size_t i = 0; i < count; ++i) readable[i] = n > 0 && (p[i].revents & (POLLIN | POLLERR));
    return n;
}

} // namespace zedra::plat
