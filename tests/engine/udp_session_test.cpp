/*
 * Tests UDP forwarding by a PFO in the engine. Each test starts a PFO on a free local port that
 * forwards to DatagramPeer destinations, then sends datagrams from client peers. It checks the
 * replies, the connection events recorded by the sink and the PFO's counters. The fixture builds
 * and starts PFOs, and Tagged replies let a client tell which destination answered. Configuration
 * is set before Start because it changes only while the PFO is not running.
 */
#include <map>
#include <set>
#include <thread>

#include "engine/capture_opener.h"
#include "engine/engine_fixture.h"

namespace qf::testing {
namespace {

// Answers every datagram with `tag` + ":" + the datagram.
DatagramPeer::Reply Tagged(std::string tag) {
    // The tag is captured by value, so the reply stays valid after the caller's string is gone.
    return [tag](const std::string& payload) { return tag + ":" + payload; };
}

// Used as the WaitFor predicate to pick out one payload among a peer's received datagrams.
bool HasPayload(const DatagramPeer::Datagram& d, std::string_view payload) {
    return d.payload == payload;
}

class UDPSessionTest : public EngineTest {
  protected:
    // The PFO listens on a fresh free port and forwards to remotePort. The extras replace the
    // extra destination list, and callers may still edit config before Start.
    PFOPtr UDPPFO(uint16_t remotePort, std::vector<RemoteDestination> extras = {}) {
        PFOPtr pfo = AddUDPPFO(FreePort(), remotePort);
        pfo->config.ExtraRemoteDestinations = std::move(extras);
        return pfo;
    }
    // Configuration changes only while the PFO is not running.
    bool Start(const PFOPtr& pfo) {
        pfo->Enabled = true;
        // Tests assert on this result so they never send to a PFO that failed to start.
        return TickUntil(*pfo, PFOStatus::Started);
    }
};

TEST_F(UDPSessionTest, DatagramsReachEveryDestinationAndRepliesComeFromTheListeningPort) {
    // Each destination prefixes its replies with its own tag, so the six replies can be told
    // apart.
    DatagramPeer a(Tagged("a")), b(Tagged("b")), c(Tagged("c"));
    // The blank host of the last pair sends to the client's own address.
    PFOPtr pfo = UDPPFO(a.port(), {{u"127.0.0.1", b.port()}, {u"", c.port()}});
    ASSERT_TRUE(Start(pfo));
    DatagramPeer client;

    for (const char* payload : {"one", "two"}) {
        // One client datagram is forwarded to all three destinations, the main one and both
        // extras.
        client.SendTo(pfo->config.LocalPort, payload);
        for (DatagramPeer* peer : {&a, &b, &c})
            EXPECT_TRUE(peer->WaitFor(1, [&](auto& d) { return HasPayload(d, payload); }));
    }
    // Two datagrams times three destinations gives 6 replies.
    ASSERT_TRUE(client.WaitFor(6));
    std::multiset<std::string> replies;
    for (const auto& d : client.Received()) {
        replies.insert(d.payload);
        // Each reply must come from the PFO's listening port, never from a destination's address.
        EXPECT_EQ(d.from, SocketAddress::Loopback(AddressFamily::IPv4, pfo->config.LocalPort));
    }
    EXPECT_EQ(replies,
              (std::multiset<std::string>{"a:one", "b:one", "c:one", "a:two", "b:two", "c:two"}));

    const auto accepted = sink.EventsWithId(EventId::Accepted);
    // One Accepted event per destination, in configuration order: main, then the two extras.
    ASSERT_EQ(accepted.size(), 3u);
    EXPECT_EQ(accepted[0].remotePort, a.port());
    EXPECT_EQ(accepted[1].remoteHost, u"127.0.0.1");
    EXPECT_EQ(accepted[2].remoteHost, u"");
    EXPECT_EQ(accepted[2].protocol, u"UDP");
    EXPECT_EQ(accepted[0].clientPort, client.port());
    // Both datagrams come from one client address, so they share a single session.
    EXPECT_EQ(pfo->SessionCount, 1);
    EXPECT_EQ(pfo->TotalSessions, 1);
    // ServerBytes is 6 replies of 5 bytes ("a:one" etc.), so 30. It is polled because the counter
    // may lag the client's receipt. ClientBytes is "one" plus "two", 6 bytes, counted once per
    // client datagram and not per destination.
    EXPECT_TRUE(WaitUntil([&] { return pfo->ServerBytes == 6 * 5.0; }));
    EXPECT_EQ(pfo->ClientBytes, 6.0);
}

TEST_F(UDPSessionTest, ExtraDestinationServesWhenTheMainOneDoesNotResolve) {
    DatagramPeer extra(Tagged("x"));
    // Port 1 never matters because the main host, in the .invalid domain, cannot resolve.
    PFOPtr pfo = UDPPFO(1, {{u"127.0.0.1", extra.port()}});
    pfo->config.RemoteHost = u"no-such-host.invalid";
    ASSERT_TRUE(Start(pfo));
    DatagramPeer client;

    client.SendTo(pfo->config.LocalPort, "hi");
    ASSERT_TRUE(client.WaitFor(1));
    EXPECT_EQ(client.Received().at(0).payload, "x:hi");
    // The main destination is rejected once, while the session still opens on the extra
    // destination.
    EXPECT_EQ(sink.EventsWithId(EventId::RejectedRemoteUnresolved).size(), 1u);
    ASSERT_EQ(sink.EventsWithId(EventId::Accepted).size(), 1u);
    EXPECT_EQ(sink.EventsWithId(EventId::Accepted)[0].remotePort, extra.port());

    client.SendTo(pfo->config.LocalPort, "again");
    ASSERT_TRUE(client.WaitFor(2));
    EXPECT_EQ(client.Received().at(1).payload, "x:again");
    // The second datagram reuses the existing session instead of retrying resolution or opening
    // another.
    EXPECT_EQ(pfo->SessionCount, 1);
}

TEST_F(UDPSessionTest, IdleSessionEndsAfterItsTimeoutWithOneEndPerDestination) {
    constexpr int kTimeoutMs = 1000;
    DatagramPeer answering(Tagged("r")), silent;
    PFOPtr pfo = UDPPFO(answering.port(), {{u"127.0.0.1", silent.port()}});
    // Set before Start, since configuration is fixed while running.
    pfo->config.UDPSessionTimeout = kTimeoutMs;
    ASSERT_TRUE(Start(pfo));
    DatagramPeer client;
    // Twelve bytes, so each Ended event reports clientData 12. The answering destination's
    // serverData is 12 + 2 for the "r:" prefix, so 14, and the silent one reports 0.
    const std::string payload = "twelve bytes";

    const int64_t sentAt = MonotonicMs();
    client.SendTo(pfo->config.LocalPort, payload);
    ASSERT_TRUE(client.WaitFor(1));
    const int64_t answeredAt = MonotonicMs();
    // Two Ended events are expected, one per destination of the single session.
    ASSERT_TRUE(sink.WaitForCount(EventId::Ended, 2, 5000));
    const int64_t endedAt = MonotonicMs();

    // The answer is the last traffic; one sweep (100 ms) may pass before the time-out shows.
    EXPECT_GT(endedAt - sentAt, kTimeoutMs);
    // The upper bound is 1000 + 100 + 300 = 1400 ms after the reply.
    EXPECT_LE(endedAt - answeredAt, kTimeoutMs + 100 + 300);  // 300: scheduling slack
    const auto ended = sink.EventsWithId(EventId::Ended);
    std::map<uint16_t, double> serverData;
    for (const auto& e : ended) {
        EXPECT_EQ(e.clientData, double(payload.size()));
        serverData[e.remotePort] = e.serverData;
    }
    EXPECT_EQ(serverData[answering.port()], double(payload.size() + 2));
    EXPECT_EQ(serverData[silent.port()], 0.0);
    // Only the session ends, leaving the PFO with 2 threads. Status stays Started because an idle
    // timeout does not stop the PFO.
    EXPECT_TRUE(WaitUntil([&] { return pfo->SessionCount == 0 && pfo->PFOThreadCount == 2; }));
    EXPECT_EQ(pfo->Status, PFOStatus::Started);
}

TEST_F(UDPSessionTest, SessionLimitRejectsEveryDatagramOfASecondClient) {
    DatagramPeer server(Tagged("s"));
    PFOPtr pfo = UDPPFO(server.port());
    // Set before Start, while configuration can still change.
    pfo->config.MaxSessions = 1;
    pfo->config.UDPSessionTimeout = 1000;
    ASSERT_TRUE(Start(pfo));
    DatagramPeer first, second;

    first.SendTo(pfo->config.LocalPort, "first");
    ASSERT_TRUE(first.WaitFor(1));
    // Each of the three datagrams is rejected separately, giving 3 rejection events, and none
    // reaches the server.
    for (int i = 0; i < 3; ++i) second.SendTo(pfo->config.LocalPort, "second");
    ASSERT_TRUE(sink.WaitForCount(EventId::RejectedTooManySessions, 3));
    const auto rejected = sink.EventsWithId(EventId::RejectedTooManySessions);
    for (const auto& e : rejected) EXPECT_EQ(e.clientPort, second.port());
    EXPECT_EQ(server.Received().size(), 1u);

    // Once the first session has timed out, the second client gets in.
    ASSERT_TRUE(sink.WaitForCount(EventId::Ended, 1));
    // The first session's end frees the only slot, so this datagram opens a new session.
    second.SendTo(pfo->config.LocalPort, "second");
    EXPECT_TRUE(second.WaitFor(1));
}

// A destination that refused one datagram (ICMP port unreachable) and answers later is heard
// from again: the refusal says nothing about the datagrams that follow.
TEST_F(UDPSessionTest, DestinationThatRefusedOnceAnswersLaterDatagrams) {
    // Nothing is bound to this port yet, so the first datagram draws an ICMP port unreachable.
    const uint16_t late = FreePort();
    PFOPtr pfo = UDPPFO(late);
    ASSERT_TRUE(Start(pfo));
    DatagramPeer client;
    client.SendTo(pfo->config.LocalPort, "early");
    ASSERT_TRUE(sink.WaitForCount(EventId::Accepted, 1));
    // Gives the refusal time to be processed before the destination starts listening.
    SleepMs(300);  // the refusal arrives at once on loopback

    Socket socket = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Datagram));
    ASSERT_TRUE(socket.Bind(SocketAddress::Loopback(AddressFamily::IPv4, late)));
    // The socket is bound first, then handed to the peer so it answers on the refused port.
    DatagramPeer destination(std::move(socket), Tagged("d"));
    constexpr int kDatagrams = 20;
    for (int i = 0; i < kDatagrams; ++i) {
        client.SendTo(pfo->config.LocalPort, std::to_string(i));
        SleepMs(5);
    }
    // All 20 datagrams, sent 5 ms apart, must be forwarded and answered.
    EXPECT_TRUE(client.WaitFor(kDatagrams, {}, 3000)) << client.Received().size() << " replies";
    EXPECT_EQ(destination.Received().size(), size_t(kDatagrams));
    // Still one Accepted event: the refusal did not end the session or open a new one.
    EXPECT_EQ(sink.EventsWithId(EventId::Accepted).size(), 1u);
}

