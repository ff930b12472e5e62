#pragma once
// Who is at the other end of a TCP connection that comes from this machine: the user that owns
// the peer's socket, as the kernel's socket tables (sock_diag) tell it. Loopback is shared by
// every local user, so its address says nothing about who connects.

#include <cstdint>

#include "base/result.h"
#include "platform/socket_address.h"

namespace qf {

// The user id owning the socket whose own address is `peer` and whose peer is `local`: the
// other end of the connection `local` <-> `peer` seen from this side. Fails when no such
// socket exists in this network namespace, and for a socket that no process holds open any
// more (closed, lingering or in TIME_WAIT), which the kernel reports as root's.
Result<uint32_t> LocalPeerOwner(const SocketAddress& local, const SocketAddress& peer);

}  // namespace qf
