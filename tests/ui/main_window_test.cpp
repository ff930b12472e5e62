/*
 * Drives the main window controller without widgets. The fixture runs a HeadlessEventLoop on its
 * own thread, and tests reach the controller through OnWindow, which runs an action there and
 * waits, or through WaitOnWindow, which repeats a check there until it holds or five seconds pass.
 * RecordingPrompts keeps every message and question and answers from answerYes or the close key,
 * while TextClipboard keeps its text in a field. The save callback only counts calls in saves_.
 * Teardown stops every PFO and waits for the engine to count one thread before it quits the loop.
 */
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/headless_event_loop.h"
#include "config/pfo_record.h"
#include "engine/engine_fixture.h"
#include "logging/english.h"
#include "platform/clock.h"

namespace qf {
namespace {

// offersCancel is set only by AskYesNoCancel, so a test can tell which kind of question was asked.
struct Message {
    Text title;
    Text text;
    MessageIcon icon;
    bool offersCancel = false;
};

// Touched on the window's thread only; the test reads it after a Send, which orders it.
class RecordingPrompts : public UserPrompts {
  public:
    void ShowMessage(TextView title, TextView text, MessageIcon icon) override {
        messages.push_back({Text(title), Text(text), icon});
    }
    // AskYesNo and AskYesNoCancel both record the question and then answer with answerYes.
    bool AskYesNo(TextView title, TextView text) override {
        questions.push_back({Text(title), Text(text), MessageIcon::Warning});
        return answerYes;
    }
    bool AskYesNoCancel(TextView title, TextView text, MessageIcon icon) override {
        questions.push_back({Text(title), Text(text), icon, true});
        return answerYes;
    }
    // Records the question and answers with the close key, as if the box had been closed.
    Text AskKeyed(TextView title, TextView text, TextView, TextView, TextView closeKey) override {
        questions.push_back({Text(title), Text(text), MessageIcon::Warning});
        return Text(closeKey);
    }
    std::vector<Message> messages, questions;
    bool answerYes = true;
};

class TextClipboard : public Clipboard {
  public:
    Text ReadText() override { return text; }
    void WriteText(TextView written) override { text = Text(written); }
    Text text;
};

// The window runs on a thread of its own, as it does under the program's loop; the test acts
// on it through Send, which also waits for everything posted before.
class MainWindowTest : public ::testing::Test {
  protected:
    // The window thread starts only after the catalog is filled and the interval is set.
    MainWindowTest() {
        testing::LoadEnglish(texts_);
        engine_.preferences.StartStopInterval = 20;
        windowThread_ = std::thread([this] { loop_.Run(); });
    }

