/*
 * Runs the main window against a real engine and controller on Qt's loop, checking the list's
 * cells, its menu, the clipboard and the modal questions that commands raise. The fixture builds
 * languages, settings and the controller before the window. Hooks only count saves and forced
 * exits, so tests can assert on them without the program ending. Modal boxes block inside
 * RunCommand or a minimise, so each test arms OnNextModal before the call that shows the box, and
 * nests a second handler inside the first when one box leads to another. Tests that start PFOs
 * stop the controller's timers before the fixture is destroyed.
 */
#include "ui/qt/main_window_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/language_loader.h"
#include "config/language_codes.h"
#include "config/pfo_record.h"
#include "engine/engine_fixture.h"
#include "modal_windows.h"
#include "resources/text_resources.h"
#include "ui/qt/qt_event_loop.h"

// Lets GoogleTest print QString values in failure messages. It is declared in Qt's namespace so
// argument-dependent lookup finds it next to QString.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }
QT_END_NAMESPACE

namespace qf {
namespace {

using testing::OnNextModal;
using testing::WaitFor;

// The window runs on Qt's loop on the test's thread (main.cpp makes the application); modal
// boxes are answered by a poll that runs inside their own loop.
class MainWindowViewTest : public ::testing::Test {
  protected:
    // The welcome screen is turned off so no extra window opens first. Sorting starts on the local
    // port column, which the header test relies on.
    MainWindowViewTest() {
        languages_.LoadLanguageTables({});
        settings_.ShowWelcomeScreen = false;
        settings_.SortFromColumn = kLocalPortColumn;
        controller_.LoadListLayout();
        DesktopHooks hooks;
        hooks.shutdown = [] {};
        // The forced exit and settings save hooks only count their calls, so the tests can check
        // them while the process keeps running.
        hooks.forceExit = [this] { ++forceExits_; };
        hooks.loadLanguage = [this](int index, const Text& path) {
            languages_.LoadLanguage(index, path);
        };
        hooks.saveSettings = [this] { ++saves_; };
        view_ = std::make_unique<MainWindowView>(controller_, settings_, texts_, prompts_, hooks);
        // The constructor waits until the window is exposed, so every test starts with a laid-out
        // window whose header and list can be clicked.
        view_->ShowFirstTime();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
    }

    // Destroys the window first, while the controller, prompts, texts and settings it was given
    // still exist.
    ~MainWindowViewTest() override { view_.reset(); }

    PFOPtr AddPFO(Protocol protocol, uint16_t localPort, bool enabled = false) {
        PFOPtr pfo = engine_.pfos.CreateAndAppend(engine_);
        pfo->config.protocol = protocol;
        pfo->config.LocalPort = localPort;
        pfo->config.LocalIP = u"127.0.0.1";
        pfo->config.RemoteHost = u"127.0.0.1";
        pfo->config.RemotePort = 9000;
        pfo->Enabled = enabled;
        return pfo;
    }

    // Reads the display text of one column for every row in the current order, so sorting can be
    // checked as a list such as {"8080", "443", "80"}.
    QStringList Column(int column) {
        QStringList texts;
        QAbstractItemModel* model = view_->List().model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }

