#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/capture_opener.h"
#include "engine/engine_fixture.h"

namespace qf::testing {
namespace {

class TCPSessionTest : public EngineTest {
  protected:
    // A started PFO in front of `server`.
    PFOPtr StartedPFO(const TestServer& server) {
        PFOPtr pfo = AddTCPPFO(FreePort(), server.port());
        pfo->Enabled = true;
        EXPECT_TRUE(TickUntil(*pfo, PFOStatus::Started));
        return pfo;
    }
};

TEST_F(TCPSessionTest, RelaysBothWaysByteExactAndReportsTotals) {
    TestServer server(Echo);
    PFOPtr pfo = StartedPFO(server);
    const std::string sent = Pattern(16 << 20, 1);

    Socket client = ConnectTo(pfo->config.LocalPort);
    std::thread writer([&] { EXPECT_TRUE(client.SendAll(sent.data(), sent.size())); });
    std::string echoed;
    char buffer[65536];
    while (echoed.size() < sent.size()) {
        auto n = client.Receive(buffer, sizeof buffer);
        ASSERT_TRUE(n && *n > 0);
        echoed.append(buffer, *n);
    }
    writer.join();
    client.Close();

    EXPECT_TRUE(echoed == sent);
    ASSERT_TRUE(sink.WaitForCount(EventId::Ended, 1));
    const auto ended = sink.EventsWithId(EventId::Ended).at(0);
    EXPECT_EQ(ended.clientData, double(sent.size()));
    EXPECT_EQ(ended.serverData, double(sent.size()));
    EXPECT_EQ(ended.protocol, u"TCP");
    const auto accepted = sink.EventsWithId(EventId::Accepted).at(0);
    EXPECT_EQ(accepted.clientPort, ended.clientPort);
    EXPECT_EQ(accepted.olAddress, ended.olAddress);
    EXPECT_NE(ended.olPort, 0);
    EXPECT_EQ(pfo->ClientBytes.load(), double(sent.size()));
    EXPECT_EQ(pfo->TotalSessions, 1);
    EXPECT_TRUE(WaitUntil([&] { return pfo->SessionCount == 0; }));
}

TEST_F(TCPSessionTest, ClientThatSendsAndClosesAtOnceHasEveryByteDelivered) {
    std::mutex mutex;
    std::string received;
    TestServer server([&](Socket& s) {
        std::string all = ReadAll(s);
        std::lock_guard lock(mutex);
        received = std::move(all);
    });
    PFOPtr pfo = StartedPFO(server);
    const std::string sent = Pattern(3 << 20, 2);
    {
        Socket client = ConnectTo(pfo->config.LocalPort);
        ASSERT_TRUE(client.SendAll(sent.data(), sent.size()));
    }
    ASSERT_TRUE(sink.WaitForCount(EventId::Ended, 1));
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return received.size() == sent.size();
    }));
    std::lock_guard lock(mutex);
    EXPECT_TRUE(received == sent);
    const auto ended = sink.EventsWithId(EventId::Ended).at(0);
    EXPECT_EQ(ended.clientData, double(sent.size()));
    EXPECT_EQ(ended.serverData, 0.0);
}

// Counts what each direction's capture file receives.
class CountingCapture : public CaptureOpener {
  public:
    struct File : CaptureFile {
        std::atomic<size_t> bytes{0};
        bool Write(const char*, size_t size) override {
            bytes += size;
            return true;
        }
        bool HasRoom() const override { return true; }
        bool WhenRoom(std::function<void()>) override { return false; }
    };
    CaptureFiles Open(const CaptureRequest&) override {
        client = std::make_shared<File>();
        server = std::make_shared<File>();
        return {client, server};
    }
    std::shared_ptr<File> client, server;
};

