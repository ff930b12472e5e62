// Address filters end to end on loopback: clients bound to 127.0.0.2 and 127.0.0.3 reach a TCP
// and a UDP PFO with static lists, or with a dynamic filter file that the test rewrites.

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "config/filter_files.h"
#include "engine/dynamic_filter.h"
#include "engine/engine_fixture.h"
#include "net/address.h"
#include "tests/temp_folder.h"

namespace qf::testing {
namespace {

using testing_support::TempFolder;

const SocketAddress kRefused = SocketAddress::IPv4({127, 0, 0, 2});
const SocketAddress kAdmitted = SocketAddress::IPv4({127, 0, 0, 3});

// Binding before use makes the engine see the connection or datagram as coming from `source`. A
// failed bind is recorded as a failure, but the socket is still returned.
Socket BoundSocket(const SocketAddress& source, SocketType type) {
    Socket socket = std::move(*Socket::Open(AddressFamily::IPv4, type));
    EXPECT_TRUE(socket.Bind(source));
    return socket;
}

size_t EventsFrom(const RecordingSink& sink, EventId id, const SocketAddress& client,
                  TextView protocol) {
    size_t count = 0;
    for (const ConnectionEvent& event : sink.EventsWithId(id)) {
        SocketAddress address = event.clientAddress;
        address.setPort(0);
        count += address == client && event.protocol == protocol;
    }
    return count;
}

// A UDP client on `source` that echoes `payload` through the PFO on `port`.
class UDPClient {
  public:
    // The peer owns a datagram socket bound to `source`, so every datagram leaves from that
    // address and the PFO's replies come back to it.
    explicit UDPClient(const SocketAddress& source)
        : peer_(BoundSocket(source, SocketType::Datagram)) {}

    // WaitFor counts every matching datagram received so far, so a payload this client already
    // echoed would pass at once. The tests therefore give each client a fresh payload at each step
    // ("one", "two", "back").
    bool Echoes(uint16_t port, const std::string& payload) {
        peer_.SendTo(port, payload);
        return peer_.WaitFor(
            1, [&](const auto& d) { return d.payload == payload; }, 2000);
    }
    // Used for datagrams that are expected to be refused, so there is nothing to wait for.
    void Send(uint16_t port, const std::string& payload) { peer_.SendTo(port, payload); }

  private:
    DatagramPeer peer_;
};

class IPFilterTest : public EngineTest {
  protected:
    // Runs before the EngineTest destructor and before the servers and the folder are destroyed.
    // It stops the dynamic filter thread that a test may have launched and waits until it reports
    // that it is no longer running.
    ~IPFilterTest() override {
        engine.ThreadStopFlag = true;
        EXPECT_TRUE(WaitUntil([&] { return !engine.DTFIPThreadRunning; }));
    }

    // The listener must be Started before any client connects, or the connection would be refused
    // for another reason.
    PFOPtr Started(PFOPtr pfo) {
        pfo->Enabled = true;
        EXPECT_TRUE(TickUntil(*pfo, PFOStatus::Started));
        return pfo;
    }
    PFOPtr StartedTCPPFO() { return Started(AddTCPPFO(FreePort(), server.port())); }
    PFOPtr StartedUDPPFO() { return Started(AddUDPPFO(FreePort(), udpServer.port())); }

    // Echoes through the PFO from `client`; false when the session was refused or closed.
    bool Echoes(Socket& client) { return RoundTrip(client, "ping") == "ping"; }

    // `all` counts RejectedBadIP events of every client and protocol; `fromClient` counts only
    // those of one client over one protocol.
    struct Refusals {
        size_t all, fromClient;
    };
    Refusals CountRefusals(const SocketAddress& client, TextView protocol) const {
        return {sink.EventsWithId(EventId::RejectedBadIP).size(),
                EventsFrom(sink, EventId::RejectedBadIP, client, protocol)};
    }
    // Waits for the one refusal more that `client` must have met over `protocol`.
    bool RefusalFollows(const Refusals& before, const SocketAddress& client, TextView protocol) {
        // First waits for the total to grow by one, then checks that the new refusal is this
        // client's. For example, with before {2, 1} the total must reach 3 and this client's count
        // must be 2.
        return sink.WaitForCount(EventId::RejectedBadIP, before.all + 1) &&
               EventsFrom(sink, EventId::RejectedBadIP, client, protocol) == before.fromClient + 1;
    }

