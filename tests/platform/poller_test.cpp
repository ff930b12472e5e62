#include "platform/poller.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace qf {
namespace {

// Both ends of one loopback TCP connection.
std::pair<Socket, Socket> ConnectedPair() {
    Socket listener = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    EXPECT_TRUE(listener.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
    EXPECT_TRUE(listener.Listen(1));
    Socket client = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    EXPECT_TRUE(client.Connect(*listener.LocalAddress(), 2000, nullptr));
    SocketAddress peer;
    Socket server = std::move(*listener.Accept(peer));
    return {std::move(client), std::move(server)};
}

size_t EventsWithin(Poller& poller, int timeoutMs, Poller::Event* events = nullptr) {
    Poller::Event scratch[8];
    auto n = poller.Wait(events ? events : scratch, 8, timeoutMs);
    EXPECT_TRUE(n);
    return n ? *n : 0;
}

// Bytes that arrived before the socket was watched are reported at once, and the readiness
// is reported again only after something new happened.
TEST(PollerTest, ReportsReadinessPresentWhenWatchedThenOnlyNewEvents) {
    auto poller = Poller::Open();
    ASSERT_TRUE(poller);
    auto [client, server] = ConnectedPair();
    ASSERT_TRUE(client.SendAll("x", 1));
    int tag = 0;
    ASSERT_TRUE(poller->Watch(server, &tag));
    Poller::Event events[8];
    ASSERT_EQ(EventsWithin(*poller, 2000, events), 1u);
    EXPECT_EQ(events[0].tag, &tag);
    EXPECT_TRUE(events[0].input);
    EXPECT_EQ(EventsWithin(*poller, 50), 0u);

    client.ShutdownSend();
    ASSERT_EQ(EventsWithin(*poller, 2000, events), 1u);
    EXPECT_TRUE(events[0].input);  // the orderly close, to be read as 0 bytes
}

TEST(PollerTest, WakeFromAnotherThreadReturnsAnUntaggedEventOnce) {
    auto poller = Poller::Open();
    ASSERT_TRUE(poller);
    poller->Wake();
    Poller::Event events[8];
    ASSERT_EQ(EventsWithin(*poller, 2000, events), 1u);
    EXPECT_EQ(events[0].tag, nullptr);
    EXPECT_EQ(EventsWithin(*poller, 50), 0u);
}

// A socket whose descriptor is still held elsewhere (here a copy, as a forked child holds
// one until it runs its program) stays watched after its owner closed it, unless unwatched.
TEST(PollerTest, UnwatchedSocketReportsNothingEvenWhileACopyLives) {
    auto poller = Poller::Open();
    ASSERT_TRUE(poller);
    for (bool unwatch : {false, true}) {
        SCOPED_TRACE(unwatch ? "unwatched" : "only closed");
        auto [client, server] = ConnectedPair();
        int tag = 0;
        ASSERT_TRUE(poller->Watch(server, &tag));
        EventsWithin(*poller, 0);  // writable at once: not what this test is about
        const int copy = ::dup(server.handle());
        if (unwatch) poller->Unwatch(server);
        server.Close();
        ASSERT_TRUE(client.SendAll("x", 1));
        EXPECT_EQ(EventsWithin(*poller, 100), unwatch ? 0u : 1u);
        ::close(copy);
    }
}

}  // namespace
}  // namespace qf
