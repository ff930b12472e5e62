/*
 * Lists the network interfaces of the caller's network namespace by asking the kernel over a
 * NETLINK_ROUTE socket. ReadNetworkAdapters opens one RouteNetlink, dumps the links first and
 * turns each RTM_NEWLINK message into a NetworkAdapter, then dumps the addresses and attaches each
 * parsed unicast address to the adapter with the same interface index. The links must come first,
 * because the index map built from them is how an address finds its adapter; an address whose
 * index matches no listed link is dropped. Both dumps share the socket and its sequence counter,
 * which separates each answer from earlier ones.
 */
#include "platform/network_adapters.h"

#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace qf {
namespace {

// Netlink rather than sysfs: /sys/class/net shows the namespace sysfs was mounted in, not
// the caller's, and getifaddrs gives neither the operational state nor the alias.
class RouteNetlink {
  public:
    ~RouteNetlink() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Must succeed before Dump; a failed setsockopt is ignored, which leaves recv without a time
    // limit.
    Status Open() {
        fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd_ < 0) return LastError("socket", "NETLINK_ROUTE");
        // A dump always ends, but a stuck kernel answer must not hang the caller.
        timeval limit{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return {};
    }

    // Asks for a dump of `type` and passes every message of the answer to `onMessage`.
    Status Dump(uint16_t type, const std::function<void(const nlmsghdr&)>& onMessage) {
        if (auto sent = Request(type); !sent) return sent;
        // Each recv takes one datagram of the answer; the loop keeps reading until a message with
        // NLMSG_DONE or NLMSG_ERROR arrives.
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                return LastError("recv", "NETLINK_ROUTE");
            }
            // Zero bytes in the middle of a dump is taken as a protocol error, not as an end.
            if (n == 0) return ErrorFromCode(EPROTO, "recv", "NETLINK_ROUTE");
            auto length = static_cast<unsigned int>(n);
            for (auto* h = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(h, length);
                 h = NLMSG_NEXT(h, length)) {
                // Messages with another sequence number belong to an earlier request and are
                // skipped.
                if (h->nlmsg_seq != sequence_) continue;
                if (h->nlmsg_type == NLMSG_DONE) return {};
                if (h->nlmsg_type == NLMSG_ERROR) {
                    const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                    // The kernel reports the failure as a negated errno, so it is negated back.
                    return ErrorFromCode(-failure->error, "dump", "NETLINK_ROUTE");
                }
                onMessage(*h);
            }
        }
    }

  private:
    Status Request(uint16_t type) {
        // The request is a header followed by rtgenmsg padded to netlink alignment, so nlmsg_len
        // covers the whole aligned message; AF_UNSPEC asks for every family, and the incremented
        // sequence number is what Dump matches answers against.
        struct {
            nlmsghdr header;
            rtgenmsg body;
            uint8_t padding[NLMSG_ALIGN(sizeof(rtgenmsg)) - sizeof(rtgenmsg)];
        } request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = type;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = ++sequence_;
        request.body.rtgen_family = AF_UNSPEC;
        // A zeroed sockaddr_nl, with pid 0, addresses the kernel.
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd_, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                     sizeof kernel) < 0)
            return LastError("sendto", "NETLINK_ROUTE");
        return {};
    }

    int fd_ = -1;
    uint32_t sequence_ = 0;
};

// Maps the kernel's IF_OPER_* values onto the RFC numbering; any value not listed, IF_OPER_UNKNOWN
// included, gives Unknown.
OperStatus FromLinuxOperState(unsigned state) {
    switch (state) {
        case IF_OPER_NOTPRESENT: return OperStatus::NotPresent;
        case IF_OPER_DOWN: return OperStatus::Down;
        case IF_OPER_LOWERLAYERDOWN: return OperStatus::LowerLayerDown;
        case IF_OPER_TESTING: return OperStatus::Testing;
        case IF_OPER_DORMANT: return OperStatus::Dormant;
        case IF_OPER_UP: return OperStatus::Up;
        default: return OperStatus::Unknown;
    }
}

// Reads up to the first NUL or the end of the payload, whichever comes first, so a string the
// kernel did not terminate cannot run past its attribute.
std::string AttributeText(const rtattr* attribute) {
    const auto* text = static_cast<const char*>(RTA_DATA(attribute));
    return std::string(text, strnlen(text, RTA_PAYLOAD(attribute)));
}