    // Each PFO is disabled, its worker is awaited until idle, and then it is stopped; after that
    // the engine must count one thread. Only then is the loop quit and its thread joined, so no
    // action is still running on window_ when members are destroyed.
    ~MainWindowTest() override {
        for (const PFOPtr& pfo : engine_.pfos.Snapshot()) {
            pfo->Enabled = false;
            EXPECT_TRUE(WaitUntil([&] { return !pfo->WorkerActive; }));
            StopPFO(*pfo);
        }
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard lock(engine_.CounterLock);
            return engine_.ThreadCount == 1;
        }));
        loop_.Quit();
        windowThread_.join();
    }

    // Send runs the action on the window thread and waits for it and for everything posted before
    // it. A failed Send fails the test at once.
    template <class Action>
    void OnWindow(Action action) {
        ASSERT_TRUE(loop_.Send(action));
    }

    // Polls every 2 ms against the monotonic clock and returns false once the deadline passes, so
    // a stuck condition fails after 5 s instead of hanging.
    static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
        const int64_t deadline = MonotonicMs() + timeoutMs;
        while (!condition()) {
            if (MonotonicMs() > deadline) return false;
            SleepMs(2);
        }
        return true;
    }

    // Each try runs the check on the window thread, so window state is never read from the test
    // thread.
    bool WaitOnWindow(const std::function<bool()>& condition) {
        return WaitUntil([&] {
            bool met = false;
            loop_.Send([&] { met = condition(); });
            return met;
        });
    }

    // The PFO is appended straight to the engine's list. It stays disabled unless asked otherwise,
    // and points at 127.0.0.1.
    PFOPtr AddPFO(Protocol protocol, uint16_t localPort, bool enabled = false) {
        PFOPtr pfo = engine_.pfos.CreateAndAppend(engine_);
        pfo->config.protocol = protocol;
        pfo->config.LocalPort = localPort;
        pfo->Enabled = enabled;
        pfo->config.RemoteHost = u"127.0.0.1";
        return pfo;
    }

    // All rows are read in one window action, so the texts come from one state of the list.
    std::vector<Text> ColumnTexts(int column) {
        std::vector<Text> texts;
        OnWindow([&] {
            for (size_t row = 0; row < window_.RowCount(); ++row)
                texts.push_back(window_.CellText(row, column));
        });
        return texts;
    }

    // mark names the row whose PFO counts as the selected one, even when that row is not in rows.
    void SelectRows(const std::vector<size_t>& rows, int mark) {
        OnWindow([&] { window_.Select(rows, mark); });
    }

    // Read on the window thread, where the callback counts, after everything posted before has
    // run.
    int Saves() {
        int saves = 0;
        OnWindow([&] { saves = saves_; });
        return saves;
    }

    TextCatalog texts_;
    EngineState engine_;
    Settings settings_;
    RecordingPrompts prompts_;
    int saves_ = 0;
    HeadlessEventLoop loop_;
    // Declared after every member it takes, so those are built first.
    MainWindowController window_{loop_, engine_, texts_, settings_, prompts_, [this] { ++saves_; }};
    std::thread windowThread_;
};

// With direction 1, local ports sort largest first, and the two 80s keep the order they were added
// in: UDP, then TCP. Sorting by protocol is stable, so 8080 stays ahead of 80 among the TCP rows
// and 443 ahead of 80 among the UDP rows.
TEST_F(MainWindowTest, SortsNumbersLargestFirstAndTextsSmallestFirst) {
    AddPFO(Protocol::UDP, 80);
    AddPFO(Protocol::TCP, 8080);
    AddPFO(Protocol::UDP, 443);
    AddPFO(Protocol::TCP, 80);
    settings_.SortFromColumn = kLocalPortColumn;
    settings_.SortDirection = 1;
    OnWindow([&] { window_.FillList(); });
    EXPECT_EQ(ColumnTexts(kLocalPortColumn), (std::vector<Text>{u"8080", u"443", u"80", u"80"}));
    EXPECT_EQ(ColumnTexts(kProtocolColumn), (std::vector<Text>{u"TCP", u"UDP", u"UDP", u"TCP"}));

    settings_.SortFromColumn = kProtocolColumn;  // stable: equal protocols keep their order
    OnWindow([&] { window_.Sort(); });
    EXPECT_EQ(ColumnTexts(kProtocolColumn), (std::vector<Text>{u"TCP", u"TCP", u"UDP", u"UDP"}));
    EXPECT_EQ(ColumnTexts(kLocalPortColumn), (std::vector<Text>{u"8080", u"80", u"443", u"80"}));

    OnWindow([&] { window_.ClickColumnHeader(kLocalPortColumn); });  // reverses the direction
    EXPECT_EQ(settings_.SortDirection, -1);
    EXPECT_EQ(ColumnTexts(kLocalPortColumn), (std::vector<Text>{u"80", u"80", u"443", u"8080"}));
}