// A client that sends its request and shuts down its sending side still gets the whole reply,
// through the splicing relays and through the capturing ones.
TEST_F(TCPSessionTest, HalfClosedClientGetsTheWholeReply) {
    TestServer server(Echo);
    CountingCapture capture;
    engine.captureOpener = &capture;
    PFOPtr pfo = StartedPFO(server);
    for (bool captured : {false, true}) {
        engine.preferences.DataLogEnabled = captured;
        for (size_t size : {size_t{5}, size_t{65537}, size_t{1} << 20, size_t{4} << 20}) {
            SCOPED_TRACE(::testing::Message()
                         << "captured " << captured << ", " << size << " bytes");
            const size_t endedBefore = sink.EventsWithId(EventId::Ended).size();
            const std::string request = Pattern(size, unsigned(size));
            Socket client = ConnectTo(pfo->config.LocalPort);
            std::thread writer([&] {
                EXPECT_TRUE(client.SendAll(request.data(), request.size()));
                client.ShutdownSend();
            });
            const std::string reply = ReadAll(client);
            writer.join();
            EXPECT_EQ(reply.size(), size);
            EXPECT_TRUE(reply == request);

            ASSERT_TRUE(sink.WaitForCount(EventId::Ended, endedBefore + 1));
            const auto ended = sink.EventsWithId(EventId::Ended).back();
            EXPECT_EQ(ended.clientData, double(size));
            EXPECT_EQ(ended.serverData, double(size));
            if (captured) {
                EXPECT_EQ(capture.client->bytes, size);
                EXPECT_EQ(capture.server->bytes, size);
            }
        }
    }
}

// The server's side of the same: it closes first, and the client's later bytes still reach it.
TEST_F(TCPSessionTest, HalfClosedServerStillReceivesTheClientsBytes) {
    std::mutex mutex;
    std::string received;
    TestServer server([&](Socket& s) {
        s.SendAll("hello", 5);
        s.ShutdownSend();
        std::string all = ReadAll(s);
        std::lock_guard lock(mutex);
        received = std::move(all);
    });
    PFOPtr pfo = StartedPFO(server);
    Socket client = ConnectTo(pfo->config.LocalPort);
    EXPECT_EQ(ReadAll(client), "hello");  // up to the server's close, passed on
    const std::string request = Pattern(200000, 9);
    ASSERT_TRUE(client.SendAll(request.data(), request.size()));
    client.ShutdownSend();
    ASSERT_TRUE(sink.WaitForCount(EventId::Ended, 1));
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return received == request;
    }));
    EXPECT_EQ(sink.EventsWithId(EventId::Ended).at(0).clientData, double(request.size()));
}

// Small messages are copied and bulk data spliced, and a direction switches between them as
// the sizes change: every byte still arrives once and in order, also at a reader that stalls
// now and then, so that sends are cut short and bytes wait in the relay in either form.
TEST_F(TCPSessionTest, MessagesOfEverySizeArriveInOrderAtAReaderThatStalls) {
    std::mutex mutex;
    std::string received;
    TestServer server([&](Socket& s) {
        char buffer[16384];
        for (size_t total = 0;;) {
            auto n = s.Receive(buffer, sizeof buffer);
            if (!n || *n == 0) return;
            std::lock_guard lock(mutex);
            received.append(buffer, *n);
            if ((total += *n) > 100000) {
                total = 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    });
    PFOPtr pfo = StartedPFO(server);
    const std::string sent = Pattern(8 << 20, 21);
    Socket client = ConnectTo(pfo->config.LocalPort);
    client.SetNoDelay(true);
    for (size_t at = 0, i = 0; at < sent.size(); ++i) {
        // Runs of small messages with pauses the relay can catch up in, between bulk writes.
        const size_t n = std::min(i % 8 == 7 ? size_t{150000} : i % 40 + 1, sent.size() - at);
        ASSERT_TRUE(client.SendAll(sent.data() + at, n));
        at += n;
        if (i % 8 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client.ShutdownSend();
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return received.size() >= sent.size();
        },
        30000));
    std::lock_guard lock(mutex);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

// Urgent data stops a receive short at its mark: the bytes behind it must not wait for the
// next ones, after small messages or bulk data alike.
TEST_F(TCPSessionTest, BytesBehindUrgentDataArriveWithoutMoreTraffic) {
    for (size_t before : {size_t{5}, size_t{1} << 20}) {
        SCOPED_TRACE(::testing::Message() << before << " bytes before the urgent byte");
        std::mutex mutex;
        std::string received;
        TestServer server([&](Socket& s) {
            char buffer[65536];
            for (;;) {
                auto n = s.Receive(buffer, sizeof buffer);
                if (!n || *n == 0) return;
                std::lock_guard lock(mutex);
                received.append(buffer, *n);
            }
        });
        PFOPtr pfo = StartedPFO(server);
        const std::string bulk = Pattern(before, 11);
        Socket client = ConnectTo(pfo->config.LocalPort);
        ASSERT_TRUE(client.SendAll(bulk.data(), bulk.size()));
        ASSERT_EQ(::send(client.handle(), "!", 1, MSG_OOB), 1);
        ASSERT_TRUE(client.SendAll("after", 5));
        // The client keeps its side open: only the relay can deliver "after".
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard lock(mutex);
            return received.ends_with("after");
        }));
        std::lock_guard lock(mutex);
        EXPECT_TRUE(received.starts_with(bulk));
        pfo->Enabled = false;
        StopPFO(*pfo);
    }
}

