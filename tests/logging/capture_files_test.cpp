/*
 * Tests the capture of relayed session bytes into files. First it checks how a name template is
 * expanded; then it runs whole TCP and UDP sessions through the engine, with a CaptureFileOpener
 * writing into a temporary folder. CaptureTest points the opener at that folder and the engine at
 * the opener. Each exchange waits for the session's Ended event and then for the opener to finish
 * writing, and only then does FilesIn read the folder back. SlowCaptureTest swaps the disk for
 * MemorySinks, where the first client or combined sink blocks until Open, and checks that only
 * that session waits and that no byte is lost.
 */
#include "logging/capture_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/engine_fixture.h"
#include "logging/english.h"
#include "logging/memory_sinks.h"
#include "temp_folder.h"

namespace qf::testing {
namespace {

TEST(ExpandDataLogFileNameTest, NamesFollowTheTemplate) {
    // Going by the expected names, the positional fields are: local address, local port, local
    // host, remote host, remote port, client address, client port, outbound local address,
    // outbound local port, protocol and source.
    CaptureNameValues v{u"192.168.0.2", 8080,        u"lan", u"example.org", 80,       u"10.0.0.5",
                        50000,          u"10.0.0.9", 40000,  u"TCP",         u"Client"};
    const Text date = u"2026.03.02 - 12:30:45.123";
    const struct {
        TextView fileTemplate;
        Text expected;
    } cases[] = {
        {u"[#DAT]_#LIP,#LPort_#CIP,#CPort_#SOD.txt",
         u"[2026.03.02 - 12.30.45.123]_192.168.0.2,8080_10.0.0.5,50000_Client.txt"},
        {u"a/b\\c 100%%", u"a_b_c 100%"},
        {u"#LHost #RHost:#RPort #OLIP,#OLPort #P", u"lan example.org#80 10.0.0.9,40000 TCP"},
    };
    // Case two shows that slashes and backslashes become underscores and that "%%" becomes one
    // "%". Case three shows the template's own ":" becoming "#".
    for (const auto& c : cases)
        EXPECT_EQ(ExpandDataLogFileName(c.fileTemplate, date, v), c.expected);

    // An IPv6 address's colons become "#" ("fe80::1" gives "fe80##1"). The host's separators
    // become underscores, so the expanded name cannot name a folder above the capture folder. An
    // empty date is accepted.
    v.clientAddress = u"fe80::1";
    v.remoteHost = u"../../etc/x";
    EXPECT_EQ(ExpandDataLogFileName(u"#CIP_#RHost", u"", v), u"fe80##1_.._.._etc_x");
}

// Maps the name of each entry directly in the folder to its whole contents, read in binary. The
// map's name order is what the tests use to tell the Client file from the Server file.
std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        files[entry.path().filename().string()] = all.str();
    }
    return files;
}

class CaptureTest : public EngineTest {
  protected:
    // Set up with the folder, the name template from string table entry 1011, and a time format
    // with milliseconds for the date.
    CaptureTest() : opener(texts, ProcessPathContext(u"/")) {
        LoadEnglish(texts);
        opener.SetOptions(
            {Utf8ToText(folder.path().string()), texts.Program(1011), u"HH.mm.ss.fff"});
        // The engine only reaches the opener through this pointer, and only with DataLogEnabled
        // set.
        engine.captureOpener = &opener;
        engine.preferences.DataLogEnabled = true;
    }

    // One session: the client sends `fromClient`, the server answers `fromServer` and closes.
    void Exchange(const std::string& fromClient, const std::string& fromServer,
                  const char* localIP = "127.0.0.1") {
        // The server reads until it holds all of fromClient; a failed or zero-length receive ends
        // the handler early. It then answers with fromServer.
        TestServer server([&](Socket& s) {
            std::string got;
            char buffer[65536];
            while (got.size() < fromClient.size()) {
                auto n = s.Receive(buffer, sizeof buffer);
                if (!n || *n == 0) return;
                got.append(buffer, *n);
            }
            s.SendAll(fromServer.data(), fromServer.size());
        });
        PFOPtr pfo = AddTCPPFO(FreePort(), server.port());
        pfo->config.LocalIP = Utf8ToText(localIP);
        ASSERT_TRUE(StartPFO(*pfo));
        const auto family = pfo->LocalAddress.family();
        // The client socket uses the PFO's local address family, so an IPv6 local IP such as "::1"
        // is reached over IPv6 loopback.
        Socket client = std::move(*Socket::Open(family, SocketType::Stream));
        ASSERT_TRUE(
            client.Connect(SocketAddress::Loopback(family, pfo->config.LocalPort), 5000, nullptr));
        ASSERT_TRUE(client.SendAll(fromClient.data(), fromClient.size()));
        // ReadAll returns once the server side is done. Only the length is compared here; the
        // tests compare the captured bytes themselves.
        EXPECT_EQ(ReadAll(client).size(), fromServer.size());
        client.Close();
        // The sink's Ended count is cumulative, so sessions is incremented before the wait, which
        // makes a second Exchange in one test wait for its own session.
        ASSERT_TRUE(sink.WaitForCount(EventId::Ended, ++sessions));
        StopPFO(*pfo);
        // Files are read only after every queued byte is written. Stopping the PFO first means no
        // session adds more bytes.
        opener.WaitUntilWritten();
    }

