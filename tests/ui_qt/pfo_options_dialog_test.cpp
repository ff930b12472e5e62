/*
 * Drives the PFO options dialog through the main window's New and Edit commands, then checks what
 * reaches the engine: new and edited PFOs, their filters, extra destination rows, refused values
 * and advanced options. Each test arms OnNextModal before running a command, because the command
 * only returns once the dialog has closed, and the armed callback fills fields and presses okay
 * from inside the dialog's own loop. A nested dialog's callback is armed inside the outer one,
 * before its Configure or Advanced button is clicked. Forwarding is checked with loopback sockets
 * against an echo server. The fixture's destructor disables every PFO and waits for their workers
 * before the window is destroyed.
 */
#include "ui/qt/pfo_options_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/language_loader.h"
#include "disabled_look.h"
#include "engine/engine_fixture.h"
#include "engine/ip_admission.h"
#include "modal_windows.h"
#include "resources/text_resources.h"
#include "temp_folder.h"
#include "ui/qt/filter_dialogs.h"
#include "ui/qt/main_window_view.h"
#include "ui/qt/qt_event_loop.h"

namespace qf {
namespace {

using testing::OnNextModal;
using testing::WaitFor;

// The main window with its New and Edit commands, on Qt's loop on the test's thread; the
// options dialog and its boxes are driven by a poll that runs inside their own loops.
class PFOOptionsDialogTest : public ::testing::Test {
  protected:
    // Language tables are loaded and the welcome screen is turned off before the view is built, so
    // ShowFirstTime finds its texts and opens no welcome screen.
    PFOOptionsDialogTest() {
        languages_.LoadLanguageTables({});
        settings_.ShowWelcomeScreen = false;
        // Every desktop hook is a no-op, so shutdown, exit, language loading and saving settings
        // do nothing while a test runs.
        DesktopHooks hooks;
        hooks.shutdown = [] {};
        hooks.forceExit = [] {};
        hooks.loadLanguage = [](int, const Text&) {};
        hooks.saveSettings = [] {};
        view_ = std::make_unique<MainWindowView>(controller_, settings_, texts_, prompts_, hooks);
        view_->ShowFirstTime();
        controller_.Open();
    }

    ~PFOOptionsDialogTest() override {
        for (const PFOPtr& pfo : engine_.pfos.Snapshot()) pfo->Enabled = false;
        // Every worker too: a stopper reports to the window after the PFO's last thread ended.
        WaitFor([&] { return !AnyPFORunning(engine_) && engine_.ThreadCount == 1; });
        // Timers are stopped and the view destroyed only after the wait, so a stopper that
        // finishes late still finds its window.
        controller_.StopTimers();
        view_.reset();
    }

    // Selecting everything first makes the typed text replace the content rather than add to it;
    // the assert catches any keys the field did not take, and it returns only from this helper.
    static void SetText(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
        ASSERT_EQ(edit->text(), text);
    }

    // Clicks the child whose object name is okay, the same path a user's confirmation takes, so
    // the dialog's own checks run.
    static void Okay(QDialog* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("okay"))->click();
    }

    // Appends a loopback PFO and refreshes the list so the window shows it; with enabled true the
    // tests wait for its Status to reach Started.
    PFOPtr AddPFO(Protocol protocol, uint16_t localPort, uint16_t remotePort, bool enabled) {
        PFOPtr pfo = engine_.pfos.CreateAndAppend(engine_);
        pfo->config.protocol = protocol;
        pfo->config.LocalIP = u"127.0.0.1";
        pfo->config.LocalPort = localPort;
        pfo->config.RemoteHost = u"127.0.0.1";
        pfo->config.RemotePort = remotePort;
        pfo->Enabled = enabled;
        controller_.FillList();
        return pfo;
    }