// The last two button states follow whether the selected PFO is enabled: {true, true, false, true}
// for the enabled one and {true, true, true, false} for the disabled one.
TEST_F(MainWindowTest, SelectionRuleEnablesTheButtonsForTheSelectedPFO) {
    const ButtonStates none{};
    ButtonStates buttons;
    auto buttonsNow = [&] {
        OnWindow([&] { buttons = window_.Buttons(); });
        return buttons;
    };
    OnWindow([&] { window_.FillList(); });
    EXPECT_EQ(buttonsNow(), none);  // no rows

    PFOPtr on = AddPFO(Protocol::TCP, 1001, true);
    PFOPtr off = AddPFO(Protocol::TCP, 1000, false);
    settings_.SortFromColumn = kLocalPortColumn;
    OnWindow([&] { window_.FillList(); });  // rows: on (1001), off (1000)
    EXPECT_EQ(buttonsNow(), none);          // nothing selected

    SelectRows({0}, 0);
    EXPECT_EQ(buttonsNow(), (ButtonStates{true, true, false, true}));
    SelectRows({1}, 1);
    EXPECT_EQ(buttonsNow(), (ButtonStates{true, true, true, false}));
    SelectRows({1}, 0);  // the mark decides, although its row is not selected
    OnWindow([&] { EXPECT_EQ(window_.SelectedPFO(), on); });
    SelectRows({}, 0);
    EXPECT_EQ(buttonsNow(), none);

    SelectRows({1}, 1);
    // DropSelection and RequestSelectRow are called from the test thread. The next OnWindow sees
    // their effect because Send waits for everything posted before it.
    window_.DropSelection(*on);  // not the selected PFO: nothing changes
    OnWindow([&] { EXPECT_EQ(window_.SelectedPFO(), off); });
    window_.DropSelection(*off);
    EXPECT_EQ(buttonsNow(), none);

    window_.RequestSelectRow(0);
    OnWindow([&] { EXPECT_EQ(window_.SelectedPFO(), on); });
}

// The start error is written under ResolvedLock. It shows while the status is ErrorStarting, and
// the selected start error text is empty once the status is Started.
TEST_F(MainWindowTest, StatusShowsWhyTheSelectedPFODidNotStart) {
    PFOPtr pfo = AddPFO(Protocol::TCP, 1000);  // disabled: the reconciler does not retry it
    {
        std::lock_guard lock(pfo->ResolvedLock);
        pfo->resolved.StartError = u"Address already in use";
    }
    pfo->Status = PFOStatus::ErrorStarting;
    OnWindow([&] {
        window_.Open();
        window_.AddWatcher();
    });
    SelectRows({0}, 0);
    auto startErrorIs = [&](TextView expected) {
        return WaitOnWindow([&] { return window_.Status().selectedStartError == expected; });
    };
    EXPECT_TRUE(startErrorIs(u"Address already in use"));
    pfo->Status = PFOStatus::Started;  // an old reason is not shown beside a running PFO
    EXPECT_TRUE(startErrorIs(u""));
}

// With no sessions the title is the program name; with sessions it counts them. 2,048 client bytes
// show as "2.00 KB", and the rates read "0.00 bps". The busy title replaces the normal one until
// it is turned off.
TEST_F(MainWindowTest, TitleCountsTheSessionsOfAllPFOs) {
    PFOPtr pfo = AddPFO(Protocol::TCP, 1000);
    pfo->ClientBytes = 2048.0;  // before the first sample: counted, but no rate
    OnWindow([&] {
        window_.Open();
        window_.AddWatcher();
    });
    auto titleIs = [&](TextView expected) {
        return WaitOnWindow([&] { return window_.Title() == expected; });
    };
    EXPECT_TRUE(titleIs(u"Quillmark Ferrox"));
    pfo->SessionCount = 1;
    EXPECT_TRUE(titleIs(u"1 sessions -- Ferrox"));
    SelectRows({0}, 0);
    EXPECT_TRUE(WaitOnWindow([&] {
        const StatusTexts& status = window_.Status();
        return status.selectedSessions == u"1" && status.selectedClientBytes == u"2.00 KB" &&
               status.selectedServerRate == u"0.00 bps" && status.collectiveRate == u"0.00 bps";
    }));
    EXPECT_TRUE(
        WaitOnWindow([&] { return window_.CellText(0, kSessionsColumn) == u"1/0 (0.00 bps)"; }));
    window_.RequestBusyTitle(true);
    EXPECT_TRUE(titleIs(u"Please wait while network interfaces are enumerated..."));
    window_.RequestBusyTitle(false);
    pfo->SessionCount = 0;
    EXPECT_TRUE(titleIs(u"Quillmark Ferrox"));
    OnWindow([&] { window_.StopTimers(); });
}