// Records, for every end of a session, whether the PFO's listening socket was still open.
class ListenSocketAtEnd : public RecordingSink {
  public:
    using RecordingSink::RecordingSink;
    void Emit(ConnectionEvent event) override {
        // The check runs before forwarding the event. pfo is null-checked because it is set only
        // after the sink exists.
        if (event.id == EventId::Ended && pfo && !pfo->ListenSocket.valid()) ++endsAfterClose;
        RecordingSink::Emit(std::move(event));
    }
    PFOPtr pfo;
    // Atomic because Emit may run on engine threads while the test reads the count.
    std::atomic<int> endsAfterClose{0};
};

TEST_F(UDPSessionTest, StopEndsEverySessionBeforeTheListeningSocketIsClosed) {
    DatagramPeer server(Tagged("s"));
    // Each way of stopping runs in its own loop pass with a fresh sink and PFO.
    const std::pair<const char*, std::function<void(const PFOPtr&)>> ways[] = {
        {"StopPFO", [](const PFOPtr& pfo) { StopPFO(*pfo); }},
        {"shutdown abort", [this](const PFOPtr& pfo) {
             EXPECT_TRUE(WaitUntil([&] {
                 // AbortAll is repeated until the PFO reports it is no longer running.
                 AbortAll(engine);
                 return !IsPFORunning(*pfo);
             }));
         }}};
    for (const auto& [way, stop] : ways) {
        SCOPED_TRACE(way);
        ListenSocketAtEnd endSink{texts};
        engine.eventSink = &endSink;
        // Main and extra destinations are the same server. Each client datagram is therefore
        // answered twice, and three clients give 6 Ended events.
        PFOPtr pfo = UDPPFO(server.port(), {{u"127.0.0.1", server.port()}});
        endSink.pfo = pfo;
        ASSERT_TRUE(Start(pfo));
        std::vector<std::unique_ptr<DatagramPeer>> clients;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(std::make_unique<DatagramPeer>());
            // An empty datagram first: it must neither stop the PFO nor open a session.
            clients.back()->SendTo(pfo->config.LocalPort, "");
            clients.back()->SendTo(pfo->config.LocalPort, "x");
            ASSERT_TRUE(clients.back()->WaitFor(2));
        }
        EXPECT_EQ(pfo->Status, PFOStatus::Started);
        EXPECT_EQ(pfo->TotalSessions, 3);

        pfo->Enabled = false;
        stop(pfo);
        EXPECT_TRUE(WaitUntil([&] { return pfo->PFOThreadCount == 0; }));
        EXPECT_EQ(pfo->Status, PFOStatus::Stopped);
        EXPECT_EQ(endSink.EventsWithId(EventId::Ended).size(), 6u);
        // Zero means every session ended while the listening socket was still valid.
        EXPECT_EQ(endSink.endsAfterClose, 0);
        EXPECT_EQ(pfo->SessionCount, 0);
        EXPECT_TRUE(pfo->UDPSessions.empty());
        for (const auto& client : clients)
            for (const auto& d : client->Received()) EXPECT_EQ(d.payload, "s:x");
        // endSink is destroyed at the end of this pass, so the engine must point back to the
        // fixture's sink.
        engine.eventSink = &sink;
    }
}