    // One UDP client's two datagrams to a PFO with a main and an extra destination; each
    // destination answers with its own prefix. Files are named by remote port and source.
    std::map<std::string, std::string> UDPExchange() {
        // Template "#RPort_#SOD" with date format "HH" gives names without date or extension, such
        // as "<port>_Client", which the UDP tests spell out exactly.
        opener.SetOptions({Utf8ToText(folder.path().string()), u"#RPort_#SOD", u"HH"});
        DatagramPeer a([](const std::string& p) { return "a" + p; });
        DatagramPeer b([](const std::string& p) { return "bb" + p; });
        PFOPtr pfo = AddUDPPFO(FreePort(), a.port());
        // The extra destination b receives each datagram as well, so every datagram draws one
        // reply from a and one from b.
        pfo->config.ExtraRemoteDestinations = {{u"127.0.0.1", b.port()}};
        EXPECT_TRUE(StartPFO(*pfo));
        DatagramPeer client;
        client.SendTo(pfo->config.LocalPort, "one");
        // Two replies per datagram, hence waiting for 2 after "one" and 4 after "two".
        EXPECT_TRUE(client.WaitFor(2));
        client.SendTo(pfo->config.LocalPort, "two");
        EXPECT_TRUE(client.WaitFor(4));
        StopPFO(*pfo);
        opener.WaitUntilWritten();
        // Saved so the tests can build the expected names: a's port names both the client file and
        // a's server file, and b's port names b's server file.
        ports = {std::to_string(a.port()), std::to_string(b.port())};
        return FilesIn(folder.path());
    }

    testing_support::TempFolder folder;
    CaptureFileOpener opener;
    std::pair<std::string, std::string> ports;
    size_t sessions = 0;
};

TEST_F(CaptureTest, EachDirectionGoesToItsOwnFileNamedByTheDefaultTemplate) {
    // Both sizes exceed the 65536-byte receive buffer, so each direction reaches its file in
    // several chunks.
    const std::string up = Pattern(300000, 1), down = Pattern(200000, 2);
    Exchange(up, down);
    const auto files = FilesIn(folder.path());
    ASSERT_EQ(files.size(), 2u);
    auto client = files.begin(), server = std::next(client);
    EXPECT_TRUE(client->first.ends_with("_Client.txt")) << client->first;
    EXPECT_TRUE(server->first.ends_with("_Server.txt")) << server->first;
    // Dropping the last 10 characters ("Client.txt" or "Server.txt") leaves the date and address
    // part, which must be the same for both directions of one session.
    EXPECT_EQ(client->first.substr(0, client->first.size() - 10),
              server->first.substr(0, server->first.size() - 10));
    EXPECT_TRUE(client->first.starts_with("[")) << client->first;
    EXPECT_NE(client->first.find("]_127.0.0.1,"), std::string::npos) << client->first;
    EXPECT_TRUE(client->second == up);
    EXPECT_TRUE(server->second == down);
}

// With DataLogCombineData set, one "_Combined" file takes both directions. Its size and its count
// of 'u' bytes show that nothing from either side is lost or duplicated.
TEST_F(CaptureTest, CombinedModeWritesWholeChunksOfBothDirectionsToOneFile) {
    engine.preferences.DataLogCombineData = true;
    const std::string up(70000, 'u'), down(90000, 'd');
    Exchange(up, down);
    const auto files = FilesIn(folder.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files.begin()->first.ends_with("_Combined.txt"));
    const std::string& bytes = files.begin()->second;
    EXPECT_EQ(bytes.size(), up.size() + down.size());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 'u'), long(up.size()));
}