    void SelectRows(std::initializer_list<int> rows) {
        QItemSelectionModel* selection = view_->List().selectionModel();
        selection->clearSelection();
        // Selecting each row through setCurrentIndex with the Rows flag adds it to the selection
        // rather than replacing it, so {0, 1} selects both rows.
        for (int row : rows)
            selection->setCurrentIndex(view_->List().model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    void ClickHeader(int column) {
        QHeaderView* header = view_->List().horizontalHeader();
        // Apart enough that no two clicks make a double click; the header laid out meanwhile.
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        // Clicks the middle of the section so the click lands on that column even if neighbouring
        // sections are resized.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    // Only for boxes that are QMessageBox; it clicks the standard button the test names.
    static void Press(QWidget* box, QMessageBox::StandardButton button) {
        qobject_cast<QMessageBox*>(box)->button(button)->click();
    }

    TextCatalog texts_;
    // Loads languages with an empty handler for its two-text callback, so any report it makes goes
    // nowhere during tests.
    LanguageLoader languages_{texts_, TextResource, ProcessPathContext(u"/"),
                              [](TextView, TextView) {}};
    EngineState engine_;
    Settings settings_;
    QtEventLoop loop_;
    QtPrompts prompts_{settings_, texts_};
    int saves_ = 0;
    int forceExits_ = 0;
    // Declared after loop_, engine_, texts_, settings_ and prompts_, so all of these are
    // constructed before the controller that is given them; its save callback counts into the same
    // saves_ as the hook.
    MainWindowController controller_{loop_,     engine_,  texts_,
                                     settings_, prompts_, [this] { ++saves_; }};
    std::unique_ptr<MainWindowView> view_;
};

// The record is written from a second engine state, so the window's own engine starts empty and
// the pasted PFO is its only row.
TEST_F(MainWindowViewTest, PastedPFOAppearsInTheList) {
    EngineState other;
    PFOPtr source = other.pfos.CreateAndAppend(other);
    source->config.protocol = Protocol::UDP;
    source->config.LocalPort = 5353;
    source->config.RemoteHost = u"192.0.2.7";
    source->config.RemotePort = 53;
    QApplication::clipboard()->setText(QString::fromStdU16String(WritePFORecord(*source)));

    QString message;
    // Armed before RunCommand, because pasting shows a box that blocks until answered; the box
    // text is kept and compared with program text 19.
    OnNextModal([&](QWidget* box) {
        message = qobject_cast<QMessageBox*>(box)->text();
        Press(box, QMessageBox::Ok);
    });
    view_->RunCommand(kCmdPastePFOs);
    EXPECT_EQ(message, QString::fromStdU16String(texts_.Program(19)));
    EXPECT_EQ(Column(kLocalPortColumn), QStringList{"5353"});
    EXPECT_EQ(Column(kProtocolColumn), QStringList{"UDP"});
    EXPECT_EQ(Column(kRemoteHostColumn), QStringList{"192.0.2.7"});
}

TEST_F(MainWindowViewTest, RowShowsTheSessionsAndRateOfRealTraffic) {
    testing::TestServer server(testing::Echo);
    PFOPtr pfo = AddPFO(Protocol::TCP, testing::FreePort(), true);
    pfo->config.RemotePort = server.port();
    // Open starts the timers that refresh the list and start enabled PFOs, so the status cell
    // changes to "Started" with no further call.
    controller_.Open();  // the timers and the reconciler, which starts the PFO
    auto cell = [&](int column) { return Column(column).value(0); };
    ASSERT_TRUE(WaitFor([&] { return cell(kStatusColumn) == "Started"; }))
        << cell(kStatusColumn).toStdString();
    EXPECT_EQ(cell(kSessionsColumn), "0/0 (0.00 bps)");
    {
        Socket session = testing::ConnectTo(pfo->config.LocalPort);
        const std::string chunk = testing::Pattern(4096, 1);
        // Traffic is kept flowing on each poll until the cell shows one open session out of one
        // and a rate other than zero.
        EXPECT_TRUE(WaitFor([&] {
            EXPECT_EQ(testing::RoundTrip(session, chunk), chunk);
            const QString sessions = cell(kSessionsColumn);
            return sessions.startsWith("1/1 (") && !sessions.endsWith("(0.00 bps)");
        })) << cell(kSessionsColumn).toStdString();
        // The title follows on its own timer.
        EXPECT_TRUE(WaitFor([&] { return view_->windowTitle() == "1 sessions -- Ferrox"; }))
            << view_->windowTitle().toStdString();
    }
    // With the socket closed at the end of the block, the first number drops back to 0 while the
    // second stays at 1.
    EXPECT_TRUE(WaitFor([&] { return cell(kSessionsColumn) == "0/1 (0.00 bps)"; }))
        << cell(kSessionsColumn).toStdString();
    pfo->Enabled = false;
    EXPECT_TRUE(WaitFor([&] { return cell(kStatusColumn) == "Stopped" && !pfo->WorkerActive; }));
    controller_.StopTimers();
}

// The list says "Error starting"; the status area under it says why, for the selected PFO.
TEST_F(MainWindowViewTest, SelectedPFOThatCannotStartShowsWhy) {
    // The holder listens on a free loopback port, so the PFO given that same local port cannot
    // bind it and ends in "Error starting".
    Socket holder = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    ASSERT_TRUE(holder.Bind(SocketAddress::Loopback(AddressFamily::IPv4)));
    ASSERT_TRUE(holder.Listen(1));
    AddPFO(Protocol::TCP, holder.LocalAddress()->port(), true);
    controller_.Open();
    ASSERT_TRUE(WaitFor([&] { return Column(kStatusColumn).value(0) == "Error starting"; }));
    auto* why = view_->findChild<QLabel*>(QStringLiteral("startError"));
    ASSERT_NE(why, nullptr);
    // The reason stays hidden until the failing row is selected.
    EXPECT_FALSE(why->isVisible());
    SelectRows({0});
    EXPECT_TRUE(WaitFor([&] { return why->isVisible() && !why->text().isEmpty(); }));
    controller_.StopTimers();
}

TEST_F(MainWindowViewTest, HeaderClicksSortByLocalPortAndProtocol) {
    AddPFO(Protocol::UDP, 80);
    AddPFO(Protocol::TCP, 8080);
    AddPFO(Protocol::UDP, 443);
    // Starts from -1, so the first header click on the already sorting column gives +1.
    settings_.SortDirection = -1;
    controller_.FillList();

    ClickHeader(kLocalPortColumn);  // direction +1: numbers largest first
    EXPECT_EQ(Column(kLocalPortColumn), (QStringList{"8080", "443", "80"}));
    ClickHeader(kLocalPortColumn);
    EXPECT_EQ(Column(kLocalPortColumn), (QStringList{"80", "443", "8080"}));
    // Clicking a different column also starts at +1; for texts that puts "TCP" before "UDP".
    ClickHeader(kProtocolColumn);  // direction +1: texts smallest first
    EXPECT_EQ(Column(kProtocolColumn), (QStringList{"TCP", "UDP", "UDP"}));
    ClickHeader(kProtocolColumn);
    EXPECT_EQ(Column(kProtocolColumn), (QStringList{"UDP", "UDP", "TCP"}));
}

// One non-separator menu action as the test sees it: caption and whether it is enabled.
struct ShownItem {
    QString text;
    bool enabled;
};

std::vector<ShownItem> ItemsOf(QMenu& menu) {
    std::vector<ShownItem> items;
    for (QAction* action : menu.actions())
        if (!action->isSeparator()) items.push_back({action->text(), action->isEnabled()});
    return items;
}

// The first PFO is TCP and enabled, the second UDP and disabled, so Start and Stop are each
// enabled according to the selected rows.
TEST_F(MainWindowViewTest, ContextMenuForOneAndTwoRows) {
    AddPFO(Protocol::TCP, 8081, true);
    AddPFO(Protocol::UDP, 5301, false);
    controller_.FillList();  // rows: 8081 (TCP, on), 5301 (UDP, off)

    SelectRows({0});
    std::unique_ptr<QMenu> menu = view_->MakeListMenu();
    std::vector<ShownItem> items = ItemsOf(*menu);
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0].text, "Edit");
    EXPECT_EQ(items[1].text, "Admin's note");
    EXPECT_EQ(items[2].text, "Copy Local address --127.0.0.1:8081-- to clipboard");
    EXPECT_EQ(items[3].text, "Copy Remote address --127.0.0.1:9000-- to clipboard");
    EXPECT_EQ(items[4].text, "Copy whole PFO to clipboard");
    EXPECT_EQ(items[5].text, "View in Web browser -- http://127.0.0.1:8081");
    EXPECT_EQ(items[6].text, "Start");
    EXPECT_FALSE(items[6].enabled);  // the PFO is enabled already
    EXPECT_EQ(items[7].text, "Stop");
    EXPECT_TRUE(items[7].enabled);
    EXPECT_EQ(items[8].text, "Reset data statistics");
    EXPECT_EQ(items[9].text, "Delete");

    SelectRows({0, 1});
    menu = view_->MakeListMenu();
    items = ItemsOf(*menu);
    ASSERT_EQ(items.size(), 10u);
    // With two rows selected, copy and browse captions show the first address followed by the star
    // run seen here.
    EXPECT_EQ(items[2].text, "Copy Local address --127.0.0.1:8081 * * * * * -- to clipboard");
    EXPECT_EQ(items[4].text, "Copy whole PFOs to clipboard");
    EXPECT_EQ(items[5].text, "View in Web browser -- http://127.0.0.1:8081 * * * * * ");
    EXPECT_TRUE(items[6].enabled && items[7].enabled);  // both, for rows that differ

    // Without the web browser item the UDP menu has 9 items, so Start and Stop move up to indices
    // 5 and 6.
    SelectRows({1});  // a UDP PFO has no web address
    items = ItemsOf(*view_->MakeListMenu());
    ASSERT_EQ(items.size(), 9u);
    EXPECT_TRUE(items[5].enabled);   // Start
    EXPECT_FALSE(items[6].enabled);  // Stop

    // With no selection the menu changes to the one for all PFOs, running from Start to Delete
    // All.
    view_->List().clearSelection();  // no row: the PFO menu
    items = ItemsOf(*view_->MakeListMenu());
    EXPECT_EQ(items.front().text, "Start");
    EXPECT_EQ(items.back().text, "Delete All");
}

TEST_F(MainWindowViewTest, CopyOfTwoPFOsPutsBothRecordsOnTheClipboard) {
    PFOPtr first = AddPFO(Protocol::TCP, 8081);
    PFOPtr second = AddPFO(Protocol::UDP, 5301);
    controller_.FillList();
    SelectRows({0, 1});
    std::unique_ptr<QMenu> menu = view_->MakeListMenu();
    // Triggers the copy action found by the command number stored in its data, rather than by its
    // caption.
    for (QAction* action : menu->actions())
        if (action->data().toInt() == kCmdCopyPFOs) action->trigger();
    // Each record is followed by CRLF, including the last one.
    const QString expected = QString::fromStdU16String(WritePFORecord(*first) + u"\r\n" +
                                                       WritePFORecord(*second) + u"\r\n");
    EXPECT_TRUE(WaitFor([&] { return QApplication::clipboard()->text() == expected; }))
        << QApplication::clipboard()->text().toStdString();

    // Pasted back, they become two more rows.
    OnNextModal([](QWidget* box) { Press(box, QMessageBox::Ok); });
    view_->RunCommand(kCmdPastePFOs);
    EXPECT_EQ(view_->List().model()->rowCount(), 4);
}

TEST_F(MainWindowViewTest, DeleteOfAStoppingPFOIsRefused) {
    PFOPtr pfo = AddPFO(Protocol::TCP, 8081);
    // The status is set by hand so the PFO looks as if it were stopping.
    pfo->Status = PFOStatus::Stopping;
    controller_.FillList();
    SelectRows({0});
    QString refusal;
    // The delete confirmation comes first; the handler for the refusal box is armed before Yes is
    // pressed, because pressing it leads straight to that second modal box.
    OnNextModal([&](QWidget* question) {
        OnNextModal([&](QWidget* box) {
            refusal = qobject_cast<QMessageBox*>(box)->text();
            Press(box, QMessageBox::Ok);
        });
        Press(question, QMessageBox::Yes);
    });
    view_->RunCommand(kCmdDelete);
    EXPECT_EQ(refusal, QString::fromStdU16String(texts_.Program(130)));
    EXPECT_EQ(engine_.pfos.Snapshot().size(), 1u);
    // Returns the PFO to Stopped so it is not left stopping when the fixture ends.
    pfo->Status = PFOStatus::Stopped;
}

TEST_F(MainWindowViewTest, FirstMinimiseAsksAboutTheTrayAndYesSetsItsKeys) {
    QString question;
    OnNextModal([&](QWidget* box) {
        question = qobject_cast<QMessageBox*>(box)->text();
        Press(box, QMessageBox::Yes);
    });
    view_->showMinimized();
    // Waits for the answer to be recorded, since the question comes from the minimise event on the
    // loop rather than from a direct call.
    ASSERT_TRUE(WaitFor([&] { return settings_.Minimization.HasBeforeMinimized; }));
    EXPECT_EQ(question, QString::fromStdU16String(texts_.General(106)));
    EXPECT_TRUE(settings_.Minimization.SystemTrayIconEnabled);
    EXPECT_TRUE(settings_.Minimization.SystemTrayOnlyWhenMinimized);
    EXPECT_TRUE(settings_.Minimization.HideWindowWhenMinimized);
    // Without a tray the window is never hidden, so it stays reachable.
    QTest::qWait(50);
    EXPECT_TRUE(view_->isVisible());

    // Restoring and minimising again must show no modal box, because the question is asked only
    // once.
    view_->showNormal();  // the second minimise asks nothing
    view_->showMinimized();
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowViewTest, ForceExitWarnsAndEndsOnlyOnYes) {
    // Each answer runs the same command; only Yes reaches the forced exit hook.
    const struct {
        QMessageBox::StandardButton answer;
        int forceExits;
    } cases[] = {{QMessageBox::No, 0}, {QMessageBox::Cancel, 0}, {QMessageBox::Yes, 1}};
    for (const auto& c : cases) {
        forceExits_ = 0;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        OnNextModal<QMessageBox>([&](QMessageBox* box) {
            icon = box->icon();
            buttons = box->standardButtons();
            box->button(c.answer)->click();
        });
        view_->RunCommand(kCmdForceExit);
        EXPECT_EQ(icon, QMessageBox::Warning);
        EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // The answer is printed with any failure, to tell the three cases apart.
        EXPECT_EQ(forceExits_, c.forceExits) << c.answer;
    }
}

TEST_F(MainWindowViewTest, LanguageChangeRetitlesTheMainWindow) {
    EXPECT_EQ(view_->menuBar()->actions().front()->text(), "File");
    // The process id makes the file name unique in the shared temporary folder.
    const QString stringsFile =
        QDir(QDir::tempPath())
            .filePath(
                QStringLiteral("ferrox-strings-%1.txt").arg(QCoreApplication::applicationPid()));
    QFile file(stringsFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Strings are given for both the internal and external zones, so this file changes the menu,
    // the list header, a caption and a button together.
    file.write(
        "[Zone_Internal]\r\n[95]\tZustand\r\n[101]\tWeiterleitungen:\r\n"
        "[Zone_External]\r\n[133]\tDatei\r\n[121]\tNeu\r\n");
    file.close();

    // The language chooser opens first; the file dialog handler is armed before the strings file
    // button is clicked, because that click opens the file dialog modally.
    OnNextModal([&](QWidget* chooser) {
        OnNextModal([&](QWidget* files) {
            auto* dialog = qobject_cast<QFileDialog*>(files);
            dialog->selectFile(stringsFile);
            static_cast<QDialog*>(dialog)->accept();
        });
        chooser->findChild<QPushButton*>(QStringLiteral("stringsFile"))->click();
    });
    view_->RunCommand(kCmdLanguage);
    // The file is removed right after the command, since the language has already been loaded from
    // it.
    QFile::remove(stringsFile);
    EXPECT_EQ(languages_.languageIndex(), kExternalLanguageIndex);
    EXPECT_EQ(view_->menuBar()->actions().front()->text(), "Datei");
    EXPECT_EQ(view_->List().model()->headerData(kStatusColumn, Qt::Horizontal).toString(),
              "Zustand");
    QStringList captions;
    for (QLabel* label : view_->findChildren<QLabel*>()) captions << label->text();
    EXPECT_TRUE(captions.contains("Weiterleitungen:"));
    QStringList buttons;
    for (QPushButton* button : view_->findChildren<QPushButton*>()) buttons << button->text();
    EXPECT_TRUE(buttons.contains("Neu"));
    // Changing the language stores the settings at least once.
    EXPECT_GT(saves_, 0);
}

}  // namespace
}  // namespace qf