    // A refused TCP client is accepted and closed at once, after its event.
    void ExpectTCPRefused(const PFO& pfo, const SocketAddress& client) {
        // Counting before connecting keeps earlier refusals in the same test from being taken for
        // this one.
        const Refusals before = CountRefusals(client, u"TCP");
        Socket socket = ConnectFrom(client, pfo.config.LocalPort);
        ASSERT_TRUE(RefusalFollows(before, client, u"TCP"));
        // An empty read means the engine closed the socket without relaying anything.
        EXPECT_EQ(ReadAll(socket), "");
    }
    // A refused datagram is dropped after its event; it opens no session.
    void ExpectUDPRefused(const PFO& pfo, UDPClient& client, const SocketAddress& source) {
        const Refusals before = CountRefusals(source, u"UDP");
        // An unchanged TotalSessions after the refusal event shows that the datagram opened no
        // session.
        const int32_t total = pfo.TotalSessions;
        client.Send(pfo.config.LocalPort, "refused");
        EXPECT_TRUE(RefusalFollows(before, source, u"UDP"));
        EXPECT_EQ(pfo.TotalSessions, total);
    }

    // The file changes in one step, as a careful script would change it.
    void WriteFilterFile(const std::string& text) {
        // Writing to a sibling ".new" file and renaming it over filter.txt means a pass never
        // reads a half-written file.
        const std::filesystem::path path = folder.path() / "filter.txt";
        std::ofstream(path.string() + ".new", std::ios::binary) << text;
        std::filesystem::rename(path.string() + ".new", path);
    }

    PFOPtr WithDynamicFilter(PFOPtr pfo, int intervalMs) {
        // The PFO may already be started, so its config is changed under ConfigLock. Applying
        // updates to existing connections makes a new reject line close the sessions that are
        // already running.
        std::lock_guard lock(pfo->ConfigLock);
        pfo->config.EnableDTFIPFilter = true;
        pfo->config.DTFIPFilePath = filterPath;
        pfo->config.DTFIPInterval = intervalMs;
        pfo->config.DTFIPFilter_ApplyToExistingConnectionsOnUpdate = true;
        return pfo;
    }