// A service that nobody looks at must not wake every 20 ms for texts nobody reads; the status
// and traffic timers follow the watchers, and a new watcher finds the texts current at once.
TEST_F(MainWindowTest, DisplayTimersRunOnlyWhileSomethingWatches) {
    PFOPtr pfo = AddPFO(Protocol::TCP, 1000);
    OnWindow([&] { window_.Open(); });
    pfo->SessionCount = 3;
    SleepMs(300);  // many status and traffic periods, and the reconciler ticks meanwhile
    Text title, sessions;
    auto read = [&] {
        title = window_.Title();
        sessions = window_.CellText(0, kSessionsColumn);
    };
    OnWindow(read);
    EXPECT_EQ(title, u"Quillmark Ferrox");
    EXPECT_EQ(sessions, u"0/0 (0.00 bps)");

    OnWindow([&] {
        window_.AddWatcher();
        read();
    });
    EXPECT_EQ(title, u"3 sessions -- Ferrox");
    EXPECT_EQ(sessions, u"3/0 (0.00 bps)");

    OnWindow([&] { window_.RemoveWatcher(); });
    pfo->SessionCount = 0;
    SleepMs(300);
    OnWindow(read);
    EXPECT_EQ(title, u"3 sessions -- Ferrox");

    // A page watches for a while after each request, then no longer.
    OnWindow([&] {
        window_.KeepWatching(600);
        read();
    });
    EXPECT_EQ(title, u"Quillmark Ferrox");
    pfo->SessionCount = 2;
    EXPECT_TRUE(WaitOnWindow([&] { return window_.Title() == u"2 sessions -- Ferrox"; }));
    SleepMs(900);
    pfo->SessionCount = 0;
    SleepMs(300);
    OnWindow(read);
    EXPECT_EQ(title, u"2 sessions -- Ferrox");
    OnWindow([&] { window_.StopTimers(); });
}

// What a view repaints: the cells named to it. With every row sampled each 100 ms, only the
// cells whose text changed may be named.
class CellRecorder : public MainWindowObserver {
  public:
    // Only cell notices are kept, and the list is touched on the window thread alone.
    void RowsReset() override {}
    void CellChanged(size_t row, int column) override { cells.emplace_back(row, column); }
    void StatusChanged() override {}
    std::vector<std::pair<size_t, int>> cells;  // window thread
};

// The row of pfo is looked up rather than assumed. 250 ms spans more than one 100 ms sample. After
// the session change only the sessions cell is named, and two RefreshRow calls after a note change
// name the note cell once.
TEST_F(MainWindowTest, NamesToTheViewOnlyTheCellsWhoseTextChanged) {
    AddPFO(Protocol::TCP, 1000);
    PFOPtr pfo = AddPFO(Protocol::TCP, 1001);
    CellRecorder view;
    size_t row = 0;
    auto named = [&] {
        std::vector<std::pair<size_t, int>> cells;
        OnWindow([&] { cells = std::exchange(view.cells, {}); });
        return cells;
    };
    OnWindow([&] {
        window_.SetObserver(&view);
        window_.Open();
        window_.AddWatcher();
        row = window_.RowPFO(0) == pfo ? 0 : 1;
    });
    // The first samples count every row as changed; their texts are the same.
    SleepMs(250);
    EXPECT_TRUE(named().empty());

    pfo->SessionCount = 1;
    pfo->TotalSessions = 3;
    EXPECT_TRUE(
        WaitOnWindow([&] { return window_.CellText(row, kSessionsColumn) == u"1/3 (0.00 bps)"; }));
    SleepMs(250);
    const std::vector<std::pair<size_t, int>> sessions{{row, kSessionsColumn}};
    EXPECT_EQ(named(), sessions);

    {
        std::lock_guard lock(pfo->ConfigLock);
        pfo->config.Note = u"changed";
    }
    window_.RefreshRow(*pfo);
    window_.RefreshRow(*pfo);
    const std::vector<std::pair<size_t, int>> note{{row, kNoteColumn}};
    EXPECT_EQ(named(), note);
    OnWindow([&] {
        window_.StopTimers();
        window_.SetObserver(nullptr);
    });
    pfo->SessionCount = 0;
}

