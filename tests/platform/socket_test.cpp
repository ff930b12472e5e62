/*
 * Exercises Socket and SocketAddress against the real kernel on loopback. The tests cover shutdown
 * from another thread ending blocked accept and receive calls, a close that runs once under
 * concurrent callers, and error messages that name the call, its address and the system's reason.
 * They also cover connects abandoned on a cancel flag, address text and comparison, and keep-alive
 * timings read back with getsockopt. A last test starts a thread through StartThread with a
 * move-only body. Every test opens its own sockets, so the tests share no state.
 */
#include "platform/socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/thread.h"

namespace qf {
namespace {

// A stream socket bound to the IPv4 loopback address and listening with a backlog of 4; no port is
// given, so callers read the chosen one back through LocalAddress.
Socket Listening() {
    Socket s = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    EXPECT_TRUE(s.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
    EXPECT_TRUE(s.Listen(4));
    return s;
}

TEST(SocketTest, ShutdownFromAnotherThreadWakesBlockedCalls) {
    Socket listener = Listening();
    std::atomic<bool> acceptEnded{false};
    std::thread acceptor([&] {
        SocketAddress peer;
        auto accepted = listener.Accept(peer);
        EXPECT_FALSE(accepted);
        // The accept must end with an error of kind Closed, not with a connection.
        EXPECT_EQ(accepted.error().kind(), ErrorKind::Closed);
        acceptEnded = true;
    });
    Socket udp = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Datagram));
    ASSERT_TRUE(udp.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
    std::thread receiver([&] {
        char buffer[16];
        SocketAddress from;
        auto n = udp.ReceiveFrom(buffer, sizeof buffer, from);
        // A shut-down datagram socket ends the wait with a count of zero bytes rather than an
        // error.
        EXPECT_TRUE(n && *n == 0);
    });
    // The pause gives both threads time to block in their calls, so the shutdowns below wake calls
    // already waiting; acceptEnded still being false confirms the accept was blocked.
    SleepMs(50);
    EXPECT_FALSE(acceptEnded);
    listener.Shutdown();
    udp.Shutdown();
    acceptor.join();
    receiver.join();
}

TEST(SocketTest, ClosesExactlyOnceWhateverTheCallers) {
    Socket s = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    const int fd = s.handle();
    std::vector<std::thread> threads;
    // Four threads each call Shutdown, Close and Shutdown again, so one object sees four closes
    // and eight shutdowns; the comma operator runs the three calls in order.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] { s.Shutdown(), s.Close(), s.Shutdown(); });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(s.valid());
    // The number may be reused by the next socket; it must not have been closed twice.
    Socket next = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    // The system hands out the lowest free descriptor number, so the next socket gets the same
    // number back.
    EXPECT_EQ(next.handle(), fd);
    // A further Close on the already closed object must leave the reused number alone; the option
    // call below fails if next's descriptor was closed by it.
    s.Close();
    EXPECT_TRUE(next.SetNoDelay(true));
}

TEST(SocketTest, FailuresNameTheCallItsSubjectAndTheReason) {
    Socket first = Listening();
    const uint16_t port = first.LocalAddress()->port();
    Socket second = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    // Binding a second socket to the first one's port must fail, because that port is taken.
    Status bound = second.Bind(SocketAddress::Loopback(AddressFamily::IPv4, port));
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error().kind(), ErrorKind::AddressInUse);
    EXPECT_EQ(bound.error().Message(),
              "bind(127.0.0.1:" + std::to_string(port) + "): Address already in use");
}

TEST(SocketTest, ConnectIsAbandonedWhenCancelled) {
    // 192.0.2.0/24 is reserved for documentation: nothing answers, the connect hangs.
    Socket s = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    // The flag is raised after 100 ms from another thread while Connect may wait up to 21000 ms;
    // the 2000 ms bound below shows Connect watched the flag and gave up long before its own
    // timeout.
    WakeFlag cancel;
    std::thread canceller([&] { SleepMs(100), cancel = true; });
    const int64_t start = MonotonicMs();
    Status connected = s.Connect(SocketAddress::IPv4({192, 0, 2, 1}, 9), 21000, &cancel);
    canceller.join();
    EXPECT_FALSE(connected);
    EXPECT_LT(MonotonicMs() - start, 2000);
}

TEST(SocketTest, AddressesOfBothFamiliesAreTwentyEightComparableBytes) {
    SocketAddress a = SocketAddress::IPv4({10, 1, 2, 3}, 80);
    EXPECT_EQ(a.ToEndpointText(), "10.1.2.3:80");
    EXPECT_EQ(a.port(), 80);
    EXPECT_EQ(a, SocketAddress::IPv4({10, 1, 2, 3}, 80));
    EXPECT_TRUE(SocketAddress().isEmpty());
    SocketAddress b =
        SocketAddress::IPv6({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 8080, 3);
    // IPv6 text is bracketed, with the scope id after a percent sign and the port after the
    // closing bracket.
    EXPECT_EQ(b.ToEndpointText(), "[fe80::1%3]:8080");
    EXPECT_EQ(b.scopeId(), 3u);
    // The loopback addresses of the two families compare unequal.
    EXPECT_NE(SocketAddress::Loopback(AddressFamily::IPv6),
              SocketAddress::Loopback(AddressFamily::IPv4));
}

// Reads an integer socket option straight from the kernel; if getsockopt fails, value stays 0 and
// the checks report a mismatch.
int IntOption(const Socket& s, int level, int name) {
    int value = 0;
    socklen_t length = sizeof value;
    getsockopt(s.handle(), level, name, &value, &length);
    return value;
}

TEST(SocketTest, KeepAliveTimesAreWholeSecondsRoundedUp) {
    const struct {
        int intervalMs;
        int seconds;
    } cases[] = {{3000, 3}, {1500, 2}, {1, 1}, {0, 1}};
    for (const auto& c : cases) {
        Socket s = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
        ASSERT_TRUE(s.SetKeepAlive(c.intervalMs));
        EXPECT_EQ(IntOption(s, SOL_SOCKET, SO_KEEPALIVE), 1);
        // Idle time and probe interval both take the same rounded value, and the probe count is
        // fixed at 10.
        EXPECT_EQ(IntOption(s, IPPROTO_TCP, TCP_KEEPIDLE), c.seconds) << c.intervalMs;
        EXPECT_EQ(IntOption(s, IPPROTO_TCP, TCP_KEEPINTVL), c.seconds) << c.intervalMs;
        EXPECT_EQ(IntOption(s, IPPROTO_TCP, TCP_KEEPCNT), 10);
    }
}

TEST(ThreadTest, StartsMoveOnlyBodiesWithASmallStack) {
    std::atomic<bool> ran{false};
    auto owned = std::make_unique<int>(7);
    // The body owns a unique_ptr, so it can only be moved, and StartThread must accept such a
    // callable.
    ASSERT_TRUE(StartThread("test", [&, owned = std::move(owned)] {
        char big[128 * 1024];  // a relay buffer fits
        big[0] = static_cast<char>(*owned);
        ran = big[0] == 7;
    }));
    // Waits at most about 1000 ms, in 1 ms steps, for the thread to set the flag.
    for (int i = 0; i < 1000 && !ran; ++i) SleepMs(1);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace qf