TEST_F(CaptureTest, AUDPSessionHasOneClientFileAndAServerFilePerDestination) {
    const auto files = UDPExchange();
    const auto& [a, b] = ports;
    // The client file holds what the client sent. Each destination gets its own server file, named
    // by its port, holding only its own replies: "a" before each payload from a, "bb" from b.
    EXPECT_EQ(files, (std::map<std::string, std::string>{{a + "_Client", "onetwo"},
                                                         {a + "_Server", "aoneatwo"},
                                                         {b + "_Server", "bbonebbtwo"}}));
}

TEST_F(CaptureTest, AUDPSessionInCombinedModeWritesEverythingToOneFile) {
    engine.preferences.DataLogCombineData = true;
    const auto files = UDPExchange();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, ports.first + "_Combined");
    // Only the total length is compared, since the order in which the three senders' bytes
    // interleave in one file is not fixed.
    EXPECT_EQ(files.begin()->second.size(), std::string("onetwoaoneatwobbonebbtwo").size());
}

TEST_F(CaptureTest, IPv6ClientsShowHashesInTheName) {
    // With local IP "::1", the default name's local-address slot expands to "##1", hence "_##1,"
    // in both file names.
    Exchange("x", "y", "::1");
    const auto files = FilesIn(folder.path());
    EXPECT_EQ(files.size(), 2u);
    for (const auto& [name, bytes] : files)
        EXPECT_NE(name.find("_##1,"), std::string::npos) << name;
}

// The opener is pointed at a subfolder that does not exist.
TEST_F(CaptureTest, MissingFolderIsReportedAndTheSessionStillRelays) {
    opener.SetOptions(
        {Utf8ToText((folder.path() / "missing").string()), texts.Program(1011), u"HH.mm.ss"});
    Exchange("ping", "pong");
    const auto failures = sink.EventsWithId(EventId::CaptureFileFailed);
    // One CaptureFileFailed event per direction's file, while Exchange itself still sees the full
    // reply. No file or subfolder appears in the folder.
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].text,
              u"Unable to open the file for data logging! The data will not be logged.");
    EXPECT_TRUE(FilesIn(folder.path()).empty());
}

// Capture into memory, where the first session's client (or combined) file takes nothing until
// the test lets it, like a disk that cannot keep up.
class SlowCaptureTest : public EngineTest {
  protected:
    // The factory holds only the first sink whose path ends in "_Client" or "_Combined". The &&
    // tests the path first, so a Server sink never uses up heldMade. The atomic exchange lets only
    // one caller win if several sinks are made at once.
    SlowCaptureTest()
        : opener(texts, ProcessPathContext(u"/"), [this](const std::string& path) {
              const bool held = (path.ends_with("_Client") || path.ends_with("_Combined")) &&
                                !heldMade.exchange(true);
              return sinks.Make(path, held);
          }) {
        LoadEnglish(texts);
        // The "#CPort_#SOD" names carry the client's local port, which is how FileOf finds a
        // session's file among all the sinks.
        opener.SetOptions({u"/captures", u"#CPort_#SOD", u"HH"});
        engine.captureOpener = &opener;
        engine.preferences.DataLogEnabled = true;
    }

    // The contents of the file of the session from `clientPort` that holds `source`'s bytes.
    std::string FileOf(uint16_t clientPort, const std::string& source) const {
        // The leading "/" keeps port 1234 from matching a file of port 11234.
        const std::string ending = "/" + std::to_string(clientPort) + "_" + source;
        for (const auto& [name, bytes] : sinks.All())
            if (name.ends_with(ending)) return bytes;
        ADD_FAILURE() << "no file " << ending;
        return {};
    }

    void ExpectOnlyTheLaggingSessionWaits();

    MemorySinks sinks;
    std::atomic<bool> heldMade{false};
    CaptureFileOpener opener;
};

