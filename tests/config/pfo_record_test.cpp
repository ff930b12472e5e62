/*
 * Tests the tab-separated PFO record text. WritePFORecord turns a PFO into one line,
 * ParsePFORecord reads a line back into a PFO made by CreatePFO, and ParsePFORecordList creates
 * PFOs from each line that starts with the record marker. The version argument picks the layout:
 * current records use "|" between host and port, 4.0 uses ":" and a "*" bounce prefix, 3.9 lacks
 * the outbound-local field, and 1.0 and below hold options as Yes/No fields. Missing fields keep
 * CreatePFO's defaults, and out-of-range numbers are clamped. One test checks that name lookups
 * run without the list lock.
 */
#include "config/pfo_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "config/pfo_limits.h"
#include "net/address.h"
#include "platform/clock.h"
#include "settings_fixture.h"
#include "text_cases.h"

namespace qf {
namespace {

using testing_support::Ranges;
using testing_support::TextCase;

// The fields in order are: marker, protocol, state ("Enabled " with its trailing space), local
// host|port, outbound local, destinations, max sessions, UDP timeout, DTFIP path, interval,
// escaped note, accept ranges, reject ranges and option names.
constexpr TextView kExampleRecord =
    u"PFO\tTCP\tEnabled \t192.168.0.2|8080\t|0\t10.0.0.8|80, 10.0.0.9|8081\t100\t60000\t\t10000"
    u"\tweb%20front\t10.0.0.0-10.255.255.255\t\tEnableIPFilter,TCP_NoDelay";

std::vector<Text> RangeTexts(const RangeListPtr& ranges) {
    std::vector<Text> texts;
    for (const AddressRange& range : *ranges)
        texts.push_back(FormatAddress(range.low) + u"-" + FormatAddress(range.high));
    return texts;
}

class PFORecordTest : public ::testing::Test {
  protected:
    // Parses at the current record version unless a test asks for an older layout.
    PFOPtr Parsed(TextView record, double version = kCurrentRecordVersion) {
        PFOPtr pfo = CreatePFO(engine);
        ParsePFORecord(*pfo, record, version);
        return pfo;
    }