// Client capture files that stall their writes while `stall` is set, as a slow disk does.
class StallingCapture : public CaptureOpener {
  public:
    struct File : CaptureFile {
        explicit File(StallingCapture& owner) : owner(owner) {}
        bool Write(const char*, size_t) override {
            // With stall clear the write returns at once. Otherwise it sets stalled and polls
            // every 1 ms for up to about 5000 ms.
            if (!owner.stall) return true;
            owner.stalled = true;
            for (int waited = 0; owner.stall && waited < 5000; ++waited) SleepMs(1);
            return true;
        }
        bool HasRoom() const override { return true; }
        // Returns false without keeping the callback.
        bool WhenRoom(std::function<void()>) override { return false; }
        StallingCapture& owner;
    };
    CaptureFiles Open(const CaptureRequest&) override {
        // Only the first file of the pair is provided; the second is null.
        return {std::make_shared<File>(*this), nullptr};
    }
    std::atomic<bool> stall{false}, stalled{false};
};

// While the listener waits in a capture write (or a send) for a client's datagram, the session
// list stays free for the sweeper, the ICMP receiver, stops and filter walkers.
TEST_F(UDPSessionTest, AForwardThatWaitsHoldsNoSessionLock) {
    DatagramPeer server(Tagged("s"));
    StallingCapture capture;
    engine.captureOpener = &capture;
    // Turns on capture, so the forward path writes through StallingCapture.
    engine.preferences.DataLogEnabled = true;
    PFOPtr pfo = UDPPFO(server.port());
    ASSERT_TRUE(Start(pfo));
    DatagramPeer client;
    client.SendTo(pfo->config.LocalPort, "first");
    // The first datagram opens the session before any write stalls.
    ASSERT_TRUE(client.WaitFor(1));

    capture.stall = true;
    client.SendTo(pfo->config.LocalPort, "second");
    ASSERT_TRUE(WaitUntil([&] { return capture.stalled.load(); }));
    bool listFree = false;
    // Tries the lock for about 500 ms while the listener sits inside the stalled write.
    for (int waited = 0; !listFree && waited < 500; ++waited) {
        std::unique_lock list(pfo->UDPListLock, std::try_to_lock);
        listFree = list.owns_lock();
        if (!listFree) SleepMs(1);
    }
    // Stall is released before the assertions, so a failed check does not leave the listener
    // blocked.
    capture.stall = false;
    EXPECT_TRUE(listFree);
    EXPECT_TRUE(client.WaitFor(2)) << "the datagram goes on once the write is done";
    engine.preferences.DataLogEnabled = false;
    // The PFO is stopped before the local capture opener goes out of scope.
    StopPFO(*pfo);
}

