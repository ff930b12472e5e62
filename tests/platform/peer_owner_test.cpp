// The owner of a connection's other end, from the kernel's socket tables: the real owner while
// a process holds the socket, nobody's once none does, never a listener that happens to sit
// on the peer's address.

#include "platform/peer_owner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/socket.h"
#include "support/other_user.h"

namespace qf {
namespace {

struct Listener {
    explicit Listener(AddressFamily family)
        : socket(std::move(*Socket::Open(family, SocketType::Stream))) {
        if (family == AddressFamily::IPv6) socket.SetV6Only(true);
        EXPECT_TRUE(socket.Bind(SocketAddress::Loopback(family)));
        EXPECT_TRUE(socket.Listen(4));
        address = *socket.LocalAddress();
    }
    // The server's end of the next connection, and the peer's address.
    Socket Accept(SocketAddress& peer) {
        Result<Socket> accepted = socket.Accept(peer);
        EXPECT_TRUE(accepted);
        return accepted ? std::move(*accepted) : Socket();
    }
    Socket socket;
    SocketAddress address;
};

TEST(PeerOwnerTest, AConnectionOfThisProcessIsItsUsersInBothFamilies) {
    for (const AddressFamily family : {AddressFamily::IPv4, AddressFamily::IPv6}) {
        Listener listener(family);
        Socket client = std::move(*Socket::Open(family, SocketType::Stream));
        ASSERT_TRUE(client.Connect(listener.address, 2000, nullptr));
        SocketAddress peer;
        Socket served = listener.Accept(peer);
        const Result<uint32_t> owner = LocalPeerOwner(*served.LocalAddress(), peer);
        ASSERT_TRUE(owner) << owner.error().Message();
        EXPECT_EQ(*owner, geteuid()) << int(family);
    }
}

TEST(PeerOwnerTest, AnotherUsersConnectionIsTheirsUntilTheyLetGoAndNobodysAfter) {
    const std::optional<testing::UserIds> nobody = testing::NobodyIfRoot();
    if (!nobody) GTEST_SKIP() << "needs root to connect as the user nobody";
    Listener listener(AddressFamily::IPv4);
    testing::ChildAsUser child(*nobody, [&](const std::function<void()>& waitForRelease) {
        Socket client = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
        if (!client.Connect(listener.address, 2000, nullptr)) return std::string("no connect");
        waitForRelease();
        return std::string("done");
    });
    SocketAddress peer;
    Socket served = listener.Accept(peer);
    const SocketAddress local = *served.LocalAddress();
    const Result<uint32_t> owner = LocalPeerOwner(local, peer);
    ASSERT_TRUE(owner) << owner.error().Message();
    EXPECT_EQ(*owner, nobody->uid);

    // Closed by its process, the peer's socket lingers without one (FIN_WAIT2), then, once
    // this side closes too, sits in TIME_WAIT, which the kernel reports as root's.
    EXPECT_EQ(child.Finish(), "done");
    EXPECT_FALSE(LocalPeerOwner(local, peer));
    served.Close();
    SleepMs(20);
    EXPECT_FALSE(LocalPeerOwner(local, peer));
}

TEST(PeerOwnerTest, NoConnectionNoOwnerEvenWithAListenerOnThePeersAddress) {
    Listener listener(AddressFamily::IPv4);
    // A listener that sits where the asked peer would be: the kernel's lookup falls back to it.
    Listener onPeersAddress(AddressFamily::IPv4);
    EXPECT_FALSE(LocalPeerOwner(listener.address, onPeersAddress.address));
    EXPECT_FALSE(LocalPeerOwner(SocketAddress::Loopback(AddressFamily::IPv4, 1),
                                SocketAddress::Loopback(AddressFamily::IPv6, 2)));
}

}  // namespace
}  // namespace qf