// Column settings changed before Open do not show, so the layout matches the defaults. Toggling
// shows the note column at width 100 and hides the status column at width 0. Switching the profile
// saves those widths into settings_.Columns, restores column 4's default order, sets
// ShowUncommonColumns and gives the OL adapter column its expanded width. One save follows.
TEST_F(MainWindowTest, LayoutComesFromTheActiveColumnProfile) {
    settings_.Columns[4].Order = 17;
    settings_.Columns[9].Order = -1;
    OnWindow([&] { window_.Open(); });
    ListLayout layout;
    OnWindow([&] { layout = window_.Layout(); });
    for (int i = 0; i < kColumnCount; ++i) {
        EXPECT_EQ(layout.order[i], kDefaultPFOListColumns[i].Order) << i;
        EXPECT_EQ(layout.widths[i], kDefaultPFOListColumns[i].Width) << i;
    }
    OnWindow([&] {
        window_.ToggleColumn(kNoteColumn);    // hidden: shown at 100
        window_.ToggleColumn(kStatusColumn);  // shown: hidden
        window_.SwitchColumnProfile();        // saves the compact widths first
        layout = window_.Layout();
        window_.StopTimers();
    });
    EXPECT_EQ(Saves(), 1);  // also waits for the save, which writes the settings record
    EXPECT_TRUE(settings_.ShowUncommonColumns);
    EXPECT_EQ(settings_.Columns[kNoteColumn].Width, 100);
    EXPECT_EQ(settings_.Columns[kStatusColumn].Width, 0);
    EXPECT_EQ(settings_.Columns[4].Order, kDefaultPFOListColumns[4].Order);
    EXPECT_EQ(layout.widths[kOLAdapterColumn],
              kDefaultPFOListColumns[kOLAdapterColumn].WidthExpanded);
}

// Runs against a real echo server on a free port. With no selection, StartSelected only shows a
// message. With a selection it enables the PFO and saves once, and the reconciler starts it.
// RestartStarted stops the PFO, which ends the open session, then starts it again, so a second
// connection brings the total to two. StopSelected disables the PFO and drops the selection,
// leaving no count of it in the status texts.
TEST_F(MainWindowTest, StartStopAndRestartSetTheWishAndTheReconcilerFollows) {
    testing::TestServer server(testing::Echo);
    PFOPtr pfo = AddPFO(Protocol::TCP, testing::FreePort());
    pfo->config.LocalIP = u"127.0.0.1";
    pfo->config.RemoteHost = u"127.0.0.1";
    pfo->config.RemotePort = server.port();
    OnWindow([&] {
        window_.Open();
        window_.AddWatcher();
        window_.StartSelected();
    });
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text,
              u"There is no currently selected port-forwarding-operation.");

    SelectRows({0}, 0);
    OnWindow([&] { window_.StartSelected(); });
    EXPECT_TRUE(pfo->Enabled);
    EXPECT_TRUE(WaitOnWindow([&] { return window_.CellText(0, kStatusColumn) == u"Started"; }));
    EXPECT_EQ(ColumnTexts(kOnOffColumn), std::vector<Text>{u"Enabled"});
    EXPECT_EQ(Saves(), 1);
    Socket held = testing::ConnectTo(pfo->config.LocalPort);
    EXPECT_EQ(testing::RoundTrip(held, "through the window"), "through the window");
    EXPECT_TRUE(WaitUntil([&] { return pfo->SessionCount == 1; }));

    OnWindow([&] { window_.RestartStarted(); });  // the stop ends the session
    EXPECT_TRUE(WaitUntil([&] { return pfo->SessionCount == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return pfo->Status == PFOStatus::Started; }));
    Socket again = testing::ConnectTo(pfo->config.LocalPort);
    EXPECT_EQ(testing::RoundTrip(again, "after the restart"), "after the restart");

    SelectRows({0}, 0);  // the stop of the restart dropped the selection
    EXPECT_TRUE(WaitOnWindow([&] { return window_.Status().selectedTotalSessions == u"2"; }));
    OnWindow([&] { window_.StopSelected(); });
    EXPECT_TRUE(WaitOnWindow([&] { return window_.CellText(0, kStatusColumn) == u"Stopped"; }));
    EXPECT_EQ(ColumnTexts(kOnOffColumn), std::vector<Text>{u"Disabled"});
    // The stop dropped the selection: no count of the PFO is left to pass for a selected one.
    EXPECT_TRUE(WaitOnWindow([&] {
        const StatusTexts& status = window_.Status();
        return !window_.SelectedPFO() && status.nothingSelected == u"No item selected" &&
               status.selectedTotalSessions.empty() && status.selectedClientBytes.empty() &&
               status.selectedClientRate.empty();
    }));
    OnWindow([&] { window_.StopTimers(); });
}