    // Edit acts on the controller's selected PFO, so this selects row 0 through the selection
    // model and waits until the controller reports a selection.
    void SelectFirstRow() {
        QItemSelectionModel* selection = view_->List().selectionModel();
        selection->setCurrentIndex(view_->List().model()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_TRUE(WaitFor([&] { return controller_.SelectedPFO() != nullptr; }));
    }

    // True only when the echo server's reply comes back through the local port.
    static bool Forwards(uint16_t port) {
        Socket session = testing::ConnectTo(port);
        return testing::RoundTrip(session, "ping") == "ping";
    }

    // Members initialise in declaration order, and the controller below is built from the loop,
    // engine, texts, settings and prompts declared before it, so this order must stay.
    TextCatalog texts_;
    LanguageLoader languages_{texts_, TextResource, ProcessPathContext(u"/"),
                              [](TextView, TextView) {}};
    EngineState engine_;
    Settings settings_;
    QtEventLoop loop_;
    QtPrompts prompts_{settings_, texts_};
    MainWindowController controller_{loop_, engine_, texts_, settings_, prompts_, [] {}};
    std::unique_ptr<MainWindowView> view_;
};

TEST_F(PFOOptionsDialogTest, NewPFOFilledInAndStartedForwards) {
    testing::TestServer server(testing::Echo);
    const uint16_t port = testing::FreePort();
    // Armed before RunCommand: its 0 ms timer fires inside the dialog's loop, while RunCommand is
    // still waiting for the dialog to close.
    OnNextModal<PFOOptionsDlg>([&](PFOOptionsDlg* dialog) {
        SetText(dialog->Field(OptionsField::LocalPort), QString::number(port));
        dialog->LocalInterface()->setEditText(QStringLiteral("127.0.0.1"));
        SetText(dialog->Field(OptionsField::RemoteHost), QStringLiteral("127.0.0.1"));
        SetText(dialog->Field(OptionsField::RemotePort), QString::number(server.port()));
        Okay(dialog);
    });
    view_->RunCommand(kCmdNew);
    ASSERT_EQ(engine_.pfos.Count(), 1);
    const PFOPtr pfo = engine_.pfos.Snapshot().front();
    EXPECT_EQ(controller_.SelectedPFO(), pfo);
    // The confirmed local port also becomes the engine's default port.
    EXPECT_EQ(engine_.defaults.LocalPort, port);

    // Start acts on the new PFO, which the check above shows is selected.
    view_->RunCommand(kCmdStart);
    ASSERT_TRUE(WaitFor([&] { return pfo->Status == PFOStatus::Started; }));
    EXPECT_TRUE(Forwards(port));
}

TEST_F(PFOOptionsDialogTest, CancelledNewPFOLeavesNothing) {
    // Rejecting the dialog must leave the list empty.
    OnNextModal<PFOOptionsDlg>([](PFOOptionsDlg* dialog) { dialog->reject(); });
    view_->RunCommand(kCmdNew);
    EXPECT_EQ(engine_.pfos.Count(), 0);
}

TEST_F(PFOOptionsDialogTest, EditOfARunningPFOMovesItToTheNewPort) {
    testing::TestServer server(testing::Echo);
    const uint16_t before = testing::FreePort();
    PFOPtr pfo = AddPFO(Protocol::TCP, before, server.port(), true);
    // The PFO must be running before the edit, so the test covers moving a live listener.
    ASSERT_TRUE(WaitFor([&] { return pfo->Status == PFOStatus::Started; }));
    SelectFirstRow();

    const uint16_t after = testing::FreePort();
    OnNextModal<PFOOptionsDlg>([&](PFOOptionsDlg* dialog) {
        // The dialog opens on the PFO's current local port.
        EXPECT_EQ(dialog->Field(OptionsField::LocalPort)->text(), QString::number(before));
        SetText(dialog->Field(OptionsField::LocalPort), QString::number(after));
        Okay(dialog);
    });
    view_->RunCommand(kCmdEdit);
    ASSERT_TRUE(WaitFor([&] {
        // ConfigLock is held while config and status are read, because the engine applies the edit
        // while this thread polls.
        std::lock_guard lock(pfo->ConfigLock);
        return pfo->config.LocalPort == after && pfo->Status == PFOStatus::Started;
    }));
    EXPECT_TRUE(Forwards(after));
    // Nothing listens on the old port after the move, so this connect fails within the 5000 ms
    // limit.
    Socket refused = std::move(*Socket::Open(AddressFamily::IPv4, SocketType::Stream));
    EXPECT_FALSE(
        refused.Connect(SocketAddress::Loopback(AddressFamily::IPv4, before), 5000, nullptr));
}

// The Configure button of the IP filter opens the filter dialog on the edited PFO's lists: a
// reject range added there refuses its client once the edit is confirmed.
TEST_F(PFOOptionsDialogTest, RejectRangeAddedThroughConfigureRefusesItsClient) {
    testing::TestServer server(testing::Echo);
    PFOPtr pfo = AddPFO(Protocol::TCP, testing::FreePort(), server.port(), true);
    ASSERT_TRUE(WaitFor([&] { return pfo->Status == PFOStatus::Started; }));
    SelectFirstRow();
    OnNextModal<PFOOptionsDlg>([&](PFOOptionsDlg* dialog) {
        // Only a checked filter is used; the filter dialog is armed before Configure is clicked,
        // because that click waits in the filter dialog's own loop.
        dialog->findChild<QCheckBox*>(QStringLiteral("ipFilter"))->setChecked(true);
        OnNextModal<StaticFilterDialog>([](StaticFilterDialog* filters) {
            // Both ends of the reject range are the same address, so the range holds exactly one
            // client.
            for (const char* name : {"rejectFrom", "rejectTo"})
                SetText(filters->findChild<QLineEdit*>(QString::fromLatin1(name)),
                        QStringLiteral("127.0.0.2"));
            filters->findChild<QPushButton*>(QStringLiteral("rejectAdd"))->click();
            Okay(filters);
        });
        dialog->findChild<QPushButton*>(QStringLiteral("configure_ipFilter"))->click();
        Okay(dialog);
    });
    view_->RunCommand(kCmdEdit);
    // Waits until the PFO runs with the new lists and AdmittedByIPFilters turns that address away.
    ASSERT_TRUE(WaitFor([&] {
        return pfo->Status == PFOStatus::Started &&
               !AdmittedByIPFilters(*pfo, SocketAddress::IPv4({127, 0, 0, 2}));
    }));
    Socket refused =
        testing::ConnectFrom(SocketAddress::IPv4({127, 0, 0, 2}), pfo->config.LocalPort);
    // The refused client is closed without any data, so reading to the end gives an empty string.
    EXPECT_EQ(testing::ReadAll(refused), "");
    // A neighbouring loopback address outside the range is still relayed.
    Socket relayed =
        testing::ConnectFrom(SocketAddress::IPv4({127, 0, 0, 3}), pfo->config.LocalPort);
    EXPECT_EQ(testing::RoundTrip(relayed, "ping"), "ping");
}

// The text-file filter's Configure button edits the new PFO itself.
TEST_F(PFOOptionsDialogTest, TextFileFilterConfiguredForANewPFOIsKept) {
    testing_support::TempFolder folder;
    folder.Write("rules.txt", "10.0.0.1\n");
    const QString rules = QString::fromStdString((folder.path() / "rules.txt").string());
    OnNextModal<PFOOptionsDlg>([&](PFOOptionsDlg* dialog) {
        SetText(dialog->Field(OptionsField::LocalPort), QString::number(testing::FreePort()));
        SetText(dialog->Field(OptionsField::RemoteHost), QStringLiteral("127.0.0.1"));
        // Nothing connects in this test; only the stored config is checked.
        SetText(dialog->Field(OptionsField::RemotePort), QStringLiteral("9"));
        dialog->findChild<QCheckBox*>(QStringLiteral("dtfipFilter"))->setChecked(true);
        OnNextModal<DynamicFilterDialog>([&](DynamicFilterDialog* filter) {
            SetText(filter->findChild<QLineEdit*>(QStringLiteral("file")), rules);
            Okay(filter);
        });
        dialog->findChild<QPushButton*>(QStringLiteral("configure_dtfipFilter"))->click();
        Okay(dialog);
    });
    view_->RunCommand(kCmdNew);
    ASSERT_EQ(engine_.pfos.Count(), 1);
    const PFOPtr pfo = engine_.pfos.Snapshot().front();
    // ConfigLock guards the config while it is read.
    std::lock_guard lock(pfo->ConfigLock);
    EXPECT_TRUE(pfo->config.EnableDTFIPFilter);
    EXPECT_EQ(ToQString(pfo->config.DTFIPFilePath), rules);
}

TEST_F(PFOOptionsDialogTest, DestinationRowsAddRemoveAndFollowProtocolAndBounce) {
    // A disabled UDP PFO: the add-row button shows for UDP and, as checked below, hides for TCP.
    PFOPtr pfo = AddPFO(Protocol::UDP, testing::FreePort(), 53, false);
    SelectFirstRow();
    OnNextModal<PFOOptionsDlg>([&](PFOOptionsDlg* dialog) {
        ASSERT_TRUE(dialog->AddRowButton()->isVisible());
        for (int i = 0; i < 3; ++i) QTest::mouseClick(dialog->AddRowButton(), Qt::LeftButton);
        ASSERT_EQ(dialog->RowCount(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            // Row i gets port 7000+i and host 127.0.0.(i+2), so row 0 is 7000 on .2 and row 2 is
            // 7002 on .4.
            SetText(dialog->Field(OptionsField::DestinationPort, i), QString::number(7000 + i));
            SetText(dialog->Field(OptionsField::DestinationHost, i),
                    QStringLiteral("127.0.0.%1").arg(i + 2));
        }
        // Removing row 1 moves row 2 up, so index 1 now holds the .4 host.
        QTest::mouseClick(dialog->RemoveRowButton(1), Qt::LeftButton);
        ASSERT_EQ(dialog->RowCount(), 2u);
        EXPECT_EQ(dialog->Field(OptionsField::DestinationHost, 1)->text(), "127.0.0.4");

        // Bounce disables the remote and destination hosts but leaves the ports editable; the
        // second click turns it off again.
        dialog->Bounce()->click();
        EXPECT_FALSE(dialog->Field(OptionsField::RemoteHost)->isEnabled());
        EXPECT_FALSE(dialog->Field(OptionsField::DestinationHost, 0)->isEnabled());
        EXPECT_TRUE(dialog->Field(OptionsField::DestinationPort, 0)->isEnabled());
        dialog->Bounce()->click();
        // The first radio button found is TCP; switching to it hides the add-row button, and
        // UDP-only fields are drawn disabled.
        dialog->findChild<QRadioButton*>()->click();  // TCP
        EXPECT_FALSE(dialog->AddRowButton()->isVisible());
        EXPECT_TRUE(testing::DrawnDisabled(*dialog->Field(OptionsField::UDPSessionTimeout)));
        EXPECT_TRUE(testing::DrawnDisabled(*dialog->Field(OptionsField::DestinationPort, 1)));
        // The protocol goes back to UDP before okay, so the rows are stored.
        dialog->UDP()->click();
        Okay(dialog);
    });
    view_->RunCommand(kCmdEdit);
    // Waits until both remaining rows are stored in the config; their order follows the dialog's
    // rows.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(pfo->ConfigLock);
        return pfo->config.ExtraRemoteDestinations.size() == 2;
    }));
    std::lock_guard lock(pfo->ConfigLock);
    EXPECT_EQ(pfo->config.ExtraRemoteDestinations[0].host, u"127.0.0.2");
    EXPECT_EQ(pfo->config.ExtraRemoteDestinations[0].port, 7000);
    EXPECT_EQ(pfo->config.ExtraRemoteDestinations[1].host, u"127.0.0.4");
    EXPECT_EQ(pfo->config.ExtraRemoteDestinations[1].port, 7002);
}

