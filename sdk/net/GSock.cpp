/*
 * Opens, connects and sends on the UDP sockets of the Ethernet transport, tracing failures with
 * their errno. Both send functions pass through one padding step that lengthens short datagrams
 * before handing them to the socket. Nothing is retried here and no state is kept, so callers must
 * check the returned socket or result themselves.
 */
#include "sdk/net/GSock.h"
#include "sdk/net/GigeProtocol.h"
#include "sdk/runtime/Trace.h"
#include <cerrno>
#include <cstring>

namespace zedra {

plat::UdpSocket socknew(const plat::Ipv4Endpoint& local, bool broadcast)
{
    plat::UdpSocket s;
    if (const int err = s.open(broadcast)) {
        ZTRACE_ERROR("%s: errno = %u", broadcast ? "socksetopt" : "socknew", uint32_t(err));
        return s;
    }
    if (const int err = s.bind(local)) {
        ZTRACE_ERROR("%s: errno = %u", "socknew", uint32_t(err));
        s.close();
    }
    return s;
}

int sockconn(plat::UdpSocket& s, const plat::Ipv4Endpoint& remote)
{
    const int err = s.connect(remote);
    if (err) ZTRACE_ERROR("%s: errno = %u", "sockconn", uint32_t(err));
    return err;
}

namespace {
// A short datagram goes out padded in a stack copy.
template <class Send> int padded(const void* data, size_t length, Send send)
{
    // A 28-byte plain command, for example, leaves as 30 bytes with two zeros at the end. The copy
    // keeps the code from reading past the caller's buffer.
    if (length >= gige::kMinDatagram) return send(data, length);
    uint8_t buf[gige::kMinDatagram] = {};
    std::memcpy(buf, data, length);
    return send(buf, sizeof buf);
}
} // namespace

int socksend(plat::UdpSocket& s, const void* data, size_t length)
{
    const int r = padded(data, length, [&](const void* d, size_t n) { return s.send(d, n); });
    // A result of zero counts as a failure too; the traced length is the caller's, before padding.
    if (r <= 0) ZTRACE_ERROR("%s: errno = %u, len = %u", "socksend", uint32_t(errno), uint32_t(length));
    return r;
}

int socksendto(plat::UdpSocket& s, const void* data, size_t length, const plat::Ipv4Endpoint& to)
{
    const int r = padded(data, length, [&](const void* d, size_t n) { return s.sendTo(d, n, to); });
    if (r <= 0) ZTRACE_ERROR("%s: errno = %u, len = %u", "socksendto", uint32_t(errno), uint32_t(length));
    return r;
}

} // namespace zedra