// The first answer is no, and both PFOs remain. With yes, the stopping PFO is refused with a
// message and the stopped one is removed. One save follows once its row is gone, and the mark
// stays on the stopping PFO. Its status is set to Stopped before teardown.
TEST_F(MainWindowTest, DeleteAsksRefusesAStoppingPFOAndSavesOnceTheRowIsGone) {
    PFOPtr stopping = AddPFO(Protocol::TCP, 1001);
    PFOPtr stopped = AddPFO(Protocol::TCP, 1000);
    settings_.SortFromColumn = kLocalPortColumn;
    OnWindow([&] { window_.FillList(); });
    stopping->Status = PFOStatus::Stopping;

    SelectRows({0, 1}, 0);
    prompts_.answerYes = false;
    OnWindow([&] { window_.DeleteSelected(); });
    EXPECT_EQ(engine_.pfos.Count(), 2);

    prompts_.answerYes = true;
    OnWindow([&] { window_.DeleteSelected(); });
    ASSERT_EQ(prompts_.questions.size(), 2u);
    EXPECT_EQ(prompts_.questions[1].text,
              u"Are you sure you wish to delete the currently selected port forwarding operation?");
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].title, u"Not while stopping");
    EXPECT_EQ(prompts_.messages[0].text, u"You may not delete this item while it is stopping.");

    EXPECT_TRUE(WaitUntil([&] { return engine_.pfos.Count() == 1; }));
    EXPECT_TRUE(WaitOnWindow([&] { return window_.RowCount() == 1 && saves_ == 1; }));
    OnWindow([&] {
        EXPECT_EQ(window_.RowPFO(0), stopping);
        EXPECT_EQ(window_.SelectedPFO(), stopping);  // the mark stayed on it
    });
    stopping->Status = PFOStatus::Stopped;
}

// Delete all asks with a cancel choice. After yes, every PFO is gone and the rows, the selection
// and the button states are all cleared.
TEST_F(MainWindowTest, DeleteAllRemovesEveryPFO) {
    for (uint16_t port : {1000, 1001, 1002}) AddPFO(Protocol::UDP, port);
    OnWindow([&] { window_.FillList(); });
    SelectRows({1}, 1);
    OnWindow([&] { window_.DeleteAll(); });
    EXPECT_TRUE(prompts_.questions.at(0).text.starts_with(
        u"Are you sure you wish to delete all current port forwards?"));
    EXPECT_TRUE(prompts_.questions.at(0).offersCancel);
    EXPECT_TRUE(WaitUntil([&] { return engine_.pfos.Count() == 0; }));
    EXPECT_TRUE(WaitOnWindow([&] {
        return window_.RowCount() == 0 && !window_.SelectedPFO() &&
               window_.Buttons() == ButtonStates{};
    }));
}

