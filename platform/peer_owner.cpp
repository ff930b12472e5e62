/*
 * Finds the user id owning the local socket at the other end of a TCP connection, by asking the
 * kernel's sock_diag tables over a NETLINK_SOCK_DIAG socket. LocalPeerOwner builds one exact-match
 * request, with the peer as source and this side as destination, and DiagSocket::Owner sends it
 * and reads the first answer carrying its sequence number. That answer counts only when it names
 * exactly the connection asked about and a socket that still has an inode; anything else fails
 * with ENOENT.
 */
#include "platform/peer_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qf {
namespace {

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

// The socket's own address goes in `src`, as the kernel reports it.
void FillEnd(const SocketAddress& address, __be16& port, __be32 (&bytes)[4]) {
    // The port goes in network byte order; an IPv4 address fills only the first of the four 32-bit
    // words, and the zeroed request leaves the rest zero.
    port = htons(address.port());
    if (address.isIPv4())
        std::memcpy(bytes, address.ipv4Bytes().data(), 4);
    else
        std::memcpy(bytes, address.ipv6Bytes().data(), 16);
}

// Only AF_INET compares 4 bytes; every other family is compared as 16.
size_t AddressBytes(uint8_t family) { return family == AF_INET ? 4 : 16; }

// The lookup falls back to a listener on the peer's address and port when the peer's socket
// is gone: only a reply for exactly the connection asked about counts.
bool SameConnection(const inet_diag_sockid& asked, const inet_diag_sockid& found, uint8_t family) {
    const size_t bytes = AddressBytes(family);
    return asked.idiag_sport == found.idiag_sport && asked.idiag_dport == found.idiag_dport &&
           std::memcmp(asked.idiag_src, found.idiag_src, bytes) == 0 &&
           std::memcmp(asked.idiag_dst, found.idiag_dst, bytes) == 0;
}

class DiagSocket {
  public:
    // A failed socket leaves fd_ negative; the failure is reported by Owner, not here.
    DiagSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {
        // The kernel answers at once; a stuck answer must not hold a connection's thread.
        timeval limit{2, 0};
        if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~DiagSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    DiagSocket(const DiagSocket&) = delete;
    DiagSocket& operator=(const DiagSocket&) = delete;

    Result<uint32_t> Owner(const DiagRequest& request, const std::string& subject) {
        if (fd_ < 0) return LastError("socket", "NETLINK_SOCK_DIAG");
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd_, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                     sizeof kernel) < 0)
            return LastError("sendto", subject);
        // alignas keeps the first header aligned for the nlmsghdr casts below.
        alignas(nlmsghdr) char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return LastError("recv", subject);
            if (n == 0) return ErrorFromCode(EPROTO, "recv", subject);
            auto length = static_cast<unsigned int>(n);
            for (auto* h = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(h, length);
                 h = NLMSG_NEXT(h, length)) {
                // Each message without the request's sequence number is skipped.
                if (h->nlmsg_seq != request.header.nlmsg_seq) continue;
                if (h->nlmsg_type == NLMSG_ERROR) {
                    const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                    return ErrorFromCode(-failure->error, "sock_diag", subject);
                }
                // The first matching message decides the result: a wrong type, or one too short to
                // hold inet_diag_msg, is a protocol error.
                if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                    h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                    return ErrorFromCode(EPROTO, "sock_diag", subject);
                const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                // A socket without an inode is no process's any more; the kernel reports
                // such sockets (TIME_WAIT above all) with user id 0.
                if (found->idiag_family != request.body.sdiag_family ||
                    !SameConnection(request.body.id, found->id, found->idiag_family) ||
                    found->idiag_inode == 0)
                    return ErrorFromCode(ENOENT, "sock_diag", subject);
                return found->idiag_uid;
            }
        }
    }

  private:
    const int fd_;
};

}  // namespace

Result<uint32_t> LocalPeerOwner(const SocketAddress& local, const SocketAddress& peer) {
    const std::string subject = peer.ToEndpointText();
    // An IPv4 end and an IPv6 end cannot name one connection.
    if (local.family() != peer.family()) return ErrorFromCode(EAFNOSUPPORT, "sock_diag", subject);
    DiagRequest request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.body.sdiag_family = peer.isIPv4() ? AF_INET : AF_INET6;
    request.body.sdiag_protocol = IPPROTO_TCP;
    // All bits set accepts the connection in every TCP state; Owner's inode check then turns away
    // sockets no process holds.
    request.body.idiag_states = ~0u;
    FillEnd(peer, request.body.id.idiag_sport, request.body.id.idiag_src);
    FillEnd(local, request.body.id.idiag_dport, request.body.id.idiag_dst);
    // INET_DIAG_NOCOOKIE in both words asks the kernel to match by addresses and ports alone, not
    // by a socket cookie.
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // A new diagnostic socket for each call, closed when the temporary ends with this statement.
    return DiagSocket().Owner(request, subject);
}

}  // namespace qf