// Holds the slow session's file shut while it uploads 8 MiB, then times eight other sessions on
// the same PFO. Afterwards it opens the gate and checks every byte of every file.
void SlowCaptureTest::ExpectOnlyTheLaggingSessionWaits() {
    const bool combined = engine.preferences.DataLogCombineData;
    TestServer server(Echo);
    PFOPtr pfo = AddTCPPFO(FreePort(), server.port());
    ASSERT_TRUE(StartPFO(*pfo));
    Socket slow = ConnectTo(pfo->config.LocalPort);
    const uint16_t slowPort = slow.LocalAddress()->port();
    // The slow session must own the held sink before the others connect, so all of their sinks are
    // free.
    ASSERT_TRUE(WaitUntil([&] { return heldMade.load(); }));
    // Sessions of every loop, the slow one's among them.
    constexpr int kOthers = 8;
    std::vector<Socket> others;
    std::vector<uint16_t> otherPorts;
    for (int i = 0; i < kOthers; ++i) {
        others.push_back(ConnectTo(pfo->config.LocalPort));
        otherPorts.push_back(others.back().LocalAddress()->port());
        // This first round trip is why each other session's expected bytes begin with "hello".
        ASSERT_EQ(RoundTrip(others.back(), "hello"), "hello");
    }

    // More than the queue's bound and the sockets' buffers together.
    const std::string upload = Pattern(size_t{8} << 20, 7);
    std::thread sender([&] {
        EXPECT_TRUE(slow.SendAll(upload.data(), upload.size()));
        slow.ShutdownSend();
    });
    std::string echoed;
    std::thread reader([&] { echoed = ReadAll(slow); });
    // Proceed only once the writer thread is blocked inside the held sink.
    ASSERT_TRUE(WaitUntil([&] { return sinks.Holding(); }));

    const std::string text = Pattern(1000, 3);
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < 5; ++round)
        for (Socket& other : others) ASSERT_EQ(RoundTrip(other, text), text);
    const auto took = std::chrono::steady_clock::now() - started;
    // Forty round trips of 1000 bytes must finish within 3 s. That is well under MemorySinks' 10 s
    // cap, so the gate has not opened by timeout.
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_TRUE(sinks.Holding()) << "the file was held all along";
    // The slow session's client-side byte count stays under 1 MiB of the 8 MiB, showing it stopped
    // reading while its file was full.
    EXPECT_LT(pfo->ClientBytes.load(), double(1 << 20))
        << "the slow session stopped reading near its file's bound";

    sinks.Open();
    sender.join();
    reader.join();
    EXPECT_TRUE(echoed == upload);
    for (Socket& other : others) other.Close();
    // kOthers + 1 Ended events: the eight others plus the slow session, which can end only after
    // the gate opens and its upload completes.
    ASSERT_TRUE(sink.WaitForCount(EventId::Ended, kOthers + 1));
    StopPFO(*pfo);
    opener.WaitUntilWritten();

    std::string exchanged = "hello";
    for (int round = 0; round < 5; ++round) exchanged += text;
    if (combined) {
        // Both directions fill the one file in turn, and each wait ends.
        EXPECT_EQ(sinks.All().size(), kOthers + 1u);
        // The echo server returns the whole upload, so the combined file holds upload.size() bytes
        // in each direction.
        EXPECT_EQ(FileOf(slowPort, "Combined").size(), 2 * upload.size());
        for (uint16_t port : otherPorts)
            EXPECT_EQ(FileOf(port, "Combined").size(), 2 * exchanged.size());
        return;
    }
    // Without combining, each of the nine sessions has a Client and a Server file, hence 18 sinks.
    EXPECT_EQ(sinks.All().size(), 2u * (kOthers + 1));
    EXPECT_TRUE(FileOf(slowPort, "Client") == upload);
    EXPECT_TRUE(FileOf(slowPort, "Server") == upload);
    for (uint16_t port : otherPorts) {
        EXPECT_EQ(FileOf(port, "Client"), exchanged);
        EXPECT_EQ(FileOf(port, "Server"), exchanged);
    }
}

TEST_F(SlowCaptureTest, ALaggingCaptureFileHoldsUpOnlyItsOwnSessionAndLosesNoByte) {
    ExpectOnlyTheLaggingSessionWaits();
}

TEST_F(SlowCaptureTest, ALaggingCombinedFileHoldsUpOnlyItsOwnSession) {
    engine.preferences.DataLogCombineData = true;
    ExpectOnlyTheLaggingSessionWaits();
}

// The listener and the reply threads hand their datagrams' bytes over as the relay loops do.
TEST_F(SlowCaptureTest, DatagramsPassWhileTheirCaptureFileLags) {
    // The echoing peer makes each direction's file equal to the three payloads in order.
    DatagramPeer server([](const std::string& payload) { return payload; });
    PFOPtr pfo = AddUDPPFO(FreePort(), server.port());
    ASSERT_TRUE(StartPFO(*pfo));
    DatagramPeer client;
    for (const char* payload : {"one", "two", "three"})
        client.SendTo(pfo->config.LocalPort, payload);
    // All three replies arrive while the client file is still held (checked next), so relaying
    // does not wait on the file.
    EXPECT_TRUE(client.WaitFor(3));
    EXPECT_TRUE(sinks.Holding());
    sinks.Open();
    StopPFO(*pfo);
    opener.WaitUntilWritten();
    EXPECT_EQ(FileOf(client.port(), "Client"), "onetwothree");
    EXPECT_EQ(FileOf(client.port(), "Server"), "onetwothree");
}

}  // namespace
}  // namespace qf::testing