// A PFO made in the dialog shows its addresses at once, as one read from the file does.
TEST_F(MainWindowTest, ConfirmedNewPFOShowsItsResolvedAddresses) {
    // CreatePFO makes a PFO that is not yet in the engine's list. AddConfirmedPFO adds its row
    // with the address columns filled at once and the adapter columns empty.
    PFOPtr pfo = CreatePFO(engine_);
    pfo->config.LocalIP = u"127.0.0.1";
    pfo->config.OLAddress = u"127.0.0.2";
    std::vector<Text> shown;
    OnWindow([&] {
        window_.AddConfirmedPFO(pfo);
        for (int column : {kLocalIPColumn, kAdapterColumn, kOLAddressColumn, kOLAdapterColumn})
            shown.push_back(window_.CellText(0, column));
    });
    EXPECT_EQ(shown, (std::vector<Text>{u"127.0.0.1", u"", u"127.0.0.2", u""}));
}

// The rows sort 2002 then 2001. Copying all writes the records from the last row up, each ending
// in CRLF, so first comes before second, while copying the selection writes only row 0. Pasting
// accepts text with LF line ends only: it adds two PFOs, shows one message and saves once. Text
// with no record, even one line that only looks like a record, is refused with an error.
TEST_F(MainWindowTest, CopiesAndPastesPFORecords) {
    PFOPtr first = AddPFO(Protocol::TCP, 2001);
    PFOPtr second = AddPFO(Protocol::UDP, 2002);
    settings_.SortFromColumn = kLocalPortColumn;
    OnWindow([&] { window_.FillList(); });  // rows: 2002, 2001
    TextClipboard clipboard;
    OnWindow([&] { window_.CopyAllPFOs(clipboard); });  // from the last row to the first
    EXPECT_EQ(clipboard.text, WritePFORecord(*first) + u"\r\n" + WritePFORecord(*second) + u"\r\n");

    SelectRows({0}, 0);
    OnWindow([&] { window_.CopySelectedPFOs(clipboard); });
    EXPECT_EQ(clipboard.text, WritePFORecord(*second) + u"\r\n");

    OnWindow([&] { window_.CopyAllPFOs(clipboard); });
    std::erase(clipboard.text, u'\r');  // as a Linux program would hand it over
    OnWindow([&] { window_.PastePFOs(clipboard); });
    EXPECT_EQ(engine_.pfos.Count(), 4);
    EXPECT_EQ(ColumnTexts(kLocalPortColumn),
              (std::vector<Text>{u"2002", u"2002", u"2001", u"2001"}));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, u"The port forwards (PFOs) were created successfully!");
    EXPECT_TRUE(WaitOnWindow([&] { return saves_ == 1; }));

    clipboard.text = u"no forwarding here\r\nPF0\tlookalike";
    OnWindow([&] { window_.PastePFOs(clipboard); });
    EXPECT_EQ(engine_.pfos.Count(), 4);
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[1].text, u"No PFOs were found in the clipboard.");
    EXPECT_EQ(prompts_.messages[1].icon, MessageIcon::Error);

    // Tabs and line breaks frame records; other control characters are refused, all of them.
    for (const Text& field : {Text(u"127.0.0.1\x1b[2J"), Text(u"a\x7f"), Text(u"a\0b", 3)}) {
        // The field is spliced into an otherwise well-formed record that is followed by a valid
        // one, yet the whole paste is refused.
        clipboard.text = u"PFO\tTCP\tEnabled \t" + field + u"|2003\t|0\t10.0.0.1|80\r\n" +
                         WritePFORecord(*first);
        OnWindow([&] { window_.PastePFOs(clipboard); });
        EXPECT_EQ(engine_.pfos.Count(), 4);
        EXPECT_EQ(prompts_.messages.back().text,
                  u"The text contains control characters that are not allowed here.");
        EXPECT_EQ(prompts_.messages.back().icon, MessageIcon::Error);
    }
}

