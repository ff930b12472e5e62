/*
 * Tests the connection log and its automatic file writer against real forwarded sessions. RunOnce
 * starts an AutoLog that writes a UTF-16LE file, relays one TCP and one UDP session through the
 * engine, waits until both end lines are in the file, then stops everything. Running it twice
 * checks that the second run appends without a second byte order mark. Other tests read entries
 * through a subscribed LogQueue to check the exact totals in end entries, when Wanted is false,
 * the silencing of bad-IP rejections, and that stopping the writer flushes every queued entry at
 * once.
 */
#include "logging/auto_log.h"

#include <fstream>
#include <sstream>

#include "engine/engine_fixture.h"
#include "logging/english.h"
#include "temp_folder.h"

namespace qf::testing {
namespace {

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Pairs the bytes low byte first, and a trailing odd byte is dropped.
Text DecodeUtf16LE(const std::string& bytes) {
    Text text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    return text;
}

// Each search restarts one past the last hit, so overlapping matches count too.
size_t Count(const Text& text, TextView what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != Text::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class AutoLogTest : public EngineTest {
  protected:
    AutoLogTest() { LoadEnglish(texts); }

    // One run: a log writer, one TCP session with `payload`, then the writer's end.
    void RunOnce(const std::string& logPath, const std::string& payload) {
        ConnectionLog log(texts);
        LogOptions options = DefaultLogOptions(texts);
        options.autoLogEnabled = true;
        // Appends both totals, each followed by a bar, after a tab, so the end lines can be
        // matched on their last fields.
        options.entryTemplate += u"\t#TCD|#TSD|";
        options.autoLogFilePath = Utf8ToText(logPath);
        options.autoLogIntervalSeconds = 1;
        log.SetOptions(options);
        engine.eventSink = &log;
        AutoLog writer(engine, log, ProcessPathContext(u"/"));
        ASSERT_TRUE(writer.Start());
        // Waits until the writer has subscribed, so no event below is missed.
        ASSERT_TRUE(WaitUntil([&] { return log.subscribers().Any(); }));

        TestServer server(Echo);
        PFOPtr pfo = AddTCPPFO(FreePort(), server.port());
        ASSERT_TRUE(StartPFO(*pfo));
        {
            Socket client = ConnectTo(pfo->config.LocalPort);
            ASSERT_TRUE(client.SendAll(payload.data(), payload.size()));
            std::string echoed;
            char buffer[4096];
            // Reads until the whole payload has come back, so the TCP totals are final before the
            // socket closes.
            while (echoed.size() < payload.size()) {
                auto n = client.Receive(buffer, sizeof buffer);
                ASSERT_TRUE(n && *n > 0);
                echoed.append(buffer, *n);
            }
        }
        DatagramPeer echo([](const std::string& d) { return d; });
        PFOPtr udp = AddUDPPFO(FreePort(), echo.port());
        // A short time-out ends the UDP session soon after its one reply.
        udp->config.UDPSessionTimeout = 300;
        ASSERT_TRUE(StartPFO(*udp));
        DatagramPeer udpClient;
        udpClient.SendTo(udp->config.LocalPort, payload.substr(0, 100));
        ASSERT_TRUE(udpClient.WaitFor(1));
        // ended_ holds the end lines from earlier runs into the same file, so each run waits for
        // its own two.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Count(DecodeUtf16LE(FileBytes(logPath)), u"Session ended") >= ended_ + 2;
            },
            8000));
        StopPFO(*udp);
        ended_ += 2;
        writer.Stop();
        EXPECT_FALSE(writer.running());
        StopPFO(*pfo);
        // Gives the engine back the fixture's sink before the local log goes out of scope.
        engine.eventSink = &sink;
    }

    size_t ended_ = 0;
};

TEST_F(AutoLogTest, WritesOneLinePerEventAndAppendsWithoutASecondMark) {
    testing_support::TempFolder folder;
    const std::string path = (folder.path() / "connections.log").string();
    RunOnce(path, std::string(1234, 'a'));
    RunOnce(path, std::string(99, 'b'));

    const std::string bytes = FileBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    // The byte order mark FF FE starts the file once.
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const Text text = DecodeUtf16LE(bytes.substr(2));
    // The second run's append adds no mark inside the text.
    EXPECT_EQ(text.find(u'\uFEFF'), Text::npos);
    EXPECT_EQ(Count(text, u"Session accepted"), 4u);
    EXPECT_EQ(Count(text, u"Session ended"), 4u);
    // Each entry starts with a line break.
    EXPECT_EQ(text.substr(0, 3), u"\r\n[");
    // Each end line carries that session's exact totals: TCP echoes the payload, UDP 100 bytes.
    auto endLineWith = [&](TextView protocol, TextView totals) {
        // Walks the CRLF-separated lines, and the last line runs to the end of the text.
        for (size_t start = 0, end; start < text.size(); start = end + 2) {
            end = std::min(text.find(u"\r\n", start), text.size());
            const TextView line = TextView(text).substr(start, end - start);
            if (line.find(u"Session ended") != TextView::npos &&
                line.find(protocol) != TextView::npos && line.ends_with(totals))
                return true;
        }
        return false;
    };
    // Totals are padded to ten characters before each bar.
    EXPECT_TRUE(endLineWith(u"\tTCP\t", u"\t1234      |1234      |"));
    EXPECT_TRUE(endLineWith(u"\tTCP\t", u"\t99        |99        |"));
    EXPECT_TRUE(endLineWith(u"\tUDP\t", u"\t100       |100       |"));
}