    TextCatalog texts;
    EngineState engine;
};

TEST_F(PFORecordTest, WritesTheExampleFieldByField) {
    // Only fields that differ from CreatePFO's defaults are set. TCP, 100 sessions, a 60000
    // timeout and a 10000 interval must come out as the defaults do.
    PFOPtr pfo = CreatePFO(engine);
    pfo->Enabled = true;
    pfo->config.LocalIP = u"192.168.0.2";
    pfo->config.LocalPort = 8080;
    pfo->config.RemoteHost = u"10.0.0.8";
    pfo->config.RemotePort = 80;
    pfo->config.ExtraRemoteDestinations = {{u"10.0.0.9", 8081}};
    pfo->config.Note = u"web front";
    pfo->filters.AcceptRanges = Ranges({{u"10.0.0.0", u"10.255.255.255"}});
    pfo->config.EnableIPFilter = true;
    pfo->config.TCP_NoDelay = true;
    EXPECT_EQ(WritePFORecord(*pfo), kExampleRecord);
}

TEST_F(PFORecordTest, ReadsTheExampleIntoEveryField) {
    // A line break before the marker is accepted, as it is in a written record list.
    const PFOPtr pfo = Parsed(Text(u"\r\n") + Text(kExampleRecord));
    EXPECT_EQ(pfo->config.protocol, Protocol::TCP);
    EXPECT_TRUE(pfo->Enabled);
    EXPECT_EQ(pfo->config.LocalIP, u"192.168.0.2");
    EXPECT_EQ(pfo->config.LocalPort, 8080);
    EXPECT_EQ(pfo->config.OLAddress, u"");
    EXPECT_EQ(pfo->config.OLPort, 0);
    EXPECT_EQ(pfo->config.RemoteHost, u"10.0.0.8");
    EXPECT_EQ(pfo->config.RemotePort, 80);
    EXPECT_FALSE(pfo->config.Bounce);
    ASSERT_EQ(pfo->config.ExtraRemoteDestinations.size(), 1u);
    EXPECT_EQ(pfo->config.ExtraRemoteDestinations[0].host, u"10.0.0.9");
    EXPECT_EQ(pfo->config.ExtraRemoteDestinations[0].port, 8081);
    EXPECT_EQ(pfo->config.MaxSessions, 100);
    EXPECT_EQ(pfo->config.UDPSessionTimeout, 60000);
    EXPECT_EQ(pfo->config.DTFIPFilePath, u"");
    EXPECT_EQ(pfo->config.DTFIPInterval, 10000);
    EXPECT_EQ(pfo->config.Note, u"web front");
    EXPECT_EQ(RangeTexts(pfo->filters.AcceptRanges),
              (std::vector<Text>{u"10.0.0.0-10.255.255.255", u"0.0.0.0-0.0.0.0"}));
    EXPECT_EQ(pfo->filters.RejectRanges, nullptr);
    EXPECT_TRUE(pfo->config.EnableIPFilter);
    EXPECT_TRUE(pfo->config.TCP_NoDelay);
    EXPECT_FALSE(pfo->config.TCP_KeepAlive || pfo->config.ForwardICMPForUDP ||
                 pfo->config.Outbound_Bind);
}

// Every field gets a value other than its default. The note's tab, CR and LF must not reach the
// record, and rewriting the parsed PFO must give the same line.
TEST_F(PFORecordTest, EveryFieldSurvivesWritingAndReading) {
    PFOPtr pfo = CreatePFO(engine);
    pfo->config.protocol = Protocol::UDP;
    pfo->config.LocalIP = u"fe80::1%2";
    pfo->config.LocalPort = 65535;
    pfo->config.OLAddress = u"10.0.0.5";
    pfo->config.OLPort = 4000;
    pfo->config.Bounce = true;
    pfo->config.RemoteHost = u"";
    pfo->config.RemotePort = 53;
    pfo->config.ExtraRemoteDestinations = {{u"10.0.0.9", 5300}, {u"::1", 5301}};
    pfo->config.MaxSessions = 0;
    pfo->config.UDPSessionTimeout = 2000000;
    pfo->config.DTFIPFilePath = u"/var/lib/filter list.txt";
    pfo->config.DTFIPInterval = 1234567;
    pfo->config.Note = u"50% off\ttwo  spaces, a %20 and\r\na line break";
    pfo->filters.AcceptRanges = Ranges({{u"10.0.0.0", u"10.0.0.9"}, {u"fe80::1", u"fe80::ff"}});
    pfo->filters.RejectRanges = Ranges({{u"10.0.0.5", u"10.0.0.5"}});
    pfo->config.ForwardICMPForUDP = pfo->config.EnableDTFIPFilter = pfo->config.UDP_Port_Bind =
        true;
    pfo->config.DTFIPFilter_ApplyToExistingConnectionsOnUpdate = pfo->config.TCP_KeepAlive = true;
    const Text record = WritePFORecord(*pfo);
    ASSERT_EQ(record.find_first_of(u"\r\n"), Text::npos);
    const PFOPtr read = Parsed(record);
    EXPECT_EQ(WritePFORecord(*read), record);
    EXPECT_EQ(read->config.Note, pfo->config.Note);
    EXPECT_TRUE(read->config.Bounce);
}

// Escaping doubles "%" and writes space, tab, CR and LF as %20, %09, %0D and %0A. Decoding reads
// left to right once, so "%%%%41" gives back "%%41" and not "%A".
TEST_F(PFORecordTest, NotesAreEscapedAndDecodedInOnePass) {
    struct Case {
        TextView note;
        TextView escaped;
    };
    const Case cases[] = {
        {u"50% off\tnow", u"50%%%20off%09now"},
        {u"a %20", u"a%20%%20"},
        {u"%%41", u"%%%%41"},
        {u"two\r\nlines", u"two%0D%0Alines"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        PFOPtr pfo = CreatePFO(engine);
        pfo->config.Note = c.note;
        const Text record = WritePFORecord(*pfo);
        EXPECT_NE(record.find(Text(u"\t") + Text(c.escaped) + u"\t"), Text::npos)
            << TextToUtf8(c.note);
        EXPECT_EQ(Parsed(record)->config.Note, c.note) << TextToUtf8(c.note);
    }
}

// A record up to the note field: TCP, enabled, port 1 to localhost:2, limits 1.
constexpr TextView kHead = u"PFO\tTCP\tEnabled \t|1\t|0\tlocalhost|2\t1\t1\t\t1\t";

// Decoding stops at the first escape it cannot read and keeps that escape and everything after it
// as written. That is why "%20" stays in "50%zz%20off", while "a%20b%" becomes "a b%".
TEST_F(PFORecordTest, NoteDecodingKeepsTheRestAfterAnEscapeItCannotRead) {
    const TextCase cases[] = {
        {u"%41%42", u"AB"},
        {u"50%zz%20off", u"50%zz%20off"},
        {u"a%20b%", u"a b%"},
        {u"100%4", u"100%4"},
    };
    for (const auto& [field, note] : cases)
        EXPECT_EQ(Parsed(Text(kHead) + Text(field))->config.Note, note) << TextToUtf8(field);
}

// Protocol, state and option names are matched without regard to case, options are trimmed, an
// unknown name is skipped, and "Yes" counts as enabled.
TEST_F(PFORecordTest, ReadsLooseSpellings) {
    const PFOPtr pfo = Parsed(
        u"PFO\tudp\tYes\t|1\t|0\tlocalhost|2\t1\t1\t\t1\t\t\t\t tcp_keepalive , "
        u"outbound_bind,Bogus");
    EXPECT_EQ(pfo->config.protocol, Protocol::UDP);
    EXPECT_TRUE(pfo->Enabled);
    EXPECT_TRUE(pfo->config.TCP_KeepAlive);
    EXPECT_TRUE(pfo->config.Outbound_Bind);
    EXPECT_FALSE(pfo->config.TCP_NoDelay || pfo->config.EnableIPFilter);
    // Another protocol word leaves the default, and the position still moves by three.
    const PFOPtr other = Parsed(u"PFO\tSCTP\tEnabled \t|7\t|0\tlocalhost|2");
    EXPECT_EQ(other->config.protocol, Protocol::TCP);
    EXPECT_EQ(other->config.LocalPort, 0) << "the field after the protocol was read as 'P'";
}

// In 4.0, host and port are split by ":", the fifth field is the outbound local address, and a "*"
// before the destinations sets Bounce.
TEST_F(PFORecordTest, Version4_0HasColonSeparatorsAndTheOutboundLocalField) {
    const PFOPtr pfo = Parsed(
        u"PFO\tTCP\tEnabled \t192.168.0.2:8080\t10.0.0.5:7000\t*10.0.0.8:80, *10.0.0.9:8081"
        u"\t100000\t120000",
        4.0);
    EXPECT_EQ(pfo->config.LocalIP, u"192.168.0.2");
    EXPECT_EQ(pfo->config.LocalPort, 8080);
    EXPECT_EQ(pfo->config.OLAddress, u"10.0.0.5");
    EXPECT_EQ(pfo->config.OLPort, 7000);
    EXPECT_TRUE(pfo->config.Bounce);
    EXPECT_EQ(pfo->config.RemoteHost, u"10.0.0.8");
    EXPECT_EQ(pfo->config.RemotePort, 80);
    ASSERT_EQ(pfo->config.ExtraRemoteDestinations.size(), 1u);
    EXPECT_EQ(pfo->config.ExtraRemoteDestinations[0].host, u"10.0.0.9");
    EXPECT_EQ(pfo->config.MaxSessions, 100000);
    EXPECT_EQ(pfo->config.UDPSessionTimeout, 120000);
}

// In 3.9 the fifth field is already the destinations, so every later field sits one place earlier
// than in 4.0.
TEST_F(PFORecordTest, Version3_9HasNoOutboundLocalField) {
    const PFOPtr pfo = Parsed(
        u"PFO\tUDP\tDisabled\t192.168.0.2:8080\t10.0.0.8:80\t7\t9000\t/f\t500\tn\t\t\tTCP_NoDelay",
        3.9);
    EXPECT_EQ(pfo->config.OLAddress, u"");
    EXPECT_EQ(pfo->config.RemoteHost, u"10.0.0.8");
    EXPECT_EQ(pfo->config.RemotePort, 80);
    EXPECT_EQ(pfo->config.MaxSessions, 7);
    EXPECT_EQ(pfo->config.UDPSessionTimeout, 9000);
    EXPECT_EQ(pfo->config.DTFIPFilePath, u"/f");
    EXPECT_EQ(pfo->config.DTFIPInterval, 500);
    EXPECT_EQ(pfo->config.Note, u"n");
    EXPECT_TRUE(pfo->config.TCP_NoDelay);
}

// After the timeout come the 1.0 Yes/No fields: ICMP forwarding, IP filter and DTFIP filter, then
// path, interval, apply-on-update, note and the two range fields, then outbound bind, UDP port
// bind and address reuse. TCP_NoDelay has no field and keeps its prior value.
TEST_F(PFORecordTest, Version1_0HasBooleanFieldsForTheOptions) {
    PFOPtr pfo = CreatePFO(engine);
    pfo->config.TCP_NoDelay = true;
    ParsePFORecord(*pfo,
                   u"PFO\tTCP\tEnabled \t1.2.3.4:80\t5.6.7.8:81\t10\t2000\tYes\tNo\tYes\t/f\t300"
                   u"\tYes\tnote\t\t\tNo\tYes\tYes",
                   1.0);
    EXPECT_EQ(pfo->config.RemoteHost, u"5.6.7.8");
    EXPECT_TRUE(pfo->config.ForwardICMPForUDP);
    EXPECT_FALSE(pfo->config.EnableIPFilter);
    EXPECT_TRUE(pfo->config.EnableDTFIPFilter);
    EXPECT_EQ(pfo->config.DTFIPFilePath, u"/f");
    EXPECT_EQ(pfo->config.DTFIPInterval, 300);
    EXPECT_TRUE(pfo->config.DTFIPFilter_ApplyToExistingConnectionsOnUpdate);
    EXPECT_EQ(pfo->config.Note, u"note");
    EXPECT_FALSE(pfo->config.Outbound_Bind);
    EXPECT_TRUE(pfo->config.UDP_Port_Bind);
    EXPECT_TRUE(pfo->config.Address_ReUse);
    EXPECT_TRUE(pfo->config.TCP_NoDelay) << "kept as it was";
}

// Below 1.0, the three booleans after the timeout still read as in 1.0, so "Yes" sets
// EnableIPFilter, but all five advanced options are cleared whatever they held.
TEST_F(PFORecordTest, BelowVersion1_0AllAdvancedOptionsAreOff) {
    PFOPtr pfo = CreatePFO(engine);
    pfo->config.setAdvancedOptions({true, true, true, true, true});
    ParsePFORecord(*pfo, u"PFO\tTCP\tEnabled \t1.2.3.4:80\t5.6.7.8:81\t10\t2000\tNo\tYes\tNo", 0.9);
    EXPECT_TRUE(pfo->config.EnableIPFilter);
    const AdvancedOptions off = pfo->config.advancedOptions();
    EXPECT_FALSE(off.Outbound_Bind || off.UDP_Port_Bind || off.Address_ReUse || off.TCP_NoDelay ||
                 off.TCP_KeepAlive);
}

TEST_F(PFORecordTest, ARecordCutShortKeepsTheDefaultsOfWhatIsMissing) {
    // The fields up to the end of the text are read and the rest keep CreatePFO's values; the
    // accept list stays null.
    const PFOPtr cut = Parsed(u"PFO\tTCP\tEnabled \t|9000\t|0\t10.0.0.1|81\t5");
    EXPECT_EQ(cut->config.LocalPort, 9000);
    EXPECT_EQ(cut->config.MaxSessions, 5);
    EXPECT_EQ(cut->config.UDPSessionTimeout, 60000);
    EXPECT_EQ(cut->config.DTFIPInterval, 10000);
    EXPECT_EQ(cut->filters.AcceptRanges, nullptr);

    // An empty destinations field ends reading: the default remote host and limits stay.
    const PFOPtr noDestination = Parsed(u"PFO\tTCP\tEnabled \t|9000\t|0\t\t7\t8");
    EXPECT_EQ(noDestination->config.RemoteHost, engine.defaults.RemoteHost);
    EXPECT_EQ(noDestination->config.RemotePort, 80);
    EXPECT_EQ(noDestination->config.MaxSessions, 100);

    // The record ends at its line end; the next line is not its continuation.
    const PFOPtr twoLines = Parsed(u"PFO\tTCP\tEnabled \t|9000\t|0\tlocalhost|1\r\n5\t6");
    EXPECT_EQ(twoLines->config.MaxSessions, 100);
}

// Hand-made and damaged records wrap nothing, and the values that older records hold with a
// meaning of their own stay: port 0, no sessions, an interval of 0.
TEST_F(PFORecordTest, KeepsNumbersInTheRangesTheFormsApply) {
    // Worked cases: port 70000 becomes 65535 and -1 becomes 0, sessions 1e12 becomes INT32_MAX, a
    // timeout of 999 is raised to the minimum, and an interval of 90000000 is cut to the maximum.
    // "1.9" reads as 1, while an interval of 0 is kept.
    const struct {
        TextView record;
        uint16_t local, ol, remote, extra;
        int32_t maxSessions, udpSessionTimeout, dtfipInterval;
    } cases[] = {
        {u"|70000\t|-1\tlocalhost|65536, x|131072\t1e12\t999\t\t-1", 65535, 0, 65535, 65535,
         INT32_MAX, kMinUDPSessionTimeout, kMinDTFIPInterval},
        {u"|0\t|0\tlocalhost|0, x|-7\t0\t-1\t\t0", 0, 0, 0, 0, 0, kMinUDPSessionTimeout, 0},
        {u"|8080\t|5\tlocalhost|80, x|81\t-3\t1e10\t\t90000000", 8080, 5, 80, 81, 0, INT32_MAX,
         kMaxDTFIPInterval},
        {u"|1.9\t|0\tlocalhost|2, x|3\t100\t60000\t\t5", 1, 0, 2, 3, 100, 60000, kMinDTFIPInterval},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(TextToUtf8(c.record));
        const PFOPtr pfo = Parsed(u"PFO\tUDP\tEnabled \t" + Text(c.record));
        EXPECT_EQ(pfo->config.LocalPort, c.local);
        EXPECT_EQ(pfo->config.OLPort, c.ol);
        EXPECT_EQ(pfo->config.RemotePort, c.remote);
        ASSERT_EQ(pfo->config.ExtraRemoteDestinations.size(), 1u);
        EXPECT_EQ(pfo->config.ExtraRemoteDestinations[0].port, c.extra);
        EXPECT_EQ(pfo->config.MaxSessions, c.maxSessions);
        EXPECT_EQ(pfo->config.UDPSessionTimeout, c.udpSessionTimeout);
        EXPECT_EQ(pfo->config.DTFIPInterval, c.dtfipInterval);
    }
}

// An entry ends its bound at the first text that is no address, and a lone address is a
// one-address range. With three bounds, only the first two are used. Even a field with no readable
// range gets the terminator.
TEST_F(PFORecordTest, ReadsRangeEntriesTolerantly) {
    struct Case {
        TextView field;
        std::vector<Text> ranges;  // without the terminator
    };
    const Case cases[] = {
        {u"10.0.0.1 - 10.0.0.5x-junk,1,", {u"10.0.0.1-10.0.0.5"}},
        {u"10.0.0.7", {u"10.0.0.7-10.0.0.7"}},
        {u"fe80::1-fe80::9-fe80::ff, 1.2.3.4-1.2.3.5", {u"fe80::1-fe80::9", u"1.2.3.4-1.2.3.5"}},
        {u"x1.2.3.4", {}},
    };
    for (const Case& c : cases) {
        const PFOPtr pfo = Parsed(Text(kHead) + u"note\t" + Text(c.field));
        ASSERT_NE(pfo->filters.AcceptRanges, nullptr) << TextToUtf8(c.field);
        std::vector<Text> expected = c.ranges;
        expected.push_back(u"0.0.0.0-0.0.0.0");
        EXPECT_EQ(RangeTexts(pfo->filters.AcceptRanges), expected) << TextToUtf8(c.field);
    }
    // A blank field leaves the list as it was.
    PFOPtr kept = CreatePFO(engine);
    kept->filters.RejectRanges = Ranges({{u"1.1.1.1", u"1.1.1.2"}});
    ParsePFORecord(*kept, Text(kHead) + u"note\t\t \t", kCurrentRecordVersion);
    EXPECT_EQ(kept->filters.AcceptRanges, nullptr);
    EXPECT_EQ(RangeTexts(kept->filters.RejectRanges).front(), u"1.1.1.1-1.1.1.2");
}

TEST_F(PFORecordTest, LiteralHostsAreTheirOwnResolutionAndNamesAreLookedUp) {
    // Literal addresses are their own resolved text. "localhost" is left unresolved here, and a
    // failed lookup leaves the text empty and parsing continues.
    const PFOPtr pfo =
        Parsed(u"PFO\tTCP\tEnabled \t127.0.0.1|1\tlocalhost|0\tunresolvable.invalid|2");
    EXPECT_EQ(pfo->resolved.LocalResolvedText, u"127.0.0.1");
    EXPECT_EQ(pfo->resolved.OLResolvedText, u"") << "localhost stays unresolved";
    EXPECT_EQ(pfo->resolved.RemoteResolvedText, u"") << "a failed lookup does not stop reading";
    EXPECT_EQ(pfo->config.RemoteHost, u"unresolvable.invalid");
    const PFOPtr v6 = Parsed(u"PFO\tTCP\tEnabled \t|1\t::1|0\t*1.2.3.4|2");
    EXPECT_EQ(v6->resolved.LocalResolvedText, u"");
    EXPECT_EQ(v6->resolved.OLResolvedText, u"::1");
    EXPECT_EQ(v6->resolved.RemoteResolvedText, u"1.2.3.4");
}

TEST_F(PFORecordTest, ListReadsEveryMarkedLineWhereverItStands) {
    engine.pfos.CreateAndAppend(engine);
    // A record starts only at "PFO" plus a tab right after "\n" or "\r\n". "not PFO", "PFO TCP",
    // "PFOTCP" and lowercase "pfo" are ignored.
    const Text text =
        u"garbage\nPFO\tUDP\tEnabled \t|1\t|0\tlocalhost|2\r\nnot PFO\tTCP\n"
        u"PFO\tTCP\tDisabled\t|3\t|0\tlocalhost|4\r\nPFO TCP";
    EXPECT_EQ(ParsePFORecordList(engine, u"\r\n" + text, false, kCurrentRecordVersion).created, 2);
    ASSERT_EQ(engine.pfos.Count(), 3);
    EXPECT_EQ(engine.pfos.Snapshot()[1]->config.LocalPort, 1);
    EXPECT_EQ(engine.pfos.Snapshot()[2]->config.LocalPort, 3);

    // Passing true replaces the list, so only the new PFO remains and created counts just that
    // one.
    EXPECT_EQ(ParsePFORecordList(engine, u"\r\nPFO\tTCP\tEnabled \t|5\t|0\tlocalhost|6", true, 100)
                  .created,
              1);
    ASSERT_EQ(engine.pfos.Count(), 1);
    EXPECT_EQ(engine.pfos.Snapshot()[0]->config.LocalPort, 5);

    EXPECT_EQ(ParsePFORecordList(engine, u"\r\nPFOTCP\r\npfo\tTCP", false, 100).created, 0);
    EXPECT_EQ(engine.pfos.Count(), 1);
}

// Pasted records whose host names the name service answers slowly: the list stays free for
// the window, the web pages and the engine's threads meanwhile.
TEST(PFORecordListLocking, NameLookupsDoNotHoldTheListLock) {
    // lookUpName blocks until answer is set or about ten seconds pass.
    std::atomic<bool> looking{false}, answer{false};
    ResolverSystem system;
    system.lookUpName = [&](const std::string&) -> Result<SocketAddress> {
        looking = true;
        for (int waited = 0; !answer && waited < 10000; ++waited) SleepMs(1);
        return ParseAddress(u"192.0.2.1", false);
    };
    EngineState engine(system);
    std::thread paste([&] {
        ParsePFORecordList(engine, u"\r\nPFO\tTCP\tEnabled \t|1\t|0\tslow.example|2", false, 100);
    });
    // The list lock is tried only after the lookup has started. Getting it within 500 ms shows the
    // paste is not holding it while it waits.
    for (int waited = 0; !looking && waited < 5000; ++waited) SleepMs(1);
    ASSERT_TRUE(looking);
    bool locked = false;
    for (int waited = 0; !locked && waited < 500; ++waited) {
        locked = engine.pfos.PFOListLock.try_lock();
        if (!locked) SleepMs(1);
    }
    if (locked) engine.pfos.PFOListLock.unlock();
    // answer is set only after the lock is released, so the paste cannot add its PFO while this
    // thread holds the lock.
    answer = true;
    paste.join();
    EXPECT_TRUE(locked);
    ASSERT_EQ(engine.pfos.Count(), 1);
    // resolved is read under ResolvedLock, the lock the paste writes it under.
    std::lock_guard lock(engine.pfos.Snapshot()[0]->ResolvedLock);
    EXPECT_EQ(engine.pfos.Snapshot()[0]->resolved.RemoteResolvedText, u"192.0.2.1");
}

// A text of bare markers asked for one PFO each, gigabytes for a large paste.
TEST_F(PFORecordTest, ListStopsAtTheMostPFOsAListHolds) {
    // The PFO that already exists counts toward kMaxPFOs. kMaxPFOs+4 markers therefore create
    // kMaxPFOs-1 PFOs and leave 5 out, and once the list is full a single marker is left out.
    engine.pfos.CreateAndAppend(engine);
    Text markers;
    for (int i = 0; i < kMaxPFOs + 4; ++i) markers += u"\r\nPFO\t";
    const PFORecordsRead read = ParsePFORecordList(engine, markers, false, 100);
    EXPECT_EQ(read.created, kMaxPFOs - 1);
    EXPECT_EQ(read.leftOut, 5);
    EXPECT_EQ(engine.pfos.Count(), kMaxPFOs);
    EXPECT_EQ(ParsePFORecordList(engine, u"\r\nPFO\t", false, 100).leftOut, 1);
    EXPECT_EQ(DescribePFOsLeftOut(5), u"At most 10000 PFOs can exist: 5 more were not read.");
}

TEST_F(PFORecordTest, WritesTheListWithALineBreakBeforeEachRecord) {
    // An empty list writes an empty text. Each record is preceded by "\r\n", and a new PFO writes
    // as TCP, Disabled, on 127.0.0.1.
    EXPECT_EQ(WritePFORecords(engine.pfos), u"");
    engine.pfos.CreateAndAppend(engine)->config.LocalPort = 1;
    engine.pfos.CreateAndAppend(engine)->config.LocalPort = 2;
    const Text records = WritePFORecords(engine.pfos);
    EXPECT_TRUE(records.starts_with(u"\r\nPFO\tTCP\tDisabled\t127.0.0.1|1\t"));
    EXPECT_NE(records.find(u"\r\nPFO\tTCP\tDisabled\t127.0.0.1|2\t"), Text::npos);
}

// Wraps each host in brackets so that an empty host remains visible next to its port.
Text DestinationsText(const std::vector<RemoteDestination>& destinations) {
    Text text;
    for (const RemoteDestination& d : destinations)
        text += u"[" + d.host + u"]" + FormatIntegerText(d.port);
    return text;
}

// Entries are split at commas and each one is kept: an empty one becomes an empty host with port
// 0, so the i-th host always pairs with the i-th port. "*" marks are dropped, a doubled "|" is
// read as one, and 70000 is clamped to 65535. Blank text yields no entry, while "," yields two.
TEST(ParseDestinationList, KeepsEveryEntrySoThatHostsAndPortsStayPairs) {
    const struct {
        TextView text;
        TextView entries;  // [host]port each
    } cases[] = {
        {u"10.0.0.9|8081, *10.0.0.10||8082,,  h*|70000",
         u"[10.0.0.9]8081[10.0.0.10]8082[]0[h]65535"},
        {u"a|1,,b|2", u"[a]1[]0[b]2"},
        {u"a|1,", u"[a]1[]0"},
        {u",", u"[]0[]0"},
        {u"", u""},
        {u"  ", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToUtf8(DestinationsText(ParseDestinationList(c.text, u"|"))),
                  TextToUtf8(c.entries))
            << TextToUtf8(c.text);
}

TEST_F(PFORecordTest, EmptyExtraDestinationsOfARecordKeepTheirPlace) {
    const struct {
        TextView field;
        TextView extras;
        TextView written;
    } cases[] = {
        {u"10.0.0.1|1,,b|2", u"[]0[b]2", u"10.0.0.1|1, |0, b|2"},
        {u"10.0.0.1|1, b|2,", u"[b]2[]0", u"10.0.0.1|1, b|2, |0"},
        {u"10.0.0.1|1", u"", u"10.0.0.1|1"},
    };
    for (const auto& c : cases) {
        // The first destination becomes RemoteHost and RemotePort and the rest become extras. An
        // empty extra is written back in its place as " |0", with ", " between entries.
        const PFOPtr pfo = Parsed(u"PFO\tUDP\tEnabled \t|9000\t|0\t" + Text(c.field) + u"\t7\t8");
        EXPECT_EQ(pfo->config.RemoteHost, u"10.0.0.1");
        EXPECT_EQ(pfo->config.RemotePort, 1);
        EXPECT_EQ(TextToUtf8(DestinationsText(pfo->config.ExtraRemoteDestinations)),
                  TextToUtf8(c.extras));
        EXPECT_NE(WritePFORecord(*pfo).find(u"\t" + Text(c.written) + u"\t"), Text::npos)
            << TextToUtf8(WritePFORecord(*pfo));
    }
}

}  // namespace
}  // namespace qf
