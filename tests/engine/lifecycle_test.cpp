/*
 * Tests of a PFO's life in the engine fixture: starting, retrying after a failed bind, stopping,
 * editing through a copy, deleting, and resetting statistics. A test sets Enabled or calls
 * RequestStart or RequestStop, then ticks the reconciler and waits for Status to settle. Start,
 * stop and edit workers run on their own threads, so most checks also wait for WorkerActive to
 * clear before reading the PFO. The display double counts saves, refreshes, resorts, dropped and
 * deleted rows, and the tests read those counts as evidence of what the engine did.
 */
#include <algorithm>

#include "config/pfo_record.h"
#include "engine/engine_fixture.h"

namespace qf::testing {
namespace {

using LifecycleTest = EngineTest;

TEST_F(LifecycleTest, PortInUseIsRetriedOnTheTickTheRetryRuleNames) {
    // The occupant binds loopback and the system picks its port; the PFO is then given that same
    // port, so its listener's bind must fail while the occupant listens.
    Socket occupant = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    ASSERT_TRUE(occupant.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
    ASSERT_TRUE(occupant.Listen(1));
    PFOPtr pfo = AddTCPPFO(occupant.LocalAddress()->port(), 1);
    pfo->Enabled = true;
    ASSERT_TRUE(TickUntil(*pfo, PFOStatus::ErrorStarting));
    EXPECT_NE(pfo->resolved.StartError.find(u"Address already in use"), Text::npos);

    occupant.Close();
    // TickUntil may have ticked once after the failure already; count from here.
    pfo->StartRetryTicks = 0;
    // 500 ms / 20 ms: 25 ticks pass without a start, the 26th starts it.
    for (int tick = 1; tick <= 25; ++tick) {
        Tick();
        ASSERT_FALSE(pfo->WorkerActive) << "started on tick " << tick;
        ASSERT_EQ(pfo->Status, PFOStatus::ErrorStarting);
    }
    // The start runs on a worker, so the 26th tick only launches it and the test waits for
    // Started.
    Tick();
    EXPECT_TRUE(WaitUntil([&] { return pfo->Status == PFOStatus::Started; }));
}

TEST_F(LifecycleTest, LongReconcilerPeriodRetriesOnEveryTick) {
    // The reconciler period is made longer than the retry delay, so a single tick already covers
    // the whole delay.
    engine.preferences.StartStopInterval = 600;
    PFOPtr pfo = AddTCPPFO(FreePort(), 1);
    pfo->config.LocalIP = u"203.0.113.7";  // not ours: bind fails
    pfo->Enabled = true;
    Tick();
    ASSERT_TRUE(
        WaitUntil([&] { return pfo->Status == PFOStatus::ErrorStarting && !pfo->WorkerActive; }));
    Tick();
    // On this second tick the retry is not deferred: either a start worker was launched or the
    // retry count was reset, and either shows the retry happening on this tick.
    EXPECT_TRUE(pfo->WorkerActive || pfo->StartRetryTicks == 0);
}

TEST_F(LifecycleTest, DisablingStopsAndReenablingRestarts) {
    PFOPtr pfo = AddTCPPFO(FreePort(), 1);
    RequestStart(*pfo, display);
    // RequestStart saves the configuration once, and the display's save count records it.
    EXPECT_EQ(display.saves, 1);
    ASSERT_TRUE(TickUntil(*pfo, PFOStatus::Started));
    Tick();  // the start may have finished between ticks: let the display see it
    EXPECT_TRUE(StartPFO(*pfo));  // already running: nothing launched
    RequestStop(*pfo, display);
    ASSERT_TRUE(TickUntil(*pfo, PFOStatus::Stopped));
    // The stop is seen through the display's dropped count, which must have grown by at least one.
    EXPECT_GE(display.dropped, 1);
    RequestStart(*pfo, display);
    EXPECT_TRUE(TickUntil(*pfo, PFOStatus::Started));
}

TEST_F(LifecycleTest, ReconcilerRefreshesRowsWhoseStatusChanged) {
    PFOPtr pfo = AddTCPPFO(FreePort(), 1);
    Tick();
    // Nothing changed on the first tick, so no row was refreshed or resorted.
    EXPECT_EQ(display.refreshes, 0);
    EXPECT_EQ(display.resorts, 0);
    pfo->Status = PFOStatus::ErrorStarting;  // disabled: nothing is launched
    Tick();
    Tick();
    // Two ticks yield one refresh: the first sees Status differ from LastShownStatus and records
    // it, and the second finds them equal.
    EXPECT_EQ(display.refreshes, 1);
    EXPECT_EQ(display.resorts, 1);
    EXPECT_EQ(pfo->LastShownStatus, PFOStatus::ErrorStarting);
}

TEST_F(LifecycleTest, EditedCopyBringsARunningPFOBackOnItsNewPort) {
    TestServer server(Echo);
    PFOPtr pfo = AddTCPPFO(FreePort(), server.port());
    pfo->Enabled = true;
    ASSERT_TRUE(TickUntil(*pfo, PFOStatus::Started));

    PFOPtr copy = CopyPFOForEditing(*pfo);
    const uint16_t newPort = FreePort();
    copy->config.LocalPort = newPort;
    ASSERT_TRUE(ApplyEditedCopy(pfo, copy, display));
    // The edit is saved once and runs on a worker; only when the worker ends is the restart on the
    // new port finished.
    ASSERT_TRUE(WaitUntil([&] { return display.saves == 1 && !pfo->WorkerActive; }));
    EXPECT_EQ(pfo->Status, PFOStatus::Started);
    EXPECT_EQ(pfo->config.LocalPort, newPort);
    EXPECT_TRUE(pfo->Enabled);

    Socket client = ConnectTo(newPort);
    ASSERT_TRUE(client.SendAll("abc", 3));
    char reply[3];
    EXPECT_TRUE(client.Receive(reply, 3));
}

// Splits at every tab, so a trailing tab yields an empty last field: "a\tb\t" gives {"a", "b",
// ""}. When no tab is left, tab - at overflows to a huge count and substr takes the rest.
std::vector<Text> RecordFields(TextView record) {
    std::vector<Text> fields;
    for (size_t at = 0;;) {
        const size_t tab = record.find(u'\t', at);
        fields.emplace_back(record.substr(at, tab - at));
        if (tab == TextView::npos) return fields;
        at = tab + 1;
    }
}

// The edit reaches the live PFO whole: a configuration field that the copy or the apply left
// behind would leave the live record different from the edited one.
TEST_F(LifecycleTest, AnEditCarriesEveryFieldOfTheRecord) {
    // Both records hold 14 fields; the trailing tab leaves this one's last field empty.
    const Text before =
        u"PFO\tTCP\tDisabled\t127.0.0.1|1001\t127.0.0.1|0\t10.0.0.1|80\t100\t60000\t/a.txt\t"
        u"10000\tfirst\t10.0.0.0-10.0.0.9\t10.0.0.5-10.0.0.5\t";
    const Text after =
        u"PFO\tUDP\tDisabled\t127.0.0.2|2002\t127.0.0.3|3003\t*10.0.0.2|81, *10.0.0.3|82\t7\t"
        u"4000\t/b.txt\t20000\tsecond\t10.1.0.0-10.1.0.9\t10.1.0.5-10.1.0.5\t"
        u"ForwardICMPForUDP,EnableIPFilter,EnableDTFIPFilter,"
        u"DTFIPFilter_ApplyToExistingConnectionsOnUpdate,Outbound_Bind,UDP_Port_Bind,"
        u"Address_ReUse,TCP_NoDelay,TCP_KeepAlive";
    const std::vector<Text> oldFields = RecordFields(before), newFields = RecordFields(after);
    ASSERT_EQ(oldFields.size(), newFields.size());
    // Fields 0 to 2 are skipped; every later field must differ, so any field that the edit fails
    // to carry shows up in the final comparison.
    for (size_t k = 3; k < oldFields.size(); ++k) EXPECT_NE(oldFields[k], newFields[k]) << k;

    PFOPtr live = engine.pfos.CreateAndAppend(engine);
    ParsePFORecord(*live, before, kCurrentRecordVersion);
    // Writing must reproduce the parsed text, so the final comparison measures only the edit.
    ASSERT_EQ(WritePFORecord(*live), before);
    PFOPtr copy = CopyPFOForEditing(*live);
    EXPECT_EQ(WritePFORecord(*copy), before);
    ParsePFORecord(*copy, after, kCurrentRecordVersion);
    ASSERT_TRUE(ApplyEditedCopy(live, copy, display));
    ASSERT_TRUE(WaitUntil([&] { return display.saves == 1 && !live->WorkerActive; }));
    EXPECT_EQ(WritePFORecord(*live), after);
}

// Edits and a deletion asked while another worker holds the PFO wait behind it and run in the
// order asked: the last edit is what runs, and what was asked before a deletion cannot bring
// the PFO back.
TEST_F(LifecycleTest, WorkersAskedWhileThePFOIsBusyRunInTheOrderAsked) {
    const struct {
        const char* name;
        int edits;
        bool deleteAfter;
    } cases[] = {{"edits", 6, false}, {"edits, then a deletion", 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PFOPtr pfo = AddTCPPFO(FreePort(), 1);
        pfo->Enabled = true;
        ASSERT_TRUE(TickUntil(*pfo, PFOStatus::Started));
        ASSERT_TRUE(WaitUntil([&] { return !pfo->WorkerActive; }));
        // With the flag held, every worker asked below must queue behind it.
        ASSERT_TRUE(pfo->WorkerActive.TryClaim());  // as a stop worker would
        for (int k = 1; k <= c.edits; ++k) {
            PFOPtr copy = CopyPFOForEditing(*pfo);
            copy->config.RemotePort = uint16_t(1000 + k);
            ASSERT_TRUE(ApplyEditedCopy(pfo, copy, display));
            EXPECT_EQ(LastAskedConfiguration(pfo), copy);
        }
        if (c.deleteAfter) ASSERT_TRUE(DeletePFO(pfo, display));
        // The queued workers have not taken the flag: it is still held.
        EXPECT_FALSE(pfo->WorkerActive.TryClaim());
        SleepMs(20);  // time enough for a worker that did not wait its turn
        // Nothing queued has run yet: the original remote port of 1 is still in place.
        EXPECT_EQ(pfo->config.RemotePort, 1);
        pfo->WorkerActive.Release();

        ASSERT_TRUE(WaitUntil([&] { return !pfo->WorkerActive; }));
        // The workers ran in the order asked, so the last edit's port wins, for example 1006 with
        // six edits; a deletion asked afterwards still leaves that port but removes the PFO.
        EXPECT_EQ(pfo->config.RemotePort, 1000 + c.edits);
        // Once the queue has drained, LastAskedConfiguration points back at the live PFO.
        EXPECT_EQ(LastAskedConfiguration(pfo), pfo);
        const auto listed = engine.pfos.Snapshot();
        EXPECT_EQ(std::ranges::count(listed, pfo), c.deleteAfter ? 0 : 1);
        EXPECT_EQ(pfo->Status, c.deleteAfter ? PFOStatus::Stopped : PFOStatus::Started);
    }
}

TEST_F(LifecycleTest, DeleteRemovesTheStoppedPFOUnlessItHasNoRow) {
    PFOPtr pfo = AddTCPPFO(FreePort(), 1);
    pfo->Enabled = true;
    ASSERT_TRUE(TickUntil(*pfo, PFOStatus::Started));

    display.hasRows = false;
    // Without rows the deletion stops the PFO and reports the deleted row, but the PFO stays in
    // the list.
    ASSERT_TRUE(DeletePFO(pfo, display));
    ASSERT_TRUE(WaitUntil([&] { return display.deletedRows == 1 && !pfo->WorkerActive; }));
    EXPECT_EQ(engine.pfos.Count(), 1);

    display.hasRows = true;
    ASSERT_TRUE(DeletePFO(pfo, display));
    ASSERT_TRUE(WaitUntil([&] { return display.afterDeletes == 1; }));
    // With rows the PFO leaves the list, so a second Remove finds nothing.
    EXPECT_EQ(engine.pfos.Count(), 0);
    EXPECT_EQ(pfo->Status, PFOStatus::Stopped);
    EXPECT_FALSE(engine.pfos.Remove(*pfo));
}

TEST_F(LifecycleTest, StopLeavesStoppedAndErrorStartingPFOsAlone) {
    PFOPtr pfo = AddTCPPFO(FreePort(), 1);
    // Each of these three states counts as already stopped: StopPFO succeeds and leaves the status
    // as it was.
    for (PFOStatus s : {PFOStatus::Stopped, PFOStatus::ErrorStarting, PFOStatus::Stopping}) {
        pfo->Status = s;
        EXPECT_TRUE(StopPFO(*pfo));
        EXPECT_EQ(pfo->Status, s);
    }
    pfo->Status = PFOStatus::Idle;
    pfo->SessionCount = 3;  // a count left behind by threads that are gone
    // From Idle, a stop clears the stale count and ends in Stopped.
    EXPECT_TRUE(StopPFO(*pfo));
    EXPECT_EQ(pfo->SessionCount, 0);
    EXPECT_EQ(pfo->Status, PFOStatus::Stopped);
}

TEST_F(LifecycleTest, ShutdownAbortEndsEveryListener) {
    PFOPtr a = AddTCPPFO(FreePort(), 1), b = AddTCPPFO(FreePort(), 1);
    a->Enabled = b->Enabled = true;
    ASSERT_TRUE(TickUntil(*a, PFOStatus::Started));
    ASSERT_TRUE(TickUntil(*b, PFOStatus::Started));
    EXPECT_TRUE(WaitUntil([&] {
        // AbortAll is called again on every poll until no PFO reports running.
        AbortAll(engine);
        return !AnyPFORunning(engine);
    }));
}

TEST_F(LifecycleTest, ResetStatisticsKeepsOpenSessionsAsTheTotal) {
    PFOPtr pfo = AddTCPPFO(FreePort(), 1);
    pfo->SessionCount = 2;
    pfo->TotalSessions = 9;
    pfo->ClientBytes = 5.0;
    pfo->ServerBytes = 6.0;
    ResetStatistics(*pfo);
    // The total restarts from the sessions still open, so 9 becomes 2, and both byte counters go
    // to zero.
    EXPECT_EQ(pfo->TotalSessions, 2);
    EXPECT_EQ(pfo->ClientBytes, 0.0);
    EXPECT_EQ(pfo->ServerBytes, 0.0);
    pfo->SessionCount = 0;
}

}  // namespace
}  // namespace qf::testing