TEST_F(AutoLogTest, EndEntriesCarryExactTotals) {
    ConnectionLog log(texts);
    LogOptions options = DefaultLogOptions(texts);
    options.entryTemplate = u"#G#E #TCD/#TSD;";
    log.SetOptions(options);
    LogQueue tail;
    log.subscribers().Subscribe(tail);
    engine.eventSink = &log;
    TestServer server([](Socket& s) {
        ReadAll(s);
        s.SendAll("0123456789", 10);
    });
    PFOPtr pfo = AddTCPPFO(FreePort(), server.port());
    ASSERT_TRUE(StartPFO(*pfo));
    {
        Socket client = ConnectTo(pfo->config.LocalPort);
        ASSERT_TRUE(client.SendAll("hello", 5));
        // The half-close lets the server's ReadAll return so that it replies.
        client.ShutdownSend();
        EXPECT_EQ(ReadAll(client), "0123456789");  // the half-close was passed on
    }
    Text all;
    ASSERT_TRUE(WaitUntil([&] {
        for (const LogEntry& e : log.subscribers().Take(tail)) all += *e;
        return Count(all, u"Session ended") == 1;
    }));
    // The accept entry has no totals yet and shows dashes. The end entry shows the 5 bytes the
    // client sent and the 10 the server sent.
    EXPECT_NE(all.find(u"Session accepted -/-;"), Text::npos);
    EXPECT_NE(all.find(u"Session ended 5/10;"), Text::npos);
    StopPFO(*pfo);
    engine.eventSink = &sink;
}

TEST_F(AutoLogTest, NothingIsFormattedWithoutSubscribersAndBadIPMayBeSilenced) {
    ConnectionLog log(texts);
    // Without subscribers nothing asks for entries, so Wanted is false.
    EXPECT_FALSE(log.Wanted());
    LogQueue tail;
    log.subscribers().Subscribe(tail);
    EXPECT_TRUE(log.Wanted());
    LogOptions options = DefaultLogOptions(texts);
    options.noLogBadIP = true;
    log.SetOptions(options);
    ConnectionEvent event{};
    event.id = EventId::RejectedBadIP;
    log.Emit(event);
    // With noLogBadIP, a bad-IP rejection is not offered, while other rejections still are.
    EXPECT_TRUE(log.subscribers().Take(tail).empty());
    event.id = EventId::RejectedTooManySessions;
    log.Emit(event);
    EXPECT_EQ(log.subscribers().Take(tail).size(), 1u);
    // After SetExiting, Wanted is false even though a subscriber remains.
    log.SetExiting();
    EXPECT_FALSE(log.Wanted());
}

// The program's stop sets the thread-stop flag long before its last events (the ends of the
// sessions it closes): the writer keeps taking entries until it is stopped, and then writes
// all it holds, in order, each once, without waiting for its interval.
TEST_F(AutoLogTest, StopWritesEverythingQueuedAndTheThreadStopFlagDoesNotEndTheWriter) {
    testing_support::TempFolder folder;
    const std::string path = (folder.path() / "tail.log").string();
    ConnectionLog log(texts);
    LogOptions options = DefaultLogOptions(texts);
    options.autoLogEnabled = true;
    options.autoLogFilePath = Utf8ToText(path);
    // The interval is long, so Stop must write without waiting for it, as the 2000 ms bound below
    // checks.
    options.autoLogIntervalSeconds = 5;
    log.SetOptions(options);
    AutoLog writer(engine, log, ProcessPathContext(u"/"));
    ASSERT_TRUE(writer.Start());
    ASSERT_TRUE(WaitUntil([&] { return log.subscribers().Any(); }));
    auto offer = [&](const char16_t* text) {
        log.subscribers().Offer(std::make_shared<const Text>(text), 100);
    };
    offer(u"a;");
    offer(u"b;");
    // The flag is set between offers, and the entry after it must still be written.
    engine.ThreadStopFlag = true;
    offer(u"c;");
    SleepMs(50);
    EXPECT_TRUE(writer.running());
    const int64_t stopAt = MonotonicMs();
    writer.Stop();
    EXPECT_LT(MonotonicMs() - stopAt, 2000);
    // Stop leaves the log without subscribers.
    EXPECT_FALSE(log.subscribers().Any());
    // The file holds the byte order mark and the three entries, each once and in order.
    EXPECT_EQ(FileBytes(path), std::string(kUtf16LEByteOrderMark) + TextToUtf16LE(u"a;b;c;"));
}

}  // namespace
}  // namespace qf::testing