NetworkAdapter ParseLink(const nlmsghdr& message) {
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&message));
    NetworkAdapter adapter;
    adapter.index = info->ifi_index;
    adapter.administrativelyUp = info->ifi_flags & IFF_UP;
    adapter.running = info->ifi_flags & IFF_RUNNING;
    // The attributes follow ifinfomsg; RTA_OK stops the walk at the payload length, so an
    // attribute cut short is never read.
    auto length = static_cast<unsigned int>(IFLA_PAYLOAD(&message));
    for (const rtattr* a = IFLA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
        const auto* data = static_cast<const uint8_t*>(RTA_DATA(a));
        switch (a->rta_type) {
            case IFLA_IFNAME: adapter.name = AttributeText(a); break;
            case IFLA_IFALIAS: adapter.alias = AttributeText(a); break;
            case IFLA_ADDRESS: adapter.physicalAddress.assign(data, data + RTA_PAYLOAD(a)); break;
            // The operational state is a single byte, taken from the first payload byte.
            case IFLA_OPERSTATE: adapter.operStatus = FromLinuxOperState(*data); break;
        }
    }
    return adapter;
}

// The unicast address of one RTM_NEWADDR message, or nothing for families we do not handle.
std::optional<SocketAddress> ParseUnicastAddress(const nlmsghdr& message) {
    const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
    const rtattr* local = nullptr;
    const rtattr* address = nullptr;
    auto length = static_cast<unsigned int>(IFA_PAYLOAD(&message));
    for (const rtattr* a = IFA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
        if (a->rta_type == IFA_LOCAL) local = a;
        if (a->rta_type == IFA_ADDRESS) address = a;
    }
    // On point-to-point links IFA_ADDRESS is the peer; IFA_LOCAL is ours.
    const rtattr* own = local ? local : address;
    if (!own) return std::nullopt;
    // A payload of any other length for its family yields nothing, as does any other family.
    if (info->ifa_family == AF_INET && RTA_PAYLOAD(own) == 4) {
        std::array<uint8_t, 4> bytes;
        std::memcpy(bytes.data(), RTA_DATA(own), 4);
        return SocketAddress::IPv4(bytes);
    }
    if (info->ifa_family == AF_INET6 && RTA_PAYLOAD(own) == 16) {
        std::array<uint8_t, 16> bytes;
        std::memcpy(bytes.data(), RTA_DATA(own), 16);
        // Tests for fe80::/10: first byte 0xFE and the top two bits of the second equal to 10.
        // Only those get the interface index as scope id, so fe80::1 on index 3 gets scope 3 and
        // 2001:db8::1 gets 0.
        const bool linkLocal = bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
        return SocketAddress::IPv6(bytes, 0, linkLocal ? info->ifa_index : 0);
    }
    return std::nullopt;
}

}  // namespace

Result<std::vector<NetworkAdapter>> ReadNetworkAdapters() {
    RouteNetlink netlink;
    if (auto opened = netlink.Open(); !opened) return opened.error();
    std::vector<NetworkAdapter> adapters;
    auto links = netlink.Dump(RTM_GETLINK, [&](const nlmsghdr& message) {
        if (message.nlmsg_type == RTM_NEWLINK) adapters.push_back(ParseLink(message));
    });
    if (!links) return links.error();
    std::map<int, size_t> byIndex;
    // Positions are taken only after the link dump has ended, so adapters no longer grows and each
    // stored position stays valid while the address dump fills in addresses.
    for (size_t i = 0; i < adapters.size(); ++i) byIndex[adapters[i].index] = i;
    auto addresses = netlink.Dump(RTM_GETADDR, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWADDR) return;
        const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
        // The address message's own interface index is what ties it to a link; an index with no
        // entry, or an address of a family not parsed, is skipped.
        const auto owner = byIndex.find(static_cast<int>(info->ifa_index));
        const auto address = ParseUnicastAddress(message);
        if (owner != byIndex.end() && address)
            adapters[owner->second].addresses.push_back(*address);
    });
    // A failed address dump discards the links already read as well.
    if (!addresses) return addresses.error();
    return adapters;
}

}  // namespace qf