TEST_F(PFOOptionsDialogTest, RefusedValuesAreNamedWithTheirMessageAndFocus) {
    const struct {
        OptionsField field;
        QString text;
        QString message;
    } cases[] = {
        {OptionsField::OLPort, "-1", "The Outbound-Local (OL) port must be between 0 and 65535."},
        {OptionsField::LocalPort, "8o80", "The local port must be between 1 and 65535."},
        {OptionsField::RemoteHost, "a\x1b[2J",
         "The text contains control characters that are not allowed here."},
        {OptionsField::RemoteHost, " ",
         "A remote host address must be entered, or the client's IP address used (bounce)."},
    };
    // Each case builds its own dialog on a fresh PFO and shows it without a modal loop, so it can
    // still be checked after okay.
    for (const auto& c : cases) {
        PFOPtr pfo = CreatePFO(engine_);
        PFOOptionsForm form = PFOOptionsForm::ForNewPFO(pfo, texts_);
        PFOOptionsDlg dialog(form, engine_, settings_, texts_, {}, view_.get());
        dialog.show();
        // Set, not typed: Escape would close the dialog.
        dialog.Field(c.field)->setText(c.text);
        QString message;
        // Armed before okay, because the refusal box runs its own loop inside that click.
        OnNextModal<QMessageBox>([&](QMessageBox* box) {
            message = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        Okay(&dialog);
        EXPECT_EQ(message, c.message);
        // A refused value keeps the dialog open, focuses its field and writes nothing, so OLPort
        // stays 0 and LocalPort keeps the 8080 it starts with.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget(), dialog.Field(c.field)) << c.text.toStdString();
        EXPECT_EQ(pfo->config.OLPort, 0);
        EXPECT_EQ(pfo->config.LocalPort, 8080);
        dialog.reject();
    }
}

TEST_F(PFOOptionsDialogTest, AdvancedOptionsCountOnTheButtonAndTheHiddenICMPOption) {
    PFOOptionsForm form = PFOOptionsForm::ForNewPFO(CreatePFO(engine_), texts_);
    PFOOptionsDlg dialog(form, engine_, settings_, texts_, {}, view_.get());
    dialog.show();
    // The caption counts the chosen advanced options, none yet.
    EXPECT_EQ(dialog.AdvancedButton()->text(), "Advanced options (0)");
    EXPECT_EQ(dialog.LocalInterface()->currentText(), "127.0.0.1");
    EXPECT_FALSE(dialog.ForwardICMP()->isVisible());
    // The ICMP option stays hidden until this interface text is entered.
    dialog.LocalInterface()->setEditText(QStringLiteral("Icmp Please"));
    EXPECT_TRUE(dialog.ForwardICMP()->isVisible());

    QString warning;
    OnNextModal<PFOAdvancedOptionsDlg>([&](PFOAdvancedOptionsDlg* advanced) {
        advanced->Box(AdvancedOption::TCP_NoDelay)->click();
        advanced->Box(AdvancedOption::Address_ReUse)->click();
        // Armed only now: the warning opens on the UDP_Port_Bind click below, not on the two
        // clicks before it.
        OnNextModal<QMessageBox>([&](QMessageBox* box) {
            warning = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        advanced->Box(AdvancedOption::UDP_Port_Bind)->click();
        Okay(advanced);
    });
    dialog.AdvancedButton()->click();
    EXPECT_TRUE(warning.startsWith("Problems may result")) << warning.toStdString();
    // Three chosen options give a count of 3, and the last one also reaches the engine's defaults.
    EXPECT_EQ(dialog.AdvancedButton()->text(), "Advanced options (3)");
    EXPECT_TRUE(engine_.defaults.latestAdvancedOptions.UDP_Port_Bind);
}

// Every caption shows whole at the default size and at 16 points. With FERROX_SCREENSHOTS set
// to a folder, the dialogs are saved there as pictures to look at.
TEST_F(PFOOptionsDialogTest, CaptionsFitAtBothFontSizes) {
    // Runs at the current size, then at 16 points; the setting changes before the dialogs are
    // built, so they pick it up.
    for (int points : {settings_.FontSize, 16}) {
        settings_.FontSize = points;
        PFOPtr pfo = CreatePFO(engine_);
        pfo->config.protocol = Protocol::UDP;
        // UDP with two extra destinations, so the destination rows are shown and measured too.
        pfo->config.ExtraRemoteDestinations = {{u"192.0.2.1", 53}, {u"192.0.2.2", 54}};
        PFOOptionsForm form = PFOOptionsForm::ForNewPFO(pfo, texts_);
        // No parent, so both dialogs show as top-level windows.
        PFOOptionsDlg dialog(form, engine_, settings_, texts_, {}, nullptr);
        AdvancedOptionsForm advancedForm({}, texts_);
        PFOAdvancedOptionsDlg advanced(advancedForm, settings_, texts_, nullptr);
        for (QDialog* window : {static_cast<QDialog*>(&dialog), static_cast<QDialog*>(&advanced)}) {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            for (QWidget* child : window->findChildren<QWidget*>()) {
                // Hidden widgets are skipped, since only captions on screen need to fit.
                if (!child->isVisible()) continue;
                if (qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child)) {
                    // A caption fits when its width is at least the width of its minimum size
                    // hint.
                    EXPECT_GE(child->width(), child->minimumSizeHint().width())
                        << points << " pt: " << child->metaObject()->className() << " "
                        << child->property("text").toString().toStdString();
                }
            }
            const QString folder = qEnvironmentVariable("FERROX_SCREENSHOTS");
            if (!folder.isEmpty())
                window->grab().save(QDir(folder).filePath(
                    QStringLiteral("%1-%2pt.png").arg(window->windowTitle()).arg(points)));
            // Hidden before the next window or size.
            window->hide();
        }
    }
}

}  // namespace
}  // namespace qf