TEST_F(UDPSessionTest, StopRacingNewClientsLeavesNothingBehind) {
    DatagramPeer server(Tagged("s"));
    const int before = OpenSocketCount();
    PFOPtr pfo = UDPPFO(server.port(), {{u"127.0.0.1", server.port()}});
    pfo->config.MaxSessions = 1000;
    ASSERT_TRUE(Start(pfo));
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
        // Each iteration opens a new socket, so each datagram comes from a new source port and is
        // a new client.
        senders.emplace_back([&] {
            for (int i = 0; i < 200 && !stop; ++i) {
                Socket s = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Datagram));
                s.SendTo("x", 1,
                         SocketAddress::Loopback(AddressFamily::IPv4, pfo->config.LocalPort));
                SleepMs(1);
            }
        });
    }
    // Waits for at least 20 sessions so the stop meets live sessions. The result is not checked.
    WaitUntil([&] { return pfo->TotalSessions >= 20; });
    pfo->Enabled = false;
    StopPFO(*pfo);
    // The flag is set only after StopPFO, so datagrams keep arriving while the stop runs.
    stop = true;
    for (auto& t : senders) t.join();

    EXPECT_EQ(pfo->Status, PFOStatus::Stopped);
    EXPECT_EQ(pfo->PFOThreadCount, 0);
    EXPECT_EQ(pfo->SessionCount, 0);
    EXPECT_TRUE(pfo->UDPSessions.empty());
    // Every destination that was accepted has ended.
    EXPECT_EQ(sink.EventsWithId(EventId::Ended).size(),
              sink.EventsWithId(EventId::Accepted).size());
    // Polled because socket closes may lag the stop. It includes the senders' sockets, closed each
    // iteration.
    EXPECT_TRUE(WaitUntil([&] { return OpenSocketCount() == before; }));
}

}  // namespace
}  // namespace qf::testing