// A reset ends the whole session at once, although the other direction had not ended.
TEST_F(TCPSessionTest, ResetByOneSideEndsBothDirections) {
    std::atomic<bool> serverSawEnd{false}, release{false};
    TestServer server([&](Socket& s) {
        ReadAll(s);
        serverSawEnd = true;
        // Holds its side open: only the reset can end the session.
        WaitUntil([&] { return release.load(); }, 10000);
    });
    PFOPtr pfo = StartedPFO(server);
    Socket client = ConnectTo(pfo->config.LocalPort);
    ASSERT_TRUE(client.SendAll("x", 1));
    ASSERT_TRUE(sink.WaitForCount(EventId::Accepted, 1));
    const linger abort{1, 0};
    setsockopt(client.handle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    client.Close();
    EXPECT_TRUE(sink.WaitForCount(EventId::Ended, 1));
    EXPECT_TRUE(WaitUntil([&] { return serverSawEnd.load(); }));
    release = true;
}

// Sends until the peer, which reads nothing, stops taking bytes; then resets the connection.
void FloodThenReset(Socket& s) {
    const timeval limit{0, 300000};
    setsockopt(s.handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const std::string chunk = Pattern(1 << 20, 5);
    for (int i = 0; i < 64 && s.SendAll(chunk.data(), chunk.size()); ++i) {
    }
    const linger abort{1, 0};
    setsockopt(s.handle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    s.Close();
}

// The direction that reads the reset peer has bytes waiting for a peer that reads nothing:
// the reset still ends the session at once, whichever side resets.
TEST_F(TCPSessionTest, ResetEndsTheSessionWhileTheOtherPeerTakesNothing) {
    for (bool serverResets : {true, false}) {
        SCOPED_TRACE(serverResets ? "server resets" : "client resets");
        std::atomic<bool> release{false};
        TestServer server([&](Socket& s) {
            if (serverResets) return FloodThenReset(s);
            WaitUntil([&] { return release.load(); }, 10000);  // reads nothing
        });
        PFOPtr pfo = StartedPFO(server);
        const size_t endedBefore = sink.EventsWithId(EventId::Ended).size();
        Socket client = ConnectTo(pfo->config.LocalPort);
        if (!serverResets) FloodThenReset(client);
        const int64_t start = MonotonicMs();
        EXPECT_TRUE(sink.WaitForCount(EventId::Ended, endedBefore + 1));
        EXPECT_LT(MonotonicMs() - start, 3000);
        release = true;
        pfo->Enabled = false;
        StopPFO(*pfo);
    }
}

// A destination that answers late (its accept queue is full, so each handshake is dropped and
// retried a second or more later) is waited for on set-up threads, while the listener goes on
// admitting; each session then relays as any other.
TEST_F(TCPSessionTest, DestinationThatAnswersLateStallsNoOtherAdmission) {
    Socket backend = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    ASSERT_TRUE(backend.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
    ASSERT_TRUE(backend.Listen(0));
    const uint16_t backendPort = backend.LocalAddress()->port();
    Socket filler = ConnectTo(backendPort);  // takes the only place in the queue
    PFOPtr pfo = AddTCPPFO(FreePort(), backendPort);
    pfo->Enabled = true;
    ASSERT_TRUE(TickUntil(*pfo, PFOStatus::Started));

    const std::string requests[] = {"late", "also"};
    Socket clients[] = {ConnectTo(pfo->config.LocalPort), ConnectTo(pfo->config.LocalPort)};
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(clients[i].SendAll(requests[i].data(), 4));
    EXPECT_TRUE(WaitUntil([&] { return engine.PendingConnects == 2; }))
        << "the second client waited for the first one's destination";
    EXPECT_EQ(sink.EventsWithId(EventId::Accepted).size(), 0u);

    SocketAddress peer;
    Socket first = std::move(*backend.Accept(peer));  // the filler: room for the retries
    for (int i = 0; i < 2; ++i) {
        Socket server = std::move(*backend.Accept(peer));
        char request[4];
        auto n = server.Receive(request, sizeof request);
        ASSERT_TRUE(n && *n == 4);
        ASSERT_TRUE(server.SendAll(request, 4));
    }
    ASSERT_TRUE(sink.WaitForCount(EventId::Accepted, 2));
    for (int i = 0; i < 2; ++i) {
        char reply[4];
        auto n = clients[i].Receive(reply, sizeof reply);
        ASSERT_TRUE(n && *n == 4);
        EXPECT_EQ(std::string(reply, 4), requests[i]);
    }
    EXPECT_TRUE(WaitUntil([&] { return engine.PendingConnects == 0; }));
}

// A connection set up while its PFO stops is cut short before it is reported accepted; the log
// then reports neither its acceptance nor its end.
TEST_F(TCPSessionTest, SessionCutShortByAStopIsNotReportedEnded) {
    TestServer server(Echo);
    PFOPtr pfo = StartedPFO(server);
    pfo->StopRequested = true;  // as a stop does first, before it shuts the listener down
    Socket client = ConnectTo(pfo->config.LocalPort);
    char byte;
    const auto n = client.Receive(&byte, 1);
    EXPECT_TRUE(!n || *n == 0) << "the client's connection is closed";
    EXPECT_TRUE(WaitUntil([&] { return pfo->TotalSessions == 1 && pfo->SessionCount == 0; }));
    EXPECT_EQ(sink.EventsWithId(EventId::Accepted).size(), 0u);
    EXPECT_EQ(sink.EventsWithId(EventId::Ended).size(), 0u);
    pfo->StopRequested = false;
}

TEST_F(TCPSessionTest, SessionLimitRefusesAndRecovers) {
    TestServer server(Echo);
    PFOPtr pfo = StartedPFO(server);
    pfo->config.MaxSessions = 1;

    Socket first = ConnectTo(pfo->config.LocalPort);
    ASSERT_TRUE(sink.WaitForCount(EventId::Accepted, 1));
    Socket second = ConnectTo(pfo->config.LocalPort);
    ASSERT_TRUE(sink.WaitForCount(EventId::RejectedTooManySessions, 1));
    EXPECT_EQ(ReadAll(second), "");  // closed at once

    first.Close();
    ASSERT_TRUE(sink.WaitForCount(EventId::Ended, 1));
    Socket third = ConnectTo(pfo->config.LocalPort);
    ASSERT_TRUE(third.SendAll("ping", 4));
    char reply[4];
    auto n = third.Receive(reply, 4);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(reply, *n), "ping");
    EXPECT_EQ(sink.EventsWithId(EventId::Accepted).size(), 2u);
}

// A session still connecting holds its place, so that neither a set-up that waits nor loops
// accepting side by side can take the PFO past its limit.
TEST_F(TCPSessionTest, SessionLimitCountsASessionStillConnecting) {
    Socket backend = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    ASSERT_TRUE(backend.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
    ASSERT_TRUE(backend.Listen(0));
    Socket filler = ConnectTo(backend.LocalAddress()->port());  // the first connect must wait
    PFOPtr pfo = AddTCPPFO(FreePort(), backend.LocalAddress()->port());
    pfo->config.MaxSessions = 1;
    pfo->Enabled = true;
    ASSERT_TRUE(TickUntil(*pfo, PFOStatus::Started));

    Socket first = ConnectTo(pfo->config.LocalPort);
    ASSERT_TRUE(WaitUntil([&] { return engine.PendingConnects == 1; }));
    Socket second = ConnectTo(pfo->config.LocalPort);
    ASSERT_TRUE(sink.WaitForCount(EventId::RejectedTooManySessions, 1));
    EXPECT_EQ(ReadAll(second), "");

    SocketAddress peer;
    Socket queued = std::move(*backend.Accept(peer));  // the filler: room for the retry
    Socket server = std::move(*backend.Accept(peer));
    ASSERT_TRUE(sink.WaitForCount(EventId::Accepted, 1));
    EXPECT_EQ(pfo->SessionCount, 1);
    first.Close();
    server.Close();
    ASSERT_TRUE(sink.WaitForCount(EventId::Ended, 1));
    EXPECT_EQ(pfo->SessionCount, 0);
}

TEST_F(TCPSessionTest, RefusedDestinationIsReported) {
    PFOPtr pfo = AddTCPPFO(FreePort(), FreePort());
    pfo->Enabled = true;
    ASSERT_TRUE(TickUntil(*pfo, PFOStatus::Started));
    Socket client = ConnectTo(pfo->config.LocalPort);
    ASSERT_TRUE(sink.WaitForCount(EventId::RejectedConnectFailed, 1));
    EXPECT_EQ(ReadAll(client), "");
    const auto event = sink.EventsWithId(EventId::RejectedConnectFailed).at(0);
    EXPECT_EQ(event.clientData, -1.0);
    EXPECT_EQ(event.remoteHost, u"127.0.0.1");
    EXPECT_EQ(pfo->Status, PFOStatus::Started);
}

TEST_F(TCPSessionTest, BlankRemoteHostAndBounceForwardToTheClientsOwnAddress) {
    TestServer server(Echo);
    for (bool bounce : {false, true}) {
        PFOPtr pfo = StartedPFO(server);
        pfo->config.RemoteHost = bounce ? u"192.0.2.1" : u"";
        pfo->config.Bounce = bounce;
        Socket client = ConnectTo(pfo->config.LocalPort);
        ASSERT_TRUE(client.SendAll("x", 1));
        char c;
        EXPECT_TRUE(client.Receive(&c, 1));
        client.Close();
        ASSERT_TRUE(sink.WaitForCount(EventId::Ended, bounce ? 2 : 1));
        const auto ended = sink.EventsWithId(EventId::Ended).back();
        EXPECT_EQ(ended.remoteHost, bounce ? texts.Program(119) : u"");
    }
}

TEST_F(TCPSessionTest, OutboundLocalPortIsUsedOnTheRoutingInterface) {
    TestServer server(Echo);
    PFOPtr pfo = AddTCPPFO(FreePort(), server.port());
    pfo->config.OLPort = FreePort();
    pfo->Enabled = true;
    ASSERT_TRUE(TickUntil(*pfo, PFOStatus::Started));
    Socket client = ConnectTo(pfo->config.LocalPort);
    ASSERT_TRUE(sink.WaitForCount(EventId::Accepted, 1));
    const auto accepted = sink.EventsWithId(EventId::Accepted).at(0);
    EXPECT_EQ(accepted.olPort, pfo->config.OLPort);
    EXPECT_EQ(accepted.olAddress.ToNumericText(), "127.0.0.1");
}

// Sessions cost no thread of their own once set up: a few relay loops carry them all, and a
// session that keeps its loop busy does not hold up the others.
// CPU time (clock ticks) of the threads of this process with the given name, together.
long ThreadTicks(const std::string& name) {
    long ticks = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        if (!std::getline(comm, taskName) || taskName != name) continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i < 14; ++i) fields >> field;  // up to utime, the 14th
        long user = 0, system = 0;
        fields >> user >> system;
        ticks += user + system;
    }
    return ticks;
}

TEST_F(TCPSessionTest, ManySessionsShareAFewRelayThreadsAndBusyOnesHoldNobodyUp) {
    TestServer server(Echo);
    PFOPtr pfo = StartedPFO(server);
    std::vector<Socket> clients;
    for (int i = 0; i < 60; ++i) clients.push_back(ConnectTo(pfo->config.LocalPort));
    ASSERT_TRUE(sink.WaitForCount(EventId::Accepted, 60));
    ASSERT_TRUE(WaitUntil([&] { return engine.PendingConnects == 0; }));
    const int loops = int(std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(pfo->PFOThreadCount, 0);         // the engine's loops carry the PFO
    EXPECT_EQ(engine.ThreadCount, 1 + loops);  // the test's thread and one loop per core

    const long relayTicksBefore = ThreadTicks("TCPRelay");
    const std::string flood = Pattern(64 << 20, 3);
    std::vector<std::thread> floods;
    for (int f = 0; f < 2 * loops; ++f) {
        floods.emplace_back([&, busy = ConnectTo(pfo->config.LocalPort)]() mutable {
            std::thread writer([&] { busy.SendAll(flood.data(), flood.size()); });
            size_t matched = 0;
            char buffer[65536];
            while (matched < flood.size()) {
                auto n = busy.Receive(buffer, sizeof buffer);
                if (!n || *n == 0 || flood.compare(matched, *n, buffer, *n) != 0) break;
                matched += *n;
            }
            EXPECT_EQ(matched, flood.size());
            writer.join();
        });
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        const timeval limit{5, 0};  // a starved session fails the test instead of hanging it
        setsockopt(clients[i].handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const std::string text = Pattern(100 + i, int(i));
        ASSERT_EQ(RoundTrip(clients[i], text), text) << "session " << i;
    }
    for (auto& f : floods) f.join();
    // The loops keep the short sessions they set up; the floods' bulk data must have been
    // spread over the loops (parked threads of earlier tests keep the name).
    if (loops > 1) EXPECT_GE(ThreadTicks("TCPRelay") - relayTicksBefore, 2);
    clients.clear();
    EXPECT_TRUE(sink.WaitForCount(EventId::Ended, 60 + floods.size()));
}

// Every loop accepts: in a burst of short connections a connection is taken by whichever loop
// is free, so the work spreads without a thread switch per connection.
TEST_F(TCPSessionTest, EveryLoopAcceptsInABurstOfShortConnections) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: one loop";
    TestServer server(Echo);
    PFOPtr pfo = StartedPFO(server);
    pfo->config.MaxSessions = 1000;
    constexpr int kClients = 4, kEach = 150;
    std::vector<std::thread> clients;
    std::atomic<int> echoed{0};
    for (int t = 0; t < kClients; ++t) {
        clients.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                Socket client = ConnectTo(pfo->config.LocalPort);
                echoed += RoundTrip(client, "ping") == "ping";
            }
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(echoed, kClients * kEach);
    ASSERT_TRUE(sink.WaitForCount(EventId::Ended, kClients * kEach));
    EXPECT_EQ(sink.EmittingThreads(EventId::Accepted), std::set<std::string>{"TCPRelay"});
    EXPECT_GE(sink.EmittingThreadCount(EventId::Accepted), 2u);
}

double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// With no descriptor left the waiting connection cannot be accepted: the listener must try
// again a little later, neither forgetting it nor spinning, and take it once one is free.
TEST_F(TCPSessionTest, ListenerOutOfDescriptorsTakesTheConnectionOnceOneIsFree) {
    TestServer server(Echo);
    PFOPtr pfo = StartedPFO(server);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 4096);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = dup(0)) >= 0;) fillers.push_back(fd);
    close(fillers.back());  // room for the client's socket alone
    fillers.pop_back();
    Socket client = ConnectTo(pfo->config.LocalPort);

    const double cpuBefore = ProcessCpuMs();
    SleepMs(300);
    const double cpuSpent = ProcessCpuMs() - cpuBefore;
    for (int fd : fillers) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_LT(cpuSpent, 100.0);
    const timeval limit{5, 0};
    setsockopt(client.handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    EXPECT_EQ(RoundTrip(client, "late but whole"), "late but whole");
}

TEST_F(TCPSessionTest, StopEndsOpenSessionsAndWaitsForEveryThread) {
    TestServer server(Echo);
    PFOPtr pfo = StartedPFO(server);
    std::vector<Socket> clients;
    for (int i = 0; i < 5; ++i) clients.push_back(ConnectTo(pfo->config.LocalPort));
    ASSERT_TRUE(sink.WaitForCount(EventId::Accepted, 5));

    pfo->Enabled = false;
    StopPFO(*pfo);
    EXPECT_EQ(pfo->Status, PFOStatus::Stopped);
    EXPECT_EQ(pfo->PFOThreadCount, 0);
    EXPECT_EQ(pfo->SessionCount, 0);
    EXPECT_EQ(sink.EventsWithId(EventId::Ended).size(), 5u);
    for (auto& c : clients) EXPECT_EQ(ReadAll(c), "");
}

// The relay loops reuse their pipes from session to session: bytes left in a pipe by a session
// whose server went away must never reach the next session.
TEST_F(TCPSessionTest, BytesStrandedByABrokenSessionNeverReachTheNext) {
    std::atomic<int> connections{0};
    TestServer server([&](Socket& s) {
        if (connections++ < 6) return s.Close();  // unread bytes make the close a reset
        Echo(s);
    });
    PFOPtr pfo = StartedPFO(server);
    const std::string flood = Pattern(4 << 20, 7);
    for (int i = 0; i < 6; ++i) {
        Socket client = ConnectTo(pfo->config.LocalPort);
        client.SendAll(flood.data(), flood.size());
        ReadAll(client);
    }
    ASSERT_TRUE(sink.WaitForCount(EventId::Ended, 6));
    for (unsigned i = 0; i < 20; ++i) {
        Socket client = ConnectTo(pfo->config.LocalPort);
        const timeval limit{5, 0};  // a stuck relay fails the test instead of hanging it
        setsockopt(client.handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const std::string text = Pattern(1000 + i, i);
        ASSERT_EQ(RoundTrip(client, text), text) << "session " << i;
    }
}

TEST_F(TCPSessionTest, StopRacingShortConnectionsLeavesNothingBehind) {
    TestServer server(Echo);
    const int before = OpenSocketCount();
    PFOPtr pfo = StartedPFO(server);
    pfo->config.MaxSessions = 1000;
    std::atomic<int> done{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&] {
            for (int i = 0; i < 50; ++i, ++done) {
                auto s = Socket::Open(AddressFamily::IPv4, SocketType::Stream);
                if (!s->Connect(SocketAddress::Loopback(AddressFamily::IPv4, pfo->config.LocalPort),
                                2000, nullptr))
                    continue;
                s->SendAll("hello", 5);
                char buffer[8];
                s->Receive(buffer, sizeof buffer);
            }
        });
    }
    WaitUntil([&] { return done >= 60; });
    pfo->Enabled = false;
    StopPFO(*pfo);
    for (auto& t : clients) t.join();

    EXPECT_EQ(pfo->Status, PFOStatus::Stopped);
    EXPECT_EQ(pfo->PFOThreadCount, 0);
    EXPECT_EQ(pfo->SessionCount, 0);
    EXPECT_TRUE(pfo->TCPSessions.empty());
    EXPECT_TRUE(WaitUntil([&] { return engine.ThreadCount == 1 && engine.PendingConnects == 0; }));
    // Every accepted session ends once; one that the stop cut short during its set-up is
    // counted but reported neither accepted nor ended.
    const size_t ended = sink.EventsWithId(EventId::Ended).size();
    EXPECT_EQ(sink.EventsWithId(EventId::Accepted).size(), ended);
    EXPECT_LE(ended, size_t(pfo->TotalSessions.load()));
    // The echo server closes its side once it sees the forwarder's close.
    EXPECT_TRUE(WaitUntil([&] { return OpenSocketCount() == before; }));
}