    // The echo targets behind the TCP and UDP PFOs; udpServer answers each datagram with the same
    // payload.
    TestServer server{Echo};
    DatagramPeer udpServer{[](const std::string& payload) { return payload; }};
    TempFolder folder;
    // The same file that WriteFilterFile writes.
    const Text filterPath = Utf8ToText((folder.path() / "filter.txt").string());
    const PathContext context = ProcessPathContext(u"/");
    // Reads the filter file with a path context rooted at "/" and passes on only the parsed lists.
    const FilterFileReader reader = [this](const Text& path) {
        return ReadFilterFile(path, context).lists;
    };
};

TEST_F(IPFilterTest, StaticRejectRangeRefusesOneClientBeforeAnyOtherCheck) {
    const PFOPtr pfo = StartedTCPPFO();
    {
        std::lock_guard lock(pfo->FilterLock);
        pfo->filters.RejectRanges = MakeRangeList({ParseRangeText(u"127.0.0.2")});
    }
    Socket before = ConnectFrom(kRefused, pfo->config.LocalPort);
    EXPECT_TRUE(Echoes(before)) << "the filter is not enabled yet";
    {
        std::lock_guard lock(pfo->ConfigLock);
        pfo->config.EnableIPFilter = true;
        pfo->config.MaxSessions = 2;
    }
    Socket admitted = ConnectFrom(kAdmitted, pfo->config.LocalPort);
    EXPECT_TRUE(Echoes(admitted));
    // With every session slot taken, the filter still speaks first.
    ExpectTCPRefused(*pfo, kRefused);
    EXPECT_EQ(sink.EventsWithId(EventId::RejectedTooManySessions).size(), 0u);
    // The refusal leaves olAddress and olPort at their default values.
    const ConnectionEvent refusal = sink.EventsWithId(EventId::RejectedBadIP).at(0);
    EXPECT_EQ(refusal.olAddress, SocketAddress());
    EXPECT_EQ(refusal.olPort, 0);
    EXPECT_TRUE(Echoes(before)) << "the static filter closes no session that runs";
}

// Indexes are built where lists are installed, so that no admission on a relay loop or the UDP
// listener waits while one is built.
TEST_F(IPFilterTest, ListsAreIndexedWhenInstalledBeforeAnyClientComes) {
    // Checks that the cached index in `slot` was built for the list that is installed now. Slots 0
    // and 1 read from the static filters, slots 2 and 3 from the dynamic ones, and the
    // pointer-to-member picks the accept or the reject list.
    const auto indexed = [](PFO& pfo, int slot, RangeListPtr FilterRanges::*list) {
        std::lock_guard lock(pfo.FilterLock);
        const FilterRanges& lists = slot < 2 ? pfo.filters : pfo.dynamicFilters;
        const auto& cached = pfo.filterIndexes[slot];
        return lists.*list && cached.list == lists.*list && cached.index;
    };
    WriteFilterFile("-127.0.0.2\n");
    PFOPtr pfo = WithDynamicFilter(AddTCPPFO(FreePort(), server.port()), 100);
    // The PFO is not started yet, so no lock is taken here.
    pfo->config.EnableIPFilter = true;
    pfo->filters.AcceptRanges = MakeRangeList({ParseRangeText(u"127.0.0.2 - 127.0.0.3")});
    Started(pfo);
    // Slots: static accept and reject, dynamic accept and reject.
    EXPECT_TRUE(indexed(*pfo, 0, &FilterRanges::AcceptRanges)) << "at the start";
    ASSERT_TRUE(LaunchDynamicFilter(engine, reader));
    EXPECT_TRUE(WaitUntil([&] { return indexed(*pfo, 3, &FilterRanges::RejectRanges); }))
        << "by the dynamic filter";
    ExpectTCPRefused(*pfo, kRefused);
    Socket admitted = ConnectFrom(kAdmitted, pfo->config.LocalPort);
    EXPECT_TRUE(Echoes(admitted));
}

TEST_F(IPFilterTest, StaticAcceptRangeAdmitsOnlyItsUDPClients) {
    PFOPtr pfo = AddUDPPFO(FreePort(), udpServer.port());
    pfo->config.EnableIPFilter = true;
    pfo->filters.AcceptRanges = MakeRangeList({ParseRangeText(u"127.0.0.3 - 127.0.0.9")});
    Started(pfo);
    UDPClient refused(kRefused), admitted(kAdmitted);
    ExpectUDPRefused(*pfo, refused, kRefused);
    EXPECT_TRUE(admitted.Echoes(pfo->config.LocalPort, "ping"));
    EXPECT_EQ(pfo->TotalSessions, 1);
}

TEST_F(IPFilterTest, DynamicRejectLineClosesTheClientsSessionsAndRefusesItsNewOnes) {
    constexpr int kIntervalMs = 300;
    // The file holds only a comment, so the first passes install no reject list.
    WriteFilterFile("# nobody is refused yet\n");
    const PFOPtr tcp = WithDynamicFilter(StartedTCPPFO(), kIntervalMs);
    const PFOPtr udp = WithDynamicFilter(StartedUDPPFO(), kIntervalMs);
    ASSERT_TRUE(LaunchDynamicFilter(engine, reader));
    Socket refused = ConnectFrom(kRefused, tcp->config.LocalPort);
    Socket admitted = ConnectFrom(kAdmitted, tcp->config.LocalPort);
    UDPClient refusedUDP(kRefused), admittedUDP(kAdmitted);
    ASSERT_TRUE(Echoes(refused) && Echoes(admitted));
    ASSERT_TRUE(refusedUDP.Echoes(udp->config.LocalPort, "one") &&
                admittedUDP.Echoes(udp->config.LocalPort, "one"));

    const int64_t written = MonotonicMs();
    WriteFilterFile("# blocked\n-127.0.0.2\n");
    ASSERT_TRUE(sink.WaitForCount(EventId::Ended, 2, 5000));
    const int64_t elapsed = MonotonicMs() - written;
    RecordProperty("DisconnectedAfterMs", static_cast<int>(elapsed));
    // One interval, one 100 ms pass, and room for a busy machine to schedule the threads.
    EXPECT_LE(elapsed, kIntervalMs + 100 + 250);
    ASSERT_EQ(EventsFrom(sink, EventId::Ended, kRefused, u"TCP"), 1u);
    EXPECT_EQ(EventsFrom(sink, EventId::Ended, kRefused, u"UDP"), 1u);
    // The closed TCP session reads back empty.
    EXPECT_EQ(ReadAll(refused), "");
    EXPECT_TRUE(Echoes(admitted));
    EXPECT_TRUE(admittedUDP.Echoes(udp->config.LocalPort, "two"));
    ExpectTCPRefused(*tcp, kRefused);
    ExpectUDPRefused(*udp, refusedUDP, kRefused);
    Socket again = ConnectFrom(kAdmitted, tcp->config.LocalPort);
    EXPECT_TRUE(Echoes(again));

    // Deleting the file makes the next pass remove the dynamic lists of both PFOs.
    std::filesystem::remove(folder.path() / "filter.txt");
    EXPECT_TRUE(WaitUntil([&] {
        std::scoped_lock locks(tcp->FilterLock, udp->FilterLock);
        return !tcp->dynamicFilters.RejectRanges && !udp->dynamicFilters.RejectRanges;
    })) << "a deleted file removes the lists";
    Socket back = ConnectFrom(kRefused, tcp->config.LocalPort);
    EXPECT_TRUE(Echoes(back));
    EXPECT_TRUE(refusedUDP.Echoes(udp->config.LocalPort, "back"));
    EXPECT_TRUE(Echoes(admitted)) << "the walkers of the removed lists close nothing";
}

TEST_F(IPFilterTest, UnchangedFileInstallsNothingAndStartsNoWalker) {
    // The PFO is never started. UpdateDynamicFilter is called directly, and interval 0 does not
    // matter here.
    const PFOPtr pfo = WithDynamicFilter(engine.pfos.CreateAndAppend(engine), 0);
    // The reject list ends at its 0.0.0.0 lower bound; what follows it is read but not used.
    WriteFilterFile("10.0.0.1\n10.0.0.2\n-10.0.0.6\n-0.0.0.0-1.0.0.0\n-10.0.0.7\n");
    // The first read installs both lists. ThreadCount returning to 1 shows that the walkers
    // started for the change have ended.
    const DynamicListChange first = UpdateDynamicFilter(pfo, reader);
    EXPECT_TRUE(first.accept && first.reject);
    ASSERT_TRUE(WaitUntil([&] { return engine.ThreadCount == 1; })) << "the walkers end";
    // The installed list pointers are kept so the next step can show that an unchanged file keeps
    // the same lists.
    RangeListPtr accept, reject;
    {
        std::lock_guard lock(pfo->FilterLock);
        accept = pfo->dynamicFilters.AcceptRanges;
        reject = pfo->dynamicFilters.RejectRanges;
    }

    // A comment line, a "+ " prefix and the dropped unused entry still give the same effective
    // entries. So no change is reported, no walker starts and the pointers stay the same.
    WriteFilterFile("# the same entries\n+ 10.0.0.1\n10.0.0.2\n-10.0.0.6\n-0.0.0.0-1.0.0.0\n");
    const DynamicListChange same = UpdateDynamicFilter(pfo, reader);
    EXPECT_FALSE(same.accept || same.reject);
    EXPECT_EQ(engine.ThreadCount, 1) << "a walker was started";
    {
        std::lock_guard lock(pfo->FilterLock);
        EXPECT_EQ(pfo->dynamicFilters.AcceptRanges, accept);
        EXPECT_EQ(pfo->dynamicFilters.RejectRanges, reject);
    }

    // The two accept entries are swapped. Because entries are compared by position, the accept
    // list counts as changed, while the reject list does not.
    WriteFilterFile("10.0.0.2\n10.0.0.1\n-10.0.0.6\n");
    const DynamicListChange reordered = UpdateDynamicFilter(pfo, reader);
    EXPECT_TRUE(reordered.accept) << "entries are compared by position";
    EXPECT_FALSE(reordered.reject);
}

TEST_F(IPFilterTest, FileWithoutEntriesInstallsNoListAndAMissingOneRemovesBoth) {
    const PFOPtr pfo = WithDynamicFilter(engine.pfos.CreateAndAppend(engine), 0);
    WriteFilterFile("# nothing\n-0.0.0.0-255.255.255.255\n");
    EXPECT_FALSE(UpdateDynamicFilter(pfo, reader).reject);
    WriteFilterFile("-10.0.0.6\n");
    EXPECT_TRUE(UpdateDynamicFilter(pfo, reader).reject);
    std::filesystem::remove(folder.path() / "filter.txt");
    // Only the reject list existed, so removing the file reports a reject change and no accept
    // change.
    const DynamicListChange removed = UpdateDynamicFilter(pfo, reader);
    EXPECT_FALSE(removed.accept);
    EXPECT_TRUE(removed.reject);
    std::lock_guard lock(pfo->FilterLock);
    EXPECT_FALSE(pfo->dynamicFilters.AcceptRanges || pfo->dynamicFilters.RejectRanges);
}

TEST_F(IPFilterTest, ChecksFallDueByTheIntervalOnlyForEnabledFilesWithAPath) {
    std::vector<Text> reads;
    // Records each path it is asked to read and returns no lists, so the test sees which PFOs were
    // due without installing anything.
    const FilterFileReader counting = [&](const Text& path) {
        reads.push_back(path);
        return std::optional<FilterLists>();
    };
    // A path of only whitespace and a disabled filter are never read. With only these two PFOs,
    // the pass reports that no PFO uses the filter.
    const PFOPtr blank = WithDynamicFilter(engine.pfos.CreateAndAppend(engine), 0);
    blank->config.DTFIPFilePath = u" \t";
    const PFOPtr disabled = WithDynamicFilter(engine.pfos.CreateAndAppend(engine), 0);
    disabled->config.EnableDTFIPFilter = false;
    EXPECT_FALSE(RunDynamicFilterPass(engine, counting, 5000)) << "no PFO uses the filter";
    const PFOPtr every = WithDynamicFilter(engine.pfos.CreateAndAppend(engine), 0);
    const PFOPtr slow = WithDynamicFilter(engine.pfos.CreateAndAppend(engine), 1000);
    slow->config.DTFIPFilePath = u"slow";

    struct Pass {
        int64_t nowMs;
        std::vector<Text> read;
    };
    // The interval-0 PFO is read on every pass, and "slow" only once 1000 ms have passed since its
    // last check. It is read at 5000 and 6000 but not at 5999, which is 999 ms later, and again at
    // 100, when the clock is behind its last check.
    const Pass passes[] = {
        {5000, {filterPath, u"slow"}},  // the first check ever: its time is far ahead
        {5100, {filterPath}},          {5999, {filterPath}}, {6000, {filterPath, u"slow"}},
        {100, {filterPath, u"slow"}},  // a last check ahead of the clock is due at once
    };
    for (const Pass& pass : passes) {
        reads.clear();
        EXPECT_TRUE(RunDynamicFilterPass(engine, counting, pass.nowMs));
        EXPECT_EQ(reads, pass.read) << "at " << pass.nowMs;
    }
}

// A FIFO without a writer at the path must neither block the pass nor delay the other PFOs.
TEST_F(IPFilterTest, FIFOAsThePathDoesNotBlockThePass) {
    // A named pipe with no writer: opening it to read with a blocking open would wait for a
    // writer.
    const std::string fifo = (folder.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const PFOPtr stuck = WithDynamicFilter(engine.pfos.CreateAndAppend(engine), 0);
    stuck->config.DTFIPFilePath = Utf8ToText(fifo);
    const PFOPtr other = WithDynamicFilter(engine.pfos.CreateAndAppend(engine), 0);
    WriteFilterFile("-127.0.0.2\n");

    auto pass = std::async(std::launch::async,
                           [&] { RunDynamicFilterPass(engine, reader, MonotonicMs()); });
    // If the pass is still stuck, opening the write end with O_NONBLOCK releases a reader blocked
    // in open, so pass.get() cannot hang the test.
    if (pass.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the pass blocked on the FIFO";
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    pass.get();
    // The other PFO's file was read in the same pass, while the FIFO PFO got no lists.
    std::lock_guard lock(other->FilterLock);
    EXPECT_TRUE(other->dynamicFilters.RejectRanges);
    std::lock_guard stuckLock(stuck->FilterLock);
    EXPECT_FALSE(stuck->dynamicFilters.AcceptRanges || stuck->dynamicFilters.RejectRanges);
}

// A second launch while the thread runs still returns true. ThreadCount is then expected to settle
// at 2 and, once the stop flag ends the thread, at 1.
TEST_F(IPFilterTest, OneDynamicFilterThreadRunsUntilTheStopFlag) {
    ASSERT_TRUE(LaunchDynamicFilter(engine, reader));
    ASSERT_TRUE(WaitUntil([&] { return engine.DTFIPThreadRunning.load(); }));
    ASSERT_TRUE(LaunchDynamicFilter(engine, reader));
    EXPECT_TRUE(WaitUntil([&] { return engine.ThreadCount == 2; })) << "the second one stays";
    engine.ThreadStopFlag = true;
    EXPECT_TRUE(WaitUntil([&] { return !engine.DTFIPThreadRunning && engine.ThreadCount == 1; }));
}

}  // namespace
}  // namespace qf::testing