// With no selection, NoteForSelection returns nothing and shows a message. With all three selected
// it offers the last note that is not blank, skipping c's. Setting the note changes every selected
// PFO, shows the note column at width 100 and saves once.
TEST_F(MainWindowTest, NoteIsOfferedFromTheSelectionAndSetOnAllOfIt) {
    PFOPtr a = AddPFO(Protocol::TCP, 3003);
    PFOPtr b = AddPFO(Protocol::TCP, 3002);
    PFOPtr c = AddPFO(Protocol::TCP, 3001);
    a->config.Note = u"first";
    b->config.Note = u"second";
    c->config.Note = u"  ";
    settings_.SortFromColumn = kLocalPortColumn;
    OnWindow([&] {
        window_.Open();
        window_.StopTimers();
    });
    std::optional<Text> offered;
    OnWindow([&] { offered = window_.NoteForSelection(); });
    EXPECT_FALSE(offered);
    EXPECT_EQ(prompts_.messages.size(), 1u);

    SelectRows({0, 1, 2}, 0);
    OnWindow([&] { offered = window_.NoteForSelection(); });
    EXPECT_EQ(offered, u"second");  // the last one that is not blank
    OnWindow([&] { window_.SetNoteOfSelection(u"lab"); });
    EXPECT_EQ(ColumnTexts(kNoteColumn), (std::vector<Text>{u"lab", u"lab", u"lab"}));
    OnWindow([&] { EXPECT_EQ(window_.Layout().widths[kNoteColumn], 100); });
    EXPECT_EQ(Saves(), 1);
}

// RefreshRow and Resort are called from a worker thread, and a PFO with no row is ignored. A
// Stopping status drawn by a refresh is replaced once Reconcile runs. After MarkSettingsSaved,
// refreshes and SaveSettings do nothing: the note keeps its old text and no save is made.
TEST_F(MainWindowTest, RowRefreshesFromOtherThreadsUntilTheSettingsAreSavedForExit) {
    PFOPtr shown = AddPFO(Protocol::TCP, 4000);
    OnWindow([&] { window_.FillList(); });
    PFOPtr unlisted = AddPFO(Protocol::TCP, 4001);
    {
        std::lock_guard lock(shown->ConfigLock);
        shown->config.Note = u"from a worker";
    }
    std::thread worker([&] {
        window_.RefreshRow(*unlisted);  // no row: ignored
        window_.RefreshRow(*shown);
        window_.Resort();
    });
    worker.join();
    EXPECT_EQ(ColumnTexts(kNoteColumn), std::vector<Text>{u"from a worker"});

    // A status the reconciler never saw, drawn by a refresh, is redrawn when it ends.
    shown->Status = PFOStatus::Stopping;
    window_.RefreshRow(*shown);
    EXPECT_EQ(ColumnTexts(kStatusColumn), std::vector<Text>{u"Stopping"});
    shown->Status = PFOStatus::Stopped;
    OnWindow([&] { Reconcile(engine_, window_); });
    EXPECT_EQ(ColumnTexts(kStatusColumn), std::vector<Text>{u"Stopped"});

    OnWindow([&] { window_.MarkSettingsSaved(); });
    {
        std::lock_guard lock(shown->ConfigLock);
        shown->config.Note = u"too late";
    }
    window_.RefreshRow(*shown);
    window_.SaveSettings();
    EXPECT_EQ(ColumnTexts(kNoteColumn), std::vector<Text>{u"from a worker"});
    EXPECT_EQ(Saves(), 0);
}

// Resetting sets the total sessions to the open count of 2 and the client bytes to zero, so the
// cell reads "2/2". The open count is set back to 0 at the end.
TEST_F(MainWindowTest, ResetStatisticsKeepsTheOpenSessions) {
    PFOPtr pfo = AddPFO(Protocol::TCP, 5000);
    pfo->SessionCount = 2;
    pfo->TotalSessions = 9;
    pfo->ClientBytes = 100.0;
    OnWindow([&] { window_.FillList(); });
    SelectRows({0}, 0);
    OnWindow([&] { window_.ResetSelectedStatistics(); });
    EXPECT_EQ(pfo->TotalSessions, 2);
    EXPECT_EQ(pfo->ClientBytes, 0.0);
    EXPECT_EQ(ColumnTexts(kSessionsColumn), std::vector<Text>{u"2/2 (0.00 bps)"});
    pfo->SessionCount = 0;
}

}  // namespace
}  // namespace qf