int ProcessThreadCount() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// Started on its own port (0: the system chooses), so that many cannot collide.
PFOPtr StartOnAnyPort(PFOPtr pfo) {
    pfo->config.LocalPort = 0;
    EXPECT_TRUE(StartPFO(*pfo));
    pfo->config.LocalPort = pfo->ListenSocket.LocalAddress()->port();
    return pfo;
}

// Started PFOs share the engine's loops: neither the threads of the process nor the engine's
// count grow with them, so idle PFOs cannot use up MaximumThreads and refuse every session.
TEST_F(TCPSessionTest, IdlePFOsShareTheEnginesLoopsAndLeaveTheThreadLimitToSessions) {
    TestServer server(Echo);
    engine.preferences.MaximumThreads = 10;
    std::vector<PFOPtr> pfos;
    const auto startMore = [&](int count) {
        for (int i = 0; i < count; ++i) pfos.push_back(StartOnAnyPort(AddTCPPFO(0, server.port())));
    };
    startMore(2);
    const int processThreads = ProcessThreadCount();
    const int engineThreads = engine.ThreadCount;
    startMore(40);
    EXPECT_EQ(engine.ThreadCount, engineThreads);
    EXPECT_LE(ProcessThreadCount(), processThreads);

    for (const PFOPtr& pfo : {pfos.front(), pfos.back()}) {
        Socket client = ConnectTo(pfo->config.LocalPort);
        EXPECT_EQ(RoundTrip(client, "through the pool"), "through the pool");
    }
    EXPECT_EQ(sink.EventsWithId(EventId::RejectedTooManyThreads).size(), 0u);

    // The loops end with the last PFO that needs them, and come back with the next one.
    StopEverything();
    PFOPtr again = StartOnAnyPort(pfos.front());
    Socket client = ConnectTo(again->config.LocalPort);
    EXPECT_EQ(RoundTrip(client, "once more"), "once more");
}

