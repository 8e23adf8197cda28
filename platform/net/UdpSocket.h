// UDP sockets over IPv4 (POSIX): non-blocking datagram sockets with broadcast,
// bind, connect, send and receive, and a readability wait over several
// sockets. Errors are the thread's errno values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zedra::plat {

// An IPv4 address in network byte order and a port in host byte order.
struct Ipv4Endpoint {
    uint32_t addr = 0;
    uint16_t port = 0;
    bool operator==(const Ipv4Endpoint&) const = default;
};

// Strict dotted-quad text ("a.b.c.d", each 0..255); false for anything else.
bool parseIpv4(const std::string& text, uint32_t& addrNet);
std::string ipv4Text(uint32_t addrNet);
inline constexpr uint32_t kIpv4Broadcast = 0xFFFFFFFFu;

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket() { close(); }
    UdpSocket(UdpSocket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    UdpSocket& operator=(UdpSocket&& o) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // A non-blocking datagram socket, with the broadcast option when asked;
    // 0 or errno (nothing is left open on failure).
    int open(bool broadcast);
    int bind(const Ipv4Endpoint& local);
    int connect(const Ipv4Endpoint& remote);
    int localAddress(Ipv4Endpoint& out) const;
    int setReceiveBuffer(int bytes);
    void close();
    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Bytes sent, or -1 with errno set.
    int send(const void* data, size_t length);
    int sendTo(const void* data, size_t length, const Ipv4Endpoint& to);
    // Bytes received, or -1 with errno set. A datagram longer than the
    // buffer is cut and fails with EMSGSIZE.
    int recv(void* buffer, size_t capacity);
    int recvFrom(void* buffer, size_t capacity, Ipv4Endpoint& from);
    // Up to count (at most kBatch) datagrams in one call, datagram i's first
    // bytes into into[i].head and the rest into into[i].body; lengths[i] gets
    // its length, or -1 when it was longer than both (cut). The number
    // received (0 when none was waiting), or -1 with errno set.
    static constexpr size_t kBatch = 64;
    struct Split {
        uint8_t* head;
        size_t headBytes;
        uint8_t* body;
        size_t bodyBytes;
    };
    int recvBatch(const Split* into, int32_t* lengths, size_t count);
    // Waits at most timeoutMs (real time) until a datagram can be read.
    bool waitReadable(int timeoutMs) const;

private:
    int fd_ = -1;
};

// Waits at most timeoutUs (real time) until one of the descriptors is
// readable; readable[i] tells which. The number readable, or -1.
int pollReadable(const int* fds, size_t count, bool* readable, int timeoutUs);

} // namespace zedra::plat
