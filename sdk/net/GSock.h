// The socket helpers of the Ethernet transport: sockets bound to an adapter
// and sends padded to the protocol's least datagram, each failure traced
// under the helper's name.
#pragma once
#include "platform/net/UdpSocket.h"

namespace zedra {

// A non-blocking UDP socket bound to local (broadcast option when asked);
// invalid after a traced failure.
plat::UdpSocket socknew(const plat::Ipv4Endpoint& local, bool broadcast);
// Connects; a failure is traced ("sockconn") and its errno returned.
int sockconn(plat::UdpSocket& s, const plat::Ipv4Endpoint& remote);
// Datagrams shorter than 30 bytes go out zero-filled to 30; the send's result.
int socksend(plat::UdpSocket& s, const void* data, size_t length);
int socksendto(plat::UdpSocket& s, const void* data, size_t length, const plat::Ipv4Endpoint& to);

} // namespace zedra