// Loops of several PFOs admit at once while every set-up waits for its destination: the
// pending connects reach their cap exactly, and every connection beyond it is refused.
TEST_F(TCPSessionTest, ConcurrentAdmissionsNeverPassThePendingConnectCap) {
    Socket backend = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    ASSERT_TRUE(backend.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
    ASSERT_TRUE(backend.Listen(0));
    Socket filler = ConnectTo(backend.LocalAddress()->port());  // every connect must wait
    constexpr int kPFOs = 4, kEach = 80, kCap = 256;
    std::vector<PFOPtr> pfos;
    for (int i = 0; i < kPFOs; ++i) {
        PFOPtr pfo = AddTCPPFO(0, backend.LocalAddress()->port());
        pfo->config.MaxSessions = 1000;
        pfos.push_back(StartOnAnyPort(pfo));
    }
    std::vector<std::thread> clients;
    std::vector<std::vector<Socket>> held(kPFOs);
    for (int i = 0; i < kPFOs; ++i) {
        clients.emplace_back([&, i] {
            for (int c = 0; c < kEach; ++c) held[i].push_back(ConnectTo(pfos[i]->config.LocalPort));
        });
    }
    for (auto& c : clients) c.join();
    const auto refused = [&] { return sink.EventsWithId(EventId::RejectedTooManyThreads).size(); };
    ASSERT_TRUE(
        WaitUntil([&] { return engine.PendingConnects + refused() == kPFOs * kEach; }, 20000));
    EXPECT_EQ(engine.PendingConnects, kCap);
    EXPECT_EQ(refused(), size_t(kPFOs * kEach - kCap));
}

}  // namespace
}  // namespace qf::testing
